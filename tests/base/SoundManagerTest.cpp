// The game's sound effects: each one's recipe rendered and mixed, and the sounds a player hears through the
// headless game, recorded with --audio-out.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/SoundManager.h"
#include "platform/audio/Mixer.h"
#include "puzzle/PuzzleGame.h"
#include "store/PlayerPreferences.h"
#include "support/HeadlessGame.h"

using namespace platform;

namespace {

// One row per Sound value; the first test compares the row count with kSoundCount, so an added
// sound without a row fails there before any clip is checked.
const struct EffectCase {
    Sound sound;
    const char* name;
    float seconds;  // the intended length
} kEffects[] = {
    {Sound::Lift, "lift", 0.10f},
    {Sound::Target, "target", 0.05f},
    {Sound::Drop, "drop", 0.13f},
    {Sound::Refusal, "refusal", 0.23f},
    {Sound::RopeFinished, "rope_finished", 0.45f},
    {Sound::Coin, "coin", 0.12f},
    {Sound::LevelPassed, "level_passed", 0.51f},
    {Sound::OpenNow, "open_now", 0.38f},
};

// Every rendered clip: each effect, the coin at each of its pitches.
std::vector<const SoundClip*> AllClips() {
    std::vector<const SoundClip*> out;
    // Only the coin has variants, so the other effects contribute just their variant 0.
    for (const EffectCase& e : kEffects)
        for (int k = 0; k < (e.sound == Sound::Coin ? SoundManager::kCoinPitches : 1); ++k)
            out.push_back(&SoundManager::Clip(e.sound, k));
    return out;
}

// Largest absolute sample in [from, to). The end is clamped to the size, so the default covers the
// whole clip, and an empty range gives 0.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

double Rms(const std::vector<float>& s) {
    double e = 0;
    // Summed in double, so that thousands of tiny squares do not lose precision as they would in a
    // float.
    for (float x : s) e += static_cast<double>(x) * x;
    return s.empty() ? 0 : std::sqrt(e / static_cast<double>(s.size()));
}

TEST(SoundEffects, EachIsAudibleQuietOfItsLengthAndStartsAndEndsInSilence) {
    ASSERT_EQ(std::size(kEffects), static_cast<size_t>(kSoundCount)) << "a new effect needs its row";
    for (const EffectCase& e : kEffects) {
        for (int k = 0; k < (e.sound == Sound::Coin ? SoundManager::kCoinPitches : 1); ++k) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(k));
            const SoundClip& clip = SoundManager::Clip(e.sound, k);
            EXPECT_EQ(clip.name, e.name);
            EXPECT_EQ(SoundName(e.sound), e.name);
            ASSERT_TRUE(clip.pcm);
            const std::vector<float>& s = *clip.pcm;
            EXPECT_NEAR(clip.Seconds(), e.seconds, 1e-3);
            // Compared sample by sample with no tolerance, so a recipe that uses unseeded noise or
            // any other changing state fails here.
            EXPECT_EQ(Render(SoundManager::Effect(e.sound, k)), s) << "the same recipe, the same samples";
            EXPECT_GT(Peak(s), 0.08f) << "heard";
            EXPECT_GT(Rms(s), 0.01);
            EXPECT_LT(Peak(s), 0.4f) << "quiet: a few at once stay under the limiter";
            EXPECT_LT(std::fabs(s.front()), 1e-3f) << "no click at the start";
            // Looks at the last 48 samples rather than the very last one, since a wave may cross
            // zero there by chance while its tail is still loud.
            EXPECT_LT(Peak(s, s.size() - 48), 2e-3f) << "no click at the end";
        }
    }
    // No two effects (or coin pitches) are the same sound.
    const std::vector<const SoundClip*> clips = AllClips();
    // Each pair is compared once, as j starts after i. Two rows that by mistake share a recipe
    // would show up here.
    for (size_t i = 0; i < clips.size(); ++i)
        for (size_t j = i + 1; j < clips.size(); ++j)
            EXPECT_NE(*clips[i]->pcm, *clips[j]->pcm) << i << " " << j;
}

// Puts the mixer under its worst load: every clip starts at sample 0, and ten more coins join them
// 1600 samples apart, at 0, 1600 and so on up to 14400.
TEST(SoundEffects, AllAtOnceAndARunOfCoinsNeverClip) {
    Mixer mixer;
    for (const SoundClip* c : AllClips()) mixer.Start(c->pcm);
    std::vector<float> out(kSampleRate);
    // Ten coins in a run, as a level's reward lands, over everything else.
    for (int i = 0; i < 10; ++i) {
        mixer.Start(SoundManager::Clip(Sound::Coin, i).pcm);
        mixer.Mix(out.data() + i * 1600, 1600);
    }
    // The ten blocks filled 10 x 1600 = 16000 samples, so the rest of the buffer starts there and
    // lets the tails ring out.
    mixer.Mix(out.data() + 16000, out.size() - 16000);
    EXPECT_LE(Peak(out), Mixer::kCeiling);
    // A lower bound as well, because a mixer that gave near silence would pass the ceiling check.
    EXPECT_GT(Peak(out), 0.3f);
    EXPECT_TRUE(mixer.Idle()) << "everything has played out within a second";
}

// ---- Heard in the game ----------------------------------------------------------------------------------

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    // One JSON value per line. A file that cannot be opened gives an empty list, blank lines are
    // skipped, and a malformed line throws and so fails the test. The tests call this while the
    // game is still running, so a line must have reached the file by then.
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(nlohmann::json::parse(l));
    return out;
}

// The key must be present in each line and hold a string: indexing a const json object with a
// missing key is undefined, and another type throws.
std::vector<std::string> Names(const std::vector<nlohmann::json>& lines, const char* key) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l[key]);
    return out;
}

// Keeps the game's log off the console during a test. GoogleTest runs TearDown after a failed
// ASSERT too, so the console comes back for the next test.
class GameSounds : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }
};

// Plays the level through a script on the game's own clock, then compares the recorded sounds with
// the recorded haptics. The coin click at 9.0 s comes well after the fanfare, and the 12 s run
// leaves 3 s for the coins to land.
TEST_F(GameSounds, PassingALevelByTapsSoundsEachStepInOrderAndTheRewardRingsIn) {
    // One move passes: rod 0's top handle onto rod 1.
    HeadlessGame g("taps");
    g.options.levelsDir = HeadlessGame::FixtureLevels("one_move_levels");
    g.options.audioOut = g.WriteFile("audio.jsonl", "");
    g.options.hapticsOut = g.WriteFile("haptics.jsonl", "");
    g.options.scriptFile = g.WriteFile("play.txt", "1.0 tap-rod 0\n1.6 tap-rod 1\n9.0 click coinButton\n");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(12);
    ASSERT_EQ(g.Events("level_completed").size(), 1u);

    const auto lines = ReadLines(g.options.audioOut);
    std::vector<std::string> want = {"lift", "target", "drop", "rope_finished", "level_passed"};
    want.insert(want.end(), 10, "coin");  // the ten coin icons of the reward's flight
    EXPECT_EQ(Names(lines, "sound"), want);
    // The name check above does not stop the test, so this return keeps the indexing below inside
    // the list.
    if (lines.size() != want.size()) return;
    // Each action sounds in the frame its haptic plays; the fanfare comes with the confetti, 1.5 s after
    // the pass; every line is headless, so nothing claims to have been heard.
    const auto haptics = ReadLines(g.options.hapticsOut);
    ASSERT_GE(haptics.size(), 4u);
    // Pairs the two recordings by position: lift, target, drop and rope_finished are the first
    // four sounds, and the first four haptics must carry the same times.
    for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lines[i]["time"], haptics[i]["time"]) << want[i];
    // The tolerance is one and a half frames of 1/60 s, or 0.025 s, since a command takes effect
    // on a frame and not at its exact time.
    EXPECT_NEAR(lines[0]["time"].get<double>(), 1.0, 1.5 / 60);
    EXPECT_NEAR(lines[4]["time"].get<double>() - lines[3]["time"].get<double>(), 1.5, 1.5 / 60);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Equal frames are allowed, because two sounds may start in the same frame.
        EXPECT_GE(lines[i]["frame"].get<int64_t>(), lines[i - 1]["frame"].get<int64_t>());
        EXPECT_EQ(lines[i]["played_on"], nlohmann::json::array());
    }
}

TEST_F(GameSounds, AHoldSoundsLikeTapsAndEveryRefusedMoveIsHeardOnce) {
    // Hold mode on the one-move level: press rod 0, release over rod 1.
    {
        SCOPED_TRACE("hold");
        HeadlessGame g("hold");
        g.options.levelsDir = HeadlessGame::FixtureLevels("one_move_levels");
        g.options.audioOut = g.WriteFile("audio.jsonl", "");
        g.options.scriptFile = g.WriteFile("play.txt", "1.0 press-rod 0\n1.8 release-rod 1\n");
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.RunSeconds(6);
        EXPECT_EQ(Names(ReadLines(g.options.audioOut), "sound"),
                  (std::vector<std::string>{"lift", "target", "drop", "rope_finished", "level_passed"}));
    }
    // Each refusal, and what follows it; commands 0.6 s apart.
    const struct {
        const char* name;
        const char* level;
        std::vector<std::string> commands;
        // All the sounds the commands cause, in order. One command may cause several: with the
        // full rod, the first tap lifts, the second is refused, and the third gives both target
        // and drop.
        std::vector<std::string> heard;
    } cases[] = {
        {"a locked handle", "003_locked.json", {"tap-rod 0"}, {"refusal"}},
        {"a full rod, then back to the source",
         "005_full_rod.json",
         {"tap-rod 1", "tap-rod 0", "tap-rod 1"},
         {"lift", "refusal", "target", "drop"}},
        {"a full rod in hold mode: the handle goes home",
         "005_full_rod.json",
         {"press-rod 1", "release-rod 0"},
         {"lift", "refusal", "target", "drop"}},
        {"a tap on the bare board", "000_one_rope.json", {"tap-rod 1", "tap 540 1850"}, {"lift", "refusal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleGame p("refusal", {c.level});
        p.game.options.audioOut = p.game.WriteFile("audio.jsonl", "");
        p.game.options.hapticsOut = p.game.WriteFile("haptics.jsonl", "");
        ASSERT_TRUE(p.Start()) << p.game.lastError;
        // Counts the lines already recorded once the level is up, so that only what the commands
        // cause is compared below.
        const size_t before = ReadLines(p.game.options.audioOut).size();
        for (const std::string& command : c.commands) {
            p.Do(command);
            p.Run(0.6);
        }
        // A further second, so that late or repeated sounds of the last command are recorded too.
        p.Run(1.0);
        auto lines = ReadLines(p.game.options.audioOut);
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(Names(lines, "sound"), c.heard);
        // A full rod is felt too, in the same frame.
        for (const auto& h : ReadLines(p.game.options.hapticsOut))
            if (h["kind"] == "warning") {
                ASSERT_GE(lines.size(), 2u);
                EXPECT_DOUBLE_EQ(lines[1]["time"], h["time"]);
            }
    }
}

TEST_F(GameSounds, TheStoresOpenNowChimesOnceWhenThePrizeIsShown) {
    PuzzleGame p("open_now", {"001_crossing.json"});
    p.game.options.configFile =
        p.game.WriteFile("config.json", R"({"tag":"t","data":{"keys":["opennow_rope"],"values":["5"]}})");
    p.game.options.audioOut = p.game.WriteFile("audio.jsonl", "");
    ASSERT_TRUE(p.Start()) << p.game.lastError;
    // The balance equals the 5 that the config gives for opennow_rope.
    PlayerPreferences::instance()->SetCoin(5, false);
    p.Do("click StoreButton");
    p.Run(0.1);
    p.Do("click OpenNowButton");
    p.Run(0.2);
    EXPECT_TRUE(ReadLines(p.game.options.audioOut).empty()) << "the flicker first";
    // The click was handled 0.2 s of game time ago, before the run above, so this recovers the
    // moment of the tap.
    const double tapped = p.game.app->World().Time().gameTime - 0.2;
    // Reaches 5.2 s after the tap, past the latest allowed chime at 4.1 s, so a second chime would
    // be recorded as well.
    p.Run(5.0);
    const auto lines = ReadLines(p.game.options.audioOut);
    ASSERT_EQ(Names(lines, "sound"), std::vector<std::string>{"open_now"});
    // The prize shows 0.5 s before it is put on, and the flicker takes at most 8 x 0.5 s.
    EXPECT_GE(lines[0]["time"].get<double>() - tapped, 0.0);
    // 8 x 0.5 s is 4.0 s; the other 0.1 s allows for frame steps.
    EXPECT_LE(lines[0]["time"].get<double>() - tapped, 4.1);
}

}  // namespace
