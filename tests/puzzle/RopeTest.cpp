// Ropes: the finish sequence, the shrink, handing out handles, the red flash.

#include "puzzle/PuzzleGame.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeResizer.h"

using namespace platform;

namespace {

class RopeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        game = std::make_unique<PuzzleGame>("rope", std::initializer_list<std::string>{"000_one_rope.json"});
        ASSERT_TRUE(game->Start()) << game->game.lastError;
    }
    void TearDown() override { Log::SetConsole(true); }
    std::unique_ptr<PuzzleGame> game;
};

TEST_F(RopeFixture, TheFinishRunsOnceShrinksAndVanishesInAPuffFreeingItsSlots) {
    Rope& rope = game->RopeAt(0);
    RopeResizer& resizer = *rope.mRopeResizer;
    RopeActorComponent& actor = *rope.mRopeActor;
    game->TapMove(1, 0);  // both handles onto rod 0: the pass starts the finish
    ASSERT_TRUE(rope.IsFinished);
    EXPECT_TRUE(resizer.IsShrinking() || !rope.Object().ActiveSelf());
    rope.GetSmaller();  // a second call changes nothing

    float lastRest = actor.GetRestLength();
    Vec3 h0{0};
    for (int i = 0; i < 600 && rope.Object().ActiveSelf(); ++i) {
        h0 = rope.Handles[0]->Position();
        game->Run(1.0 / 60);
        if (!rope.Object().ActiveSelf()) break;
        EXPECT_LE(actor.GetRestLength(), lastRest);
        lastRest = actor.GetRestLength();
        EXPECT_LT(rope.Handles[0]->LocalScale().y, 2.0f + 0.2f / 60 + 1e-4f)
            << "the handles stop growing at 2";
    }
    EXPECT_FALSE(rope.Object().ActiveSelf());
    EXPECT_FALSE(actor.HasActor()) << "a vanished rope leaves the solver";
    const Vec3 puff = rope.PuffPosition();
    EXPECT_NEAR(glm::distance(puff, 0.88f * rope.Handles[0]->Position()), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(puff, 0.88f * h0), 0, 0.01f);
    PathPtr p;
    ASSERT_TRUE(game->RodAt(0).GetEmptyPath(p));
    EXPECT_EQ(p, game->RodAt(0).Paths[0]) << "the slots count as empty again";
    EXPECT_NE(game->RodAt(0).Paths[0]->Handle, nullptr) << "the record stays, its handle cleared";
}

TEST(RopeShrink, AFinishedRopeVanishesOnceShortOrSoonAfterItsRestLengthBottomsOut) {
    // A rope pulled short vanishes when it is short enough, as it always did; a rope whose loop lies round
    // the next rod cannot get shorter than that loop, and goes half a second after its rest length stopped
    // going down instead of hanging there, slots taken, for the rest of the level.
    const struct {
        const char* name;
        const char* level;
        int from, to;  // the move that finishes the rope
        int rope, rod;
        bool held;  // its length stays above the vanishing length
    } cases[] = {
        {"pulled short", "000_one_rope.json", 1, 0, 0, 0, false},
        {"looped round the next rod", "007_loop_round_a_rod.json", 1, 2, 0, 1, true},
        {"pulled short beside the looped one", "007_loop_round_a_rod.json", 1, 2, 1, 2, false},
    };
    Log::SetConsole(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleGame game("shrink", {c.level});
        ASSERT_TRUE(game.Start()) << game.game.lastError;
        Rope& rope = game.RopeAt(c.rope);
        RopeActorComponent& actor = *rope.mRopeActor;
        game.TapMove(c.from, c.to);
        ASSERT_TRUE(rope.IsFinished);
        EXPECT_EQ(game.Count("level_completed"), 1u);

        const double frame = 1.0 / 60;
        double t = 0, floorAt = -1;  // seconds since the move settled; when the rest length stopped falling
        float shortest = actor.CurrentLength(), rest = actor.GetRestLength();
        while (t < 10 && rope.Object().ActiveSelf()) {
            game.Run(frame);
            t += frame;
            if (!rope.Object().ActiveSelf()) break;
            shortest = std::min(shortest, actor.CurrentLength());
            if (floorAt < 0 && actor.GetRestLength() >= rest) floorAt = t;
            rest = actor.GetRestLength();
        }
        ASSERT_FALSE(rope.Object().ActiveSelf()) << "still there " << t << " s after the move, "
                                                 << actor.CurrentLength() << " long";
        EXPECT_FALSE(actor.HasActor());
        PathPtr p;
        ASSERT_TRUE(game.RodAt(c.rod).GetEmptyPath(p));
        EXPECT_EQ(p, game.RodAt(c.rod).Paths[0]) << "its slots count as empty again";
        if (c.held) {
            ASSERT_GT(shortest, RopeResizer::kVanishLength) << "the loop no longer holds the rope";
            ASSERT_GE(floorAt, 0);
            EXPECT_NEAR(t - floorAt, 0.5, 2.5 * frame) << "half a second after the rest length bottomed out";
        } else {
            EXPECT_TRUE(floorAt < 0 || t - floorAt < RopeResizer::kMostSecondsAtFloor - 2 * frame)
                << "it vanished only by the time limit, " << t - floorAt << " s after the floor";
        }
    }
    Log::SetConsole(true);
}

TEST_F(RopeFixture, NextHandleGivesEachHandleOnceThenOnlyTheTopOfARod) {
    Rope& rope = game->RopeAt(0);
    LogCapture log;
    // The stored build hands out nothing: both in order, then an error.
    EXPECT_EQ(rope.NextHandle(nullptr), rope.Handles[0].Get());
    EXPECT_EQ(rope.NextHandle(nullptr), rope.Handles[1].Get());
    EXPECT_FALSE(log.ContainsError("Handle Error"));
    EXPECT_EQ(rope.NextHandle(nullptr), nullptr);
    EXPECT_TRUE(log.ContainsError("Handle Error"));

    // With a rod: the rope's handle whose lowest slot has nothing above it.
    Rod& rod = game->RodAt(0);
    log.Clear();
    EXPECT_EQ(rope.NextHandle(&rod), rope.Handles[0].Get());
    rod.Paths[1]->Handle = std::make_shared<Handle>(game->RopeAt(0).Handles[1].Get());
    EXPECT_EQ(rope.NextHandle(&rod), rope.Handles[1].Get()) << "handle 0 is covered by handle 1";
    EXPECT_FALSE(log.ContainsError("Handle Error"));
}

TEST_F(RopeFixture, ANewFlashReplacesTheRunningOneAndEndsOnTheRopesColour) {
    Rope& rope = game->RopeAt(0);
    game->Manager().StopGame(0);
    rope.StopControlAndGetack();
    game->Run(0.2);
    EXPECT_NE(rope.BodyColor(), rope.MyColor);
    rope.StopControlAndGetack();
    EXPECT_TRUE(rope.IsColorAnimating());
    game->Run(0.5);
    EXPECT_TRUE(rope.IsColorAnimating()) << "40 fixed steps from the restart";
    game->Run(0.4);
    EXPECT_FALSE(rope.IsColorAnimating());
    EXPECT_EQ(rope.BodyColor(), rope.MyColor);
}

}  // namespace
