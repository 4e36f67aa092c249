/*
 * One 64-bit seed fills a 128-bit state, and the integers, floats and points are all derived from
 * the generator's output, so each draw shifts what later draws return.
 */
#include "platform/random/Random.h"

namespace platform {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::Seed(uint64_t seed) {
    // SplitMix advances its argument, so the two words differ and the state is never all zero,
    // which xorshift could not leave.
    mState[0] = SplitMix(seed);
    mState[1] = SplitMix(seed);
}

uint64_t Random::NextU64() {
    // xorshift128+
    uint64_t s1 = mState[0];
    const uint64_t s0 = mState[1];
    mState[0] = s0;
    s1 ^= s1 << 23;
    mState[1] = s1 ^ s0 ^ (s1 >> 18) ^ (s0 >> 5);
    return mState[1] + s0;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened to 64 bits first, since the distance from INT_MIN to INT_MAX overflows an int.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<int64_t>(NextU64() % span));
}

float Random::Value() {
    return static_cast<float>((NextU64() >> 40) / static_cast<double>((1ull << 24) - 1));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

Vec2 Random::InsideUnitCircle() {
    for (;;) {
        const Vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.x * p.x + p.y * p.y <= 1.0f) return p;
    }
}

Random& Random::Game() {
    static Random r(1);
    return r;
}

}  // namespace platform
