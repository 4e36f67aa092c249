// Finding what may touch: link boxes in a dense grid over the board, scanned as contiguous ranges.
//
// Every link gets a box around its two particles, fattened by their radius and by how far they can travel
// in the step. Boxes are sorted by the grid cell of their centre (a counting sort, stable in link order, so
// the result never depends on memory addresses). The cell is as wide as the widest box, so two links that
// can touch have their centres in the same or neighbouring cells. Candidates are then weeded by bounding
// spheres, and the few left by the closest points of the two segments. A link then looks at the rest of its
// own cell and the cell to its right (one contiguous run of the sorted array), and at the three cells of the
// row below (another run): each pair of neighbouring cells is looked at from one side only, and each pair of
// links once. Rejected: a hashed grid, whose buckets mix cells and made every candidate pay a cell check
// and a mispredicted branch; about four times slower at 8 x 48 links.

#include <algorithm>
#include <cmath>

#include "platform/rope/RopeGeometry.h"
#include "platform/rope/RopeSimd.h"
#include "platform/rope/RopeWorld.h"

namespace platform::rope_detail {
namespace {

// A candidate the closest points have kept: its first substep and its normal. `diff` is from B's closest
// point to A's and d2 its square length.
void KeepLinkPair(RopeWorld& world, int a, int b, const glm::vec3& diff, float d2, bool useReach,
                  std::vector<LinkPair>& out) {
    const glm::vec3* x = world.x.data();
    const float d = std::sqrt(d2);
    const float radii =
        std::max(world.radius[a], world.radius[a + 1]) + std::max(world.radius[b], world.radius[b + 1]);
    const float reach =
        useReach ? std::max(world.reach[a], world.reach[a + 1]) + std::max(world.reach[b], world.reach[b + 1])
                 : 0.0f;
    LinkPair pair;
    pair.a = a;
    pair.b = b;
    pair.normal = d > 1e-7f ? diff / d : CrossingNormal(x[a + 1] - x[a], x[b + 1] - x[b]);
    pair.radii = radii;
    // Apart by `gap` and closing by at most `reach` over the step, spread evenly over its substeps.
    const float gap = d - radii;
    const int substeps = world.substeps;
    // Clamped as a float before the cast: a far gap over a tiny reach is beyond any int.
    pair.firstSubstep = gap <= 0.0f || reach <= 0.0f
                            ? 0
                            : static_cast<int>(std::min(static_cast<float>(substeps - 1),
                                                        gap / reach * static_cast<float>(substeps)));
    out.push_back(pair);
    if (world.ropeOf[a] == world.ropeOf[b]) ++world.stats.selfPairs;
}

// Keeps a candidate if the two links can come within touching (plus the grid's extra): the narrow test, with
// the direction from B to A at its closest points kept for the substeps' cheap separation test.
void TryLinkPair(RopeWorld& world, int a, int b, bool useReach, std::vector<LinkPair>& out) {
    const glm::vec3* x = world.x.data();
    // Each link's box was fattened by its radius, its reach and half the extra: together, the limit.
    const float limit = world.fatten[a] + world.fatten[b];
    const glm::vec3 da = x[a + 1] - x[a];
    const glm::vec3 db = x[b + 1] - x[b];
    float s, t;
    ClosestSegmentSegment(x[a], da, world.linkInvLength2[a], x[b], db, world.linkInvLength2[b], s, t);
    const glm::vec3 diff = x[a] + s * da - x[b] - t * db;
    const float d2 = glm::dot(diff, diff);
    if (d2 >= limit * limit) return;
    KeepLinkPair(world, a, b, diff, d2, useReach, out);
}

// Links of one rope closer along it than its skip never collide, nor any two of a rope that does not
// collide with itself; the scan's mask already leaves those out, and this says so once more.
bool MayCollide(const RopeWorld& world, int a, int b) {
    if (world.ropeOf[a] != world.ropeOf[b]) return true;
    const RopeRange& rope = world.ropes[world.ropeOf[a]];
    return rope.selfCollision && b - a >= rope.selfSkip;
}

// The candidates `as`, `bs` (up to four) through the narrow test, in order.
void TryLinkPairs(RopeWorld& world, const int* as, const int* bs, int count, bool useReach,
                  std::vector<LinkPair>& out);

#if defined(KNOTLESS_ROPE_SSE)

// (v < 0 ? 0 : (v > 1 ? 1 : v)) in every lane, as Clamp01 does it, NaN included.
inline __m128 Clamp01x4(__m128 v) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 high = _mm_cmpgt_ps(v, one);
    v = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, v));
    return _mm_andnot_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), v);
}

inline __m128 Dot4(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}

// TryLinkPair and KeepLinkPair for four candidates at once: the same operations in the same order in every
// lane, so a pair is kept or not, and with the same normal and first substep, as one at a time. Lanes past
// `count` repeat the first candidate and are not kept.
void TryLinkPairs4(RopeWorld& world, const int* as, const int* bs, int count, bool useReach,
                   std::vector<LinkPair>& out) {
    const float* x = &world.x[0].x;
    const float* inv = world.linkInvLength2.data();
    const float* fatten = world.fatten.data();
    int a[4], b[4];
    for (int l = 0; l < 4; ++l) {
        a[l] = as[l < count ? l : 0];
        b[l] = bs[l < count ? l : 0];
    }
    // Each link's two particles are six floats in a row: read as (x0 y0 z0 x1) and (z0 x1 y1 z1) and turned
    // into one register per coordinate.
    auto link = [x](const int* i, __m128& px, __m128& py, __m128& pz, __m128& qx, __m128& qy, __m128& qz) {
        __m128 l0 = _mm_loadu_ps(x + 3 * i[0]), l1 = _mm_loadu_ps(x + 3 * i[1]),
               l2 = _mm_loadu_ps(x + 3 * i[2]), l3 = _mm_loadu_ps(x + 3 * i[3]);
        __m128 h0 = _mm_loadu_ps(x + 3 * i[0] + 2), h1 = _mm_loadu_ps(x + 3 * i[1] + 2),
               h2 = _mm_loadu_ps(x + 3 * i[2] + 2), h3 = _mm_loadu_ps(x + 3 * i[3] + 2);
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
        px = l0;
        py = l1;
        pz = l2;
        qx = l3;
        qy = h2;
        qz = h3;
    };
    __m128 p1x, p1y, p1z, q1x, q1y, q1z, p2x, p2y, p2z, q2x, q2y, q2z;
    link(a, p1x, p1y, p1z, q1x, q1y, q1z);
    link(b, p2x, p2y, p2z, q2x, q2y, q2z);
    const __m128 d1x = _mm_sub_ps(q1x, p1x), d1y = _mm_sub_ps(q1y, p1y), d1z = _mm_sub_ps(q1z, p1z);
    const __m128 d2x = _mm_sub_ps(q2x, p2x), d2y = _mm_sub_ps(q2y, p2y), d2z = _mm_sub_ps(q2z, p2z);
    const __m128 invA = _mm_setr_ps(inv[a[0]], inv[a[1]], inv[a[2]], inv[a[3]]);
    const __m128 invE = _mm_setr_ps(inv[b[0]], inv[b[1]], inv[b[2]], inv[b[3]]);
    const __m128 limit = _mm_add_ps(_mm_setr_ps(fatten[a[0]], fatten[a[1]], fatten[a[2]], fatten[a[3]]),
                                    _mm_setr_ps(fatten[b[0]], fatten[b[1]], fatten[b[2]], fatten[b[3]]));
    // ClosestSegmentSegment, lane by lane.
    const __m128 rx = _mm_sub_ps(p1x, p2x), ry = _mm_sub_ps(p1y, p2y), rz = _mm_sub_ps(p1z, p2z);
    const __m128 aa = Dot4(d1x, d1y, d1z, d1x, d1y, d1z);
    const __m128 ee = Dot4(d2x, d2y, d2z, d2x, d2y, d2z);
    const __m128 bb = Dot4(d1x, d1y, d1z, d2x, d2y, d2z);
    const __m128 cc = Dot4(d1x, d1y, d1z, rx, ry, rz);
    const __m128 ff = Dot4(d2x, d2y, d2z, rx, ry, rz);
    const __m128 denom = _mm_sub_ps(_mm_mul_ps(aa, ee), _mm_mul_ps(bb, bb));
    const __m128 skew = _mm_cmpgt_ps(denom, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1e-6f), aa), ee));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 qx = _mm_sub_ps(_mm_add_ps(p2x, _mm_mul_ps(half, d2x)), p1x);
    const __m128 qy = _mm_sub_ps(_mm_add_ps(p2y, _mm_mul_ps(half, d2y)), p1y);
    const __m128 qz = _mm_sub_ps(_mm_add_ps(p2z, _mm_mul_ps(half, d2z)), p1z);
    const __m128 parallel = _mm_mul_ps(Dot4(qx, qy, qz, d1x, d1y, d1z), invA);
    const __m128 crossing = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(bb, ff), _mm_mul_ps(cc, ee)), denom);
    __m128 s = Clamp01x4(_mm_or_ps(_mm_and_ps(skew, crossing), _mm_andnot_ps(skew, parallel)));
    const __m128 t = Clamp01x4(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(bb, s), ff), invE));
    s = Clamp01x4(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bb, t), cc), invA));
    const __m128 dx = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(p1x, _mm_mul_ps(s, d1x)), p2x), _mm_mul_ps(t, d2x));
    const __m128 dy = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(p1y, _mm_mul_ps(s, d1y)), p2y), _mm_mul_ps(t, d2y));
    const __m128 dz = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(p1z, _mm_mul_ps(s, d1z)), p2z), _mm_mul_ps(t, d2z));
    const __m128 dd = Dot4(dx, dy, dz, dx, dy, dz);
    // Kept unless d2 >= limit^2, as one at a time.
    const int keep = _mm_movemask_ps(_mm_cmpnge_ps(dd, _mm_mul_ps(limit, limit))) & ((1 << count) - 1);
    if (keep == 0) return;
    // KeepLinkPair's figures, lane by lane: the normal, the radii, the reach and the first substep.
    const __m128 d = _mm_sqrt_ps(dd);
    const __m128 nx = _mm_div_ps(dx, d), ny = _mm_div_ps(dy, d), nz = _mm_div_ps(dz, d);
    const float* rad = world.radius.data();
    auto widest = [](const float* v, const int* i) {
        // std::max(v[i], v[i + 1]) in every lane.
        return _mm_max_ps(_mm_setr_ps(v[i[0] + 1], v[i[1] + 1], v[i[2] + 1], v[i[3] + 1]),
                          _mm_setr_ps(v[i[0]], v[i[1]], v[i[2]], v[i[3]]));
    };
    const __m128 radii = _mm_add_ps(widest(rad, a), widest(rad, b));
    const __m128 reach = useReach ? _mm_add_ps(widest(world.reach.data(), a), widest(world.reach.data(), b))
                                  : _mm_setzero_ps();
    const __m128 gap = _mm_sub_ps(d, radii);
    const int substeps = world.substeps;
    const __m128 spread =
        _mm_min_ps(_mm_mul_ps(_mm_div_ps(gap, reach), _mm_set1_ps(static_cast<float>(substeps))),
                   _mm_set1_ps(static_cast<float>(substeps - 1)));
    const __m128 now = _mm_or_ps(_mm_cmple_ps(gap, _mm_setzero_ps()), _mm_cmple_ps(reach, _mm_setzero_ps()));
    alignas(16) float ln[3][4], lr[4], ld[4];
    alignas(16) int lf[4];
    _mm_store_ps(ln[0], nx);
    _mm_store_ps(ln[1], ny);
    _mm_store_ps(ln[2], nz);
    _mm_store_ps(lr, radii);
    _mm_store_ps(ld, d);
    _mm_store_si128(reinterpret_cast<__m128i*>(lf),
                    _mm_andnot_si128(_mm_castps_si128(now), _mm_cvttps_epi32(spread)));
    // The kept lanes in order, by their bits: whether a lane is kept is a coin toss to the processor.
    for (unsigned kept = static_cast<unsigned>(keep); kept != 0; kept &= kept - 1) {
        const int l = __builtin_ctz(kept);
        LinkPair pair;
        pair.a = a[l];
        pair.b = b[l];
        pair.normal = ld[l] > 1e-7f ? glm::vec3(ln[0][l], ln[1][l], ln[2][l])
                                    : CrossingNormal(world.x[a[l] + 1] - world.x[a[l]],
                                                     world.x[b[l] + 1] - world.x[b[l]]);
        pair.radii = lr[l];
        pair.firstSubstep = lf[l];
        out.push_back(pair);
        world.stats.selfPairs += world.ropeOf[a[l]] == world.ropeOf[b[l]] ? 1 : 0;
    }
}

// One link as the scan sees it, each figure in every lane of four: its middle, unit direction, half length
// and fattening, and the links of its own rope it may not collide with (nearFrom .. nearTo).
struct ScanLink4 {
    __m128 mx, my, mz, ux, uy, uz, half, fat;
    __m128i nearFrom, nearTo;
};

// The scan's bounds for one link against the four at sorted positions j .. j + 3 of a run ending at `end`:
// the lanes kept, as bits. Three bounds on how close two links can be, none with a square root or a
// division: their middles' distance less both half lengths, and each link's middle's distance from the
// other's axis less its own half length. Lanes of the link's own rope neighbours, and past the run's end
// (the columns have room for a block past the last link), are not kept.
[[gnu::always_inline]] inline int ScanBlock4(const ScanLink4& l, int j, int end, const float* __restrict midX,
                                             const float* __restrict midY, const float* __restrict midZ,
                                             const float* __restrict dirX, const float* __restrict dirY,
                                             const float* __restrict dirZ, const float* __restrict halfOf,
                                             const float* __restrict fatOf, const int* __restrict sortedLink,
                                             __m128i& other) {
    const __m128 dx = _mm_sub_ps(l.mx, _mm_loadu_ps(midX + j));
    const __m128 dy = _mm_sub_ps(l.my, _mm_loadu_ps(midY + j));
    const __m128 dz = _mm_sub_ps(l.mz, _mm_loadu_ps(midZ + j));
    const __m128 reach = _mm_add_ps(l.fat, _mm_loadu_ps(fatOf + j));
    const __m128 halfB = _mm_loadu_ps(halfOf + j);
    const __m128 d2 = Dot4(dx, dy, dz, dx, dy, dz);
    const __m128 alongA = Dot4(dx, dy, dz, l.ux, l.uy, l.uz);
    const __m128 alongB =
        Dot4(dx, dy, dz, _mm_loadu_ps(dirX + j), _mm_loadu_ps(dirY + j), _mm_loadu_ps(dirZ + j));
    const __m128 spheres = _mm_add_ps(_mm_add_ps(l.half, halfB), reach);
    const __m128 fromA = _mm_add_ps(halfB, reach), fromB = _mm_add_ps(l.half, reach);
    const __m128 near = _mm_and_ps(
        _mm_and_ps(_mm_cmplt_ps(d2, _mm_mul_ps(spheres, spheres)),
                   _mm_cmplt_ps(_mm_sub_ps(d2, _mm_mul_ps(alongA, alongA)), _mm_mul_ps(fromA, fromA))),
        _mm_cmplt_ps(_mm_sub_ps(d2, _mm_mul_ps(alongB, alongB)), _mm_mul_ps(fromB, fromB)));
    other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sortedLink + j));
    // Outside the link's own neighbours along its rope: of another rope, or far enough along it.
    const __m128i apart = _mm_or_si128(_mm_cmpgt_epi32(l.nearFrom, other), _mm_cmpgt_epi32(other, l.nearTo));
    const __m128i inRun =
        _mm_cmplt_epi32(_mm_add_epi32(_mm_set1_epi32(j), _mm_setr_epi32(0, 1, 2, 3)), _mm_set1_epi32(end));
    return _mm_movemask_ps(_mm_and_ps(near, _mm_castsi128_ps(_mm_and_si128(apart, inRun))));
}

#endif

#if defined(KNOTLESS_ROPE_AVX2)

// (v < 0 ? 0 : (v > 1 ? 1 : v)) in every lane, as Clamp01 does it, NaN included.
KNOTLESS_ROPE_AVX2_FN inline __m256 Clamp01x8(__m256 v) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 high = _mm256_cmp_ps(v, one, _CMP_GT_OQ);
    v = _mm256_or_ps(_mm256_and_ps(high, one), _mm256_andnot_ps(high, v));
    return _mm256_andnot_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ), v);
}

KNOTLESS_ROPE_AVX2_FN inline __m256 Dot8(__m256 ax, __m256 ay, __m256 az, __m256 bx, __m256 by, __m256 bz) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ax, bx), _mm256_mul_ps(ay, by)), _mm256_mul_ps(az, bz));
}

KNOTLESS_ROPE_AVX2_FN inline __m256 Gather8(const float* v, const int* i) {
    return _mm256_setr_ps(v[i[0]], v[i[1]], v[i[2]], v[i[3]], v[i[4]], v[i[5]], v[i[6]], v[i[7]]);
}

// TryLinkPairs4 for eight candidates: the same operations in the same order in every lane. Each candidate's
// two links may come in either order here.
KNOTLESS_ROPE_AVX2_FN void TryLinkPairs8(RopeWorld& world, const int* as, const int* bs, int count,
                                         bool useReach, std::vector<LinkPair>& out) {
    const float* x = &world.x[0].x;
    const float* inv = world.linkInvLength2.data();
    const float* fatten = world.fatten.data();
    // Each candidate as its two links, the lower first; lanes past `count` repeat the first.
    alignas(32) int a[8], b[8];
    {
        const __m256i one = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(as));
        const __m256i other = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bs));
        const __m256i past =
            _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(count - 1));
        const __m256i lo = _mm256_min_epi32(one, other), hi = _mm256_max_epi32(one, other);
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(a),
            _mm256_blendv_epi8(lo, _mm256_permutevar8x32_epi32(lo, _mm256_setzero_si256()), past));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(b),
            _mm256_blendv_epi8(hi, _mm256_permutevar8x32_epi32(hi, _mm256_setzero_si256()), past));
    }
    __m256 e1[6], e2[6];
    LinkEnds8(x, a, e1);
    LinkEnds8(x, b, e2);
    const __m256 p1x = e1[0], p1y = e1[1], p1z = e1[2], p2x = e2[0], p2y = e2[1], p2z = e2[2];
    const __m256 d1x = _mm256_sub_ps(e1[3], p1x), d1y = _mm256_sub_ps(e1[4], p1y),
                 d1z = _mm256_sub_ps(e1[5], p1z);
    const __m256 d2x = _mm256_sub_ps(e2[3], p2x), d2y = _mm256_sub_ps(e2[4], p2y),
                 d2z = _mm256_sub_ps(e2[5], p2z);
    const __m256 invA = Gather8(inv, a), invE = Gather8(inv, b);
    const __m256 limit = _mm256_add_ps(Gather8(fatten, a), Gather8(fatten, b));
    // ClosestSegmentSegment, lane by lane.
    const __m256 rx = _mm256_sub_ps(p1x, p2x), ry = _mm256_sub_ps(p1y, p2y), rz = _mm256_sub_ps(p1z, p2z);
    const __m256 aa = Dot8(d1x, d1y, d1z, d1x, d1y, d1z);
    const __m256 ee = Dot8(d2x, d2y, d2z, d2x, d2y, d2z);
    const __m256 bb = Dot8(d1x, d1y, d1z, d2x, d2y, d2z);
    const __m256 cc = Dot8(d1x, d1y, d1z, rx, ry, rz);
    const __m256 ff = Dot8(d2x, d2y, d2z, rx, ry, rz);
    const __m256 denom = _mm256_sub_ps(_mm256_mul_ps(aa, ee), _mm256_mul_ps(bb, bb));
    const __m256 skew =
        _mm256_cmp_ps(denom, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(1e-6f), aa), ee), _CMP_GT_OQ);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 qx = _mm256_sub_ps(_mm256_add_ps(p2x, _mm256_mul_ps(half, d2x)), p1x);
    const __m256 qy = _mm256_sub_ps(_mm256_add_ps(p2y, _mm256_mul_ps(half, d2y)), p1y);
    const __m256 qz = _mm256_sub_ps(_mm256_add_ps(p2z, _mm256_mul_ps(half, d2z)), p1z);
    const __m256 parallel = _mm256_mul_ps(Dot8(qx, qy, qz, d1x, d1y, d1z), invA);
    const __m256 crossing = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(bb, ff), _mm256_mul_ps(cc, ee)), denom);
    __m256 s = Clamp01x8(_mm256_or_ps(_mm256_and_ps(skew, crossing), _mm256_andnot_ps(skew, parallel)));
    const __m256 t = Clamp01x8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(bb, s), ff), invE));
    s = Clamp01x8(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(bb, t), cc), invA));
    const __m256 dx =
        _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(p1x, _mm256_mul_ps(s, d1x)), p2x), _mm256_mul_ps(t, d2x));
    const __m256 dy =
        _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(p1y, _mm256_mul_ps(s, d1y)), p2y), _mm256_mul_ps(t, d2y));
    const __m256 dz =
        _mm256_sub_ps(_mm256_sub_ps(_mm256_add_ps(p1z, _mm256_mul_ps(s, d1z)), p2z), _mm256_mul_ps(t, d2z));
    const __m256 dd = Dot8(dx, dy, dz, dx, dy, dz);
    // Kept unless d2 >= limit^2, as one at a time.
    const int keep =
        _mm256_movemask_ps(_mm256_cmp_ps(dd, _mm256_mul_ps(limit, limit), _CMP_NGE_UQ)) & ((1 << count) - 1);
    if (keep == 0) return;
    // KeepLinkPair's figures, lane by lane: the normal, the radii, the reach and the first substep.
    const __m256 d = _mm256_sqrt_ps(dd);
    const __m256 nx = _mm256_div_ps(dx, d), ny = _mm256_div_ps(dy, d), nz = _mm256_div_ps(dz, d);
    // std::max(v[i], v[i + 1]) of each link, from the grid's build.
    const __m256 radii =
        _mm256_add_ps(Gather8(world.linkRadius.data(), a), Gather8(world.linkRadius.data(), b));
    const __m256 reach =
        useReach ? _mm256_add_ps(Gather8(world.linkReach.data(), a), Gather8(world.linkReach.data(), b))
                 : _mm256_setzero_ps();
    const __m256 gap = _mm256_sub_ps(d, radii);
    const int substeps = world.substeps;
    const __m256 spread =
        _mm256_min_ps(_mm256_mul_ps(_mm256_div_ps(gap, reach), _mm256_set1_ps(static_cast<float>(substeps))),
                      _mm256_set1_ps(static_cast<float>(substeps - 1)));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 now =
        _mm256_or_ps(_mm256_cmp_ps(gap, zero, _CMP_LE_OQ), _mm256_cmp_ps(reach, zero, _CMP_LE_OQ));
    alignas(32) float ln[3][8], lr[8], ld[8];
    alignas(32) int lf[8];
    _mm256_store_ps(ln[0], nx);
    _mm256_store_ps(ln[1], ny);
    _mm256_store_ps(ln[2], nz);
    _mm256_store_ps(lr, radii);
    _mm256_store_ps(ld, d);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lf),
                       _mm256_andnot_si256(_mm256_castps_si256(now), _mm256_cvttps_epi32(spread)));
    // The kept lanes in order, by their bits: whether a lane is kept is a coin toss to the processor.
    for (unsigned kept = static_cast<unsigned>(keep); kept != 0; kept &= kept - 1) {
        const int l = __builtin_ctz(kept);
        LinkPair pair;
        pair.a = a[l];
        pair.b = b[l];
        pair.normal = ld[l] > 1e-7f ? glm::vec3(ln[0][l], ln[1][l], ln[2][l])
                                    : CrossingNormal(world.x[a[l] + 1] - world.x[a[l]],
                                                     world.x[b[l] + 1] - world.x[b[l]]);
        pair.radii = lr[l];
        pair.firstSubstep = lf[l];
        out.push_back(pair);
        world.stats.selfPairs += world.ropeOf[a[l]] == world.ropeOf[b[l]] ? 1 : 0;
    }
}

// One link as the eight-lane scan sees it, each figure in every lane. The links it may not collide with,
// of its own rope and closer along it than its skip, are those from nearFrom to nearTo.
struct ScanLink8 {
    __m256 mx, my, mz, ux, uy, uz, half, fat;
    __m256i link, nearFrom, nearTo;
};

// The scan of one run [j, end) against one link: in blocks of eight while more than four are left, and the
// last four or fewer in a block of four. A block of eight is two of four to this processor, and most runs
// are short (a cell's rest is four links or fewer about two times in three), so the half block saves half
// the work where it fits. The columns have room past the last link, and lanes past the run's end are
// masked off; an empty run takes no block. The kept lanes' other links are packed to the front and stored
// whole at `foundAt + hits`, and the link itself beside each in `found` (the lists have room for a block
// past the run). Returns the new count.
[[gnu::always_inline]] KNOTLESS_ROPE_AVX2_FN inline int ScanRun8(
    const ScanLink8& l, int j, int end, const float* __restrict midX, const float* __restrict midY,
    const float* __restrict midZ, const float* __restrict dirX, const float* __restrict dirY,
    const float* __restrict dirZ, const float* __restrict halfOf, const float* __restrict fatOf,
    const int* __restrict sortedLink, int* __restrict found, int* __restrict foundAt, int hits) {
    const __m256i end8 = _mm256_set1_epi32(end);
    for (; end - j > 4; j += 8) {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 dx = _mm256_sub_ps(l.mx, _mm256_loadu_ps(midX + j));
        const __m256 dy = _mm256_sub_ps(l.my, _mm256_loadu_ps(midY + j));
        const __m256 dz = _mm256_sub_ps(l.mz, _mm256_loadu_ps(midZ + j));
        const __m256 reach = _mm256_add_ps(l.fat, _mm256_loadu_ps(fatOf + j));
        const __m256 halfB = _mm256_loadu_ps(halfOf + j);
        const __m256 d2 = Dot8(dx, dy, dz, dx, dy, dz);
        const __m256 alongA = Dot8(dx, dy, dz, l.ux, l.uy, l.uz);
        const __m256 alongB =
            Dot8(dx, dy, dz, _mm256_loadu_ps(dirX + j), _mm256_loadu_ps(dirY + j), _mm256_loadu_ps(dirZ + j));
        const __m256 spheres = _mm256_add_ps(_mm256_add_ps(l.half, halfB), reach);
        const __m256 fromA = _mm256_add_ps(halfB, reach), fromB = _mm256_add_ps(l.half, reach);
        const __m256 near =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(d2, _mm256_mul_ps(spheres, spheres), _CMP_LT_OQ),
                                        _mm256_cmp_ps(_mm256_sub_ps(d2, _mm256_mul_ps(alongA, alongA)),
                                                      _mm256_mul_ps(fromA, fromA), _CMP_LT_OQ)),
                          _mm256_cmp_ps(_mm256_sub_ps(d2, _mm256_mul_ps(alongB, alongB)),
                                        _mm256_mul_ps(fromB, fromB), _CMP_LT_OQ));
        const __m256i other = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sortedLink + j));
        // Outside the link's own neighbours along its rope: of another rope, or far enough along it.
        const __m256i apart =
            _mm256_or_si256(_mm256_cmpgt_epi32(l.nearFrom, other), _mm256_cmpgt_epi32(other, l.nearTo));
        const __m256i inRun = _mm256_cmpgt_epi32(end8, at);
        const __m256 keep = _mm256_and_ps(near, _mm256_castsi256_ps(_mm256_and_si256(apart, inRun)));
        const int mask = _mm256_movemask_ps(keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(found + hits), l.link);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(foundAt + hits), Compress8(other, mask));
        hits += __builtin_popcount(static_cast<unsigned>(mask));
    }
    if (j < end) {
        // The same bounds on the low four lanes.
        const ScanLink4 l4{_mm256_castps256_ps128(l.mx),       _mm256_castps256_ps128(l.my),
                           _mm256_castps256_ps128(l.mz),       _mm256_castps256_ps128(l.ux),
                           _mm256_castps256_ps128(l.uy),       _mm256_castps256_ps128(l.uz),
                           _mm256_castps256_ps128(l.half),     _mm256_castps256_ps128(l.fat),
                           _mm256_castsi256_si128(l.nearFrom), _mm256_castsi256_si128(l.nearTo)};
        __m128i other;
        const int mask =
            ScanBlock4(l4, j, end, midX, midY, midZ, dirX, dirY, dirZ, halfOf, fatOf, sortedLink, other);
        const __m128i order =
            _mm_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress.lanes[mask])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(found + hits), _mm256_castsi256_si128(l.link));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(foundAt + hits),
                         _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(other), order)));
        hits += __builtin_popcount(static_cast<unsigned>(mask));
    }
    return hits;
}

// FindLinkPairs, eight candidates per instruction in the scan and eight candidates at a time through the
// closest points: the same bounds in the same order in every lane, hits in the same order, so the same
// pairs in the same order as four or one at a time.
KNOTLESS_ROPE_AVX2_FN void FindLinkPairs8(RopeWorld& world, bool useReach, std::vector<LinkPair>& out) {
    LinkGrid& g = world.grid;
    const float* __restrict midX = g.midX.data();
    const float* __restrict midY = g.midY.data();
    const float* __restrict midZ = g.midZ.data();
    const float* __restrict dirX = g.dirX.data();
    const float* __restrict dirY = g.dirY.data();
    const float* __restrict dirZ = g.dirZ.data();
    const float* __restrict halfOf = g.half.data();
    const float* __restrict fatOf = g.fat.data();
    const int* __restrict sortedLink = g.sortedLink.data();
    const int* __restrict nearFrom = g.nearFrom.data();
    const int* __restrict nearTo = g.nearTo.data();
    const int* __restrict cellRuns = g.cellRuns.data();
    const int* __restrict linkCell = g.linkCell.data();
    int* __restrict found = g.hits.data();
    int* __restrict foundAt = g.hitLinks.data();
    const int room = static_cast<int>(g.hits.size()) - 16;
    const int links = g.links;
    // The hits of many links are gathered before any is tried: how many a link has is unpredictable, and a
    // loop over them after each link's scan cost a mispredicted branch about every link. The scan's mask
    // has already left out the pairs that may not collide.
    int hits = 0;
    auto tryHits = [&] {
        for (int h = 0; h < hits; h += 8)
            TryLinkPairs8(world, found + h, foundAt + h, std::min(8, hits - h), useReach, out);
        hits = 0;
    };
    for (int k = 0; k < links; ++k) {
        const int a = sortedLink[k];
        const int* runs = cellRuns + 3 * linkCell[a];
        const int end0 = runs[0], from1 = runs[1], end1 = runs[2];
        const ScanLink8 l{
            _mm256_set1_ps(midX[k]),        _mm256_set1_ps(midY[k]),     _mm256_set1_ps(midZ[k]),
            _mm256_set1_ps(dirX[k]),        _mm256_set1_ps(dirY[k]),     _mm256_set1_ps(dirZ[k]),
            _mm256_set1_ps(halfOf[k]),      _mm256_set1_ps(fatOf[k]),    _mm256_set1_epi32(a),
            _mm256_set1_epi32(nearFrom[k]), _mm256_set1_epi32(nearTo[k])};
        // Room for every link of both runs and a block's worth past them.
        if (hits + (end0 - k - 1) + std::max(0, end1 - from1) > room) tryHits();
        hits = ScanRun8(l, k + 1, end0, midX, midY, midZ, dirX, dirY, dirZ, halfOf, fatOf, sortedLink, found,
                        foundAt, hits);
        hits = ScanRun8(l, from1, end1, midX, midY, midZ, dirX, dirY, dirZ, halfOf, fatOf, sortedLink, found,
                        foundAt, hits);
    }
    tryHits();
}

#endif

void TryLinkPairs(RopeWorld& world, const int* as, const int* bs, int count, bool useReach,
                  std::vector<LinkPair>& out) {
    if (count <= 0) return;
#if defined(KNOTLESS_ROPE_SSE)
    if (world.lanes >= 4) {
        TryLinkPairs4(world, as, bs, count, useReach, out);
        return;
    }
#endif
    for (int l = 0; l < count; ++l) TryLinkPair(world, as[l], bs[l], useReach, out);
}

}  // namespace

// The cell of a coordinate already scaled to cells, within [0, n - 1]; NaN falls in cell 0. Clamped as a
// float so that no value, however far, is cast to an int it does not fit.
static int CellIndex(float scaled, int n) {
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(scaled);
}

#if defined(KNOTLESS_ROPE_AVX2)

// BuildLinkGrid's blocks of four particles, eight at a time (while a next particle follows the block): the
// same operations in every lane, the bounds taken over the lanes (exactly: a minimum or maximum does not
// depend on the order). Returns where it stopped.
KNOTLESS_ROPE_AVX2_FN size_t LinkBoxes8(RopeWorld& world, float extra, bool useReach, int& links,
                                        float& widest, float& minX, float& minZ, float& maxX, float& maxZ) {
    const size_t n = world.x.size();
    const glm::vec3* x = world.x.data();
    const float* radius = world.radius.data();
    const float* reach = world.reach.data();
    const __m256 halfExtra = _mm256_set1_ps(0.5f * extra), halfOf = _mm256_set1_ps(0.5f);
    const __m256 tinyLength2 = _mm256_set1_ps(1e-12f), tinyLength = _mm256_set1_ps(1e-9f);
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 wide8 = _mm256_set1_ps(widest);
    __m256 minX8 = _mm256_set1_ps(minX), minZ8 = _mm256_set1_ps(minZ);
    __m256 maxX8 = _mm256_set1_ps(maxX), maxZ8 = _mm256_set1_ps(maxZ);
    size_t i = 0;
    for (; i + 8 < n; i += 8) {
        const __m256 isLink = _mm256_castsi256_ps(_mm256_cmpgt_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&world.isLink[i]))),
            _mm256_setzero_si256()));
        links += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(isLink)));
        const Vec8x3 p = Load8(x + i), q = Load8(x + i + 1);
        const __m256 widestRadius =
            _mm256_max_ps(_mm256_loadu_ps(radius + i + 1), _mm256_loadu_ps(radius + i));
        const __m256 widestReach =
            useReach ? _mm256_max_ps(_mm256_loadu_ps(reach + i + 1), _mm256_loadu_ps(reach + i))
                     : _mm256_setzero_ps();
        _mm256_storeu_ps(world.linkRadius.data() + i, widestRadius);
        _mm256_storeu_ps(world.linkReach.data() + i, widestReach);
        const __m256 fatten = _mm256_add_ps(_mm256_add_ps(widestRadius, widestReach), halfExtra);
        const __m256 loX = _mm256_sub_ps(_mm256_min_ps(q.x, p.x), fatten);
        const __m256 loZ = _mm256_sub_ps(_mm256_min_ps(q.z, p.z), fatten);
        const __m256 hiX = _mm256_add_ps(_mm256_max_ps(q.x, p.x), fatten);
        const __m256 hiZ = _mm256_add_ps(_mm256_max_ps(q.z, p.z), fatten);
        _mm256_storeu_ps(world.linkCenterX.data() + i, _mm256_mul_ps(halfOf, _mm256_add_ps(loX, hiX)));
        _mm256_storeu_ps(world.linkCenterZ.data() + i, _mm256_mul_ps(halfOf, _mm256_add_ps(loZ, hiZ)));
        _mm256_storeu_ps(world.fatten.data() + i, fatten);
        const Vec8x3 d{_mm256_sub_ps(q.x, p.x), _mm256_sub_ps(q.y, p.y), _mm256_sub_ps(q.z, p.z)};
        const __m256 length2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d.x, d.x), _mm256_mul_ps(d.y, d.y)),
                                             _mm256_mul_ps(d.z, d.z));
        _mm256_storeu_ps(
            world.linkInvLength2.data() + i,
            _mm256_and_ps(_mm256_cmp_ps(length2, tinyLength2, _CMP_GT_OQ), _mm256_div_ps(one, length2)));
        const __m256 length = _mm256_sqrt_ps(length2);
        _mm256_storeu_ps(world.linkMidX.data() + i, _mm256_add_ps(p.x, _mm256_mul_ps(halfOf, d.x)));
        _mm256_storeu_ps(world.linkMidY.data() + i, _mm256_add_ps(p.y, _mm256_mul_ps(halfOf, d.y)));
        _mm256_storeu_ps(world.linkMidZ.data() + i, _mm256_add_ps(p.z, _mm256_mul_ps(halfOf, d.z)));
        const __m256 usable = _mm256_cmp_ps(length, tinyLength, _CMP_GT_OQ);
        _mm256_storeu_ps(world.linkUnitX.data() + i, _mm256_and_ps(usable, _mm256_div_ps(d.x, length)));
        _mm256_storeu_ps(world.linkUnitY.data() + i, _mm256_and_ps(usable, _mm256_div_ps(d.y, length)));
        _mm256_storeu_ps(world.linkUnitZ.data() + i, _mm256_and_ps(usable, _mm256_div_ps(d.z, length)));
        _mm256_storeu_ps(world.linkHalf.data() + i, _mm256_mul_ps(halfOf, length));
        wide8 = _mm256_max_ps(
            wide8,
            _mm256_blendv_ps(wide8, _mm256_max_ps(_mm256_sub_ps(hiZ, loZ), _mm256_sub_ps(hiX, loX)), isLink));
        minX8 = _mm256_min_ps(minX8, _mm256_blendv_ps(minX8, loX, isLink));
        minZ8 = _mm256_min_ps(minZ8, _mm256_blendv_ps(minZ8, loZ, isLink));
        maxX8 = _mm256_max_ps(maxX8, _mm256_blendv_ps(maxX8, hiX, isLink));
        maxZ8 = _mm256_max_ps(maxZ8, _mm256_blendv_ps(maxZ8, hiZ, isLink));
    }
    alignas(32) float lanes[5][8];
    _mm256_store_ps(lanes[0], wide8);
    _mm256_store_ps(lanes[1], minX8);
    _mm256_store_ps(lanes[2], minZ8);
    _mm256_store_ps(lanes[3], maxX8);
    _mm256_store_ps(lanes[4], maxZ8);
    for (int l = 0; l < 8; ++l) {
        widest = std::max(widest, lanes[0][l]);
        minX = std::min(minX, lanes[1][l]);
        minZ = std::min(minZ, lanes[2][l]);
        maxX = std::max(maxX, lanes[3][l]);
        maxZ = std::max(maxZ, lanes[4][l]);
    }
    return i;
}

#endif

void BuildLinkGrid(RopeWorld& world, float extra, bool useReach) {
    LinkGrid& g = world.grid;
    const size_t n = world.x.size();
    float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    float widest = 0.01f;
    int links = 0;
    size_t i = 0;
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8) i = LinkBoxes8(world, extra, useReach, links, widest, minX, minZ, maxX, maxZ);
#endif
#if defined(KNOTLESS_ROPE_SSE)
    // Four particles at a time, each as the first of a link, the same operations as one at a time below;
    // what is written for a particle that starts no link is never read, and the bounds leave it out.
    if (world.lanes >= 4) {
        const glm::vec3* x = world.x.data();
        const float* radius = world.radius.data();
        const float* reach = world.reach.data();
        const __m128 halfExtra = _mm_set1_ps(0.5f * extra), halfOf = _mm_set1_ps(0.5f);
        const __m128 tinyLength2 = _mm_set1_ps(1e-12f), tinyLength = _mm_set1_ps(1e-9f);
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 wide4 = _mm_set1_ps(widest);
        __m128 minX4 = _mm_set1_ps(minX), minZ4 = _mm_set1_ps(minZ);
        __m128 maxX4 = _mm_set1_ps(maxX), maxZ4 = _mm_set1_ps(maxZ);
        for (; i + 4 < n; i += 4) {
            const uint8_t* flags = &world.isLink[i];
            const __m128 isLink = _mm_castsi128_ps(
                _mm_cmpgt_epi32(_mm_setr_epi32(flags[0], flags[1], flags[2], flags[3]), _mm_setzero_si128()));
            links += flags[0] + flags[1] + flags[2] + flags[3];
            const Vec4x3 p = Load4(x + i), q = Load4(x + i + 1);
            // std::max(v[i], v[i + 1]) is (v[i] < v[i + 1] ? v[i + 1] : v[i]); glm's min and max alike.
            const __m128 widestRadius = _mm_max_ps(_mm_loadu_ps(radius + i + 1), _mm_loadu_ps(radius + i));
            const __m128 widestReach = useReach
                                           ? _mm_max_ps(_mm_loadu_ps(reach + i + 1), _mm_loadu_ps(reach + i))
                                           : _mm_setzero_ps();
            _mm_storeu_ps(world.linkRadius.data() + i, widestRadius);
            _mm_storeu_ps(world.linkReach.data() + i, widestReach);
            const __m128 fatten = _mm_add_ps(_mm_add_ps(widestRadius, widestReach), halfExtra);
            const Vec4x3 lo{_mm_sub_ps(_mm_min_ps(q.x, p.x), fatten),
                            _mm_sub_ps(_mm_min_ps(q.y, p.y), fatten),
                            _mm_sub_ps(_mm_min_ps(q.z, p.z), fatten)};
            const Vec4x3 hi{_mm_add_ps(_mm_max_ps(q.x, p.x), fatten),
                            _mm_add_ps(_mm_max_ps(q.y, p.y), fatten),
                            _mm_add_ps(_mm_max_ps(q.z, p.z), fatten)};
            _mm_storeu_ps(world.linkCenterX.data() + i, _mm_mul_ps(halfOf, _mm_add_ps(lo.x, hi.x)));
            _mm_storeu_ps(world.linkCenterZ.data() + i, _mm_mul_ps(halfOf, _mm_add_ps(lo.z, hi.z)));
            _mm_storeu_ps(world.fatten.data() + i, fatten);
            const Vec4x3 d{_mm_sub_ps(q.x, p.x), _mm_sub_ps(q.y, p.y), _mm_sub_ps(q.z, p.z)};
            const __m128 length2 =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, d.x), _mm_mul_ps(d.y, d.y)), _mm_mul_ps(d.z, d.z));
            _mm_storeu_ps(world.linkInvLength2.data() + i,
                          _mm_and_ps(_mm_cmpgt_ps(length2, tinyLength2), _mm_div_ps(one, length2)));
            // The link as the scan sees it: its middle, unit direction and half length.
            const __m128 length = _mm_sqrt_ps(length2);
            _mm_storeu_ps(world.linkMidX.data() + i, _mm_add_ps(p.x, _mm_mul_ps(halfOf, d.x)));
            _mm_storeu_ps(world.linkMidY.data() + i, _mm_add_ps(p.y, _mm_mul_ps(halfOf, d.y)));
            _mm_storeu_ps(world.linkMidZ.data() + i, _mm_add_ps(p.z, _mm_mul_ps(halfOf, d.z)));
            const __m128 usable = _mm_cmpgt_ps(length, tinyLength);
            _mm_storeu_ps(world.linkUnitX.data() + i, _mm_and_ps(usable, _mm_div_ps(d.x, length)));
            _mm_storeu_ps(world.linkUnitY.data() + i, _mm_and_ps(usable, _mm_div_ps(d.y, length)));
            _mm_storeu_ps(world.linkUnitZ.data() + i, _mm_and_ps(usable, _mm_div_ps(d.z, length)));
            _mm_storeu_ps(world.linkHalf.data() + i, _mm_mul_ps(halfOf, length));
            // The bounds, over links only: a lane of no link offers the value it already has.
            auto only = [&isLink](__m128 v, __m128 otherwise) {
                return _mm_or_ps(_mm_and_ps(isLink, v), _mm_andnot_ps(isLink, otherwise));
            };
            wide4 =
                _mm_max_ps(wide4, only(_mm_max_ps(_mm_sub_ps(hi.z, lo.z), _mm_sub_ps(hi.x, lo.x)), wide4));
            minX4 = _mm_min_ps(minX4, only(lo.x, minX4));
            minZ4 = _mm_min_ps(minZ4, only(lo.z, minZ4));
            maxX4 = _mm_max_ps(maxX4, only(hi.x, maxX4));
            maxZ4 = _mm_max_ps(maxZ4, only(hi.z, maxZ4));
        }
        alignas(16) float lanes[5][4];
        _mm_store_ps(lanes[0], wide4);
        _mm_store_ps(lanes[1], minX4);
        _mm_store_ps(lanes[2], minZ4);
        _mm_store_ps(lanes[3], maxX4);
        _mm_store_ps(lanes[4], maxZ4);
        for (int l = 0; l < 4; ++l) {
            widest = std::max(widest, lanes[0][l]);
            minX = std::min(minX, lanes[1][l]);
            minZ = std::min(minZ, lanes[2][l]);
            maxX = std::max(maxX, lanes[3][l]);
            maxZ = std::max(maxZ, lanes[4][l]);
        }
    }
#endif
    for (; i + 1 < n; ++i) {
        if (!world.isLink[i]) continue;
        ++links;
        world.linkRadius[i] = std::max(world.radius[i], world.radius[i + 1]);
        world.linkReach[i] = useReach ? std::max(world.reach[i], world.reach[i + 1]) : 0.0f;
        const float fatten = world.linkRadius[i] + world.linkReach[i] + 0.5f * extra;
        const glm::vec3 lo = glm::min(world.x[i], world.x[i + 1]) - glm::vec3(fatten);
        const glm::vec3 hi = glm::max(world.x[i], world.x[i + 1]) + glm::vec3(fatten);
        world.linkCenterX[i] = 0.5f * (lo.x + hi.x);
        world.linkCenterZ[i] = 0.5f * (lo.z + hi.z);
        world.fatten[i] = fatten;
        world.linkInvLength2[i] = InverseLength2(world.x[i + 1] - world.x[i]);
        const glm::vec3 d = world.x[i + 1] - world.x[i];
        const float length = glm::length(d);
        const glm::vec3 mid = world.x[i] + 0.5f * d;
        const glm::vec3 unit = length > 1e-9f ? d / length : glm::vec3(0.0f);
        world.linkMidX[i] = mid.x;
        world.linkMidY[i] = mid.y;
        world.linkMidZ[i] = mid.z;
        world.linkUnitX[i] = unit.x;
        world.linkUnitY[i] = unit.y;
        world.linkUnitZ[i] = unit.z;
        world.linkHalf[i] = 0.5f * length;
        widest = std::max(widest, std::max(hi.x - lo.x, hi.z - lo.z));
        minX = std::min(minX, lo.x);
        minZ = std::min(minZ, lo.z);
        maxX = std::max(maxX, hi.x);
        maxZ = std::max(maxZ, hi.z);
    }
    g.links = links;
    if (links == 0) {
        g.nx = g.nz = 1;
        g.cellStart.assign(2, 0);
        return;
    }
    // Coarser cells when the ropes are spread far apart (one flung away): the grid stays small, and
    // correct, for a few more candidates.
    float cell = widest;
    const float limit = 4.0f * static_cast<float>(links) + 64.0f;
    // The step disables ropes that are not finite or far off, so the bounds are finite and the loop ends;
    // should they not be, one cell covers everything rather than the loop running for ever.
    if (!std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ) || !std::isfinite(widest)) {
        minX = minZ = 0.0f;
        maxX = maxZ = 0.0f;
        cell = 1.0f;
    }
    for (;;) {
        const float nx = std::floor((maxX - minX) / cell) + 1, nz = std::floor((maxZ - minZ) / cell) + 1;
        if (nx * nz <= limit) break;
        cell *= std::max(1.1f, std::sqrt(nx * nz / limit));
    }
    g.originX = minX;
    g.originZ = minZ;
    g.inverseCell = 1.0f / cell;
    g.cellSize = cell;
    g.nx = static_cast<int>(std::floor((maxX - minX) / cell)) + 1;
    g.nz = static_cast<int>(std::floor((maxZ - minZ) / cell)) + 1;
    const int cells = g.nx * g.nz;

    // A counting sort, rope by rope (the links of a rope are its particles but the last, and the ropes lie
    // in particle order): counts at c + 2, summed into starts at c + 1, which the fill moves on to the
    // starts at c. The columns as plain pointers, so the stores do not make the compiler reload them.
    g.cellStart.assign(cells + 2, 0);
    int* __restrict cellStart = g.cellStart.data();
    int* __restrict linkCell = g.linkCell.data();
    int* __restrict linkColumn = g.linkColumn.data();
    int* __restrict linkRow = g.linkRow.data();
    const float* __restrict centerX = world.linkCenterX.data();
    const float* __restrict centerZ = world.linkCenterZ.data();
    const float inverseCell = g.inverseCell;
    const int nx = g.nx, nz = g.nz;
    for (const RopeRange& rope : world.ropes) {
        int i = rope.first;
        const int end = rope.first + rope.count - 1;
#if defined(KNOTLESS_ROPE_SSE)
        if (world.lanes >= 4 && cells < (1 << 24)) {
            // CellIndex four links at a time, without its two branches: the maximum with 0 takes NaN and
            // anything not above 0 to 0, the minimum with the last cell what lies at or past it, and what is
            // left truncates as the cast does. The cell number is worked out in floats, exact for a grid of
            // fewer than 2^24 cells (a board has a few hundred).
            const __m128 originX = _mm_set1_ps(minX), originZ = _mm_set1_ps(minZ);
            const __m128 scale = _mm_set1_ps(inverseCell), zero = _mm_setzero_ps();
            const __m128 lastX = _mm_set1_ps(static_cast<float>(nx - 1));
            const __m128 lastZ = _mm_set1_ps(static_cast<float>(nz - 1));
            const __m128 width = _mm_set1_ps(static_cast<float>(nx));
            for (; i + 4 <= end; i += 4) {
                const __m128i ix = _mm_cvttps_epi32(_mm_min_ps(
                    _mm_max_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(centerX + i), originX), scale), zero),
                    lastX));
                const __m128i iz = _mm_cvttps_epi32(_mm_min_ps(
                    _mm_max_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(centerZ + i), originZ), scale), zero),
                    lastZ));
                const __m128i cell =
                    _mm_cvttps_epi32(_mm_add_ps(_mm_cvtepi32_ps(ix), _mm_mul_ps(width, _mm_cvtepi32_ps(iz))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(linkCell + i), cell);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(linkColumn + i), ix);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(linkRow + i), iz);
            }
            for (int k = rope.first; k < i; ++k) ++cellStart[linkCell[k] + 2];
        }
#endif
        for (; i < end; ++i) {
            const int ix = CellIndex((centerX[i] - minX) * inverseCell, nx);
            const int iz = CellIndex((centerZ[i] - minZ) * inverseCell, nz);
            linkCell[i] = ix + nx * iz;
            linkColumn[i] = ix;
            linkRow[i] = iz;
            ++cellStart[linkCell[i] + 2];
        }
    }
    for (int c = 0; c < cells; ++c) cellStart[c + 2] += cellStart[c + 1];
    int* __restrict sortedLink = g.sortedLink.data();
    float* __restrict midX = g.midX.data();
    float* __restrict midY = g.midY.data();
    float* __restrict midZ = g.midZ.data();
    float* __restrict dirX = g.dirX.data();
    float* __restrict dirY = g.dirY.data();
    float* __restrict dirZ = g.dirZ.data();
    float* __restrict halfOf = g.half.data();
    float* __restrict fatOf = g.fat.data();
    const float* __restrict linkMidX = world.linkMidX.data();
    const float* __restrict linkMidY = world.linkMidY.data();
    const float* __restrict linkMidZ = world.linkMidZ.data();
    const float* __restrict linkUnitX = world.linkUnitX.data();
    const float* __restrict linkUnitY = world.linkUnitY.data();
    const float* __restrict linkUnitZ = world.linkUnitZ.data();
    const float* __restrict linkHalf = world.linkHalf.data();
    const float* __restrict fatten = world.fatten.data();
    // Each link's place first, in a loop of its own: the places of a rope's links are a chain of increments
    // through the cell starts (its neighbours mostly share a cell), which the copies below need not wait on.
    int* __restrict linkSlot = g.linkSlot.data();
    for (const RopeRange& rope : world.ropes) {
        for (int i = rope.first; i < rope.first + rope.count - 1; ++i)
            linkSlot[i] = cellStart[linkCell[i] + 1]++;
    }
    // Each link's neighbours along its rope that it may not collide with, as a range of links worked out a
    // rope at a time rather than link by link in the scan.
    int* __restrict nearFrom = g.nearFrom.data();
    int* __restrict nearTo = g.nearTo.data();
    for (const RopeRange& rope : world.ropes) {
        const int skip = rope.selfCollision ? rope.selfSkip : static_cast<int>(n) + 1;
        const int end = rope.first + rope.count - 1;
        // Of the rope and fewer than its skip apart: (i - skip, i + skip) within the rope. The skip is cut to
        // [0, n + 1] so that nothing overflows: past the particle count it means the whole rope either way,
        // and below 0, as at 0, an empty range.
        const int reach = std::clamp(skip, 0, static_cast<int>(n) + 1);
        for (int i = rope.first; i < end; ++i) {
            const int k = linkSlot[i];
            sortedLink[k] = i;
            nearFrom[k] = std::clamp(i - reach + 1, rope.first, end + 1);
            nearTo[k] = std::clamp(i + reach - 1, rope.first - 1, end);
            // The link as the scan sees it: its middle, unit direction, half length and fattening.
            midX[k] = linkMidX[i];
            midY[k] = linkMidY[i];
            midZ[k] = linkMidZ[i];
            dirX[k] = linkUnitX[i];
            dirY[k] = linkUnitY[i];
            dirZ[k] = linkUnitZ[i];
            halfOf[k] = linkHalf[i];
            fatOf[k] = fatten[i];
        }
    }
    // Every start is now at its cell; the extra entry at the end is the total again. The two runs each
    // link of a cell scans after its own place: to the end of the cell to its right, and the three cells of
    // the next row (none on the last).
    g.cellRuns.resize(3 * static_cast<size_t>(cells));
    int* __restrict cellRuns = g.cellRuns.data();
    for (int iz = 0; iz < nz; ++iz) {
        for (int ix = 0; ix < nx; ++ix) {
            const int cell = ix + nx * iz;
            cellRuns[3 * cell] = cellStart[ix + 1 < nx ? cell + 2 : cell + 1];
            cellRuns[3 * cell + 1] = iz + 1 < nz ? cellStart[cell + nx - (ix > 0 ? 1 : 0)] : 0;
            cellRuns[3 * cell + 2] = iz + 1 < nz ? cellStart[cell + nx + (ix + 1 < nx ? 2 : 1)] : 0;
        }
    }
}

void FindLinkPairs(RopeWorld& world, bool useReach, std::vector<LinkPair>& out) {
    LinkGrid& g = world.grid;
    out.clear();
    world.stats.selfPairs = 0;
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8) {
        FindLinkPairs8(world, useReach, out);
        return;
    }
#endif
    // The columns as plain pointers: the candidates' closest points store into `out`, which the compiler
    // would otherwise take as a possible change to every column's data pointer.
    const float* __restrict midX = g.midX.data();
    const float* __restrict midY = g.midY.data();
    const float* __restrict midZ = g.midZ.data();
    const float* __restrict dirX = g.dirX.data();
    const float* __restrict dirY = g.dirY.data();
    const float* __restrict dirZ = g.dirZ.data();
    const float* __restrict halfOf = g.half.data();
    const float* __restrict fatOf = g.fat.data();
    const int* __restrict sortedLink = g.sortedLink.data();
    const int* __restrict nearFrom = g.nearFrom.data();
    const int* __restrict nearTo = g.nearTo.data();
    const int* __restrict cellStart = g.cellStart.data();
    const int* __restrict linkCell = g.linkCell.data();
    const int* __restrict linkColumn = g.linkColumn.data();
    const int* __restrict linkRow = g.linkRow.data();
    int* __restrict found = g.hits.data();
    const int nx = g.nx, nz = g.nz, links = g.links;
    // Candidates that passed the scan's bounds go to the closest points four at a time, in the order found.
    int candidateA[4], candidateB[4], candidates = 0;
    for (int k = 0; k < links; ++k) {
        const int a = sortedLink[k];
        const int cell = linkCell[a];
        const int ix = linkColumn[a], iz = linkRow[a];
        const float mx = midX[k], my = midY[k], mz = midZ[k];
        const float ux = dirX[k], uy = dirY[k], uz = dirZ[k], half = halfOf[k], fat = fatOf[k];
        const int from = nearFrom[k], to = nearTo[k];
        // The two runs: the rest of this cell and the cell to the right; the three cells of the next row.
        const int runs[2][2] = {{k + 1, cellStart[ix + 1 < nx ? cell + 2 : cell + 1]},
                                {iz + 1 < nz ? cellStart[cell + nx - (ix > 0 ? 1 : 0)] : 0,
                                 iz + 1 < nz ? cellStart[cell + nx + (ix + 1 < nx ? 2 : 1)] : 0}};
        // Three bounds on how close two links can be, none with a square root or a division: their
        // middles' distance less both half lengths, and each link's middle's distance from the other's
        // axis less its own half length. Most candidates fail one; hits are gathered without a branch
        // (misses are many and unpredictable), then tried with the closest points.
        // Links of the same rope closer along it than its skip never collide, and they are most of
        // what passes the bounds: they are weeded out in the same mask.
        int hits = 0;
#if defined(KNOTLESS_ROPE_SSE)
        const ScanLink4 l4{_mm_set1_ps(mx),      _mm_set1_ps(my),   _mm_set1_ps(mz),   _mm_set1_ps(ux),
                           _mm_set1_ps(uy),      _mm_set1_ps(uz),   _mm_set1_ps(half), _mm_set1_ps(fat),
                           _mm_set1_epi32(from), _mm_set1_epi32(to)};
#endif
        for (const auto& run : runs) {
            int j = run[0];
#if defined(KNOTLESS_ROPE_SSE)
            if (world.lanes >= 4) {
                // Whole blocks of four: the columns have room past the last link, and lanes past the run's
                // end are masked off.
                for (; j < run[1]; j += 4) {
                    __m128i other;
                    const int mask = ScanBlock4(l4, j, run[1], midX, midY, midZ, dirX, dirY, dirZ, halfOf,
                                                fatOf, sortedLink, other);
                    // Without a branch: each lane's index is written, and counted only when kept.
                    found[hits] = j;
                    hits += mask & 1;
                    found[hits] = j + 1;
                    hits += (mask >> 1) & 1;
                    found[hits] = j + 2;
                    hits += (mask >> 2) & 1;
                    found[hits] = j + 3;
                    hits += (mask >> 3) & 1;
                }
                continue;
            }
#endif
            for (; j < run[1]; ++j) {
                const float dx = mx - midX[j], dy = my - midY[j], dz = mz - midZ[j];
                const float reach = fat + fatOf[j];
                const float d2 = (dx * dx + dy * dy) + dz * dz;
                const float alongA = (dx * ux + dy * uy) + dz * uz;
                const float alongB = (dx * dirX[j] + dy * dirY[j]) + dz * dirZ[j];
                const float spheres = (half + halfOf[j]) + reach, fromA = halfOf[j] + reach,
                            fromB = half + reach;
                const bool tooClose = sortedLink[j] >= from && sortedLink[j] <= to;
                const bool near = (d2 < spheres * spheres) & (d2 - alongA * alongA < fromA * fromA) &
                                  (d2 - alongB * alongB < fromB * fromB) & !tooClose;
                found[hits] = j;
                hits += near ? 1 : 0;
            }
        }
        for (int h = 0; h < hits; ++h) {
            const int b = sortedLink[found[h]];
            const int lo = std::min(a, b), hi = std::max(a, b);
            if (!MayCollide(world, lo, hi)) continue;
            candidateA[candidates] = lo;
            candidateB[candidates] = hi;
            if (++candidates == 4) {
                TryLinkPairs(world, candidateA, candidateB, candidates, useReach, out);
                candidates = 0;
            }
        }
    }
    TryLinkPairs(world, candidateA, candidateB, candidates, useReach, out);
}

void FindRodPairs(RopeWorld& world) {
    const LinkGrid& g = world.grid;
    const int n = static_cast<int>(world.x.size());
    int* candidates = world.grid.hits.data();  // the scan is done with it
    world.rodPairs.clear();
    for (int ci = 0; ci < static_cast<int>(world.capsules.size()); ++ci) {
        const Capsule& cap = world.capsules[ci];
        if (!cap.alive || g.links == 0) continue;
        // The cells a particle near the rod can have its link's centre in: the rod's footprint grown by
        // its radius and a whole cell.
        const float grow = cap.radius + g.cellSize;
        const glm::vec3 lo = glm::min(cap.a, cap.b) - glm::vec3(grow);
        const glm::vec3 hi = glm::max(cap.a, cap.b) + glm::vec3(grow);
        const float fx0 = std::floor((lo.x - g.originX) * g.inverseCell);
        const float fz0 = std::floor((lo.z - g.originZ) * g.inverseCell);
        const float fx1 = std::floor((hi.x - g.originX) * g.inverseCell);
        const float fz1 = std::floor((hi.z - g.originZ) * g.inverseCell);
        // A rod wholly off the grid on either side meets no link.
        if (!(fx1 >= 0.0f && fz1 >= 0.0f && fx0 <= static_cast<float>(g.nx - 1) &&
              fz0 <= static_cast<float>(g.nz - 1)))
            continue;
        const int x0 = CellIndex(fx0, g.nx), z0 = CellIndex(fz0, g.nz);
        const int x1 = CellIndex(fx1, g.nx), z1 = CellIndex(fz1, g.nz);
        // The free particles of those cells' links, then each against the rod.
        int count = 0;
        for (int iz = z0; iz <= z1; ++iz) {
            if (x0 > x1) break;
            for (int k = g.cellStart[x0 + g.nx * iz]; k < g.cellStart[x1 + 1 + g.nx * iz]; ++k) {
                const int link = g.sortedLink[k];
                if (world.w[link] > 0.0f) candidates[count++] = link;
                // The last particle of a rope starts no link of its own.
                if ((link + 2 >= n || !world.isLink[link + 1]) && world.w[link + 1] > 0.0f)
                    candidates[count++] = link + 1;
            }
        }
        const glm::vec3 d = cap.b - cap.a;
        const float length2 = glm::dot(d, d);
        int c = 0;
#if defined(KNOTLESS_ROPE_SSE)
        if (world.lanes >= 4) {
            // ClosestOnSegment and the distance test, four particles at a time, as one at a time below.
            const __m128 ax = _mm_set1_ps(cap.a.x), ay = _mm_set1_ps(cap.a.y), az = _mm_set1_ps(cap.a.z);
            const __m128 dx = _mm_set1_ps(d.x), dy = _mm_set1_ps(d.y), dz = _mm_set1_ps(d.z);
            const __m128 dd = _mm_set1_ps(length2), capRadius = _mm_set1_ps(cap.radius);
            const bool point = length2 <= 1e-12f;
            const glm::vec3* x = world.x.data();
            const float* radius = world.radius.data();
            const float* reach = world.reach.data();
            for (; c + 4 <= count; c += 4) {
                const int* i = candidates + c;
                const __m128 px = _mm_setr_ps(x[i[0]].x, x[i[1]].x, x[i[2]].x, x[i[3]].x);
                const __m128 py = _mm_setr_ps(x[i[0]].y, x[i[1]].y, x[i[2]].y, x[i[3]].y);
                const __m128 pz = _mm_setr_ps(x[i[0]].z, x[i[1]].z, x[i[2]].z, x[i[3]].z);
                __m128 t = _mm_setzero_ps();
                if (!point) {
                    t = _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, ax), dx),
                                                         _mm_mul_ps(_mm_sub_ps(py, ay), dy)),
                                              _mm_mul_ps(_mm_sub_ps(pz, az), dz)),
                                   dd);
                    const __m128 one = _mm_set1_ps(1.0f);
                    const __m128 high = _mm_cmpgt_ps(t, one);
                    t = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, t));
                    t = _mm_andnot_ps(_mm_cmplt_ps(t, _mm_setzero_ps()), t);
                }
                const __m128 ex = _mm_sub_ps(px, _mm_add_ps(ax, _mm_mul_ps(t, dx)));
                const __m128 ey = _mm_sub_ps(py, _mm_add_ps(ay, _mm_mul_ps(t, dy)));
                const __m128 ez = _mm_sub_ps(pz, _mm_add_ps(az, _mm_mul_ps(t, dz)));
                const __m128 limit = _mm_add_ps(
                    _mm_add_ps(capRadius,
                               _mm_setr_ps(radius[i[0]], radius[i[1]], radius[i[2]], radius[i[3]])),
                    _mm_setr_ps(reach[i[0]], reach[i[1]], reach[i[2]], reach[i[3]]));
                const __m128 d2 =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
                const int near = _mm_movemask_ps(_mm_cmplt_ps(d2, _mm_mul_ps(limit, limit)));
                for (int l = 0; l < 4; ++l) {
                    if (near & (1 << l)) world.rodPairs.push_back({i[l], ci});
                }
            }
        }
#endif
        for (; c < count; ++c) {
            const int i = candidates[c];
            const glm::vec3 q = cap.a + ClosestOnSegment(cap.a, d, world.x[i]) * d;
            const float limit = cap.radius + world.radius[i] + world.reach[i];
            const glm::vec3 diff = world.x[i] - q;
            if (glm::dot(diff, diff) < limit * limit) world.rodPairs.push_back({i, ci});
        }
    }
    // Solving particle by particle is kinder to the cache than rod by rod: sorted by particle, stably, so
    // each particle's rods stay in the order of the loop above (by rod). No particle comes twice for one
    // rod. A board has a few such pairs a step, for which an insertion sort is far cheaper than counting
    // over every particle; a crowd of them gets the counting sort.
    std::vector<RodPair>& pairs = world.rodPairs;
    if (pairs.size() <= 32) {
        for (size_t k = 1; k < pairs.size(); ++k) {
            const RodPair pair = pairs[k];
            size_t to = k;
            for (; to > 0 && pairs[to - 1].particle > pair.particle; --to) pairs[to] = pairs[to - 1];
            pairs[to] = pair;
        }
        return;
    }
    std::vector<int>& starts = world.rodPairStart;
    std::fill(starts.begin(), starts.end(), 0);
    for (const RodPair& pair : world.rodPairs) ++starts[pair.particle + 1];
    for (int i = 0; i < n; ++i) starts[i + 1] += starts[i];
    world.rodPairScratch.resize(world.rodPairs.size());
    for (const RodPair& pair : world.rodPairs) world.rodPairScratch[starts[pair.particle]++] = pair;
    world.rodPairs.swap(world.rodPairScratch);
}

}  // namespace platform::rope_detail
