// The synthesiser, the mixer and the sound service's recorder, without SDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"
#include "platform/log/Log.h"

using namespace platform;

namespace {

// Checks sound from definition to file with no audio device. Render turns a definition into
// samples, whose length, loudness and pitch are measured; the mixer tests start such clips and
// pull blocks from the mixer as a device would; the service tests play clips and read back what
// was recorded. The service is one shared instance, reset before and after each of its tests, and
// takes its time from a clock the test sets. The measuring helpers take half-open sample ranges
// cut at the buffer's end, and an empty range has a peak of 0.
float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

// Sign changes from negative to positive: one per period of a clean tone.
int UpCrossings(const std::vector<float>& s, size_t from, size_t to) {
    // Zero counts as positive, so a tone that starts at 0 and rises gives no crossing until its
    // second period. Starting at from + 1 keeps both samples of a pair inside the range.
    int n = 0;
    for (size_t i = from + 1; i < std::min(to, s.size()); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n;
}

SoundDef One(Voice v) {
    SoundDef d;
    d.voices.push_back(v);
    return d;
}

// The fields left out, among them decay and seed, keep their defaults. A freqEnd of 0 holds the
// pitch at freq for the whole voice instead of gliding down to 0.
Voice MakeVoice(Wave wave, float start, float seconds, float freq, float freqEnd, float gain, float lowpass) {
    return {.wave = wave,
            .start = start,
            .seconds = seconds,
            .freq = freq,
            .freqEnd = freqEnd,
            .gain = gain,
            .lowpass = lowpass};
}

TEST(Synth, EachVoiceHasItsLengthStartsAndEndsInSilenceAndStaysUnderItsGain) {
    const struct {
        const char* name;
        Voice voice;
        float minPeakShare;  // of the gain: how loud the voice gets at its loudest
    } cases[] = {
        {"sine", MakeVoice(Wave::Sine, 0, 0.1f, 440, 0, 0.3f, 0), 0.8f},
        {"late sine", MakeVoice(Wave::Sine, 0.25f, 0.05f, 880, 0, 0.2f, 0), 0.7f},
        {"gliding sine", MakeVoice(Wave::Sine, 0, 0.2f, 300, 600, 0.25f, 0), 0.8f},
        {"triangle", MakeVoice(Wave::Triangle, 0, 0.12f, 220, 0, 0.2f, 0), 0.8f},
        {"soft triangle", MakeVoice(Wave::Triangle, 0, 0.12f, 220, 0, 0.2f, 1000), 0.5f},
        {"noise", MakeVoice(Wave::Noise, 0, 0.05f, 0, 0, 0.1f, 0), 0.5f},
        {"filtered noise", MakeVoice(Wave::Noise, 0.01f, 0.03f, 0, 0, 0.1f, 2000), 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SoundDef d = One(c.voice);
        const std::vector<float> s = Render(d);
        // Length counts from the start of the sound, not of the voice: the late sine ends at 0.25
        // + 0.05 = 0.3 s, and its samples include the silence ahead of it.
        const float end = c.voice.start + c.voice.seconds;
        EXPECT_FLOAT_EQ(d.Seconds(), end);
        EXPECT_EQ(s.size(), static_cast<size_t>(std::lround(end * kSampleRate)));
        const size_t first = static_cast<size_t>(std::lround(c.voice.start * kSampleRate));
        EXPECT_EQ(Peak(s, 0, first + 1), 0.0f) << "silence until the voice starts, and its first sample";
        // The last 24 samples must stay under a hundredth of the gain. The subtraction is
        // unsigned, so a clip added here has to be longer than that; the shortest now lasts 0.04
        // s.
        EXPECT_LT(Peak(s, s.size() - 24), 0.01f * c.voice.gain) << "fades out to nothing: no click";
        EXPECT_LE(Peak(s), c.voice.gain * 1.0001f);
        EXPECT_GT(Peak(s), c.minPeakShare * c.voice.gain);
        EXPECT_EQ(Render(d), s) << "the same definition, the same samples";
    }
}

TEST(Synth, TonesHaveTheirPitchAndGlidesEndWhereTheyAim) {
    // A long attack-free tone held flat: its crossings count its periods.
    Voice flat = MakeVoice(Wave::Sine, 0, 0.5f, 1000, 0, 0.3f, 0);
    flat.decay = 0.1f;
    const std::vector<float> s = Render(One(flat));
    EXPECT_NEAR(UpCrossings(s, 0, s.size()), 500, 3);

    // A glide from 200 Hz to 800 Hz: slow at the start, fast at the end.
    Voice glide = MakeVoice(Wave::Triangle, 0, 1.0f, 200, 800, 0.3f, 0);
    glide.decay = 0.1f;
    const std::vector<float> g = Render(One(glide));
    const size_t tenth = g.size() / 10;
    // Mean pitch over the first and the last tenth of an even glide in octaves.
    const double firstHz = 200 * (std::pow(4.0, 0.1) - 1) / (0.1 * std::log(4.0));
    const double lastHz = 800 * (1 - std::pow(4.0, -0.1)) / (0.1 * std::log(4.0));
    EXPECT_NEAR(UpCrossings(g, 0, tenth) / 0.1, firstHz, 20);
    EXPECT_NEAR(UpCrossings(g, g.size() - tenth, g.size()) / 0.1, lastHz, 20);
}

TEST(Synth, NoiseFollowsItsSeedAndVoicesAdd) {
    Voice a = MakeVoice(Wave::Noise, 0, 0.05f, 0, 0, 0.1f, 0);
    Voice b = a;
    b.seed = a.seed + 1;
    EXPECT_NE(Render(One(a)), Render(One(b)));

    SoundDef both;
    both.voices = {MakeVoice(Wave::Sine, 0, 0.1f, 440, 0, 0.2f, 0),
                   MakeVoice(Wave::Sine, 0.05f, 0.1f, 660, 0, 0.1f, 0)};
    const std::vector<float> sum = Render(both);
    const std::vector<float> first = Render(One(both.voices[0]));
    const std::vector<float> second = Render(One(both.voices[1]));
    // The second voice ends last, at 0.05 + 0.1 = 0.15 s, so it sets the length of the sum; the
    // first counts as 0 from 0.1 s on.
    ASSERT_EQ(sum.size(), second.size());
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_NEAR(sum[i], (i < first.size() ? first[i] : 0) + second[i], 1e-6) << i;
}

Pcm Clip(const SoundDef& d) {
    return std::make_shared<const std::vector<float>>(Render(d));
}

// The last block may be shorter: 1500 frames in blocks of 512 are 512, 512 and 476. A block of 0
// would never advance.
std::vector<float> MixAll(Mixer& m, size_t frames, size_t block = 512) {
    std::vector<float> out(frames);
    for (size_t at = 0; at < frames; at += block) m.Mix(out.data() + at, std::min(block, frames - at));
    return out;
}

TEST(Mixer, ALoneQuietSoundComesOutAsRendered) {
    const Pcm pop = Clip(One(MakeVoice(Wave::Sine, 0, 0.1f, 440, 660, 0.3f, 0)));
    Mixer m;
    m.Start(pop);
    // The extra 100 frames show what follows the clip. The comparison is exact and starts at the
    // first sample, so the mixer may neither delay nor scale a sound this quiet.
    const std::vector<float> out = MixAll(m, pop->size() + 100);
    EXPECT_TRUE(std::equal(pop->begin(), pop->end(), out.begin()));
    EXPECT_EQ(Peak(out, pop->size()), 0.0f) << "silence after it";
    EXPECT_TRUE(m.Idle());
}

TEST(Mixer, ManyLoudSoundsAtOnceNeverPassTheCeilingAndTheLevelComesBack) {
    Mixer m;
    std::vector<Pcm> clips;
    for (int i = 0; i < 40; ++i) {
        const Wave w = i % 3 == 0 ? Wave::Noise : i % 3 == 1 ? Wave::Sine : Wave::Triangle;
        Voice v = MakeVoice(w, 0.001f * static_cast<float>(i % 7), 0.2f, 110.0f * (1 + i % 5), 0, 1.0f, 0);
        v.seed = static_cast<uint32_t>(i + 1);
        clips.push_back(Clip(One(v)));
    }
    for (const Pcm& c : clips) m.Start(c);
    EXPECT_EQ(m.Voices(), Mixer::kMaxVoices) << "the oldest make way";
    const std::vector<float> loud = MixAll(m, kSampleRate / 4);
    EXPECT_LE(Peak(loud), Mixer::kCeiling);
    EXPECT_GT(Peak(loud), 0.8f * Mixer::kCeiling) << "limited, not silenced";

    // Half a second later a quiet sound plays at its own level again.
    MixAll(m, kSampleRate / 2);
    const Pcm quiet = Clip(One(MakeVoice(Wave::Sine, 0, 0.1f, 440, 0, 0.2f, 0)));
    m.Start(quiet);
    const std::vector<float> after = MixAll(m, quiet->size());
    EXPECT_NEAR(Peak(after), Peak(*quiet), 1e-4f);
}

TEST(Mixer, TheMixIsTheSameWhateverTheDeviceBlockSize) {
    // A new sound starts every 1500 samples whatever the block size, so the runs differ only in
    // how the stretches are cut up. SamplesLeft then gives the frames needed to play out the last
    // sounds.
    auto run = [](size_t block) {
        Mixer m;
        std::vector<float> out;
        for (int k = 0; k < 6; ++k) {
            m.Start(Clip(One(MakeVoice(Wave::Sine, 0, 0.15f, 300.0f + 50 * k, 0, 0.6f, 0))));
            const std::vector<float> part = MixAll(m, 1500, block);
            out.insert(out.end(), part.begin(), part.end());
        }
        const std::vector<float> tail = MixAll(m, m.SamplesLeft(), block);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const std::vector<float> whole = run(1 << 20);
    EXPECT_GT(Peak(whole), Mixer::kCeiling * 0.99f) << "the case reaches the limiter";
    // None of 64, 441 and 512 divides 1500, so short blocks occur too. The match is exact: a
    // limiter gain that moved once per block rather than once per sample would fail here.
    for (size_t block : {1u, 64u, 441u, 512u}) EXPECT_EQ(run(block), whole) << block;
}

// ---- The service and its recorder ---------------------------------------------------------------------

class FakeSpeakers : public AudioOutput {
  public:
    std::string_view Name() const override { return "fake"; }
    bool Play(const SoundClip& clip) override {
        played.push_back(clip.name);
        return true;
    }
    void Update(double s) override { updated += s; }
    std::vector<std::string> played;
    double updated = 0;
};

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Audio::Instance().Reset();
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        mDir = std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / (std::string("audio.") + t->name());
        // Files left by an earlier run must not be read as this one's.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { Audio::Instance().Reset(); }
    std::string Path(const char* name) const { return (mDir / name).string(); }

    std::filesystem::path mDir;
};

TEST_F(AudioTest, TheRecorderWritesEachSoundWithItsTimeFrameAndTheDevicesThatPlayedIt) {
    Audio& a = Audio::Instance();
    const std::string file = Path("audio.jsonl");
    ASSERT_TRUE(a.RecordTo(file));
    AudioStamp now;
    // Reads now by reference, so setting it moves the time for the next Play; the clock must not
    // be asked once this test has ended.
    a.SetClock([&] { return now; });
    const SoundClip pop = MakeClip("pop", One(MakeVoice(Wave::Sine, 0, 0.09f, 440, 0, 0.2f, 0)));
    const SoundClip none{"none", nullptr};

    now = {1.25, 75};
    EXPECT_EQ(a.Play(pop), 0) << "no device: nothing heard";
    FakeSpeakers speakers;
    a.AddOutput(&speakers);
    now = {2.5, 150};
    EXPECT_EQ(a.Play(pop), 1);
    // A clip without samples gives 0 even with a device present, and adds neither a line nor a
    // count: PlayCount is 2, the unheard pop included.
    EXPECT_EQ(a.Play(none), 0);
    a.Update(0.016);
    // Taken out before the second Update, so updated stays at 0.016 instead of reaching 0.032.
    a.RemoveOutput(&speakers);
    a.Update(0.016);
    EXPECT_EQ(speakers.played, std::vector<std::string>{"pop"});
    EXPECT_DOUBLE_EQ(speakers.updated, 0.016);
    EXPECT_EQ(a.PlayCount(), 2);

    std::vector<nlohmann::json> lines;
    // The recording is still open here, so each line must reach the file when its sound is played.
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(lines.size(), 2u) << "an empty clip is not a sound";
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"time": 1.25, "frame": 75, "sound": "pop",
        "seconds": 0.09, "played_on": []})"));
    EXPECT_EQ(lines[1]["played_on"], nlohmann::json::parse(R"(["fake"])"));
    EXPECT_EQ(lines[1]["frame"], 150);
}

TEST_F(AudioTest, AFileThatCannotBeWrittenIsRefusedWithItsName) {
    // The two endings cover both kinds of recording; the refusal has to come from RecordTo itself,
    // before a sound is played, and leave nothing recording.
    for (const char* path : {"/nonexistent/audio.jsonl", "/nonexistent/audio.wav"}) {
        std::string error;
        EXPECT_FALSE(Audio::Instance().RecordTo(path, &error));
        EXPECT_EQ(error, std::string("cannot write ") + path);
        EXPECT_FALSE(Audio::Instance().Recording());
    }
}

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    uint32_t riffSize = 0;
    std::vector<int16_t> samples;
};

// Expects the plain 44-byte header, with the data chunk at 36 and no other chunk before it. A file
// of another shape is noted as a failure and gives an empty Wav; ASSERT cannot be used here
// because the function returns a value.
Wav ReadWav(const std::string& path, size_t fileSize) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    Wav w;
    EXPECT_EQ(b.size(), fileSize);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data")) {
        ADD_FAILURE() << "not a plain PCM WAV";
        return w;
    }
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    };
    EXPECT_EQ(u16(20), 1) << "PCM";
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    w.bits = u16(34);
    w.riffSize = u32(4);
    const uint32_t bytes = u32(40);
    EXPECT_EQ(bytes, b.size() - 44);
    w.samples.resize(bytes / 2);
    std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
    return w;
}

TEST_F(AudioTest, AWavRecordingPlacesEachSoundAtItsGameTimeThroughTheMixer) {
    Audio& a = Audio::Instance();
    const std::string file = Path("mix.wav");
    ASSERT_TRUE(a.RecordTo(file));
    double now = 0;
    a.SetClock([&] { return AudioStamp{now, 0}; });
    const SoundClip low = MakeClip("low", One(MakeVoice(Wave::Sine, 0, 0.2f, 220, 0, 0.3f, 0)));
    const SoundClip high = MakeClip("high", One(MakeVoice(Wave::Sine, 0, 0.3f, 880, 0, 0.3f, 0)));
    // By the clock alone, the sounds lie at 0.5 to 0.7 s, 0.6 to 0.9 s and 2.0 to 2.2 s.
    now = 0.5;
    a.Play(low);
    now = 0.6;
    a.Play(high);  // over the end of the first
    now = 2.0;
    a.Play(low);
    a.RecordTo("");  // closing plays out the last sound

    const Wav w = ReadWav(file, std::filesystem::file_size(file));
    EXPECT_EQ(w.rate, kSampleRate);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    // RIFF counts the bytes after its own 8-byte tag and size: 44 - 8 = 36 of header, plus two per
    // sample.
    EXPECT_EQ(w.riffSize, 36 + 2 * w.samples.size());
    const size_t at2 = 2 * kSampleRate;
    ASSERT_EQ(w.samples.size(), at2 + low.pcm->size());
    auto peak = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(w.samples[i])));
        return p / 32767.0;
    };
    EXPECT_EQ(peak(0, kSampleRate / 2), 0) << "silence before the first sound";
    EXPECT_EQ(peak(kSampleRate * 9 / 10 + 1, at2), 0) << "and between the second's end and the third";
    // The lone sound at 2 s is the clip itself, to the 16-bit step.
    for (size_t i = 0; i < low.pcm->size(); ++i)
        ASSERT_NEAR(w.samples[at2 + i] / 32767.0, (*low.pcm)[i], 1.0 / 32767) << i;
    // Where the first two overlap, the file holds their sum.
    const size_t at0 = kSampleRate / 2, at1 = kSampleRate * 6 / 10;
    // From 0.6 s to 0.7 s both sound. At 0.3 each the sum stays within 0.6, and it must come
    // through the mixer unlimited, within one 16-bit step.
    for (size_t i = at1; i < at0 + low.pcm->size(); ++i)
        ASSERT_NEAR(w.samples[i] / 32767.0, (*low.pcm)[i - at0] + (*high.pcm)[i - at1], 1.0 / 32767) << i;
}

}  // namespace
