// The puzzle played through the headless front end: pointer commands in, telemetry, preferences and object
// state out. Fixture levels are in tests/fixtures/levels (both forms; the stored form is captured with
// tools/levels/level_capture).

#include <algorithm>

#include "base/Constants.h"
#include "gameplay/HoldState.h"
#include "gameplay/InputManager.h"
#include "gameplay/SelectState.h"
#include "outcome/GameOverState.h"
#include "platform/render/Camera.h"
#include "puzzle/PuzzleGame.h"

using namespace platform;

namespace {

// Runs each test with the log off the console, and adds a lookup for comparing the order of
// telemetry events.
class PuzzleScenario : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // Gives the position of the first event of this type, or -1 if there is none. The path is
    // tested first, so the record is only read on event lines; on a const json, operator[] needs
    // the key to exist. Since -1 sorts before every real position, callers must check that the
    // event exists before comparing orders.
    static int IndexOf(const std::vector<nlohmann::json>& lines, const std::string& type) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i]["path"] == "/v2/event" && lines[i]["record"]["type"] == type)
                return static_cast<int>(i);
        return -1;
    }
};

// The rope has one end on rod 0 and one on rod 1. Moving the second end onto rod 0 brings both
// together, which finishes the rope and, as it is the only one, the level.
TEST_F(PuzzleScenario, TapModePassesAndReportsCompletionBeforeTheMove) {
    PuzzleGame g("tap_mode", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    EXPECT_EQ(g.Stack(0), std::vector<int>{1});
    EXPECT_EQ(g.Stack(1), std::vector<int>{1});
    g.Do("tap-rod 1");
    g.Run(0.6);
    EXPECT_TRUE(g.InState(g.Machine().TargetingState)) << "a release during the lift chooses tap mode";
    EXPECT_NEAR(g.Controller().MoveData->HandleObject()->Position().y, RopeController::UpValue, 1e-5);
    g.Do("tap-rod 0");
    g.Run(2.0);

    const auto lines = g.game.Telemetry();
    // Both counts are asserted before the order is compared, because a missing completion would
    // give -1 and pass as the earlier event.
    ASSERT_EQ(g.Count("level_completed"), 1u);
    ASSERT_EQ(g.Count("handle_moved"), 1u);
    EXPECT_LT(IndexOf(lines, "level_completed"), IndexOf(lines, "handle_moved"));
    EXPECT_EQ(g.game.Events("level_completed")[0]["level"], 1);
    EXPECT_EQ(g.game.Events("handle_moved")[0]["level"], 1);
    EXPECT_TRUE(g.RopeAt(0).IsFinished);
    // The default of -1 tells a preference that was never written from the stored 1.
    EXPECT_EQ(g.game.app->Prefs().GetInt(Constants::LevelString, -1), 1);
    EXPECT_TRUE(g.InState(g.Machine().GameOverState));
    EXPECT_EQ(g.Manager().gameOverState->Entries(), 0) << "the state is entered when its panel opens";
    g.Run(2.0);
    // Current() already names the level-complete state two seconds after the drop, while Entries()
    // is still 0. The two are therefore checked separately, and the count must stop at 1.
    EXPECT_EQ(g.Manager().gameOverState->Entries(), 1) << "the pass enters the level-complete state once";
}

TEST_F(PuzzleScenario, AScriptPlaysTheFixtureLevelsToTheirPass) {
    // The fixture folder as the command line gives it; its first level is the one-rope level.
    HeadlessGame g("script");
    g.options.levelsDir = HeadlessGame::FixtureLevels("levels");
    g.options.scriptFile =
        g.WriteFile("play.txt",
                    "# tap mode as the first level's lesson asks (rod 0 onto rod 1), the star\n"
                    "# prompt of level 1 and the reward, then hold mode on the next level\n"
                    "1.0 tap-rod 0\n1.6 tap-rod 1\n"
                    "6.0 click Star3\n6.2 click RateButton\n8.5 click coinButton\n"
                    "13.0 press-rod 3\n13.8 release-rod 2\n");
    // This starts the HeadlessGame directly, without the step in PuzzleGame::Start() that marks
    // the tutorial as done. That is why the script's first move goes from rod 0 to rod 1, as the
    // lesson asks, while other tests on the one-rope level lift from rod 1.
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(6.0);
    ASSERT_EQ(g.Events("level_completed").size(), 1u);
    EXPECT_EQ(g.Events("level_completed")[0]["level"], 1);
    EXPECT_EQ(g.app->Prefs().GetInt(Constants::LevelString, -1), 1);
    // With the 6 seconds above this makes 16 in all, past the script's last line at 13.8, so the
    // hold move on level 2 has time to be reported.
    g.RunSeconds(10.0);
    const auto started = g.Events("level_started");
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]["level"], 2);
    const auto moved = g.Events("handle_moved");
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]["level"], 1);
    EXPECT_EQ(moved[1]["level"], 2);
    EXPECT_EQ(g.Events("level_completed").size(), 1u) << "one move does not pass the crossing level";
}

// The finger stays down for 0.6 s, longer than the lift, and that alone separates this play from
// tap mode. The drop then has to give the same events and the same stored level as a tap does.
TEST_F(PuzzleScenario, HoldModeDragsAtCarryHeightAndDropsOnTheRodUnderTheFinger) {
    PuzzleGame g("hold_mode", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Do("press-rod 1");
    g.Run(0.6);
    // Asserted, because the next line reads the current move, which needs a lifted handle.
    ASSERT_TRUE(g.InState(g.Machine().HoldState)) << "holding through the lift chooses hold mode";
    GameObject* handle = g.Controller().MoveData->HandleObject();
    const Vec3 before = handle->Position();
    // The target is the world origin. Rod 1 stands at a larger x, so following the finger must
    // lower the handle's x while its y stays at carry height.
    g.Do("move " + ScreenOf({0, 0, 0}));
    g.Run(0.1);
    const Vec3 during = handle->Position();
    EXPECT_NEAR(during.y, RopeController::UpValue, 1e-5);
    EXPECT_LT(during.x, before.x) << "the handle follows the finger towards the board centre";
    g.Do("release-rod 0");
    g.Run(2.0);
    EXPECT_EQ(g.Count("level_completed"), 1u);
    EXPECT_EQ(g.Count("handle_moved"), 1u);
    EXPECT_EQ(g.game.app->Prefs().GetInt(Constants::LevelString, -1), 1);
}

// Instant clicks: each press and its release come in the same frame, as script lines with one time stamp do.
// The press lifts, the release in the next frame chooses tap mode, and an instant click on the other rod
// drops there and passes the level.
TEST_F(PuzzleScenario, APressAndReleaseInOneFrameLiftAndThenDrop) {
    PuzzleGame g("one_frame_taps", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Do("press-rod 1");
    g.Do("release-rod 1");
    g.Run(0.6);
    EXPECT_TRUE(g.InState(g.Machine().TargetingState)) << "the release was lost: the handle is still held";
    EXPECT_NEAR(g.Controller().MoveData->HandleObject()->Position().y, RopeController::UpValue, 1e-5);
    g.Do("press-rod 0");
    g.Do("release-rod 0");
    g.Run(2.0);
    EXPECT_EQ(g.Count("handle_moved"), 1u);
    EXPECT_EQ(g.Count("level_completed"), 1u);
    EXPECT_TRUE(g.RopeAt(0).IsFinished);
}

TEST_F(PuzzleScenario, ADropOverEmptySpaceReturnsTheHandleAndCountsAsAMove) {
    PuzzleGame g("drop_empty", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Slot and handle are remembered before the lift. The check at the end can then ask for the
    // very same handle object in the same slot, which a rope number could not prove.
    const PathPtr slot = g.RodAt(1).Paths[0];
    const HandlePtr handle = slot->Handle;
    g.Do("press-rod 1");
    g.Run(0.6);
    // A world point with no rod under it, turned into screen coordinates through the game camera,
    // since the script's release takes pixels.
    g.Do("release " + ScreenOf({0, 0, 1.4f}));
    g.Run(2.0);
    EXPECT_EQ(slot->Handle, handle) << "back in the slot it came from";
    EXPECT_LT(glm::distance(handle->RopeHandle->Position(), slot->Target->Position()), 1e-5f);
    // The returned handle still counts as one move, but it must not pass the level.
    EXPECT_EQ(g.Count("handle_moved"), 1u);
    EXPECT_EQ(g.Count("level_completed"), 0u);
    EXPECT_TRUE(g.InState(g.Machine().SelectState));
}

TEST_F(PuzzleScenario, AFullTargetRodChangesNothing) {
    PuzzleGame g("full_rod", {"005_full_rod.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    const std::vector<int> full = g.Stack(0);
    // Stack() lists full slots only, so a length equal to the number of paths means that no slot
    // is free. This guards the test against a fixture with room left on rod 0, where the drop
    // would succeed.
    ASSERT_EQ(full.size(), g.RodAt(0).Paths.size()) << "rod 0 is full";
    g.Do("tap-rod 1");
    g.Run(0.6);
    g.Do("tap-rod 0");
    // The refused tap must leave the handle in the air with the move still open: no event is sent,
    // and the next tap can still choose another rod.
    g.Run(1.0);
    EXPECT_TRUE(g.InState(g.Machine().TargetingState)) << "the handle keeps waiting for a target";
    EXPECT_EQ(g.Stack(0), full);
    EXPECT_NEAR(g.Controller().MoveData->HandleObject()->Position().y, RopeController::UpValue, 1e-5);
    EXPECT_EQ(g.Count("handle_moved"), 0u);
    // Tapping the source rod puts the handle back where it was, and that is a move.
    g.Do("tap-rod 1");
    g.Run(1.5);
    EXPECT_EQ(g.Stack(1), std::vector<int>{2});
    EXPECT_EQ(g.Count("handle_moved"), 1u);
}

TEST_F(PuzzleScenario, ACrossingDoesNotBlockTheFinish) {
    PuzzleGame g("crossing", {"001_crossing.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // RopeAt() counts from 0 while the rope numbers in Stack() start at 1, so rope 2 here is
    // RopeAt(1) in the check below.
    g.TapMove(3, 2);  // rope 2 onto one rod, lying across rope 1
    g.Run(0.5);
    EXPECT_TRUE(g.RopeAt(1).IsFinished);
    // Rope 2 is already finished, so this move finishes the last open rope and must pass the
    // level.
    g.TapMove(1, 0);
    g.Run(1.0);
    EXPECT_EQ(g.Count("level_completed"), 1u);
}

TEST_F(PuzzleScenario, TheLoopedRopesPassOnlyOnceTheLoopIsUndone) {
    PuzzleGame g("looped", {"002_looped.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Rope 1 hooks round rope 2; bringing its ends together would finish it if it were free.
    g.TapMove(4, 0);
    // Three more seconds on top of the wait inside TapMove(), so that a finish reported late would
    // be caught.
    g.Run(3.0);
    // Both ends of rope 1 stand on rod 0, the same arrangement that finishes a free rope. Only the
    // tangle can be what holds the finish back.
    EXPECT_EQ(g.Stack(0), (std::vector<int>{1, 1}));
    EXPECT_FALSE(g.RopeAt(0).IsFinished) << "a rope hooked round another is not finished";
    const auto& tangled = g.Collisions().CollidingActors();
    EXPECT_NE(std::find(tangled.begin(), tangled.end(), 1), tangled.end());
    EXPECT_EQ(g.Count("level_completed"), 0u);

    // Undo the hook, then finish rope 2 and rope 1.
    g.TapMove(0, 1);
    // Rope 1 now has its ends on rods 0 and 1 and waits there while rope 2 is brought together on
    // rod 2. The last move takes rope 1 back to rod 0, where it was refused before, and this time
    // it must finish.
    g.TapMove(3, 2);
    g.Run(1.0);
    EXPECT_TRUE(g.RopeAt(1).IsFinished);
    g.TapMove(1, 0);
    g.Run(1.0);
    EXPECT_EQ(g.Count("level_completed"), 1u);
}

TEST_F(PuzzleScenario, InHoldModeAHookedRopeNeverCountsAsFinishedWhateverTheFrameOfTheDrop) {
    // The same move as above, dragged: the pass test must wait for the tangle report. At 60 frames a second
    // against 50 fixed steps, one frame in six has no step, so the drop is tried at every phase of the six.
    for (int phase = 0; phase < 6; ++phase) {
        SCOPED_TRACE("drop " + std::to_string(phase) + " frames later");
        // Each phase gets a new game under its own name, so no board, event count or solver state
        // carries over from the phase before.
        PuzzleGame g("looped_hold_" + std::to_string(phase), {"002_looped.json"});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        g.Do("press-rod 4");
        g.Run(0.6);
        ASSERT_TRUE(g.InState(g.Machine().HoldState));
        // Six frames last 0.1 s and hold five steps of 0.02 s, after which the pattern repeats.
        // Waiting 0 to 5 extra frames therefore drops the handle once at each place in that
        // pattern.
        for (int f = 0; f < phase; ++f) g.Run(1.0 / 60);
        g.Do("release-rod 0");
        g.Run(3.0);
        EXPECT_EQ(g.Stack(0), (std::vector<int>{1, 1}));
        EXPECT_FALSE(g.RopeAt(0).IsFinished) << "a rope hooked round another is not finished";
        EXPECT_EQ(g.Count("handle_moved"), 1u);
        EXPECT_EQ(g.Count("level_completed"), 0u);
    }
}

TEST_F(PuzzleScenario, AnOverstretchedRopeFlashesTurnsTheMoveBackAndReportsOnce) {
    PuzzleGame g("overstretch", {"004_overstretch.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    const PathPtr slot = g.RodAt(1).Paths[0];
    const HandlePtr handle = slot->Handle;
    g.Do("press-rod 1");
    g.Run(0.6);
    g.Do("move " + ScreenOf({1.3f, 0, 1.3f}));
    // Runs frame by frame and stops at the first report, or after 120 frames, which is 2 s. A rope
    // that is never reported then fails the assertion below instead of hanging the test.
    for (int i = 0; i < 120 && g.Count("rope_tangled") == 0; ++i) g.Run(1.0 / 60);
    ASSERT_EQ(g.Count("rope_tangled"), 1u);
    EXPECT_EQ(g.game.Events("rope_tangled")[0]["level"], 1);
    // Checked in the frame where the loop stopped, while the flash is still running; by the end of
    // the test it has to be over.
    EXPECT_TRUE(g.RopeAt(0).IsColorAnimating());
    EXPECT_NE(g.RopeAt(0).BodyColor(), g.RopeAt(0).MyColor) << "the rope turns towards red";
    g.Run(2.0);
    // The finger is let go only now, well after the move was turned back. This late release must
    // not start a second move or send a second report, as the counts below check.
    g.Do("release-rod 1");
    g.Run(1.0);
    EXPECT_EQ(slot->Handle, handle) << "the handle is carried back to its slot";
    EXPECT_FALSE(g.RopeAt(0).IsColorAnimating());
    EXPECT_EQ(g.RopeAt(0).BodyColor(), g.RopeAt(0).MyColor) << "the flash ends on the rope's own colour";
    EXPECT_EQ(g.Count("rope_tangled"), 1u);
    EXPECT_EQ(g.Count("handle_moved"), 1u);
    EXPECT_TRUE(g.InState(g.Machine().SelectState));
}

// Follows one lock through its life on a pack of a single level: it blocks the lift, stays away
// over a restart once removed, returns with the next level and goes when the level is passed.
TEST_F(PuzzleScenario, ALockedHandleCannotBeLiftedAndRestartKeepsRemovedLocks) {
    PuzzleGame g("locked", {"003_locked.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    EXPECT_TRUE(g.RodAt(0).Paths[0]->Locked);
    Rope& rope = g.RopeAt(0);
    EXPECT_TRUE(rope.LockedHandles[0]->ActiveSelf());
    EXPECT_FALSE(rope.NormalHandles[0]->ActiveSelf());
    g.Do("tap-rod 0");
    g.Run(0.6);
    // A successful lift followed by a release would have led to the targeting state, as in the tap
    // mode test, so staying in the selection state shows that nothing was picked.
    EXPECT_TRUE(g.InState(g.Machine().SelectState)) << "nothing lifts from a locked slot";

    g.Levels().RemoveLocks();
    g.Manager().Restart();
    g.Run(0.2);
    // The rod is fetched again after each restart, because the board has been built anew and
    // references taken before it may no longer hold.
    EXPECT_FALSE(g.RodAt(0).Paths[0]->Locked) << "a restart keeps the locks removed";
    g.Levels().NextLevel();
    // NextLevel() ends the spell in which removed locks stay removed. The pack has only one level,
    // so the index is set back to 0 and the same level is built again, now with its lock.
    g.Levels().CurrentLevel = 0;
    g.Manager().Restart();
    g.Run(0.2);
    EXPECT_TRUE(g.RodAt(0).Paths[0]->Locked) << "the next level starts with its authored locks";

    // The pass unlocks the rod's bottom slot.
    g.TapMove(1, 0);
    g.Run(1.0);
    EXPECT_EQ(g.Count("level_completed"), 1u);
    EXPECT_FALSE(g.RodAt(0).Paths[0]->Locked);
}

TEST_F(PuzzleScenario, TheSimulationStopsAfterTheSettleCheckAndRestartsAtThePress) {
    PuzzleGame g("settle", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    RopeSolver& solver = *g.Collisions().Solver;
    // The machine hands out its states as the base type. The cast reaches IsSettling(), and the
    // assertion below stops the test if the state is of another type.
    auto* select = dynamic_cast<SelectState*>(g.Machine().SelectState.Get());
    ASSERT_NE(select, nullptr);
    // Back into its own slot: a move that re-enters the selection.
    g.Do("tap-rod 1");
    g.Run(0.5);
    g.Do("tap-rod 1");
    while (!g.InState(g.Machine().SelectState)) g.Run(1.0 / 60);
    // The loop above moves one frame at a time, so this time is at most about 1/60 s after the
    // state was entered, well inside the 0.25 s allowed below.
    const double entered = g.game.app->World().Time().gameTime;
    while (solver.IsEnabled() && g.game.app->World().Time().gameTime < entered + 10) g.Run(1.0 / 60);
    // If the solver never stops, the loop gives up after 10 s and the check below fails on the
    // value instead of waiting forever.
    const double off = g.game.app->World().Time().gameTime - entered;
    EXPECT_NEAR(off, 4.0, 0.25) << "about 4 s after the selection state is entered";
    // Counting steps over a further second shows that the solver really rests, which the enabled
    // flag alone would not prove.
    const uint64_t steps = solver.StepCount();
    g.Run(1.0);
    EXPECT_EQ(solver.StepCount(), steps) << "nothing is simulated while the board rests";
    g.Do("press 540 100");  // a press on nothing still wakes the simulation
    g.Run(0.1);
    EXPECT_TRUE(solver.IsEnabled());
    // The press must also end the settle wait; a wait left running could switch the solver off
    // again during the player's move.
    EXPECT_FALSE(select->IsSettling());
}

TEST_F(PuzzleScenario, WithTheInputOffNothingIsPicked) {
    PuzzleGame g("input_off", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Manager().InputManager->BlockInput("store");  // an overlay owns the screen
    // The same tap lifts a handle on this level when input is on. Here the state and the stack
    // must both stay as they were.
    g.Do("tap-rod 1");
    g.Run(0.6);
    EXPECT_TRUE(g.InState(g.Machine().SelectState));
    EXPECT_EQ(g.Stack(1), std::vector<int>{1});
}

// Plays the same commands in two games and compares the hashes of the solver state, which leaves
// no room for a tolerance. The play mixes a tap move with a drag, so both ways of moving a handle
// are covered.
TEST_F(PuzzleScenario, TheSamePlayGivesTheSameRopesBitForBit) {
    uint64_t hashes[2] = {0, 0};
    for (uint64_t& hash : hashes) {
        // The game lives inside the loop body on purpose. PuzzleGame reaches its board through
        // GameManager::Instance(), so the first game has to be gone before the second one starts.
        PuzzleGame g("determinism", {"001_crossing.json"});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        g.TapMove(3, 2);
        g.Do("press-rod 1");
        g.Run(0.6);
        g.Do("move " + ScreenOf({0.3f, 0, -0.3f}));
        g.Run(0.4);
        g.Do("release-rod 0");
        g.Run(1.5);
        // Taken at a fixed time after the drop, while the game still exists, so both runs are
        // hashed after the same number of frames.
        hash = g.Collisions().Solver->StateHash();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
