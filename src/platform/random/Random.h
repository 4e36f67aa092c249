#pragma once
// The game's one random source: seedable, deterministic on every platform (its own generator and mappings,
// not the standard library's implementation-defined distributions).

#include <cstdint>

#include "platform/math/Math.h"

namespace platform {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t NextU64();
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    float Value();  // [0, 1]
    // Uniform point inside the unit circle.
    Vec2 InsideUnitCircle();

    // The process-wide source the game draws from; the front end seeds it.
    static Random& Game();

  private:
    uint64_t mState[2];
};

}  // namespace platform
