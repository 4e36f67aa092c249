/*
 * Checks the camera's field of view and pose: first the formula alone, then a manager in a bare
 * world. The option setters and SetCameraState move the camera at once, with no frame in between,
 * while the field of view is checked after a frame has run. Initialize has to come first; the last
 * test shows that a state change before it leaves the camera where it was.
 */
#include <gtest/gtest.h>

#include "core/camera/CameraManager.h"
#include "platform/input/Screen.h"

using namespace platform;

namespace {

TEST(CameraManagerFovTest, VerticalFieldOfViewKeepsTheBoardWidth) {
    // The phone reference screen: 2 atan(tan 22.5 * 1920 / 1080) = 72.7 degrees.
    EXPECT_NEAR(CameraManager::VerticalFieldOfView(45, 1080, 1920), 72.73f, 0.01f);
    struct Case {
        int w, h;
        float expect;
    };
    // A square window keeps 45 degrees. For 1920 x 1080, tan 22.5 x 1080 / 1920 is 0.233, which
    // gives 2 x 13.1 = 26.23 degrees.
    const Case cases[] = {
        {1000, 1000, 45.0f}, {540, 960, 72.73f}, {1920, 1080, 26.23f}, {1080, 2400, 85.26f}};
    for (const Case& c : cases)
        EXPECT_NEAR(CameraManager::VerticalFieldOfView(45, c.w, c.h), c.expect, 0.01f) << c.w << "x" << c.h;
}

class CameraManagerTest : public ::testing::Test {
  protected:
    // The order of these members matters: each initializer uses the ones above it.
    World world;
    CameraOptions options;
    GameObject& camObj = world.Create("Main Camera");
    Camera& cam = camObj.AddComponent<Camera>();
    CameraManager& manager = camObj.AddComponent<CameraManager>();
    const Vec3 start{0, 2.0f, -1.5f};  // 2.5 from the centre

    void SetUp() override {
        // The pose is set before Initialize because it is the one that angle 0 must return to.
        camObj.SetPosition(start);
        camObj.LookAt(Vec3(0));
        manager.Initialize(options);
    }
    // The screen size is global, so it is put back for the tests that follow.
    void TearDown() override { Screen::SetSize(1080, 1920); }
    // The camera faces the board centre.
    void ExpectLooksAtCentre() {
        const Vec3 toCentre = glm::normalize(-camObj.Position());
        // A dot product above 0.99999 allows an error of about a quarter of a degree.
        EXPECT_GT(glm::dot(camObj.Forward(), toCentre), 0.99999f);
    }
};

TEST_F(CameraManagerTest, FitsTheFieldOfViewEveryFrame) {
    Screen::SetSize(1080, 1920);
    world.Frame(0.016f);
    EXPECT_NEAR(cam.fieldOfView, 72.73f, 0.01f);
    Screen::SetSize(1920, 1080);  // the window turned landscape
    world.Frame(0.016f);
    EXPECT_NEAR(cam.fieldOfView, 26.23f, 0.01f);
}

TEST_F(CameraManagerTest, AngleTurnsAboutTheVerticalAxisThroughTheCentre) {
    // Two calls show that the angle is absolute: adding them up would give 120 degrees, not 30.
    options.SetAngle(90);
    options.SetAngle(30);
    // Net: the start pose turned by 30 degrees about y through the origin, at the option's distance.
    const Vec3 expect = AngleAxisDegrees(30, Vec3(0, 1, 0)) * start;
    EXPECT_LT(glm::distance(camObj.Position(), expect), 1e-4f);
    EXPECT_FLOAT_EQ(manager.mCurrentAngle, 30);
    ExpectLooksAtCentre();
    // Back to 0 returns to the start.
    options.SetAngle(0);
    EXPECT_LT(glm::distance(camObj.Position(), start), 1e-4f);
}

TEST_F(CameraManagerTest, OffsetLengthMovesAlongTheLineOfSight) {
    const Vec3 dir = glm::normalize(start);
    // The distance goes from 2.5 to 10, so the camera ends at four times its start, (0, 8, -6).
    options.SetOffsetLength(10);
    EXPECT_NEAR(glm::length(camObj.Position()), 10, 1e-4f);
    EXPECT_LT(glm::distance(glm::normalize(camObj.Position()), dir), 1e-5f);
    ExpectLooksAtCentre();
    // An unchanged angle does not turn the camera.
    EXPECT_FLOAT_EQ(manager.mCurrentAngle, 0);
}

TEST_F(CameraManagerTest, CameraStatesTakeThePoses) {
    GameObject& normal = world.Create("NormalPoint");
    normal.SetPosition(Vec3(0, 3, -2));
    normal.SetRotation(EulerDegrees(Vec3(55, 0, 0)));
    GameObject& rope = world.Create("StoreRopePoint");
    rope.SetPosition(Vec3(1, 1, 1));
    manager.NormalPoint = &normal;
    manager.StoreRopePoint = &rope;
    manager.SetCameraState(CameraStates::StoreRope);
    EXPECT_EQ(camObj.Position(), Vec3(1, 1, 1));
    manager.SetCameraState(CameraStates::Gameplay);
    EXPECT_EQ(camObj.Position(), Vec3(0, 3, -2));
    EXPECT_LT(glm::distance(camObj.Forward(), normal.Forward()), 1e-5f);
    // No pose for the environment page, and an unknown state: nothing moves.
    manager.SetCameraState(CameraStates::StoreEnvironment);
    manager.SetCameraState(static_cast<CameraStates>(7));
    EXPECT_EQ(camObj.Position(), Vec3(0, 3, -2));
}

TEST(CameraManagerUninitialisedTest, StateChangeBeforeInitializeDoesNothing) {
    World world;
    GameObject& camObj = world.Create("Main Camera");
    CameraManager& manager = camObj.AddComponent<CameraManager>();
    GameObject& normal = world.Create("NormalPoint");
    // Away from the camera's default place at the origin, so a move would show.
    normal.SetPosition(Vec3(5, 5, 5));
    manager.NormalPoint = &normal;
    manager.SetCameraState(CameraStates::Gameplay);
    manager.OnValueChanged();
    EXPECT_EQ(camObj.Position(), Vec3(0));
}

}  // namespace
