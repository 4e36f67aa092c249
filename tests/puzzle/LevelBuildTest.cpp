// Level builds through the headless game: the stored state at once, the animated replay, teardown during a
// replay.

#include "base/Controls.h"
#include "puzzle/Extensions.h"
#include "puzzle/PuzzleGame.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {

// Keeps the log off the console during a test and turns it back on afterwards. The switch is
// static, so leaving it off would silence the tests that run later in the same process.
class LevelBuild : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }
};

TEST_F(LevelBuild, TheStoredStateReattachesEveryHandleToItsSlot) {
    for (const char* fixture : {"000_one_rope.json", "001_crossing.json", "002_looped.json",
                                "003_locked.json", "005_full_rod.json", "006_place_and_move.json"}) {
        SCOPED_TRACE(fixture);
        PuzzleGame g(std::string("stored_") + fixture, {fixture});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        // The build is done within the call.
        g.Manager().StopGame(0);
        g.Levels().GameOver();
        // Cleared by hand, so a true value below can only come from the call in between. No frame
        // is run before the checks either, so a build that needed one would fail here.
        g.Levels().LevelCreated = false;
        g.Levels().CreateCurrentLevel();
        EXPECT_TRUE(g.Levels().LevelCreated);
        g.Collisions().Solver->SetEnabled(false);  // the particles as the build put them

        const LoadedLevel& record = g.Levels().mLoadedLevels.at(0);
        ASSERT_EQ(g.Levels().Rods.size(), record.Rods.size());
        for (size_t k = 0; k < record.Rods.size(); ++k) {
            Rod& rod = g.RodAt(static_cast<int>(k));
            for (size_t j = 0; j < rod.Paths.size(); ++j) {
                const Path& p = *rod.Paths[j];
                // A mismatch ends the test at this point and matching empty slots are skipped, so
                // the handle is only read on full slots.
                ASSERT_EQ(p.IsFull(), record.Rods[k].Paths[j].IsFull) << "rod " << k << " slot " << j;
                if (!p.IsFull()) continue;
                EXPECT_EQ(Rod::RopeOf(p)->RopeIndex, record.Rods[k].Paths[j].RopeIndex);
                EXPECT_LT(glm::distance(p.Handle->RopeHandle->Position(), p.Target->Position()), 0.01f);
            }
        }
        // Rope k is an instance of template k, with the stored particles.
        for (size_t k = 0; k < record.Ropes.size(); ++k) {
            Rope& rope = g.RopeAt(static_cast<int>(k));
            EXPECT_EQ(rope.MyColor, g.Levels().mRopeTemplates[k]->GetComponent<Rope>()->MyColor);
            const RopeSolverData now = Extensions::GetRopeSolverValues(*rope.mRopeActor);
            // Compared exactly, without a tolerance. The build has to put the stored particles in
            // unchanged, and with the solver disabled no step can move them before they are read.
            EXPECT_EQ(now.Positions, record.Ropes[k].RopeSolverData.Positions);
            EXPECT_EQ(now.InvMasses, record.Ropes[k].RopeSolverData.InvMasses);
            EXPECT_EQ(now.PrincipalRadii, record.Ropes[k].RopeSolverData.PrincipalRadii);
        }
    }
}

// Start() waits for LevelCreated and the selection state, so the replay is over when it returns
// and the checks see the final board.
TEST_F(LevelBuild, TheAnimatedBuildReplaysTwoPlacementsAndAMove) {
    PuzzleGame g("animated", {"006_place_and_move.json"}, true);
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    Rope& rope = g.RopeAt(0);
    // Ids are compared, so each rod must hold the right end of the rope. Rope numbers could not
    // tell the two ends apart.
    EXPECT_EQ(g.RodAt(0).Paths[0]->Handle->RopeHandle.Id(), rope.Handles[0].Id());
    EXPECT_EQ(g.RodAt(1).Paths[0]->Handle->RopeHandle.Id(), rope.Handles[1].Id());
    EXPECT_FALSE(g.RodAt(0).Paths[1]->IsFull());
    EXPECT_EQ(Controls::GetText(g.Levels().LevelText.Get()), "1");
    EXPECT_EQ(g.Count("level_started"), 1u);
}

TEST_F(LevelBuild, LocksAreAppliedOnlyWhenTheAnimatedBuildEnds) {
    PuzzleGame g("animated_lock", {"003_locked.json"}, true);
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Start() returned after the first build had ended, locks included. The restart begins a
    // second replay that can be watched from its start.
    g.Manager().Restart();
    ASSERT_FALSE(g.Levels().LevelCreated);
    g.Run(0.8);  // the first placement is down, the build goes on
    EXPECT_FALSE(g.RodAt(0).Paths[0]->Locked);
    EXPECT_TRUE(g.Levels().Ropes[0]->NormalHandles[0]->ActiveSelf());
    while (!g.Levels().LevelCreated) g.Run(1.0 / 60);
    // Both signs of the lock have to change together at the end: the flag on the slot and the
    // handle object shown on the rope.
    EXPECT_TRUE(g.RodAt(0).Paths[0]->Locked);
    EXPECT_TRUE(g.Levels().Ropes[0]->LockedHandles[0]->ActiveSelf());
}

// Restarts the level while its replay is still running. If the first replay went on, it would
// place handles on the second one's board, which would show as wrong stacks or as one of the two
// logged errors.
TEST_F(LevelBuild, ATeardownDuringTheAnimatedBuildStopsIt) {
    PuzzleGame g("teardown", {"001_crossing.json"}, true);
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Opened after Start(), so it covers the two replays below and not the first build.
    LogCapture log;
    g.Manager().Restart();
    g.Run(1.5);  // halfway through the four placements
    ASSERT_TRUE(g.Levels().IsBuilding());
    g.Manager().Restart();
    g.Run(0.1);
    EXPECT_EQ(g.Collisions().Solver->ActorCount(), 2) << "the old ropes left the solver with the teardown";
    while (!g.Levels().LevelCreated) g.Run(1.0 / 60);
    // One more second after the build, so that a late step of the abandoned replay would have
    // landed before the stacks are read.
    g.Run(1.0);
    EXPECT_EQ(g.Stack(0), std::vector<int>{1});
    EXPECT_EQ(g.Stack(1), std::vector<int>{1});
    EXPECT_EQ(g.Stack(2), std::vector<int>{2});
    EXPECT_EQ(g.Stack(3), std::vector<int>{2});
    EXPECT_FALSE(log.ContainsError("Handle Error"));
    EXPECT_FALSE(log.ContainsError("Not Enought empty path"));
    EXPECT_EQ(g.Controller().MoveDatas().size(), 0u);
}

}  // namespace
