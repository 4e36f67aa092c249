/*
 * Drives a particle effect through a world's frames and checks when it plays, where its particles
 * are and when it stops. Two settings builders supply a burst and a cloud. Each test attaches an
 * effect to an object, starts it by Play or by activating the object, then reads its particles,
 * playing state or play count.
 */
#include <gtest/gtest.h>

#include "platform/render/ParticleEffect.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {

// A burst upwards, as a level's confetti is.
ParticleSettings Burst() {
    ParticleSettings s;
    s.count = 28;
    s.lifetime = 1.6f;
    s.speed = 1.3f;
    s.spread = 28;
    s.gravity = 2.2f;
    s.drag = 2.2f;
    return s;
}

// A soft cloud that drifts up a little, as a finished rope's puff is.
ParticleSettings Cloud() {
    ParticleSettings s;
    s.count = 14;
    s.lifetime = 0.9f;
    s.speed = 0.45f;
    s.spread = 90;
    s.gravity = -0.2f;
    s.drag = 3.0f;
    s.startSize = 0.06f;
    s.endSize = 0.16f;
    s.spin = 0;
    s.shape = ParticleShape::SoftDisc;
    return s;
}

TEST(ParticleEffectTest, BurstLivesItsLifetimeThenEnds) {
    World world;
    GameObject& o = world.Create("Confetti");
    o.SetPosition(Vec3(1, 0.5f, 2));
    auto& fx = o.AddComponent<ParticleEffect>(Burst());
    // Adding the component to an active object starts nothing by itself here; Play has to be
    // called.
    EXPECT_FALSE(fx.IsPlaying());
    fx.Play();
    ASSERT_EQ(fx.Particles().size(), static_cast<size_t>(fx.settings.count));
    for (const auto& p : fx.Particles()) EXPECT_EQ(p.position, Vec3(1, 0.5f, 2));
    world.Frame(0.1f);
    EXPECT_TRUE(fx.IsPlaying());
    // Confetti goes up first.
    float meanY = 0;
    for (const auto& p : fx.Particles()) meanY += p.position.y;
    // The burst starts at y = 0.5, so a mean above that after 0.1 s means a net rise.
    EXPECT_GT(meanY / fx.Particles().size(), 0.5f);
    const float longest = fx.settings.lifetime * (1 + fx.settings.lifetimeJitter);
    // t starts at 0.1 because one frame has already run; the extra 0.05 s carries the loop past
    // the longest jittered life.
    for (float t = 0.1f; t < longest + 0.05f; t += 0.1f) world.Frame(0.1f);
    EXPECT_FALSE(fx.IsPlaying());
}

TEST(ParticleEffectTest, SameSeedSameBurst) {
    World world;
    auto& a = world.Create("A").AddComponent<ParticleEffect>(Cloud());
    auto& b = world.Create("B").AddComponent<ParticleEffect>(Cloud());
    a.seed = b.seed = 7;
    a.Play();
    b.Play();
    for (int i = 0; i < 5; ++i) world.Frame(0.05f);
    ASSERT_EQ(a.Particles().size(), b.Particles().size());
    for (size_t i = 0; i < a.Particles().size(); ++i)
        EXPECT_EQ(a.Particles()[i].position, b.Particles()[i].position);
}

TEST(ParticleEffectTest, PooledEffectPlaysOnEveryActivationAndClearsWhenHidden) {
    World world;
    GameObject& o = world.Create("Puff");
    o.SetActive(false);
    auto& fx = o.AddComponent<ParticleEffect>(Cloud());
    // Set while the object is still inactive, so the first activation below already finds the flag
    // on.
    fx.playOnEnable = true;
    o.SetActive(true);
    EXPECT_EQ(fx.PlayCount(), 1);
    EXPECT_TRUE(fx.IsPlaying());
    o.SetActive(false);
    EXPECT_FALSE(fx.IsPlaying());
    o.SetActive(true);
    EXPECT_EQ(fx.PlayCount(), 2);
}

}  // namespace
