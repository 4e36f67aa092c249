/*
 * Drives the level loop through a headless game and checks what it leaves behind: recorded events
 * and transactions, stored preferences, debug options, and which panels are open. A fixture test
 * builds a game by name, adjusts its options, starts it and runs simulated seconds, then reads the
 * records or calls the managers directly. The managers are reached through the GameManager
 * singleton, so a start must have succeeded first. The pool test at the end needs no game, only a
 * bare world.
 */
#include <gtest/gtest.h>

#include "base/BasicPool.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "platform/attribution/AttributionService.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"
#include "puzzle/LevelManager.h"
#include "store/Store.h"
#include "support/HeadlessGame.h"

using namespace platform;

namespace {

class LevelLoop : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // Replaces the game of an earlier call, so a reference from that call must not be used again.
    // The options are still open to change until Start, which is why tests set theirs between the
    // two.
    HeadlessGame& Game(const std::string& name) {
        game = std::make_unique<HeadlessGame>(name);
        game->options.levelsDir = HeadlessGame::FixtureLevels("order_levels");
        return *game;
    }
    GameManager& Manager() { return *GameManager::Instance(); }
    LevelManager& Levels() { return *Manager().LevelManager; }

    // Destroyed with the fixture, which is after TearDown has run.
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(LevelLoop, AFreshRunStartsLevelOneAndReportsTheStartingBalance) {
    HeadlessGame& g = Game("fresh");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(2);
    const auto started = g.Events("level_started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["level"], 1);
    const auto initial = g.Transactions("initial");
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(initial[0]["type"], "coin");
    EXPECT_EQ(initial[0]["amount"], 0);
    EXPECT_EQ(initial[0]["level"], 1);
    EXPECT_FALSE(g.app->Prefs().HasKey(Constants::LevelString)) << "starting a level never stores it";
}

// CurrentLevel counts from 0 and the events from 1. With CurrentLevel 3, the pass is reported as
// level 4 and stores 4, the index of the next level, which the next run reports as level 5.
TEST_F(LevelLoop, APassStoresTheNextLevelWhichTheNextRunStartsAt) {
    HeadlessGame& g = Game("pass");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    Levels().CurrentLevel = 3;
    Manager().LevelPassed(true, 1.5f);
    EXPECT_EQ(g.app->Prefs().GetInt(Constants::LevelString, -1), 4);
    ASSERT_EQ(g.Events("level_completed").size(), 1u);
    EXPECT_EQ(g.Events("level_completed")[0]["level"], 4);

    GameObject* panel = Manager().LevelCompletedPanel.Get();
    ASSERT_NE(panel, nullptr);
    // 2.9 s and then 0.2 s more put one check on each side of the 3 s delay.
    g.RunSeconds(2.9);
    EXPECT_FALSE(panel->ActiveSelf()) << "the panel opens 3 s after the pass";
    g.RunSeconds(0.2);
    EXPECT_TRUE(panel->ActiveSelf());

    // The milestone of level number 5 is sent when level 5 is about to start.
    const int before = AttributionService::Instance().EventCount();
    Manager().NextLevel();
    EXPECT_EQ(AttributionService::Instance().EventCount(), before + 1);
    Manager().NextLevel();
    EXPECT_EQ(AttributionService::Instance().EventCount(), before + 1) << "level 6 is no milestone";

    // The same HeadlessGame is stopped and started, so the preferences carry over. The two
    // NextLevel calls had moved on to level 6, yet the new run starts at 5: only the pass stored a
    // level.
    g.Stop();
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    const auto started = g.Events("level_started");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back()["level"], 5);
}

// DebugOptions is a singleton that outlives the game, so the game has to take its own entries out
// when it stops.
TEST_F(LevelLoop, TheDebugOptionsGoWithTheGame) {
    HeadlessGame& g = Game("options-end");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.1);
    EXPECT_NE(DebugOptions::Instance().Find("Level Options.Level"), nullptr);
    g.Stop();
    EXPECT_EQ(DebugOptions::Instance().Find("Level Options.Level"), nullptr);
    EXPECT_TRUE(DebugOptions::Instance().Properties().empty());
}

// The remote list is read by position: levels 1, 2 and 3 take assets 5, 3 and 3. A repeated entry
// is kept, so the same asset may come up twice in a row.
TEST_F(LevelLoop, RemoteOrderChoosesTheLevelAsset) {
    HeadlessGame& g = Game("order");
    g.options.configFile =
        g.WriteFile("config.json", R"({"tag":"t","data":{"keys":["level_indexes"],"values":["5,3,3"]}})");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    EXPECT_EQ(Levels().GetCurrentLevelIndex(), 5);
    Manager().NextLevel();
    EXPECT_EQ(Levels().GetCurrentLevelIndex(), 3);
    Manager().NextLevel();
    EXPECT_EQ(Levels().GetCurrentLevelIndex(), 3);
}

TEST_F(LevelLoop, TheLevelDebugOptionRestartsAtThatLevelWithoutStoringIt) {
    HeadlessGame& g = Game("debug-level");
    // The option's name holds a space, so the script has to quote it. The set at 0.5 s adds a
    // second start to the one made when the game began.
    g.options.scriptFile = g.WriteFile("s.txt", "0.5 set \"Level Options.Level\" 4\n");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(1);
    const auto started = g.Events("level_started");
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]["level"], 4);
    EXPECT_FALSE(g.app->Prefs().HasKey(Constants::LevelString));
}

TEST_F(LevelLoop, ChangingTapHoldRestartsTheLevel) {
    HeadlessGame& g = Game("tap-hold");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.2);
    // No frame is run between the change and the check, so the restart must happen inside the
    // setter's call.
    ASSERT_TRUE(DebugOptions::Instance().SetFromText("Input Options.TapHold", "true"));
    EXPECT_EQ(g.Events("level_started").size(), 2u);
    EXPECT_EQ(g.Events("level_started")[1]["level"], 1);
}

TEST_F(LevelLoop, RestartTapIsReportedAndSkipWithoutVideoChangesNothing) {
    HeadlessGame& g = Game("restart");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.2);
    Manager().Restart_OnClick();
    EXPECT_EQ(g.Events("restart_tapped").size(), 1u);
    EXPECT_EQ(g.Events("level_started").size(), 2u);
    // The tap is reported even though no video is available, but the level stays at index 0 and no
    // completion is sent.
    Manager().SkipLevel();
    EXPECT_EQ(g.Events("skip_tapped").size(), 1u);
    EXPECT_EQ(Levels().CurrentLevel, 0);
    EXPECT_TRUE(g.Events("level_completed").empty());
}

// OpenCloseStore toggles, and only the opening sends store_tapped: open, close, open gives two
// events, and the automatic close at the end leaves the count at two.
TEST_F(LevelLoop, StoreOpensWithAnEventAndClosesWithoutOne) {
    HeadlessGame& g = Game("store");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.2);
    Manager().OpenCloseStore();
    EXPECT_TRUE(Manager().Store->Object().ActiveSelf());
    Manager().OpenCloseStore();
    EXPECT_FALSE(Manager().Store->Object().ActiveSelf());
    EXPECT_EQ(g.Events("store_tapped").size(), 1u);
    // A pass with the store open closes it when the panel opens, without an event.
    Manager().OpenCloseStore();
    Manager().LevelPassed(true, 1.5f);
    // Just past the 3 s delay after which the completed panel opens.
    g.RunSeconds(3.1);
    EXPECT_FALSE(Manager().Store->Object().ActiveSelf());
    EXPECT_EQ(g.Events("store_tapped").size(), 2u);
}

// Each case breaks one input file or folder and expects Start to fail with a message that contains
// the given fragment.
TEST_F(LevelLoop, BrokenInputGivesAClearErrorAndNoGame) {
    struct Case {
        const char* name;
        std::function<void(HeadlessGame&)> setup;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"levels", [](HeadlessGame& g) { g.options.levelsDir = g.WriteFile("x", "") + "-none"; },
         "not a folder"},
        {"config", [](HeadlessGame& g) { g.options.configFile = g.WriteFile("c.json", "{oops"); }, "c.json"},
        {"script", [](HeadlessGame& g) { g.options.scriptFile = g.WriteFile("s.txt", "soon quit\n"); },
         "not a time in seconds"},
        {"settings", [](HeadlessGame& g) { g.options.settingsFile = g.WriteFile("set.json", "[1]"); },
         "set.json: expected an object, found an array"},
    };
    for (const Case& c : cases) {
        HeadlessGame& g = Game(std::string("broken-") + c.name);
        // Runs after Game has filled in the fixture's levels folder, so the levels case can
        // overwrite it.
        c.setup(g);
        EXPECT_FALSE(g.Start()) << c.name;
        EXPECT_NE(g.lastError.find(c.message), std::string::npos) << c.name << ": " << g.lastError;
    }
}

// ---- The object pool

TEST(BasicPoolTest, HandsOutInOrderAndReportsWhenEmpty) {
    Log::SetConsole(false);
    World world;
    GameObject& coin = world.CreateTemplate("Coin");
    GameObject& parent = world.Create("Parent");
    BasicPool pool(&coin, &parent, 10);
    ASSERT_EQ(pool.Objects().size(), 10u);
    for (const ObjRef& r : pool.Objects()) {
        EXPECT_FALSE(r->ActiveSelf());
        EXPECT_EQ(r->Parent(), &parent);
    }
    // Empties the pool: the ten calls return the ten objects in list order.
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(pool.GetInstance(), pool.Objects()[i].Get());
    LogCapture log;
    EXPECT_EQ(pool.GetInstance(), nullptr);
    EXPECT_TRUE(log.ContainsError("There is none object left in the pool Coin"));
    // Object 4 goes back twice but may be handed out only once. If the second return were counted,
    // the last call would give the same coin to two users instead of null.
    pool.BackToPool(pool.Objects()[4].Get());
    pool.BackToPool(pool.Objects()[4].Get());  // already free: nothing changes
    EXPECT_EQ(pool.GetInstance(), pool.Objects()[4].Get());
    EXPECT_EQ(pool.GetInstance(), nullptr);
    Log::SetConsole(true);
}

}  // namespace
