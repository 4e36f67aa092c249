/*
 * Builds the two particle looks from fixed numbers. Each call fills a fresh settings object and
 * returns it by value, so a caller can adjust its copy without touching another's.
 */
#include "base/looks/EffectLooks.h"

using platform::ParticleSettings;

namespace looks {

ParticleSettings Confetti() {
    ParticleSettings s;
    s.count = 28;
    s.lifetime = 1.6f;
    s.speed = 1.3f;
    s.spread = 28;
    s.gravity = 2.2f;
    s.drag = 2.2f;
    s.startSize = 0.024f;
    s.endSize = 0.02f;
    s.colors = {{0.98f, 0.42f, 0.45f, 1},
                {1.0f, 0.80f, 0.30f, 1},
                {0.40f, 0.80f, 0.55f, 1},
                {0.38f, 0.62f, 0.98f, 1},
                {0.80f, 0.52f, 0.95f, 1}};
    return s;
}

ParticleSettings Puff() {
    ParticleSettings s;
    s.count = 14;
    s.lifetime = 0.9f;
    s.speed = 0.45f;
    s.spread = 90;
    s.gravity = -0.2f;  // drifts up a little
    s.drag = 3.0f;
    s.startSize = 0.06f;
    // Ending larger than it starts, 0.06 to 0.16, makes the disc swell, where confetti shrinks
    // slightly.
    s.endSize = 0.16f;
    s.spin = 0;
    s.shape = platform::ParticleShape::SoftDisc;
    s.colors = {{1, 1, 1, 0.85f}, {0.95f, 0.95f, 0.97f, 0.8f}};
    return s;
}

}  // namespace looks
