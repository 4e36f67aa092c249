// Haptics, the on/off buttons, the settings panel and its switch, played through the headless game.

#include <fstream>
#include <functional>

#include "base/QuenbyButton.h"
#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "core/settings/SettingsManager.h"
#include "core/settings/ToggleControl.h"
#include "gameplay/InputManager.h"
#include "platform/ui/Ui.h"
#include "puzzle/PuzzleGame.h"
#include "store/Store.h"

using namespace platform;

namespace {

// The helpers look everything up through the current World and GameManager at each call, so they
// need a started game and still work after a Stop and a new Start.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // A game past both lessons on the one-rope level.
    PuzzleGame& Game(const std::string& name) {
        game = std::make_unique<PuzzleGame>(name, std::initializer_list<std::string>{"000_one_rope.json"});
        // The log starts as an empty file, so a test that expects no haptics can read it even if
        // nothing is ever written.
        game->game.options.hapticsOut = game->game.WriteFile("haptics.jsonl", "");
        return *game;
    }
    VibrationsManager& Haptics() const { return *GameManager::Instance()->VibrationsManager; }
    GameObject& Control(const std::string& path) const { return *World::Current()->Find("Canvas/" + path); }
    bool Shown(const std::string& path) const { return Control(path).ActiveInHierarchy(); }
    ToggleControl& Switch() const {
        return *Control("SettingsPanel/Card/HapticsRow/Toggle").GetComponent<ToggleControl>();
    }
    SettingsManager& Panel() const {
        return *World::Current()->Find("SettingsManager")->GetComponent<SettingsManager>();
    }
    // The default of 1 means that a missing value reads as on; this helper cannot tell "never
    // stored" from "stored as on".
    int Stored() const { return game->game.app->Prefs().GetInt("Vibrations", 1); }
    // Parses the whole file again at each call, one JSON object per line, so a test can compare
    // the count before and after an action.
    std::vector<nlohmann::json> HapticLines() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(game->game.options.hapticsOut);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) out.push_back(nlohmann::json::parse(l));
        return out;
    }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const auto& l : HapticLines()) out.push_back(l["kind"]);
        return out;
    }
    // The setting, what is stored and the shown button agree.
    void ExpectAgreement(bool on, const std::string& when) const {
        EXPECT_EQ(Haptics().VibrationsOn(), on) << when;
        EXPECT_EQ(Stored(), on ? 1 : 0) << when;
        EXPECT_EQ(Shown("TopBar/VibrationsOnButton"), on) << when;
        EXPECT_EQ(Shown("TopBar/VibrationsOffButton"), !on) << when;
        // A closed panel's switch is not compared, and one in mid-animation has not yet reached
        // the new setting.
        if (Panel().IsOpen() && !Switch().switching) {
            EXPECT_EQ(Switch().isOn, on) << when;
        }
    }

    std::unique_ptr<PuzzleGame> game;
};

TEST_F(Settings, AFirstRunHasHapticsOnAndTheButtonsChoiceIsStoredSentAndKept) {
    PuzzleGame& g = Game("first_run");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    EXPECT_TRUE(Haptics().VibrationsOn());
    EXPECT_TRUE(Shown("TopBar/VibrationsOnButton"));
    EXPECT_FALSE(Shown("TopBar/VibrationsOffButton"));
    // The start-up placement of the top-bar controls.
    for (const auto& [path, x] : {std::pair<const char*, float>{"TopBar/RestartButton", 25},
                                  {"TopBar/VibrationsOnButton", 160},
                                  {"TopBar/VibrationsOffButton", 160}})
        EXPECT_EQ(Control(path).GetComponent<RectTransform>()->anchoredPosition.x, x) << path;

    // The button that is shown names the present state, so clicking the "on" button turns haptics
    // off and brings up the "off" button.
    g.Do("click VibrationsOnButton");
    ASSERT_EQ(g.Count("haptick_disabled"), 1u);
    EXPECT_EQ(g.game.Events("haptick_disabled")[0]["level"], 1);
    ExpectAgreement(false, "after the on button");

    // Stop and Start on the same game keep its stored preferences, which makes the second start
    // the player's next run.
    g.game.Stop();
    ASSERT_TRUE(g.Start());
    ExpectAgreement(false, "the next run");
    g.Do("click VibrationsOffButton");
    EXPECT_EQ(g.Count("haptick_enabled"), 1u);
    ExpectAgreement(true, "after the off button");
}

TEST_F(Settings, AStoredValueOtherThanOneReadsAsOff) {
    const struct {
        int stored;
        bool on;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        // Adding 1 keeps a minus sign out of the name: the stored values 1, 0, 2 and -1 give the
        // suffixes 2, 1, 3 and 0.
        PuzzleGame& g = Game("stored_" + std::to_string(c.stored + 1));
        // This first start only gives access to the preferences. The value written here is picked
        // up by the second start, after the Stop.
        ASSERT_TRUE(g.game.Start());
        g.game.app->Prefs().SetInt("Vibrations", c.stored);
        g.game.Stop();
        ASSERT_TRUE(g.Start());
        EXPECT_EQ(Haptics().VibrationsOn(), c.on) << c.stored;
        EXPECT_EQ(Shown("TopBar/VibrationsOnButton"), c.on) << c.stored;
    }
}

TEST_F(Settings, EachKindPlaysItsOwnHapticWhenOnAndNoneWhenOff) {
    PuzzleGame& g = Game("kinds");
    ASSERT_TRUE(g.Start());
    // Anything played during start-up is counted here, and the checks below use offsets from it.
    const size_t before = HapticLines().size();
    VibrationsManager& v = Haptics();
    auto playAll = [&v] {
        v.PlayActionMaded();
        v.PlaySuccess();
        v.PlayWarning();
        v.PlayFailure();
        v.PlayPowerOff();
    };
    playAll();
    const auto lines = HapticLines();
    ASSERT_EQ(lines.size(), before + 5);
    nlohmann::json action = lines[before];
    // The time differs from run to run and is checked on its own below; with it removed the whole
    // object can be compared, so an extra or missing field fails too.
    action.erase("time");
    EXPECT_EQ(action, nlohmann::json::parse(R"({"kind": "action", "intensity": 0.75, "sharpness": 0.25,
        "rumble": true, "played_on": []})"));
    // The number is the offset in the order of playAll: action is 0, success 1, warning 2, failure
    // 3 and power-off 4.
    for (const auto& [i, kind] :
         {std::pair<size_t, const char*>{1, "success"}, {2, "warning"}, {3, "failure"}}) {
        EXPECT_EQ(lines[before + i]["kind"], kind);
        EXPECT_EQ(lines[before + i]["preset"], kind);
    }
    EXPECT_EQ(lines[before + 4]["kind"], "power_off");
    EXPECT_EQ(lines[before + 4]["repeat"], 0);
    EXPECT_EQ(lines[before + 4]["fallback"], "light_impact");
    EXPECT_GT(lines[before + 4]["rumble_seconds"].get<double>(), 0.1);
    // No frame has run since playAll, so the game clock still shows the moment the haptic was
    // played.
    EXPECT_NEAR(lines[before]["time"].get<double>(), g.game.app->World().Time().gameTime, 1e-9);

    v.SetVibrations(false);
    playAll();
    EXPECT_EQ(HapticLines().size(), before + 5) << "nothing plays while haptics are off";
}

// The sound switch sits beside the haptics switch and works the same way, on its own setting.
TEST_F(Settings, TheSoundSwitchIsStoredAndKeptAndLeavesTheHapticsAlone) {
    PuzzleGame& g = Game("sound_switch");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    SoundManager& sounds = *GameManager::Instance()->SoundManager;
    auto soundSwitch = [&] {
        return Control("SettingsPanel/Card/SoundRow/Toggle").GetComponent<ToggleControl>();
    };
    // The default of -7 is a value no choice stores, so it shows that nothing has been written
    // yet.
    auto storedSounds = [&] { return g.game.app->Prefs().GetInt("Sounds", -7); };
    EXPECT_TRUE(sounds.SoundsOn()) << "on until a choice is stored";
    EXPECT_EQ(storedSounds(), -7);

    g.Do("click SettingsButton");
    g.Run(0.1);
    ASSERT_NE(soundSwitch(), nullptr);
    EXPECT_TRUE(soundSwitch()->isOn);
    // The length of the switch's animation: a speed of 1 would make it 0.25 s, a speed of 5 would
    // make it 0.05 s.
    const float seconds = 1.0f / (4 * soundSwitch()->speed);
    g.Do("click SoundRow/Toggle");
    // Stops two sixtieths of a second before the animation's end; the next run of four sixtieths
    // ends two beyond it. The pair pins the change of the setting to the end of the animation,
    // with some room for frame rounding.
    g.Run(seconds - 2.0 / 60);
    EXPECT_TRUE(sounds.SoundsOn()) << "the setting changes when the switch ends";
    g.Run(4.0 / 60);
    EXPECT_FALSE(sounds.SoundsOn());
    EXPECT_EQ(storedSounds(), 0);
    EXPECT_TRUE(Haptics().VibrationsOn()) << "the haptics switch is another setting";
    EXPECT_TRUE(Switch().isOn);
    EXPECT_EQ(Stored(), 1);

    g.game.Stop();
    ASSERT_TRUE(g.Start());
    // The manager is fetched again here, because the reference taken at the top dates from the run
    // before the restart.
    EXPECT_FALSE(GameManager::Instance()->SoundManager->SoundsOn()) << "kept for the next run";
    EXPECT_TRUE(Haptics().VibrationsOn());
    g.Do("click SettingsButton");
    g.Run(0.1);
    EXPECT_FALSE(soundSwitch()->isOn);
    EXPECT_TRUE(Switch().isOn);
    g.Do("click SoundRow/Toggle");
    g.Run(seconds + 0.1);
    EXPECT_TRUE(GameManager::Instance()->SoundManager->SoundsOn());
    EXPECT_EQ(storedSounds(), 1);

    // Stored values other than 1 read as off.
    for (const auto& [value, on] : {std::pair{1, true}, {0, false}, {2, false}, {-1, false}}) {
        g.game.app->Prefs().SetInt("Sounds", value);
        g.game.Stop();
        ASSERT_TRUE(g.Start());
        EXPECT_EQ(GameManager::Instance()->SoundManager->SoundsOn(), on) << value;
    }
}

TEST_F(Settings, EachSwitchAloneDecidesWhetherItsFeedbackPlays) {
    // All four combinations, so a switch that also silenced the other's feedback would show up in
    // {1, 0} or {0, 1}.
    const struct { int haptics, sounds; } cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("haptics " + std::to_string(c.haptics) + ", sounds " + std::to_string(c.sounds));
        PuzzleGame& g = Game("switches_" + std::to_string(c.haptics) + std::to_string(c.sounds));
        g.game.options.audioOut = g.game.WriteFile("audio.jsonl", "");
        // Started once to reach the preferences, then stopped, so that the start below reads both
        // settings from storage.
        ASSERT_TRUE(g.game.Start());
        g.game.app->Prefs().SetInt("Vibrations", c.haptics);
        g.game.app->Prefs().SetInt("Sounds", c.sounds);
        g.game.Stop();
        ASSERT_TRUE(g.Start());
        g.TapMove(1, 0);  // lift, target, set down: the move that passes the level
        g.Run(2.0);
        ASSERT_EQ(g.Count("level_completed"), 1u);
        std::vector<std::string> heard;
        std::ifstream in(g.game.options.audioOut);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) heard.push_back(nlohmann::json::parse(l)["sound"]);
        // Sounds must be there exactly when their switch is on: the case {1, 0} needs an empty
        // list here but haptic lines further down.
        EXPECT_EQ(heard.empty(), c.sounds == 0);
        if (c.sounds) {
            // The order matters as well as the set: the three steps of the move come first, then
            // the finished rope, then the passed level.
            EXPECT_EQ(heard,
                      (std::vector<std::string>{"lift", "target", "drop", "rope_finished", "level_passed"}));
        }
        EXPECT_EQ(HapticLines().empty(), c.haptics == 0);
        // Ends this game before the next pass. Game() builds the new one before its assignment
        // deletes the old, so without this both would exist for a moment.
        game.reset();
    }
}

TEST_F(Settings, TheMoveThatFinishesARopeIsFeltAndNothingIsAfterTheHapticsGoOff) {
    // The first level's lesson is on: rod 0 onto rod 1 is the move it asks for.
    HeadlessGame g("script");
    g.options.levelsDir = HeadlessGame::FixtureLevels("tutorial_levels");
    g.options.hapticsOut = g.WriteFile("haptics.jsonl", "");
    // Each line is a time in seconds and a command. The first two taps make the move that finishes
    // the rope, the click turns haptics off, and the last two taps come after it.
    g.options.scriptFile = g.WriteFile("play.txt",
                                       "1.0 tap-rod 0\n1.6 tap-rod 1\n"
                                       "6.0 click VibrationsOnButton\n"
                                       "6.5 tap-rod 1\n7.1 tap-rod 0\n");
    ASSERT_TRUE(g.Start()) << g.lastError;
    // Stops short of the click at 6.0, so the haptics read below all come from the first move.
    g.RunSeconds(5.5);
    ASSERT_EQ(g.Events("level_completed").size(), 1u);
    auto read = [&] {
        std::vector<nlohmann::json> out;
        std::ifstream in(g.options.hapticsOut);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) out.push_back(nlohmann::json::parse(l));
        return out;
    };
    std::vector<std::string> kinds;
    for (const auto& l : read()) kinds.push_back(l["kind"]);
    // Lift, target, set down; the finished rope powers off and its puff is a success.
    EXPECT_EQ(kinds, (std::vector<std::string>{"action", "action", "action", "power_off", "success"}));
    // The count to hold on to: from the click onward the file must not grow.
    const size_t lines = kinds.size();
    // Brings the script to about 8 s, past the click and both later taps.
    g.RunSeconds(2.5);
    ASSERT_EQ(g.Events("haptick_disabled").size(), 1u);
    GameManager::Instance()->NextLevel();  // the level-complete panel's way on, and a move with haptics off
    g.RunSeconds(3.0);
    EXPECT_EQ(read().size(), lines);
}

// One thing a player does to the haptics setting.
struct MixStep {
    // Button presses whichever top-bar button is shown. Switch waits for the animation to end, the
    // next two interrupt it halfway by closing the panel or by pressing the button, and Reopen
    // leaves time for any leftover animation to show itself.
    enum Kind { Button, Switch, SwitchClosedMidway, ButtonDuringSwitch, Reopen } kind;
};

TEST_F(Settings, TheSwitchAndTheButtonsInAnyOrderAgreeWithWhatIsStored) {
    using K = MixStep::Kind;
    // Each case starts with haptics on, and finallyOn is counted from there. Switch, button,
    // switch goes off, on, off. Closed midway, button, reopen ends on only if the interrupted
    // switch still took effect: off, then on. With the button pressed during the switch, the
    // result is off, so the end of the animation must not turn the setting back on.
    const struct {
        const char* name;
        std::vector<K> steps;
        bool finallyOn;
    } cases[] = {
        {"switch, button, switch", {K::Switch, K::Button, K::Switch}, false},
        {"button, switch, button", {K::Button, K::Switch, K::Button}, false},
        {"closed midway, button, reopen", {K::SwitchClosedMidway, K::Button, K::Reopen}, true},
        {"button while switching", {K::ButtonDuringSwitch}, false},
        {"button while switching, switch", {K::ButtonDuringSwitch, K::Switch}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleGame& g = Game("mix");
        ASSERT_TRUE(g.Start());
        const float seconds = 1.0f / (4 * Switch().speed);  // the switch's animation
        auto clickButton = [&] {
            // Only one of the two buttons is shown at a time, so the name has to follow the
            // present setting.
            g.Do(Haptics().VibrationsOn() ? "click VibrationsOnButton" : "click VibrationsOffButton");
        };
        auto open = [&] {
            // Steps can follow each other with the panel already open, so the button is clicked
            // only when it is closed.
            if (!Panel().IsOpen()) g.Do("click SettingsButton");
        };
        auto close = [&] {
            if (Panel().IsOpen()) g.Do("click SettingsPanel/Card/CloseButton");
        };
        for (K k : c.steps) {
            switch (k) {
                case K::Button:
                    clickButton();
                    break;
                case K::Switch: {
                    open();
                    g.Run(0.1);
                    // Remembered rather than assumed, because the step may start from either
                    // state.
                    const bool was = Haptics().VibrationsOn();
                    g.Do("click HapticsRow/Toggle");
                    // Two sixtieths of a second before the end the old setting must still hold;
                    // the four that follow carry the switch past its end.
                    g.Run(seconds - 2.0 / 60);
                    EXPECT_EQ(Haptics().VibrationsOn(), was) << "the setting changes when the switch ends";
                    g.Run(4.0 / 60);
                    EXPECT_EQ(Haptics().VibrationsOn(), !was);
                    break;
                }
                case K::SwitchClosedMidway:
                    open();
                    g.Run(0.1);
                    g.Do("click HapticsRow/Toggle");
                    // Half the animation, so the panel closes while the switch is still moving.
                    g.Run(seconds / 2);
                    close();
                    g.Run(1.0);
                    break;
                case K::ButtonDuringSwitch:
                    open();
                    g.Run(0.1);
                    g.Do("click HapticsRow/Toggle");
                    g.Run(seconds / 2);
                    // The setting has not changed yet at this point, so this clicks the button for
                    // the old state, which is the one still shown.
                    clickButton();
                    // A full animation length from here, more than the half that was left, so a
                    // late change by the switch would be seen by the checks below.
                    g.Run(seconds);
                    break;
                case K::Reopen:
                    open();
                    g.Run(seconds + 0.1);
                    break;
            }
            g.Run(2.0 / 60);  // a frame for the switch to follow
            // The present setting is passed as the expected one, so this checks only that storage,
            // buttons and switch agree with it. Whether it is the right value is checked after the
            // last step.
            ExpectAgreement(Haptics().VibrationsOn(), c.name);
        }
        EXPECT_EQ(Haptics().VibrationsOn(), c.finallyOn);
        close();
        g.Run(0.1);
        // With the panel closed the switch is left out, and the comparison is between the setting,
        // the stored value and the buttons.
        ExpectAgreement(c.finallyOn, "closed");
        game.reset();
    }
}

TEST_F(Settings, ThePanelClosesTheStoreAndBlocksMovesUntilItCloses) {
    PuzzleGame& g = Game("panel");
    ASSERT_TRUE(g.Start());
    InputManager& input = *GameManager::Instance()->InputManager;
    // The store is opened first so that there is something for the settings panel to close.
    GameManager::Instance()->OpenCloseStore();
    ASSERT_TRUE(GameManager::Instance()->Store->Object().ActiveSelf());
    g.Do("click SettingsButton");
    EXPECT_TRUE(Panel().IsOpen());
    EXPECT_FALSE(GameManager::Instance()->Store->Object().ActiveSelf()) << "the panel closes the store";
    EXPECT_FALSE(input.InputEnabled());
    g.Do("tap-rod 1");
    g.Run(0.6);
    EXPECT_TRUE(g.InState(g.Machine().SelectState)) << "no move starts under the panel";
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(g.RodAt(k).Object().ActiveInHierarchy()) << "the board stays";

    g.Do("click SettingsPanel/Card/CloseButton");
    EXPECT_FALSE(Panel().IsOpen());
    EXPECT_TRUE(input.InputEnabled());
    // The same tap as under the panel now lifts the rope, which shows that the earlier one was
    // blocked and had not simply missed.
    g.Do("tap-rod 1");
    g.Run(0.6);
    EXPECT_TRUE(g.InState(g.Machine().TargetingState));
}

TEST_F(Settings, AGameButtonAnimatesOnlyWhileItCanBePressed) {
    PuzzleGame& g = Game("button");
    ASSERT_TRUE(g.Start());
    EXPECT_NE(Control("TopBar/RestartButton").GetComponent<QuenbyButton>(), nullptr)
        << "the layout's buttons";
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "interactable at first" : "not interactable at first");
        // The layout's order: the button, then its animator.
        GameObject& o = World::Current()->Create("Probe");
        // Inactive while it is put together, so that both components are there and interactable is
        // set by the time the object is activated.
        o.SetActive(false);
        QuenbyButton& b = o.AddComponent<QuenbyButton>();
        b.interactable = first;
        Animator& a = o.AddComponent<Animator>();
        o.SetActive(true);
        // Checked without running a frame: the animator must be right as soon as the object is
        // active.
        EXPECT_EQ(a.Enabled(), first);
        b.interactable = !first;
        // The button's change reaches the animator with the next frame, so one is run before each
        // check.
        g.Run(1.0 / 60);
        EXPECT_EQ(a.Enabled(), !first);
        b.interactable = first;
        g.Run(1.0 / 60);
        EXPECT_EQ(a.Enabled(), first);
        // Removed so that the second pass starts with a new probe and does not find this one.
        World::Current()->Destroy(&o);
    }
}

// Escape closes the topmost open panel as its close control would, and does nothing harmful otherwise: with
// nothing open, or over the level-complete screen (which has no close).
TEST_F(Settings, EscapeClosesTheTopmostPanelAndLeavesTheRestAlone) {
    PuzzleGame& g = Game("escape");
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    GameManager& gm = g.Manager();
    InputManager& input = *gm.InputManager;
    g.Do("key escape");
    g.Run(0.1);
    EXPECT_TRUE(g.Ready()) << "nothing open: the board is as it was";
    EXPECT_TRUE(input.InputEnabled());

    // What opens each panel and how to see that it is open. The star prompt is opened through the
    // manager, the other two by their buttons.
    const struct {
        const char* what;
        std::function<void()> open;
        std::function<bool()> shown;
    } panels[] = {
        {"settings", [&] { g.Do("click SettingsButton"); }, [&] { return Panel().IsOpen(); }},
        {"store", [&] { g.Do("click StoreButton"); }, [&] { return gm.Store->Object().ActiveSelf(); }},
        {"star prompt", [&] { gm.OpenRateUs(); }, [&] { return gm.rateUsContent->ActiveInHierarchy(); }},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.what);
        p.open();
        g.Run(0.2);
        ASSERT_TRUE(p.shown());
        // Shows that the panel really blocked the board, so the check after Escape proves that
        // input came back.
        EXPECT_FALSE(input.InputEnabled());
        g.Do("key escape");
        g.Run(0.2);
        EXPECT_FALSE(p.shown());
        EXPECT_TRUE(input.InputEnabled()) << "the board takes presses again";
    }

    // The star prompt over the settings: the prompt goes first.
    g.Do("click SettingsButton");
    g.Run(0.2);
    gm.OpenRateUs();
    g.Run(0.2);
    g.Do("key escape");
    g.Run(0.2);
    EXPECT_FALSE(gm.rateUsContent->ActiveInHierarchy());
    EXPECT_TRUE(Panel().IsOpen());
    // The first Escape closed just the prompt; a second one is needed for the settings beneath it.
    g.Do("key escape");
    g.Run(0.2);
    EXPECT_FALSE(Panel().IsOpen());

    // The level-complete screen stays.
    g.TapMove(1, 0);
    // Waits up to 60 * 0.1 = 6 s for the panel. The pointer is tested first because it may be
    // null, and the assertion below catches a wait that ran out.
    for (int i = 0; i < 60 && !(gm.LevelCompletedPanel && gm.LevelCompletedPanel->ActiveInHierarchy()); ++i)
        g.Run(0.1);
    ASSERT_EQ(g.Count("level_completed"), 1u);
    ASSERT_TRUE(gm.LevelCompletedPanel && gm.LevelCompletedPanel->ActiveInHierarchy());
    // Repeated, so that a screen that gave way only to a later press would be noticed too.
    for (int i = 0; i < 3; ++i) {
        g.Do("key escape");
        g.Run(0.2);
    }
    EXPECT_TRUE(gm.LevelCompletedPanel->ActiveInHierarchy());
}

}  // namespace
