// Handle legs on a bare world: lift, carry, descent, and the controller's bookkeeping.

#include <gtest/gtest.h>

#include <cmath>

#include "base/Options.h"
#include "platform/scene/World.h"
#include "puzzle/RopeController.h"

using namespace platform;

namespace {

// Drives the rope controller by hand in a world with no level, ropes or solver. MoveY on a slot
// starts a lift and returns a record; Move sends that record across to a target slot, MoveY on the
// record brings it down, and Switch hands the handle over. Nothing advances by itself: every step
// is an explicit StepMoves call, so the tests can look at a leg halfway.
class Legs : public ::testing::Test {
  protected:
    Legs() {
        controller = &world.Create("RopeController").AddComponent<RopeController>();
        // The controller gets the address of the options, so a later SetSpeed on this fixture's
        // copy reaches it.
        controller->Initialize(&options);
    }
    // A slot holding a handle at `at`.
    PathPtr SlotWithHandle(const Vec3& at) {
        GameObject& anchor = world.Create("Anchor");
        anchor.SetPosition(at);
        GameObject& handle = world.Create("Handle");
        handle.SetPosition(at);
        auto path = std::make_shared<Path>(&anchor);
        path->Handle = std::make_shared<Handle>(&handle);
        return path;
    }
    PathPtr EmptySlot(const Vec3& at) {
        GameObject& anchor = world.Create("Anchor");
        anchor.SetPosition(at);
        return std::make_shared<Path>(&anchor);
    }
    int StepUntilDone(const MoveDataPtr& m, int limit = 200) {
        int steps = 0;
        // The limit ends the loop when a leg never finishes; the caller's checks then fail instead
        // of the test hanging.
        while (!m->IsDone && steps < limit) {
            controller->StepMoves(Clock::kFixedDeltaTime);
            ++steps;
        }
        return steps;
    }
    static void ExpectVec(const Vec3& a, const Vec3& b) {
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.y, b.y);
        EXPECT_FLOAT_EQ(a.z, b.z);
    }

    World world;
    RopeOptions options;
    RopeController* controller = nullptr;
};

TEST_F(Legs, ALiftEndsExactlyAtCarryHeightKeepingTheRotation) {
    const PathPtr slot = SlotWithHandle({0.7f, 0.1f, -0.7f});
    GameObject* handle = slot->Handle->RopeHandle.Get();
    const Quat turned = AngleAxisDegrees(30, {0, 1, 0});
    handle->SetRotation(turned);
    const MoveDataPtr m = controller->MoveY(slot);
    EXPECT_FALSE(slot->IsFull()) << "the source slot is empty as soon as the lift starts";
    const int steps = StepUntilDone(m);
    // Each step adds speed times step length to the leg's progress. At speed 2.4 and a step of
    // 0.02 s that is 0.048, so 21 steps reach 1.008; the overshoot must be cut off for the handle
    // to end exactly at carry height.
    EXPECT_LE(steps, static_cast<int>(std::ceil(1 / (2.4 * Clock::kFixedDeltaTime))));
    ExpectVec(handle->Position(), {0.7f, RopeController::UpValue, -0.7f});
    // A quaternion and its negative are the same rotation, hence the absolute value; 1 means
    // nothing has turned.
    EXPECT_NEAR(std::abs(glm::dot(handle->Rotation(), turned)), 1.0f, 1e-6f);
    EXPECT_TRUE(controller->IsAllDone());
    EXPECT_TRUE(controller->MoveDatas().empty());
}

TEST_F(Legs, ACarryStaysLevelAndTurnsToFaceTheBoardCentre) {
    // The slot is already at 0.41, the height the carry is expected to hold, so these literals
    // depend on the controller's UpValue.
    const PathPtr slot = SlotWithHandle({-0.7f, 0.41f, 0});
    const PathPtr target = EmptySlot({1.4f, 0.2f, 0});
    const MoveDataPtr m = controller->MoveY(slot);
    StepUntilDone(m);
    controller->Move(m, target);
    GameObject* handle = m->HandleObject();
    while (!m->IsDone) {
        controller->StepMoves(Clock::kFixedDeltaTime);
        EXPECT_FLOAT_EQ(handle->Position().y, 0.41f);
    }
    ExpectVec(handle->Position(), {1.4f, 0.41f, 0});
    const Vec3 f = handle->Forward();
    // From (1.4, 0.41, 0) the centre lies along -x. The y part stays 0 although the handle is
    // above the board, because it turns without tilting.
    EXPECT_NEAR(f.x, -1, 1e-5f);
    EXPECT_NEAR(f.y, 0, 1e-5f);
    EXPECT_NEAR(f.z, 0, 1e-5f);

    // The descent lands on the anchor; the switch fills the target.
    controller->MoveY(m);
    StepUntilDone(m);
    ExpectVec(handle->Position(), {1.4f, 0.2f, 0});
    // Landing only moves the handle. The slot counts as empty until Switch is called, so that call
    // has to follow the descent.
    EXPECT_FALSE(target->IsFull());
    m->Switch();
    EXPECT_TRUE(target->IsFull());
    EXPECT_TRUE(m->IsSwiched);
}

TEST_F(Legs, ACarryReplacesARunningLiftOfTheSameRecord) {
    const PathPtr slot = SlotWithHandle({0, 0.06f, 0});
    const MoveDataPtr m = controller->MoveY(slot);
    // A single step leaves the lift unfinished, so the carry below has to interrupt it.
    controller->StepMoves(Clock::kFixedDeltaTime);
    const Vec3 midLift = m->HandleObject()->Position();
    controller->Move(m, EmptySlot({0.7f, 0.06f, 0.7f}));
    // The same record is reused: a second entry would have two legs moving one handle.
    ASSERT_EQ(controller->MoveDatas().size(), 1u);
    ExpectVec(m->StartPos, midLift);
    EXPECT_FLOAT_EQ(m->TargetPos.y, midLift.y) << "the carry runs at the height the lift had reached";
}

TEST_F(Legs, BookkeepingOfDoneRecords) {
    EXPECT_TRUE(controller->IsAllDone()) << "no legs";
    const PathPtr a = SlotWithHandle({0, 0.06f, 0});
    const PathPtr b = SlotWithHandle({0.7f, 0.06f, 0});
    const MoveDataPtr ma = controller->MoveY(a);
    const MoveDataPtr mb = controller->MoveY(b);
    EXPECT_FALSE(controller->IsAllDone());

    // A record whose handle is gone is dropped as done at the next step.
    world.Destroy(mb->HandleObject());
    // Destroy only takes effect at the flush; without it the controller would still find the
    // handle in the next step.
    world.FlushDestroys();
    controller->StepMoves(Clock::kFixedDeltaTime);
    EXPECT_TRUE(mb->IsDone);
    EXPECT_EQ(controller->MoveDatas().size(), 1u);

    // Game over stops the rest where it is.
    controller->GameOver();
    const Vec3 at = ma->HandleObject()->Position();
    controller->StepMoves(Clock::kFixedDeltaTime);
    // After game over the two answers differ: the controller reports all done, but the record's
    // own flag stays false, so code waiting on that flag would not see the leg end.
    EXPECT_FALSE(ma->IsDone);
    ExpectVec(ma->HandleObject()->Position(), at);
    EXPECT_TRUE(controller->IsAllDone());
}

TEST_F(Legs, ASpeedChangeTakesEffectOnALegInProgress) {
    const PathPtr slot = SlotWithHandle({0, 0.0f, 0});
    const MoveDataPtr m = controller->MoveY(slot);
    controller->StepMoves(Clock::kFixedDeltaTime);
    const float before = m->LerpValue;
    // The speed is read at every step, not stored when the leg starts, so the second step alone
    // advances by 0.5 times the step length.
    options.SetSpeed(0.5f);
    controller->StepMoves(Clock::kFixedDeltaTime);
    EXPECT_FLOAT_EQ(m->LerpValue - before, 0.5f * Clock::kFixedDeltaTime);
}

}  // namespace
