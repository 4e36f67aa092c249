#include <gtest/gtest.h>

#include "platform/render/Camera.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {

class CameraTest : public ::testing::Test {
  protected:
    World world;
    GameObject& obj = world.Create("Camera");
    Camera& cam = obj.AddComponent<Camera>();
    void SetUp() override {
        cam.SetTargetSize(1080, 1920);
        cam.fieldOfView = 60;
        // Above and in front of the board, looking down at it, as the game's camera does.
        obj.SetPosition(Vec3(0, 2.0f, -1.5f));
        obj.LookAt(Vec3(0, 0, 0));
    }
};

TEST_F(CameraTest, TargetProjectsToTheScreenCentre) {
    const Vec3 s = cam.WorldToScreenPoint(Vec3(0, 0, 0));
    EXPECT_NEAR(s.x, 540, 1e-2f);
    EXPECT_NEAR(s.y, 960, 1e-2f);
    EXPECT_NEAR(s.z, 2.5f, 1e-4f);
}

TEST_F(CameraTest, ScreenAxesFollowTheTopLeftConvention) {
    // +x in the world is to the right; the far side of the board (+z) is higher up the screen.
    EXPECT_GT(cam.WorldToScreenPoint(Vec3(0.3f, 0, 0)).x, 540);
    EXPECT_LT(cam.WorldToScreenPoint(Vec3(0, 0, 0.3f)).y, 960);
    EXPECT_LT(cam.WorldToScreenPoint(Vec3(0, 0.3f, 0)).y, 960);
    EXPECT_LT(cam.WorldToScreenPoint(obj.Position() - obj.Forward()).z, 0) << "behind the camera";
}

TEST_F(CameraTest, LensShiftMovesTheViewCentreOnScreen) {
    // Halves of the screen, +y up: a shift of -0.25 puts the target a quarter of the half-height lower.
    cam.lensShift = Vec2(0.1f, -0.25f);
    const Vec3 s = cam.WorldToScreenPoint(Vec3(0, 0, 0));
    EXPECT_NEAR(s.x, 540 + 0.1f * 540, 1e-2f);
    EXPECT_NEAR(s.y, 960 + 0.25f * 960, 1e-2f);
    // The drawn projection agrees with the screen maths.
    const Vec4 clip = cam.ViewProjection() * Vec4(0.3f, 0.2f, 0.4f, 1);
    const Vec3 p = cam.WorldToScreenPoint(Vec3(0.3f, 0.2f, 0.4f));
    EXPECT_NEAR((clip.y / clip.w * -0.5f + 0.5f) * 1920, p.y, 1e-2f);
}

TEST_F(CameraTest, RayThroughAProjectedPointHitsIt) {
    const Vec3 points[] = {{0, 0, 0}, {0.4f, 0, 0.3f}, {-0.5f, 0.2f, -0.4f}, {0.7f, 0.41f, 0.6f}};
    for (const Vec2 shift : {Vec2(0), Vec2(0, -0.3f), Vec2(0.15f, 0.2f)}) {
        cam.lensShift = shift;
        for (const Vec3& p : points) {
            const Vec3 s = cam.WorldToScreenPoint(p);
            const Ray r = cam.ScreenPointToRay(Vec2(s.x, s.y));
            EXPECT_NEAR(glm::length(r.direction), 1.0f, 1e-5f);
            const float t = glm::dot(p - r.origin, r.direction);
            EXPECT_LT(glm::distance(r.GetPoint(t), p), 1e-4f)
                << p.x << " " << p.y << " " << p.z << ", shift " << shift.x << " " << shift.y;
        }
    }
}

TEST_F(CameraTest, VerticalFieldOfViewSpansTheScreenHeight) {
    // A point at half the vertical angle above the view axis lands on the top edge.
    const Ray top = cam.ScreenPointToRay(Vec2(540, 0));
    const float angle = glm::degrees(std::acos(glm::dot(top.direction, obj.Forward())));
    EXPECT_NEAR(angle, 30.0f, 1e-3f);
    const Ray side = cam.ScreenPointToRay(Vec2(1080, 960));
    const float h = glm::degrees(std::atan(std::tan(glm::radians(30.0f)) * 1080.0f / 1920.0f));
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(side.direction, obj.Forward()))), h, 1e-3f);
}

TEST_F(CameraTest, MainIsTheFirstActiveCamera) {
    GameObject& other = world.Create("Other");
    other.AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(world), &cam);
    obj.SetActive(false);
    EXPECT_EQ(Camera::Main(world), other.GetComponent<Camera>());
    other.SetActive(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
}

}  // namespace
