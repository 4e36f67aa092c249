// The rod's stack queries and the finish test, on the rods and ropes of a built fixture level.

#include "puzzle/PuzzleGame.h"

using namespace platform;

namespace {

// Exercises a rod's stack queries and its finish test without play going on around them. Each test
// starts the crossing level, stops its manager and empties every slot of every rod, so that the
// stacks Fill builds are the only handles on the board. The tests then call the rod or the level
// directly and read the result from the slots, the lock flags, the ropes and the event count.
// Since those calls change the game, a fresh one has to be built before each independent case.
class RodStack : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        game = std::make_unique<PuzzleGame>("rod_stack",
                                            std::initializer_list<std::string>{"001_crossing.json"});
        ASSERT_TRUE(game->Start()) << game->game.lastError;
        game->Manager().StopGame(0);  // the states stay out of the way; the board is ours
        for (const Ref<Rod>& r : game->Levels().Rods)
            for (const PathPtr& p : r->Paths) p->Handle = nullptr;
    }
    void TearDown() override { Log::SetConsole(true); }

    // Fills rod k from the bottom with the given (rope number, handle) pairs.
    void Fill(int k, std::initializer_list<std::pair<int, int>> handles) {
        // Rods count from 0 here but ropes from 1, so the pair {2, 0} means handle 0 of RopeAt(1).
        // Slots above the last pair keep what they held, and there must be no more pairs than
        // slots.
        Rod& rod = game->RodAt(k);
        size_t j = 0;
        for (auto [rope, h] : handles)
            rod.Paths[j++]->Handle = std::make_shared<Handle>(game->RopeAt(rope - 1).Handles[h].Get());
    }
    std::unique_ptr<PuzzleGame> game;
};

TEST_F(RodStack, TheFinishTest) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> stack;
        // Only the second case fills this, and its stack equals the first case's, so the list
        // alone turns the pass into a failure.
        std::vector<int> tangled;
        bool finished;
        bool shrinks;  // rope 1 starts its finish
    };
    const Case cases[] = {
        {"both handles of one rope", {{1, 0}, {1, 1}}, {}, true, true},
        {"both handles, the rope tangled", {{1, 0}, {1, 1}}, {2, 1}, false, false},
        {"handles of two ropes", {{1, 0}, {2, 0}}, {}, false, false},
        {"both handles and another rope's", {{1, 0}, {1, 1}, {2, 0}}, {}, false, false},
        {"an empty rod", {}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs again for each case because FinishColor leaves a finished rope and an unlocked slot
        // behind, which would leak into the next row.
        SetUp();
        Fill(0, c.stack);
        Rod& rod = game->RodAt(0);
        // The lock shows whether a rope was really finished: the empty rod passes the test too,
        // but it has no rope to finish and must stay locked.
        rod.Paths[0]->Locked = true;
        const bool finished = rod.IsColorFinished(2, c.tangled);
        EXPECT_EQ(finished, c.finished);
        EXPECT_FALSE(game->RopeAt(0).IsFinished) << "the test itself finishes nothing";
        EXPECT_TRUE(rod.Paths[0]->Locked) << "the test itself unlocks nothing";
        if (finished) rod.FinishColor();
        EXPECT_EQ(game->RopeAt(0).IsFinished, c.shrinks);
        EXPECT_EQ(game->RodAt(0).Paths[0]->Locked, !c.shrinks) << "a rod that finishes its rope is unlocked";
    }
}

TEST_F(RodStack, ThePassTestRunsEveryRodSoAllFinishedRopesShrinkTogether) {
    Fill(0, {{1, 0}, {1, 1}});
    // Rope 2 is split over two rods, so the level cannot be over, yet the check still has the side
    // effect of finishing rope 1.
    Fill(1, {{2, 0}});
    Fill(2, {{2, 1}});
    EXPECT_FALSE(game->Levels().CheckGameOver());
    EXPECT_TRUE(game->RopeAt(0).IsFinished) << "rope 1 starts shrinking although rod 1 fails";
    EXPECT_EQ(game->Count("level_completed"), 0u);
}

TEST_F(RodStack, TopElementSkipsALockedBottomAndGetEmptyPathDoesNot) {
    Rod& rod = game->RodAt(0);
    PathPtr p;
    EXPECT_FALSE(rod.TopElement(p)) << "an empty rod";
    EXPECT_TRUE(rod.GetEmptyPath(p));
    EXPECT_EQ(p, rod.Paths[0]);

    Fill(0, {{1, 0}});
    rod.SetLockedHandles(true);
    EXPECT_FALSE(rod.TopElement(p)) << "its only handle is locked";
    EXPECT_TRUE(game->RopeAt(0).LockedHandles[0]->ActiveSelf());
    EXPECT_FALSE(game->RopeAt(0).NormalHandles[0]->ActiveSelf());
    // The lock belongs to the slot, not to the handle, so it survives this refill: slot 0 stays
    // locked and slot 1 is the first that can be the top.
    Fill(0, {{1, 0}, {2, 0}});
    ASSERT_TRUE(rod.TopElement(p));
    EXPECT_EQ(p, rod.Paths[1]);

    rod.Paths[0]->Handle = nullptr;
    rod.Paths[1]->Handle = nullptr;
    ASSERT_TRUE(rod.GetEmptyPath(p));
    EXPECT_EQ(p, rod.Paths[0]) << "a locked empty bottom slot takes a handle";
    // Four handles take every slot. The failed query must also clear p, which still points at slot
    // 0 from the call before.
    Fill(0, {{1, 0}, {2, 0}, {1, 1}, {2, 1}});
    EXPECT_FALSE(rod.GetEmptyPath(p)) << "a full rod";
    EXPECT_EQ(p, nullptr);
}

}  // namespace
