// The lock mark as the camera sees it on the locked fixture level: a padlock in front of its rod, facing
// the camera, wide enough to read at a glance, over a plug in the rope's own colour; gone with the lock.

#include "base/looks/LockMark.h"
#include "platform/render/Camera.h"
#include "puzzle/PuzzleGame.h"

using namespace platform;

namespace {

class LockMark : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }
};

float ScreenDistance(const Camera& camera, const Vec3& a, const Vec3& b) {
    const Vec3 sa = camera.WorldToScreenPoint(a), sb = camera.WorldToScreenPoint(b);
    return glm::length(Vec2(sa.x - sb.x, sa.y - sb.y));
}

TEST_F(LockMark, APadlockStandsInFrontOfTheLockedRodFacingTheCamera) {
    PuzzleGame g("lock_mark", {"003_locked.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Run(0.1);
    const Camera& camera = *Camera::Main(g.game.app->World());
    const Vec3 eye = camera.Object().Position();
    Rod& rod = g.RodAt(0);
    GameObject* mark = rod.LockMark();
    ASSERT_NE(mark, nullptr);
    GameObject* padlock = mark->Find(looks::kPadlockName);
    ASSERT_NE(padlock, nullptr);
    ASSERT_TRUE(padlock->ActiveInHierarchy());

    const Vec3 slot = rod.Paths[0]->Target->Position();
    const Vec3 p = padlock->Position();
    EXPECT_LT(glm::distance(p, eye), glm::distance(slot, eye) - 0.05f) << "nearer the camera than the rod";
    EXPECT_GT(glm::dot(padlock->Forward(), glm::normalize(eye - p)), 0.999f)
        << "its face turned to the camera";

    // The padlock's width against the rod's, both across the screen.
    const Vec3 across = padlock->Right();
    const float lockWidth = ScreenDistance(camera, p - across * (padlock->LossyScale().x / 2),
                                           p + across * (padlock->LossyScale().x / 2));
    const float rodWidth = ScreenDistance(camera, slot - across * 0.03f, slot + across * 0.03f);
    EXPECT_GT(lockWidth, 2 * rodWidth);
    EXPECT_GT(lockWidth * 540 / camera.PixelWidth(), 25.0f) << "pixels of a 540-wide window";

    // The plug under the padlock is the rope's colour, so the player sees whose end is locked.
    const MeshRenderer* plug = mark->GetComponentInChildren<MeshRenderer>();
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(plug->material->color, g.RopeAt(0).MyColor);
    EXPECT_NE(looks::LockPadlock(*mark)->material->color, g.RopeAt(0).MyColor);

    g.Levels().RemoveLocks();
    EXPECT_FALSE(padlock->ActiveInHierarchy()) << "no lock, no padlock";
}

}  // namespace
