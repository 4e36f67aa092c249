/*
 * Checks the rotation helpers and the pose of scene objects by what they do to vectors, not by
 * their raw components. Angles go to a quaternion and back, and the result is compared either
 * angle by angle, where the triple is unique, or as a rotation, where several triples mean the
 * same thing. The last test builds a parent and child in a World and reads world poses through
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/Math.h"
#include "platform/scene/World.h"

namespace platform {
namespace {

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The same rotation: it moves every axis to the same place.
void ExpectSameRotation(const Quat& a, const Quat& b) {
    // Comparing components would be too strict: q and -q are the same rotation with opposite
    // signs. Three axes fix a rotation fully.
    for (const Vec3& axis : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) ExpectNear(a * axis, b * axis);
}

// fmod keeps the sign of its input, so a negative remainder is moved up one turn: -30 gives 330.
// The round-trip test shifts by 180 before and after: 359.9999 against 0 becomes 539.9999, wraps
// to 179.9999 and leaves a difference of 0.0001.
float Wrap360(float d) {
    d = std::fmod(d, 360.0f);
    return d < 0 ? d + 360.0f : d;
}

TEST(EulerTest, AppliesZThenXThenY) {
    const Vec3 v(0.3f, -0.5f, 0.8f);
    const Vec3 angles(20, 35, 50);
    const Vec3 stepwise =
        AngleAxisDegrees(angles.y, {0, 1, 0}) *
        (AngleAxisDegrees(angles.x, {1, 0, 0}) * (AngleAxisDegrees(angles.z, {0, 0, 1}) * v));
    ExpectNear(EulerDegrees(angles) * v, stepwise);
    // A quarter turn about y takes forward to right.
    ExpectNear(EulerDegrees({0, 90, 0}) * Vec3(0, 0, 1), {1, 0, 0});
}

class EulerRoundTripTest : public ::testing::TestWithParam<Vec3> {};

TEST_P(EulerRoundTripTest, ReadsBackTheAnglesItWasMadeFrom) {
    const Vec3 angles = GetParam();
    const Vec3 back = ToEulerDegrees(EulerDegrees(angles));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(back[i], 0.0f);
        EXPECT_LT(back[i], 360.0f);
        // Compare on the circle: 359.9999 and 0 are the same angle.
        const float diff = std::fabs(Wrap360(back[i] - angles[i] + 180.0f) - 180.0f);
        EXPECT_LT(diff, 1e-2f) << "axis " << i << ": " << back[i] << " for " << angles[i];
    }
}

// In each triple x is less than 90 degrees away from 0 on the circle, so the angles can be read
// back one by one. 89 and 271 come within a degree of the poles.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTripTest,
                         ::testing::Values(Vec3(0, 0, 0), Vec3(30, 45, 60), Vec3(10, 200, 300),
                                           Vec3(300, 10, 170), Vec3(0, 180, 0), Vec3(89, 0, 0),
                                           Vec3(271, 90, 45), Vec3(0, 0, 359)));

// At x = 90 or 270 the y and z turns share an axis, so only their combination is fixed: (90, 0,
// 40) is the same rotation as (90, 320, 0), and (270, 10, 70) the same as (270, 80, 0). The
// rotation is compared, not the angles.
TEST(EulerTest, LookingStraightUpOrDownStillReadsBackTheSameRotation) {
    for (const Vec3& angles : {Vec3(90, 30, 0), Vec3(270, 120, 0), Vec3(90, 0, 40), Vec3(270, 10, 70)}) {
        SCOPED_TRACE(::testing::Message() << angles.x << " " << angles.y << " " << angles.z);
        const Quat q = EulerDegrees(angles);
        ExpectSameRotation(EulerDegrees(ToEulerDegrees(q)), q);
    }
}

// Past a pole another triple describes the same rotation: (120, 30, 10) equals (60, 210, 190).
TEST(EulerTest, AnglesOutsideTheCanonicalRangeReadBackAsTheSameRotation) {
    for (const Vec3& angles : {Vec3(120, 30, 10), Vec3(-45, -90, 700), Vec3(180, 0, 0)}) {
        const Quat q = EulerDegrees(angles);
        ExpectSameRotation(EulerDegrees(ToEulerDegrees(q)), q);
    }
}

class LookRotationTest : public ::testing::TestWithParam<Vec3> {};

TEST_P(LookRotationTest, ForwardPointsAlongTheDirectionAndUpStaysUp) {
    const Vec3 dir = GetParam();
    const Quat q = LookRotation(dir);
    ExpectNear(q * Vec3(0, 0, 1), glm::normalize(dir));
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    const Vec3 up = q * Vec3(0, 1, 0);
    const Vec3 right = q * Vec3(1, 0, 0);
    EXPECT_NEAR(glm::dot(up, q * Vec3(0, 0, 1)), 0.0f, 1e-5f);
    // Straight up or down, up.y has to be 0, so these checks are skipped there. (0.2, -3, 0.5)
    // still takes them, as its normalized y is about -0.984.
    if (std::fabs(glm::normalize(dir).y) < 0.99f) {
        EXPECT_GT(up.y, 0.0f);              // as close to world up as it can be
        EXPECT_NEAR(right.y, 0.0f, 1e-5f);  // no roll
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, LookRotationTest,
                         ::testing::Values(Vec3(0, 0, 1), Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(-2, 0, 0),
                                           Vec3(1, 1, 1), Vec3(0.2f, -3, 0.5f), Vec3(0, 1, 0),
                                           Vec3(0, -5, 0)));

TEST(LookRotationTest, ZeroDirectionGivesIdentity) {
    ExpectSameRotation(LookRotation(Vec3(0)), QuatIdentity());
}

TEST(TransformTest, WorldPoseFollowsTheParentAndReparentingKeepsIt) {
    World world;
    GameObject& parent = world.Create("parent");
    parent.SetLocalPosition({10, 0, 0});
    parent.SetLocalEulerAngles({0, 90, 0});
    parent.SetLocalScale({2, 2, 2});
    GameObject& child = world.Create("child", &parent);
    child.SetLocalPosition({0, 0, 1});
    // The parent's scale doubles the offset to (0, 0, 2), its quarter turn makes that (2, 0, 0),
    // and its position adds 10.
    ExpectNear(child.Position(), {12, 0, 0});
    ExpectNear(child.Forward(), {1, 0, 0});
    ExpectNear(child.InverseTransformPoint(child.Position()), {0, 0, 0});

    child.SetParent(nullptr);  // keeps its world pose
    ExpectNear(child.Position(), {12, 0, 0});
    ExpectNear(child.Forward(), {1, 0, 0});
    ExpectNear(child.LossyScale(), {2, 2, 2});

    GameObject& looker = world.Create("looker");
    looker.LookAt({0, 0, -4});
    ExpectNear(looker.Forward(), {0, 0, -1});
}

}  // namespace
}  // namespace platform
