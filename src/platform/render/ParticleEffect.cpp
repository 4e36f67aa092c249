/*
 * Emits bursts of particles and moves them on the CPU. Play appends a burst at the object's
 * position, varied by the effect's own random state; Simulate then ages, moves and finally erases
 * the particles. Update feeds Simulate the world's delta time, and OnEnable can start a burst.
 * Bursts may overlap, since Play leaves living particles in place.
 */
#include "platform/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"

namespace platform {

float ParticleEffect::Random01() {
    // xorshift32: tiny, deterministic, per effect.
    if (mState == 0) mState = seed ? seed : 1;
    // A zero state would stay zero through these shifts, hence the non-zero start. Once drawing
    // has begun, a changed seed has no effect.
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    // The upper 24 bits fit a float exactly, so the result stays below 1.
    return (mState >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::Play() {
    ++mPlays;
    mParticles.reserve(mParticles.size() + settings.count);
    const Vec3 origin = Object().Position();
    Vec3 dir = glm::length(settings.direction) > 1e-6f ? glm::normalize(settings.direction) : Vec3(0, 1, 0);
    // The helper axis must not be nearly parallel to dir, or the cross product could not be
    // normalised.
    const Vec3 a = std::abs(dir.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 u = glm::normalize(glm::cross(dir, a)), v = glm::cross(dir, u);
    for (int i = 0; i < settings.count; ++i) {
        Particle p;
        // A direction inside the cone: uniform on the spherical cap.
        const float cosMax = std::cos(glm::radians(std::clamp(settings.spread, 0.0f, 180.0f)));
        // A spread of 35 degrees gives cosMax of about 0.82, so cz falls between 0.82 and 1.
        const float cz = 1 - Random01() * (1 - cosMax);
        const float sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
        const float phi = Random01() * glm::two_pi<float>();
        const Vec3 d = dir * cz + (u * std::cos(phi) + v * std::sin(phi)) * sz;
        const float speed = settings.speed * (1 + settings.speedJitter * (Random01() * 2 - 1));
        p.position = origin;
        p.velocity = d * speed;
        p.lifetime = settings.lifetime * (1 + settings.lifetimeJitter * (Random01() * 2 - 1));
        p.age = 0;
        p.size = settings.startSize;
        p.angle = Random01() * 360;
        p.spinRate = settings.spin * (Random01() < 0.5f ? -1 : 1) * (0.5f + Random01());
        const size_t ci = settings.colors.empty()
                              ? 0
                              : std::min(settings.colors.size() - 1,
                                         static_cast<size_t>(Random01() * settings.colors.size()));
        p.color = settings.colors.empty() ? Color{} : settings.colors[ci];
        mParticles.push_back(p);
    }
}

void ParticleEffect::Simulate(float dt) {
    if (dt <= 0) return;
    // Exponential decay makes the drag over two half steps equal that of one whole step.
    const float dragK = std::exp(-settings.drag * dt);
    for (Particle& p : mParticles) {
        p.age += dt;
        p.velocity.y -= settings.gravity * dt;
        p.velocity *= dragK;
        p.position += p.velocity * dt;
        p.angle += p.spinRate * dt;
        const float t = std::clamp(p.age / std::max(p.lifetime, 1e-4f), 0.0f, 1.0f);
        p.size = Lerp(settings.startSize, settings.endSize, t);
    }
    std::erase_if(mParticles, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleEffect::OnEnable() {
    if (playOnEnable) Play();
}

void ParticleEffect::Update() {
    Simulate(GetWorld().Time().deltaTime);
}

}  // namespace platform
