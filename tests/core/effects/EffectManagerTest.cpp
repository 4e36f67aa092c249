/*
 * Runs the puff pool and the turning component in a World whose time moves only through
 * world.Frame, so lifetimes can be checked to a fraction of a second. The fixture builds a puff
 * template, gives it to the manager and lets Initialize fill the pool under the solver; its tests
 * then ask for puffs and count the active pool objects. The rotation test needs none of this and
 * makes its own World.
 */
#include <gtest/gtest.h>

#include "base/looks/EffectLooks.h"
#include "core/effects/EffectManager.h"
#include "platform/log/Log.h"
#include "platform/render/ParticleEffect.h"

using namespace platform;

namespace {

class EffectManagerTest : public ::testing::Test {
  protected:
    // Declared first because the initializers of solver and effects below already use it.
    World world;
    LogCapture log;
    GameObject& solver = world.Create("Solver");
    EffectManager& effects = world.Create("EffectManager").AddComponent<EffectManager>();

    void SetUp() override {
        Log::SetConsole(false);
        GameObject& puff = world.CreateTemplate("Puf");
        puff.AddComponent<EffectAutoDestruct>();
        puff.AddComponent<ParticleEffect>(looks::Puff()).playOnEnable = true;
        // Set before Initialize, so that the template is there when the pool is filled.
        effects.mPufEffect = &puff;
        effects.Initialize(nullptr, &solver);
    }
    void TearDown() override { Log::SetConsole(true); }
    int ActivePuffs() {
        int n = 0;
        for (const ObjRef& r : effects.mPufEffectPool.Objects())
            if (r.Get() && r.Get()->ActiveSelf()) ++n;
        return n;
    }
};

TEST_F(EffectManagerTest, PoolOfSixUnderTheSolver) {
    ASSERT_EQ(effects.mPufEffectPool.Objects().size(), 6u);
    for (const ObjRef& r : effects.mPufEffectPool.Objects()) {
        ASSERT_TRUE(r.Get());
        EXPECT_EQ(r.Get()->Parent(), &solver);
        EXPECT_FALSE(r.Get()->ActiveSelf());
        EXPECT_EQ(r.Get()->GetComponent<EffectAutoDestruct>()->mPool, &effects.mPufEffectPool);
    }
}

TEST_F(EffectManagerTest, SevenPuffsWithinASecondAndAHalfShowSix) {
    GameObject* first = effects.mPufEffectPool.Objects()[0].Get();
    const int playsBefore = first->GetComponent<ParticleEffect>()->PlayCount();
    for (int i = 0; i < 7; ++i) {
        effects.GetPufEffect(Vec3(i * 0.1f, 0.2f, 0));
        world.Frame(0.2f);  // 1.4 s in all: the first puff is still showing
    }
    EXPECT_EQ(ActivePuffs(), 6);
    // The seventh request comes at 1.2 s, when all six puffs are still out.
    EXPECT_EQ(log.Count("There is none object left in the pool"), 1);
    // Each puff stands where it was asked for and plays its burst.
    EXPECT_LT(glm::distance(first->Position(), Vec3(0, 0.2f, 0)), 1e-6f);
    EXPECT_EQ(first->GetComponent<ParticleEffect>()->PlayCount(), playsBefore + 1);
}

TEST_F(EffectManagerTest, PuffReturnsToThePoolAfterOneAndAHalfSeconds) {
    effects.GetPufEffect(Vec3(0));
    for (int i = 0; i < 7; ++i) world.Frame(0.2f);  // 1.4 s
    EXPECT_EQ(ActivePuffs(), 1);
    world.Frame(0.2f);  // 1.6 s
    EXPECT_EQ(ActivePuffs(), 0);
    // Handed out again, it runs its full time again.
    effects.GetPufEffect(Vec3(0));
    // A timer that still held the 1.6 s of the first showing would have ended the puff by now.
    world.Frame(1.0f);
    EXPECT_EQ(ActivePuffs(), 1);
    world.Frame(0.6f);
    EXPECT_EQ(ActivePuffs(), 0);
}

TEST(RayRotTest, TurnsOneDegreePerFrameAboutItsOwnZ) {
    World world;
    GameObject& o = world.Create("Rays");
    o.SetLocalRotation(EulerDegrees(Vec3(-90, 0, 0)));
    o.AddComponent<rayRot>();
    // The 30 frames add up to 0.9 s, so a turn scaled by time would not follow the frame count.
    for (int i = 0; i < 30; ++i) world.Frame(i % 2 ? 0.01f : 0.05f);  // frame length does not matter
    const Quat expect = EulerDegrees(Vec3(-90, 0, 0)) * AngleAxisDegrees(30, Vec3(0, 0, 1));
    // The absolute value is taken because q and -q are the same rotation. One degree off gives
    // cos(0.5 degrees) = 0.99996, which already fails the limit.
    EXPECT_GT(std::abs(glm::dot(o.LocalRotation(), expect)), 0.99999f);
    o.SetActive(false);
    world.Frame(0.016f);
    EXPECT_GT(std::abs(glm::dot(o.LocalRotation(), expect)), 0.99999f) << "inactive: no turn";
}

}  // namespace
