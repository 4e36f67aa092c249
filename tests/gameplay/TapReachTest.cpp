// Taps that miss every rod's collider choose the rod nearest on screen within a fingertip's reach, played
// through the headless game (a 1080 x 1920 screen, where the reach is 88 px).

#include <cmath>

#include "gameplay/GameplayState.h"
#include "platform/render/Camera.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/PuzzleGame.h"
#include "puzzle/PuzzlePhysics.h"

using namespace platform;

namespace {

class TapReach : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // Rod k's on-screen centre, moved by (dx, dy) pixels.
    static Vec2 Beside(PuzzleGame& g, int k, float dx, float dy) {
        Vec2 at;
        EXPECT_TRUE(RodScreenPoint(g.game.app->World(), k, at));
        return at + Vec2(dx, dy);
    }
    static std::string Words(const Vec2& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
    // Rod k's tap capsule axis on screen, bottom end first.
    static void Segment(PuzzleGame& g, int k, Vec2& bottom, Vec2& top) {
        bottom = top = Vec2(0);
        const Camera* camera = Camera::Main(g.game.app->World());
        for (const PhysicsCollider* c : g.RodAt(k).Object().GetComponentsInChildren<PhysicsCollider>()) {
            if ((c->Def.layers & Constants::RodLayer) == 0) continue;
            Vec3 a, b;
            float r = 0;
            c->CapsuleEnds(a, b, r);
            const Vec3 sa = camera->WorldToScreenPoint(a), sb = camera->WorldToScreenPoint(b);
            bottom = {sa.x, sa.y};
            top = {sb.x, sb.y};
        }
        if (bottom.y < top.y) std::swap(bottom, top);  // y grows downwards on screen
    }
    // A point `distance` pixels from rod k's axis: beside its middle (side +1 right, -1 left), or above
    // its top end (side 0).
    static Vec2 AwayFrom(PuzzleGame& g, int k, float distance, int side) {
        Vec2 bottom, top;
        Segment(g, k, bottom, top);
        const Vec2 up = glm::normalize(top - bottom);
        if (side == 0) return top + up * distance;
        Vec2 across(-up.y, up.x);
        if (across.x * static_cast<float>(side) < 0) across = -across;
        return (top + bottom) * 0.5f + across * distance;
    }
    // Whether the pointer ray through `p` hits a rod's collider (the case the reach is not for).
    static bool RayHitsARod(PuzzleGame& g, const Vec2& p) {
        const Camera* camera = Camera::Main(g.game.app->World());
        const PuzzlePhysics* physics = g.Manager().SolverRoot->GetComponent<PuzzlePhysics>();
        const Ray ray = camera->ScreenPointToRay(p);
        return physics->Raycast(ray.origin, ray.direction, 50, Constants::RodLayer).has_value();
    }
};

TEST_F(TapReach, TheReachIs44WindowPixelsOfThePortraitAndNeverLess) {
    const struct {
        int w, h;
        float reach;
    } cases[] = {
        {540, 960, 44}, {1080, 1920, 88}, {1000, 1000, 44 * 1000.0f / 960}, {1200, 700, 44}, {320, 480, 44},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(FingerReachPixels(c.w, c.h), c.reach) << c.w << " x " << c.h;
}

TEST_F(TapReach, APressJustBesideARodLiftsItsHandleAndOneFarOffLiftsNothing) {
    const struct {
        const char* name;
        float distance;  // pixels from the rod's axis
        int side;
        bool lifts;
    } cases[] = {
        {"right of the rod", 55, +1, true},   {"left of the rod", 55, -1, true},
        {"above its top", 60, 0, true},       {"just within reach", 85, +1, true},
        {"just out of reach", 92, +1, false}, {"far off", 250, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PuzzleGame g("beside", {"000_one_rope.json"});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        const Vec2 at = AwayFrom(g, 1, c.distance, c.side);
        ASSERT_FALSE(RayHitsARod(g, at)) << "the tap misses the collider";
        g.Do("tap " + Words(at));
        g.Run(0.6);
        EXPECT_EQ(g.InState(g.Machine().TargetingState), c.lifts);
        EXPECT_EQ(g.Stack(1), c.lifts ? std::vector<int>{} : std::vector<int>{1});
    }
}

TEST_F(TapReach, TargetsBesideARodInTapAndHoldModeLandThere) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "hold mode" : "tap mode");
        PuzzleGame g("target_beside", {"005_full_rod.json"});
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        const Vec2 beside = AwayFrom(g, 2, 60, -1);
        ASSERT_FALSE(RayHitsARod(g, beside));
        g.Do(hold ? "press-rod 1" : "tap-rod 1");
        g.Run(0.6);
        g.Do((hold ? "release " : "tap ") + Words(beside));
        g.Run(2.0);
        EXPECT_EQ(g.Stack(1), std::vector<int>{});
        EXPECT_EQ(g.Stack(2), (std::vector<int>{3, 2})) << "rope 2's handle went onto rod 2";
        EXPECT_FALSE(g.Machine().LastRefusal().has_value());
    }
}

TEST_F(TapReach, TheNearestRodWinsAndEqualDistancesGoToTheFirstRod) {
    // Rods 0 and 1 stand mirrored about the camera's middle: the screen's centre line is as far from both.
    PuzzleGame g("nearest", {"000_one_rope.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    const Camera& camera = *Camera::Main(g.game.app->World());
    const Vec2 left = Beside(g, 0, 0, 0), right = Beside(g, 1, 0, 0);
    const Vec2 middle((left.x + right.x) / 2, left.y);
    const std::vector<Ref<Rod>>& rods = g.Levels().Rods;
    const std::vector<Ref<Rod>> reversed(rods.rbegin(), rods.rend());
    const float wide = 2000;
    EXPECT_EQ(NearestRodOnScreen(camera, rods, middle, wide), &g.RodAt(0));
    EXPECT_EQ(NearestRodOnScreen(camera, reversed, middle, wide), &g.RodAt(1));
    EXPECT_EQ(NearestRodOnScreen(camera, reversed, middle - Vec2(1, 0), wide), &g.RodAt(0)) << "nearer wins";
    EXPECT_EQ(NearestRodOnScreen(camera, rods, middle + Vec2(1, 0), wide), &g.RodAt(1));
    EXPECT_EQ(NearestRodOnScreen(camera, rods, middle, 88), nullptr) << "both are out of reach";
}

}  // namespace
