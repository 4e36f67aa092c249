#pragma once
// ParticleEffect: camera-facing billboards with a lifetime, simulated on the CPU in game time.
//
//   platform::ParticleSettings s;  s.count = 28;  s.colors = {...};   // the look is the caller's
//   auto& fx = rod.AddComponent<platform::ParticleEffect>(s);
//   fx.Play();                 // a burst at the object's position
//   puff.playOnEnable = true;  // pooled effects play each time they are handed out
//
// Particles live in world space once emitted, so moving the object does not drag a burst along. Each
// effect has its own seeded random source: the same seed gives the same burst.

#include <cstdint>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

enum class ParticleShape : uint8_t { Square, SoftDisc };

struct ParticleSettings {
    int count = 40;               // particles per burst
    float lifetime = 1.2f;        // seconds
    float lifetimeJitter = 0.3f;  // +- fraction
    float speed = 1.5f;           // world units per second at emission
    float speedJitter = 0.5f;     // +- fraction
    Vec3 direction{0, 1, 0};      // main direction of emission (world)
    float spread = 35;            // degrees around the direction
    float gravity = 2.5f;         // world units per second squared, downwards
    float drag = 1.5f;            // per second
    float startSize = 0.04f;      // world units
    float endSize = 0.04f;
    float spin = 360;     // degrees per second, random sign
    bool fadeOut = true;  // alpha to zero over the last third of the life
    ParticleShape shape = ParticleShape::Square;
    std::vector<Color> colors = std::vector<Color>(1, Color{1, 1, 1, 1});  // one picked per particle
};

class ParticleEffect : public ComponentT<ParticleEffect> {
  public:
    static constexpr std::string_view kTypeName = "ParticleEffect";

    struct Particle {
        Vec3 position, velocity;
        Color color;
        float age, lifetime, size, angle, spinRate;
    };

    ParticleEffect() = default;
    explicit ParticleEffect(ParticleSettings s) : settings(std::move(s)) {}

    ParticleSettings settings;
    bool playOnEnable = false;
    uint32_t seed = 1;

    void Play();
    void Stop() { mParticles.clear(); }
    bool IsPlaying() const { return !mParticles.empty(); }
    const std::vector<Particle>& Particles() const { return mParticles; }
    // The number of bursts so far (tests, the sandbox).
    int PlayCount() const { return mPlays; }

    // Advances the particles by dt seconds (Update does this with the frame's game time).
    void Simulate(float dt);

    void OnEnable() override;
    void OnDisable() override { mParticles.clear(); }
    void Update() override;

  private:
    float Random01();
    std::vector<Particle> mParticles;
    uint32_t mState = 0;
    int mPlays = 0;
};

}  // namespace platform
