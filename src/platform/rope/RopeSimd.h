#pragma once
// Four particles at a time: arrays of glm::vec3 (x y z x y z ...) turned into one register per coordinate
// and back, for the stages that treat every particle alike. SSE2 is part of every x86-64 processor; other
// processors take the scalar path, which computes the same values operation for operation.
//
// Eight at a time where the processor has AVX2: the build targets plain x86-64, so those loops are
// functions of their own compiled for AVX2 (KNOTLESS_ROPE_AVX2_FN) and chosen at run time. They do the same
// IEEE operations in every lane as the narrower paths, in the same order, and never a fused multiply-add
// (the target leaves FMA out), so every path gives the same floats. RopeWorld::lanes says which path runs.

#include <cstdint>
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

// p[0..3] into (x0 x1 x2 x3), (y0 ..), (z0 ..): read as (x0 y0 z0 x1), (y1 z1 x2 y2), (z2 x3 y3 z3) and
// sorted out in five shuffles.
inline Vec4x3 Load4(const glm::vec3* p) {
    const float* f = &p[0].x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 xy = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 yz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    return {_mm_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

// And back, in six.
inline void Store4(glm::vec3* p, const Vec4x3& v) {
    float* f = &p[0].x;
    const __m128 t0 = _mm_shuffle_ps(v.x, v.y, _MM_SHUFFLE(2, 0, 2, 0));    // x0 x2 y0 y2
    const __m128 t1 = _mm_shuffle_ps(v.y, v.z, _MM_SHUFFLE(3, 1, 3, 1));    // y1 y3 z1 z3
    const __m128 t2 = _mm_shuffle_ps(v.z, v.x, _MM_SHUFFLE(3, 1, 2, 0));    // z0 z2 x1 x3
    _mm_storeu_ps(f, _mm_shuffle_ps(t0, t2, _MM_SHUFFLE(2, 0, 2, 0)));      // x0 y0 z0 x1
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0)));  // y1 z1 x2 y2
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(t2, t1, _MM_SHUFFLE(3, 1, 3, 1)));  // z2 x3 y3 z3
}

#if defined(KNOTLESS_ROPE_AVX2)

struct Vec8x3 {
    __m256 x, y, z;
};

// p[0..7] into one register per coordinate. Each half of a register works on four particles, read as
// (x0 y0 z0 x1), (y1 z1 x2 y2), (z2 x3 y3 z3): five shuffles for all eight.
KNOTLESS_ROPE_AVX2_FN inline Vec8x3 Load8(const glm::vec3* p) {
    const float* f = &p[0].x;
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f)), _mm_loadu_ps(f + 12), 1);
    const __m256 b =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 4)), _mm_loadu_ps(f + 16), 1);
    const __m256 c =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f + 8)), _mm_loadu_ps(f + 20), 1);
    const __m256 xy = _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m256 yz = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    return {_mm256_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0)),
            _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm256_shuffle_ps(yz, c, _MM_SHUFFLE(3, 0, 3, 1))};
}

// And back: six shuffles, then each half's three blocks of four floats to their places.
KNOTLESS_ROPE_AVX2_FN inline void Store8(glm::vec3* p, const Vec8x3& v) {
    float* f = &p[0].x;
    const __m256 t0 = _mm256_shuffle_ps(v.x, v.y, _MM_SHUFFLE(2, 0, 2, 0));  // x0 x2 y0 y2
    const __m256 t1 = _mm256_shuffle_ps(v.y, v.z, _MM_SHUFFLE(3, 1, 3, 1));  // y1 y3 z1 z3
    const __m256 t2 = _mm256_shuffle_ps(v.z, v.x, _MM_SHUFFLE(3, 1, 2, 0));  // z0 z2 x1 x3
    const __m256 a = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(2, 0, 2, 0));     // x0 y0 z0 x1
    const __m256 b = _mm256_shuffle_ps(t1, t0, _MM_SHUFFLE(3, 1, 2, 0));     // y1 z1 x2 y2
    const __m256 c = _mm256_shuffle_ps(t2, t1, _MM_SHUFFLE(3, 1, 3, 1));     // z2 x3 y3 z3
    _mm_storeu_ps(f, _mm256_castps256_ps128(a));
    _mm_storeu_ps(f + 4, _mm256_castps256_ps128(b));
    _mm_storeu_ps(f + 8, _mm256_castps256_ps128(c));
    _mm_storeu_ps(f + 12, _mm256_extractf128_ps(a, 1));
    _mm_storeu_ps(f + 16, _mm256_extractf128_ps(b, 1));
    _mm_storeu_ps(f + 20, _mm256_extractf128_ps(c, 1));
}

// The two particles of four links (six floats in a row each) into one register per coordinate: read as
// (x0 y0 z0 x1) and (z0 x1 y1 z1) and transposed.
KNOTLESS_ROPE_AVX2_FN inline void LinkEnds4(const float* x, const int* i, __m128* out) {
    __m128 l0 = _mm_loadu_ps(x + 3 * i[0]), l1 = _mm_loadu_ps(x + 3 * i[1]), l2 = _mm_loadu_ps(x + 3 * i[2]),
           l3 = _mm_loadu_ps(x + 3 * i[3]);
    __m128 h0 = _mm_loadu_ps(x + 3 * i[0] + 2), h1 = _mm_loadu_ps(x + 3 * i[1] + 2),
           h2 = _mm_loadu_ps(x + 3 * i[2] + 2), h3 = _mm_loadu_ps(x + 3 * i[3] + 2);
    _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
    _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
    out[0] = l0;
    out[1] = l1;
    out[2] = l2;
    out[3] = l3;
    out[4] = h2;
    out[5] = h3;
}

// The same for eight links: p x, y, z, then q x, y, z.
KNOTLESS_ROPE_AVX2_FN inline void LinkEnds8(const float* x, const int* i, __m256* out) {
    __m128 lo[6], hi[6];
    LinkEnds4(x, i, lo);
    LinkEnds4(x, i + 4, hi);
    for (int c = 0; c < 6; ++c) out[c] = _mm256_set_m128(hi[c], lo[c]);
}

// For each mask of eight lanes, the kept lanes' numbers first, in order: a list appended without a branch.
struct CompressTable {
    alignas(8) uint8_t lanes[256][8];
    constexpr CompressTable() : lanes() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int l = 0; l < 8; ++l)
                if (m & (1 << l)) lanes[m][k++] = static_cast<uint8_t>(l);
        }
    }
};
inline constexpr CompressTable kCompress;

// The lanes of `mask` packed to the front of `v`, in order (what lies past them is left undefined).
KNOTLESS_ROPE_AVX2_FN inline __m256i Compress8(__m256i v, int mask) {
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress.lanes[mask])));
    return _mm256_permutevar8x32_epi32(v, order);
}

// Rows of eight floats turned into columns.
KNOTLESS_ROPE_AVX2_FN inline void Transpose8x8(__m256* r) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

#endif

#endif

}  // namespace platform::rope_detail
