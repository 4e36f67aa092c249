#pragma once
// Four particles at a time: arrays of glm::vec3 (x y z x y z ...) turned into one register per coordinate
// and back, for the stages that treat every particle alike. SSE2 is part of every x86-64 processor; other
// processors take the scalar path, which computes the same values operation for operation.
//
// Eight at a time where the processor has AVX2: the build targets plain x86-64, so those loops are
// functions of their own compiled for AVX2 (KNOTLESS_ROPE_AVX2_FN) and chosen at run time. They do the same
// IEEE operations in every lane as the narrower paths, in the same order, and never a fused multiply-add
// (the target leaves FMA out), so every path gives the same floats. RopeWorld::lanes says which path runs.

#include <glm/glm.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KNOTLESS_ROPE_SSE 1
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KNOTLESS_ROPE_AVX2 1
#define KNOTLESS_ROPE_AVX2_FN __attribute__((target("avx2")))
#endif
#endif

namespace platform::rope_detail {

static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "the particle arrays are read as packed floats");

#if defined(KNOTLESS_ROPE_SSE)

struct Vec4x3 {
    __m128 x, y, z;
};

// p[0..3] into (x0 x1 x2 x3), (y0 ..), (z0 ..).
inline Vec4x3 Load4(const glm::vec3* p) {
    const float* f = &p[0].x;
    const __m128 m0 = _mm_loadu_ps(f), m1 = _mm_loadu_ps(f + 4), m2 = _mm_loadu_ps(f + 8);
    const __m128 x = _mm_shuffle_ps(_mm_shuffle_ps(m0, m0, _MM_SHUFFLE(3, 3, 0, 0)),
                                    _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 0, 1, 1)),
                                    _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(1, 1, 2, 2)),
                                    _mm_shuffle_ps(m2, m2, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return {x, y, z};
}

inline void Store4(glm::vec3* p, const Vec4x3& v) {
    float* f = &p[0].x;
    _mm_storeu_ps(f,
                  _mm_shuffle_ps(_mm_shuffle_ps(v.x, v.y, _MM_SHUFFLE(0, 0, 0, 0)),
                                 _mm_shuffle_ps(v.z, v.x, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 4,
                  _mm_shuffle_ps(_mm_shuffle_ps(v.y, v.z, _MM_SHUFFLE(1, 1, 1, 1)),
                                 _mm_shuffle_ps(v.x, v.y, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8,
                  _mm_shuffle_ps(_mm_shuffle_ps(v.z, v.x, _MM_SHUFFLE(3, 3, 2, 2)),
                                 _mm_shuffle_ps(v.y, v.z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0)));
}

#if defined(KNOTLESS_ROPE_AVX2)

struct Vec8x3 {
    __m256 x, y, z;
};

// p[0..7] into one register per coordinate, as two blocks of four.
KNOTLESS_ROPE_AVX2_FN inline Vec8x3 Load8(const glm::vec3* p) {
    const Vec4x3 lo = Load4(p), hi = Load4(p + 4);
    return {_mm256_set_m128(hi.x, lo.x), _mm256_set_m128(hi.y, lo.y), _mm256_set_m128(hi.z, lo.z)};
}

KNOTLESS_ROPE_AVX2_FN inline void Store8(glm::vec3* p, const Vec8x3& v) {
    Store4(p, {_mm256_castps256_ps128(v.x), _mm256_castps256_ps128(v.y), _mm256_castps256_ps128(v.z)});
    Store4(p + 4,
           {_mm256_extractf128_ps(v.x, 1), _mm256_extractf128_ps(v.y, 1), _mm256_extractf128_ps(v.z, 1)});
}

#endif

#endif

}  // namespace platform::rope_detail
