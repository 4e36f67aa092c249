// The stages of one rope solver step. Extended position-based dynamics in small substeps: each substep
// predicts positions from velocities, projects every constraint once (Gauss-Seidel, except the link
// lengths, which are solved exactly per rope), and takes the velocities back from the positions. Many cheap
// substeps instead of many iterations of one big step keep contacts crisp and friction honest at 0.02 s
// per step.
//
// Contacts are found once per step, not per substep (RopeBroadphase.cpp): pairs of links that can come
// within touching distance given how far their particles can travel in the step. Each substep then looks
// only at the pairs that can touch by then, and skips with four dot products those that are still apart.
// Rejected alternative: a grid rebuild every substep finds the same pairs six times over.
//
// Index of this file:
// [SECTION] Prepare
// [SECTION] Substep stages
// [SECTION] Report

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/rope/RopeGeometry.h"
#include "platform/rope/RopeSimd.h"
#include "platform/rope/RopeWorld.h"

namespace platform::rope_detail {
namespace {

// The positions at the start of the substep, read one particle at a time.
struct Previous {
    const float *x, *y, *z;
    explicit Previous(const RopeWorld& world) : x(world.px.data()), y(world.py.data()), z(world.pz.data()) {}
    glm::vec3 operator[](int i) const { return glm::vec3(x[i], y[i], z[i]); }
};

// Extra room on a handle's end's reach, world units.
constexpr float kReachSlack = 0.002f;

// Least compliance of the stretch solve: keeps every pivot off zero.
constexpr float kStretchComplianceFloor = 1e-9f;

// The normal a contact reports: the separation direction with its components along the two ropes taken
// out, i.e. the common perpendicular of the two links, oriented from B towards A. Two smooth cylinders touch
// along exactly that line; the raw closest-point direction of two short links is pulled along a rope
// whenever the closest point falls on a link's end, which at a shallow crossing tilts the contacts on the
// two flanks towards opposite sides. For nearly parallel links only the along-rope part is taken out.
glm::vec3 ReportedNormal(const glm::vec3& separation, const glm::vec3& da, const glm::vec3& db) {
    const float la = glm::length(da);
    if (la < 1e-9f) return separation;
    const glm::vec3 e1 = da / la;
    glm::vec3 n = separation - glm::dot(separation, e1) * e1;
    const glm::vec3 across = db - glm::dot(db, e1) * e1;
    const float lb = glm::length(db), lAcross = glm::length(across);
    if (lb > 1e-9f && lAcross > 1e-9f) {
        // Full weight from about 15 degrees between the links, fading to none when they are parallel.
        const float weight = std::min(1.0f, (lAcross / lb) / 0.26f);
        const glm::vec3 e2 = across / lAcross;
        n -= weight * glm::dot(n, e2) * e2;
    }
    const float ln = glm::length(n);
    // Almost all along the ropes: the two links meet end on, and the raw direction is all there is.
    return ln > 0.2f ? n / ln : separation;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Prepare
// ---------------------------------------------------------------------------------------------------------

void PrepareStep(RopeWorld& world, float dt) {
    const float gravityReach = 0.5f * glm::length(world.def.gravity) * dt * dt;
    const size_t n = world.x.size();

    // How far each particle can get this step, and the farthest of them.
    size_t first = 0;
    float farthest = 0.0f;
#if defined(KNOTLESS_ROPE_SSE)
    if (world.lanes >= 4) {
        const __m128 dt4 = _mm_set1_ps(dt), slack = _mm_set1_ps(1.1f), fall = _mm_set1_ps(gravityReach);
        __m128 far4 = _mm_setzero_ps();
        for (; first + 4 <= n; first += 4) {
            const Vec4x3 v = Load4(world.v.data() + first);
            const __m128 speed = _mm_sqrt_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z)));
            const __m128 reach = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(speed, dt4), slack), fall);
            _mm_storeu_ps(world.reach.data() + first, reach);
            far4 = _mm_max_ps(far4, reach);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, far4);
        farthest = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    }
#endif
    for (size_t i = first; i < n; ++i) {
        world.reach[i] = glm::length(world.v[i]) * dt * 1.1f + gravityReach;
        farthest = std::max(farthest, world.reach[i]);
    }
    for (const RopeRange& r : world.ropes) {
        for (int e = 0; e < 2; ++e) {
            if (!r.attached[e]) continue;
            const int i = e == 0 ? r.first : r.first + r.count - 1;
            world.reach[i] = glm::length(r.pinTo[e] - r.pinFrom[e]) + kReachSlack;
            farthest = std::max(farthest, world.reach[i]);
        }
    }
    // A calm step, in which nothing can travel faster than the calm speed, takes the calm count of
    // substeps. (The farthest may be a pinned particle's speed before its handle's travel replaced it: the
    // step is then taken as fast, which is never wrong, only dearer.)
    const int most = std::max(1, world.def.substeps);
    world.substeps = most;
    if (world.def.calmSubsteps > 0 && world.def.calmSubsteps < most &&
        farthest <= world.def.calmSpeed * dt * 1.1f + std::max(gravityReach, kReachSlack))
        world.substeps = world.def.calmSubsteps;
    world.stats.substeps = world.substeps;
    world.damping = std::exp(-std::max(0.0f, world.def.damping) * dt / static_cast<float>(world.substeps));
    // The bending scale of each triple, by its middle particle: the same for every substep of the step,
    // and for every step until a weight, a compliance, the ropes or the step's length change.
    if (!world.bendReady || world.bendStep != dt || world.bendSubsteps != world.substeps) {
        world.bendReady = true;
        world.bendStep = dt;
        world.bendSubsteps = world.substeps;
        const float h = dt / static_cast<float>(world.substeps);
        for (const RopeRange& r : world.ropes) {
            const float alphaTilde = r.bendCompliance / (h * h);
            for (int i = r.first; i + 2 < r.first + r.count; ++i) {
                const float wsum = world.w[i + 1] + 0.25f * (world.w[i] + world.w[i + 2]);
                world.bendScale[i + 1] = wsum > 0.0f ? -1.0f / (wsum + alphaTilde) : 0.0f;
            }
        }
#if defined(KNOTLESS_ROPE_SSE)
        // The same figures as the bending's blocks read them, in the order they are read: the scale, half
        // the outer weights and the middle weight of each lane. Blocks of `per` triples (eight where the
        // processor has AVX2, else four) along each rope; a colour's triples that fill no block of their
        // rope (the last few of each) make blocks of their own after the ropes' blocks, of eight while
        // eight are left, then of four, and up to three left over one at a time.
        const int per = world.lanes >= 8 ? 8 : 4;
        const int span = 3 * per - 1;  // a block's last particle, from its first
        size_t lanes = 0;
        for (int colour = 0; colour < 3 && world.lanes >= 4; ++colour) {
            for (const RopeRange& r : world.ropes) {
                for (int i = r.first + colour; i + 2 < r.first + r.count; i += 3) lanes += 4;
            }
        }
        world.bendLanes.resize(lanes + 16);
        world.bendSpare.clear();
        float* lane = world.bendLanes.data();
        auto figures = [&world](float* block, int width, int q, int t) {
            block[q] = world.bendScale[t + 1];
            block[width + q] = 0.5f * world.w[t];
            block[2 * width + q] = world.w[t + 1];
            block[3 * width + q] = 0.5f * world.w[t + 2];
        };
        for (int colour = 0; colour < 3 && world.lanes >= 4; ++colour) {
            world.bendSpareStart[colour] = static_cast<int>(world.bendSpare.size());
            for (const RopeRange& r : world.ropes) {
                int i = r.first + colour;
                for (; i + span < r.first + r.count; i += 3 * per) {
                    for (int q = 0; q < per; ++q) figures(lane, per, q, i + 3 * q);
                    lane += 4 * per;
                }
                for (; i + 2 < r.first + r.count; i += 3) world.bendSpare.push_back(i);
            }
            const int start = world.bendSpareStart[colour];
            const int spare = static_cast<int>(world.bendSpare.size()) - start;
            int k = 0;
            for (; per == 8 && k + 8 <= spare; k += 8) {
                for (int q = 0; q < 8; ++q) figures(lane, 8, q, world.bendSpare[start + k + q]);
                lane += 32;
            }
            for (; k + 4 <= spare; k += 4) {
                for (int q = 0; q < 4; ++q) figures(lane, 4, q, world.bendSpare[start + k + q]);
                lane += 16;
            }
        }
        world.bendSpareStart[3] = static_cast<int>(world.bendSpare.size());
#endif
    }
    BuildLinkGrid(world, 0.0f, true);
    FindLinkPairs(world, true, world.pairScratch);
    // Order the pairs by the first substep they can touch in (a counting sort), so substep k solves a
    // prefix of the list: pairs that are still closing in are not even looked at.
    const int substeps = world.substeps;
    world.pairsBySubstep.assign(substeps + 1, 0);
    for (const LinkPair& pair : world.pairScratch) ++world.pairsBySubstep[pair.firstSubstep + 1];
    for (int k = 0; k < substeps; ++k) world.pairsBySubstep[k + 1] += world.pairsBySubstep[k];
    world.linkPairs.resize(world.pairScratch.size());
    for (const LinkPair& pair : world.pairScratch)
        world.linkPairs[world.pairsBySubstep[pair.firstSubstep]++] = pair;
    // The fill moved every start to the next bucket's: shift back, so entry k counts the pairs of substeps <
    // k.
    for (int k = substeps; k > 0; --k) world.pairsBySubstep[k] = world.pairsBySubstep[k - 1];
    world.pairsBySubstep[0] = 0;
    ScheduleContacts(world);
    FindRodPairs(world);
    world.stats.linkPairs = static_cast<int>(world.linkPairs.size());
    world.stats.rodPairs = static_cast<int>(world.rodPairs.size());
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Substep stages
// ---------------------------------------------------------------------------------------------------------

#if defined(KNOTLESS_ROPE_AVX2)

namespace {

// Integrate eight particles at a time, the same operations in every lane; returns how many it did.
KNOTLESS_ROPE_AVX2_FN size_t Integrate8(RopeWorld& world, float h) {
    const glm::vec3 gh = world.def.gravity * h;
    glm::vec3* x = world.x.data();
    glm::vec3* v = world.v.data();
    const float* w = world.w.data();
    const size_t n = world.x.size();
    const __m256 damp = _mm256_set1_ps(world.damping), h8 = _mm256_set1_ps(h), zero = _mm256_setzero_ps();
    const __m256 ghx = _mm256_set1_ps(gh.x), ghy = _mm256_set1_ps(gh.y), ghz = _mm256_set1_ps(gh.z);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Vec8x3 xi = Load8(x + i);
        _mm256_storeu_ps(world.px.data() + i, xi.x);
        _mm256_storeu_ps(world.py.data() + i, xi.y);
        _mm256_storeu_ps(world.pz.data() + i, xi.z);
        const __m256 free = _mm256_cmp_ps(_mm256_loadu_ps(w + i), zero, _CMP_GT_OQ);
        Vec8x3 vi = Load8(v + i);
        vi.x = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.x, damp), ghx), free);
        vi.y = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.y, damp), ghy), free);
        vi.z = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.z, damp), ghz), free);
        // A pinned particle keeps its position as it is (adding a zero would turn -0 into +0).
        xi.x = _mm256_blendv_ps(xi.x, _mm256_add_ps(xi.x, _mm256_mul_ps(vi.x, h8)), free);
        xi.y = _mm256_blendv_ps(xi.y, _mm256_add_ps(xi.y, _mm256_mul_ps(vi.y, h8)), free);
        xi.z = _mm256_blendv_ps(xi.z, _mm256_add_ps(xi.z, _mm256_mul_ps(vi.z, h8)), free);
        Store8(x + i, xi);
        // The velocities are left as they were: the substep's board pass takes them from the positions.
    }
    return i;
}

}  // namespace

#endif

void Integrate(RopeWorld& world, float h) {
    const glm::vec3 gh = world.def.gravity * h;
    const float damp = world.damping;
    const size_t n = world.x.size();
    size_t first = 0;
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8) first = Integrate8(world, h);
#endif
    for (size_t i = first; i < n; ++i) {
        world.px[i] = world.x[i].x;
        world.py[i] = world.x[i].y;
        world.pz[i] = world.x[i].z;
        if (world.w[i] > 0.0f) {
            world.v[i] = world.v[i] * damp + gh;
            world.x[i] += world.v[i] * h;
        } else {
            world.v[i] = glm::vec3(0.0f);
        }
    }
}

void MovePinnedEnds(RopeWorld& world, float alpha) {
    for (const RopeRange& r : world.ropes) {
        if (r.attached[0]) world.x[r.first] = glm::mix(r.pinFrom[0], r.pinTo[0], alpha);
        if (r.attached[1]) world.x[r.first + r.count - 1] = glm::mix(r.pinFrom[1], r.pinTo[1], alpha);
    }
}

#if defined(KNOTLESS_ROPE_AVX2)

namespace {

// The directions and errors of links i .. i + 7 (of rest length `rest`); returns their lengths.
KNOTLESS_ROPE_AVX2_FN inline __m256 LinkRows8(const glm::vec3* x, int i, __m256 rest, float* dirX,
                                              float* dirY, float* dirZ, float* rhs) {
    const __m256 one = _mm256_set1_ps(1.0f), tiny = _mm256_set1_ps(1e-9f);
    const Vec8x3 a = Load8(x + i), b = Load8(x + i + 1);
    const Vec8x3 d{_mm256_sub_ps(b.x, a.x), _mm256_sub_ps(b.y, a.y), _mm256_sub_ps(b.z, a.z)};
    const __m256 len = _mm256_sqrt_ps(_mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(d.x, d.x), _mm256_mul_ps(d.y, d.y)), _mm256_mul_ps(d.z, d.z)));
    const __m256 inverse =
        _mm256_and_ps(_mm256_cmp_ps(len, tiny, _CMP_GT_OQ), _mm256_div_ps(one, _mm256_max_ps(len, tiny)));
    _mm256_storeu_ps(dirX + i, _mm256_mul_ps(d.x, inverse));
    _mm256_storeu_ps(dirY + i, _mm256_mul_ps(d.y, inverse));
    _mm256_storeu_ps(dirZ + i, _mm256_mul_ps(d.z, inverse));
    _mm256_storeu_ps(rhs + i, _mm256_sub_ps(rest, len));
    return len;
}

// Particles i .. i + 7 moved by their two links' multipliers (those of links i .. i + 7 from `lambda` on,
// link i - 1's just before); lanes below `from` are written back as read.
KNOTLESS_ROPE_AVX2_FN inline void MoveByLinks8(glm::vec3* x, const float* w, const float* dirX,
                                               const float* dirY, const float* dirZ, const float* lambda,
                                               int i, int from) {
    const Vec8x3 before{_mm256_loadu_ps(dirX + i - 1), _mm256_loadu_ps(dirY + i - 1),
                        _mm256_loadu_ps(dirZ + i - 1)};
    const Vec8x3 after{_mm256_loadu_ps(dirX + i), _mm256_loadu_ps(dirY + i), _mm256_loadu_ps(dirZ + i)};
    const __m256 lb = _mm256_loadu_ps(lambda - 1), la = _mm256_loadu_ps(lambda), wi = _mm256_loadu_ps(w + i);
    const Vec8x3 xi = Load8(x + i);
    Vec8x3 moved;
    moved.x = _mm256_add_ps(
        xi.x, _mm256_mul_ps(wi, _mm256_sub_ps(_mm256_mul_ps(before.x, lb), _mm256_mul_ps(after.x, la))));
    moved.y = _mm256_add_ps(
        xi.y, _mm256_mul_ps(wi, _mm256_sub_ps(_mm256_mul_ps(before.y, lb), _mm256_mul_ps(after.y, la))));
    moved.z = _mm256_add_ps(
        xi.z, _mm256_mul_ps(wi, _mm256_sub_ps(_mm256_mul_ps(before.z, lb), _mm256_mul_ps(after.z, la))));
    if (from > 0) {
        const __m256 keep = _mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_set1_epi32(from), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        moved.x = _mm256_blendv_ps(moved.x, xi.x, keep);
        moved.y = _mm256_blendv_ps(moved.y, xi.y, keep);
        moved.z = _mm256_blendv_ps(moved.z, xi.z, keep);
    }
    Store8(x + i, moved);
}

// SolveStretch for one group of up to eight ropes, one rope per lane: the same floats as four lanes or one
// at a time. A rope's last few links or particles, short of a block, are taken by one more block ending at
// its end, overlapping the one before: rows are worked out anew with the same values, and particles
// already moved are written back as they are.
KNOTLESS_ROPE_AVX2_FN void StretchGroup8(RopeWorld& world, float h, int g, int lanes) {
    constexpr int kLanes = RopeWorld::kStretchLanes;
    static_assert(kLanes == 8, "one rope per lane of a register");
    glm::vec3* __restrict x = world.x.data();
    const float* __restrict w = world.w.data();
    float* __restrict dirX = world.linkDirX.data();
    float* __restrict dirY = world.linkDirY.data();
    float* __restrict dirZ = world.linkDirZ.data();
    float* __restrict rhs = world.linkRhs.data();
    float* __restrict diag = world.sweepDiag.data();
    float* __restrict off = world.sweepOff.data();
    float* __restrict rows = world.sweepRhs.data();
    float* __restrict upper = world.sweepUpper.data();
    float* __restrict multiplier = world.sweepLambda.data();
    alignas(32) int first[kLanes], links[kLanes];
    alignas(32) float alpha[kLanes];
    int maxLinks = 0;
    for (int l = 0; l < kLanes; ++l) {
        first[l] = l < lanes ? world.ropes[g + l].first : 0;
        links[l] = l < lanes ? world.ropes[g + l].count - 1 : 0;
        alpha[l] = 0.0f;
        maxLinks = std::max(maxLinks, links[l]);
    }
    // Each rope's link directions, errors and length, eight links at a time, then four, then one: the
    // lengths add up in four running sums over the blocks of four, as the four-lane path adds them.
    for (int l = 0; l < lanes; ++l) {
        const RopeRange& r = world.ropes[g + l];
        const int end = first[l] + links[l];
        int i = first[l];
        const __m128 rest4 = _mm_set1_ps(r.segRest), one4 = _mm_set1_ps(1.0f), tiny4 = _mm_set1_ps(1e-9f);
        const __m256 rest8 = _mm256_set1_ps(r.segRest);
        __m128 sum = _mm_setzero_ps();
        for (; i + 8 <= end; i += 8) {
            const __m256 len = LinkRows8(x, i, rest8, dirX, dirY, dirZ, rhs);
            sum = _mm_add_ps(sum, _mm256_castps256_ps128(len));
            sum = _mm_add_ps(sum, _mm256_extractf128_ps(len, 1));
        }
        // A rope of eight links or more ends with one more block of eight, overlapping the one before: its
        // first block of four links not yet done, if there is one, joins the running sums as a block.
        alignas(32) float lengths[8];
        int tail = 8;
        if (i < end && links[l] >= 8) {
            _mm256_store_ps(lengths, LinkRows8(x, end - 8, rest8, dirX, dirY, dirZ, rhs));
            tail = 8 - (end - i);
            if (end - i >= 4) {
                sum = _mm_add_ps(sum, _mm_loadu_ps(lengths + tail));
                tail += 4;
            }
            i = end;
        }
        for (; i + 4 <= end; i += 4) {
            const Vec4x3 a = Load4(x + i), b = Load4(x + i + 1);
            const Vec4x3 d{_mm_sub_ps(b.x, a.x), _mm_sub_ps(b.y, a.y), _mm_sub_ps(b.z, a.z)};
            const __m128 len = _mm_sqrt_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(d.x, d.x), _mm_mul_ps(d.y, d.y)), _mm_mul_ps(d.z, d.z)));
            const __m128 inverse =
                _mm_and_ps(_mm_cmpgt_ps(len, tiny4), _mm_div_ps(one4, _mm_max_ps(len, tiny4)));
            _mm_storeu_ps(dirX + i, _mm_mul_ps(d.x, inverse));
            _mm_storeu_ps(dirY + i, _mm_mul_ps(d.y, inverse));
            _mm_storeu_ps(dirZ + i, _mm_mul_ps(d.z, inverse));
            _mm_storeu_ps(rhs + i, _mm_sub_ps(rest4, len));
            sum = _mm_add_ps(sum, len);
        }
        alignas(16) float partial[4];
        _mm_store_ps(partial, sum);
        float length = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        for (int q = tail; q < 8; ++q) length += lengths[q];
        for (; i < end; ++i) {
            const glm::vec3 d = x[i + 1] - x[i];
            const float len = std::sqrt(glm::dot(d, d));
            const glm::vec3 unit = d * (len > 1e-9f ? 1.0f / len : 0.0f);
            dirX[i] = unit.x;
            dirY[i] = unit.y;
            dirZ[i] = unit.z;
            rhs[i] = r.segRest - len;
            length += len;
        }
        const float rest = r.segRest * static_cast<float>(links[l]);
        const float over = std::max(0.0f, length - rest) / std::max(length, 1e-9f);
        alpha[l] = std::max(std::max(r.stretchCompliance, kStretchComplianceFloor) / (h * h), 2.0f * over);
    }
    // The rows, rope by rope eight links at a time into a rope-major block, then turned into the
    // side-by-side layout eight by eight. A row past its rope's last link (or of no rope) is a row of the
    // identity.
    const int stride = (maxLinks + 7) / 8 * 8;
    float* __restrict ropeDiag = world.sweepRopeMajor.data();
    float* __restrict ropeRows = ropeDiag + kLanes * stride;
    float* __restrict ropeOff = ropeRows + kLanes * stride;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 negative = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u)));
    for (int l = 0; l < kLanes; ++l) {
        float* rd = ropeDiag + l * stride;
        float* rr = ropeRows + l * stride;
        float* ro = ropeOff + l * stride;
        int k = 0;
        if (l < lanes) {
            const int f = first[l];
            rd[0] = w[f] + w[f + 1] + alpha[l];
            rr[0] = rhs[f];
            ro[0] = 0.0f;
            k = 1;
            const __m256 alpha8 = _mm256_set1_ps(alpha[l]);
            for (; k + 8 <= links[l]; k += 8) {
                const int i = f + k;
                const __m256 wi = _mm256_loadu_ps(w + i);
                const __m256 cosine = _mm256_add_ps(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(dirX + i - 1), _mm256_loadu_ps(dirX + i)),
                                  _mm256_mul_ps(_mm256_loadu_ps(dirY + i - 1), _mm256_loadu_ps(dirY + i))),
                    _mm256_mul_ps(_mm256_loadu_ps(dirZ + i - 1), _mm256_loadu_ps(dirZ + i)));
                _mm256_storeu_ps(rd + k,
                                 _mm256_add_ps(_mm256_add_ps(wi, _mm256_loadu_ps(w + i + 1)), alpha8));
                _mm256_storeu_ps(rr + k, _mm256_loadu_ps(rhs + i));
                _mm256_storeu_ps(ro + k, _mm256_mul_ps(_mm256_xor_ps(wi, negative), cosine));
            }
            if (k < links[l] && links[l] >= 9) k = links[l] - 8;
            for (; k + 8 <= links[l]; k += 8) {
                const int i = f + k;
                const __m256 wi = _mm256_loadu_ps(w + i);
                const __m256 cosine = _mm256_add_ps(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(dirX + i - 1), _mm256_loadu_ps(dirX + i)),
                                  _mm256_mul_ps(_mm256_loadu_ps(dirY + i - 1), _mm256_loadu_ps(dirY + i))),
                    _mm256_mul_ps(_mm256_loadu_ps(dirZ + i - 1), _mm256_loadu_ps(dirZ + i)));
                _mm256_storeu_ps(rd + k,
                                 _mm256_add_ps(_mm256_add_ps(wi, _mm256_loadu_ps(w + i + 1)), alpha8));
                _mm256_storeu_ps(rr + k, _mm256_loadu_ps(rhs + i));
                _mm256_storeu_ps(ro + k, _mm256_mul_ps(_mm256_xor_ps(wi, negative), cosine));
            }
            for (; k < links[l]; ++k) {
                const int i = f + k;
                const glm::vec3 before(dirX[i - 1], dirY[i - 1], dirZ[i - 1]),
                    after(dirX[i], dirY[i], dirZ[i]);
                rd[k] = w[i] + w[i + 1] + alpha[l];
                rr[k] = rhs[i];
                ro[k] = -w[i] * glm::dot(before, after);
            }
        }
        for (; k < stride; ++k) {
            rd[k] = 1.0f;
            rr[k] = 0.0f;
            ro[k] = 0.0f;
        }
    }
    for (int k = 0; k < stride; k += 8) {
        for (auto [from, to] :
             {std::pair{ropeDiag, diag}, std::pair{ropeRows, rows}, std::pair{ropeOff, off}}) {
            __m256 block[8];
            for (int l = 0; l < 8; ++l) block[l] = _mm256_loadu_ps(from + l * stride + k);
            Transpose8x8(block);
            for (int q = 0; q < 8; ++q) _mm256_storeu_ps(to + (k + q) * kLanes, block[q]);
        }
    }
    // Forward sweep and back substitution, all eight ropes per instruction.
    const __m256 tinyPivot = _mm256_set1_ps(1e-12f);
    __m256 previousUpper = zero, previousLambda = zero;
    for (int k = 0; k < maxLinks; ++k) {
        const int row = k * kLanes;
        const __m256 c = _mm256_loadu_ps(off + row);
        const __m256 pivot = _mm256_sub_ps(_mm256_loadu_ps(diag + row), _mm256_mul_ps(c, previousUpper));
        const __m256 inverse =
            _mm256_and_ps(_mm256_cmp_ps(pivot, tinyPivot, _CMP_GT_OQ), _mm256_div_ps(one, pivot));
        const __m256 next = k + 1 < maxLinks ? _mm256_loadu_ps(off + row + kLanes) : zero;
        previousUpper = _mm256_mul_ps(next, inverse);
        previousLambda = _mm256_mul_ps(
            _mm256_sub_ps(_mm256_loadu_ps(rows + row), _mm256_mul_ps(c, previousLambda)), inverse);
        _mm256_storeu_ps(upper + row, previousUpper);
        _mm256_storeu_ps(multiplier + row, previousLambda);
    }
    if (maxLinks > 0) {
        __m256 later = _mm256_loadu_ps(multiplier + (maxLinks - 1) * kLanes);
        for (int k = maxLinks - 2; k >= 0; --k) {
            const int row = k * kLanes;
            later = _mm256_sub_ps(_mm256_loadu_ps(multiplier + row),
                                  _mm256_mul_ps(_mm256_loadu_ps(upper + row), later));
            _mm256_storeu_ps(multiplier + row, later);
        }
    }
    // The multipliers back rope by rope, eight by eight through the rope-major block.
    for (int k = 0; k < stride; k += 8) {
        __m256 block[8];
        for (int q = 0; q < 8; ++q) block[q] = _mm256_loadu_ps(multiplier + (k + q) * kLanes);
        Transpose8x8(block);
        for (int l = 0; l < 8; ++l) _mm256_storeu_ps(ropeDiag + l * stride + k, block[l]);
    }
    // Every particle moves by its two links' multipliers, read from the rope-major block they came back
    // through: link k of the rope in lane l at ropeDiag[l * stride + k].
    for (int l = 0; l < lanes; ++l) {
        const float* __restrict lambda = ropeDiag + l * stride;
        const int f = first[l];
        const int last = first[l] + links[l] - 1;
        const glm::vec3 d0(dirX[first[l]], dirY[first[l]], dirZ[first[l]]);
        x[first[l]] -= w[first[l]] * (d0 * lambda[0]);
        int i = first[l] + 1;
        for (; i + 8 <= last + 1; i += 8) MoveByLinks8(x, w, dirX, dirY, dirZ, lambda + (i - f), i, 0);
        if (i <= last && last - first[l] >= 8) {
            MoveByLinks8(x, w, dirX, dirY, dirZ, lambda + (last - 7 - f), last - 7, i - (last - 7));
            i = last + 1;
        }
        for (; i + 4 <= last + 1; i += 4) {
            const Vec4x3 before{_mm_loadu_ps(dirX + i - 1), _mm_loadu_ps(dirY + i - 1),
                                _mm_loadu_ps(dirZ + i - 1)};
            const Vec4x3 after{_mm_loadu_ps(dirX + i), _mm_loadu_ps(dirY + i), _mm_loadu_ps(dirZ + i)};
            const __m128 lb = _mm_loadu_ps(lambda + (i - f) - 1), la = _mm_loadu_ps(lambda + (i - f)),
                         wi = _mm_loadu_ps(w + i);
            Vec4x3 xi = Load4(x + i);
            xi.x = _mm_add_ps(xi.x,
                              _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.x, lb), _mm_mul_ps(after.x, la))));
            xi.y = _mm_add_ps(xi.y,
                              _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.y, lb), _mm_mul_ps(after.y, la))));
            xi.z = _mm_add_ps(xi.z,
                              _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.z, lb), _mm_mul_ps(after.z, la))));
            Store4(x + i, xi);
        }
        for (; i <= last; ++i) {
            const glm::vec3 before(dirX[i - 1], dirY[i - 1], dirZ[i - 1]), after(dirX[i], dirY[i], dirZ[i]);
            x[i] += w[i] * (before * lambda[i - f - 1] - after * lambda[i - f]);
        }
        const glm::vec3 dl(dirX[last], dirY[last], dirZ[last]);
        x[last + 1] += w[last + 1] * (dl * lambda[last - f]);
    }
}

}  // namespace

#endif

void SolveStretch(RopeWorld& world, float h) {
    // All link lengths of a rope at once: the linearised distance constraints of a chain form a tridiagonal
    // system (each link shares a particle with its two neighbours only), solved exactly by one forward and
    // one backward sweep. Rejected: Gauss-Seidel sweeps, which need on the order of n^2 passes to carry
    // tension along n links; at two passes per substep a taut 48-particle rope hung 6% long under its own
    // weight, and the game reads a rope 4.5% long as overstretched. The forward sweep is a chain of
    // divisions, so ropes are swept side by side in lanes: the processor then overlaps their chains.
    glm::vec3* __restrict x = world.x.data();
    const float* __restrict w = world.w.data();
    // Link directions one array per coordinate: the four-at-a-time loops read them without shuffling.
    float* __restrict dirX = world.linkDirX.data();
    float* __restrict dirY = world.linkDirY.data();
    float* __restrict dirZ = world.linkDirZ.data();
    auto dir = [dirX, dirY, dirZ](int i) { return glm::vec3(dirX[i], dirY[i], dirZ[i]); };
    float* __restrict rhs = world.linkRhs.data();
    float* __restrict lambda = world.linkLambda.data();
    // The rows of up to kLanes ropes side by side, row k of lane l at k * kLanes + l: the sweeps then run
    // four lanes per instruction, and their chains of divisions and of back substitutions overlap. Lanes
    // past a rope's last link (or without a rope) hold rows of the identity, which solve to 0.
    constexpr int kLanes = RopeWorld::kStretchLanes;
    float* __restrict diag = world.sweepDiag.data();
    float* __restrict off = world.sweepOff.data();  // row k's coupling to row k - 1 (0 for a first link)
    float* __restrict rows = world.sweepRhs.data();
    float* __restrict upper = world.sweepUpper.data();  // c' of the sweep
    float* __restrict multiplier = world.sweepLambda.data();
    const int ropeCount = static_cast<int>(world.ropes.size());
    for (int g = 0; g < ropeCount; g += kLanes) {
        const int lanes = std::min(kLanes, ropeCount - g);
#if defined(KNOTLESS_ROPE_AVX2)
        if (world.lanes >= 8) {
            StretchGroup8(world, h, g, lanes);
            continue;
        }
#endif
        int first[kLanes], links[kLanes];
        int maxLinks = 0;
        for (int l = 0; l < lanes; ++l) {
            first[l] = world.ropes[g + l].first;
            links[l] = world.ropes[g + l].count - 1;
            maxLinks = std::max(maxLinks, links[l]);
        }
        for (int l = lanes; l < kLanes; ++l) first[l] = links[l] = 0;
        for (int l = 0; l < kLanes; ++l) {
            for (int k = links[l]; k < maxLinks; ++k) {
                diag[k * kLanes + l] = 1.0f;
                off[k * kLanes + l] = 0.0f;
                rows[k * kLanes + l] = 0.0f;
            }
        }

        // The rows: link directions and errors, diagonals and couplings.
        //
        // A rope pulled longer than it is between its handles asks for unbounded tension: its system is
        // singular, the multipliers grow as the overstretch over the compliance, and the straightening they
        // bring overshoots into a zigzag. So the compliance grows with the rope's overstretch (the fraction
        // of its length it has too much), just enough to hold every multiplier near half a link: a rope
        // within its length solves exactly, an overstretched one behaves as an elastic band and stays
        // straight, evenly stretched.
        for (int l = 0; l < lanes; ++l) {
            const RopeRange& r = world.ropes[g + l];
            const int end = first[l] + links[l];
            // Every path adds the lengths up alike: four running sums over the whole blocks of four links,
            // paired, then the links left over one by one.
            float partial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            auto row = [&](int k) {
                const glm::vec3 d = x[k + 1] - x[k];
                const float len = std::sqrt(glm::dot(d, d));
                const glm::vec3 unit = d * (len > 1e-9f ? 1.0f / len : 0.0f);
                dirX[k] = unit.x;
                dirY[k] = unit.y;
                dirZ[k] = unit.z;
                rhs[k] = r.segRest - len;
                return len;
            };
            int i = first[l];
#if defined(KNOTLESS_ROPE_SSE)
            if (world.lanes >= 4) {
                const __m128 rest4 = _mm_set1_ps(r.segRest), one = _mm_set1_ps(1.0f),
                             tiny = _mm_set1_ps(1e-9f);
                __m128 sum = _mm_setzero_ps();
                for (; i + 4 <= end; i += 4) {
                    const Vec4x3 a = Load4(x + i), b = Load4(x + i + 1);
                    const Vec4x3 d{_mm_sub_ps(b.x, a.x), _mm_sub_ps(b.y, a.y), _mm_sub_ps(b.z, a.z)};
                    const __m128 len = _mm_sqrt_ps(_mm_add_ps(
                        _mm_add_ps(_mm_mul_ps(d.x, d.x), _mm_mul_ps(d.y, d.y)), _mm_mul_ps(d.z, d.z)));
                    const __m128 inverse =
                        _mm_and_ps(_mm_cmpgt_ps(len, tiny), _mm_div_ps(one, _mm_max_ps(len, tiny)));
                    _mm_storeu_ps(dirX + i, _mm_mul_ps(d.x, inverse));
                    _mm_storeu_ps(dirY + i, _mm_mul_ps(d.y, inverse));
                    _mm_storeu_ps(dirZ + i, _mm_mul_ps(d.z, inverse));
                    _mm_storeu_ps(rhs + i, _mm_sub_ps(rest4, len));
                    sum = _mm_add_ps(sum, len);
                }
                _mm_storeu_ps(partial, sum);
            }
#endif
            for (; i + 4 <= end; i += 4) {
                for (int q = 0; q < 4; ++q) partial[q] += row(i + q);
            }
            float length = (partial[0] + partial[1]) + (partial[2] + partial[3]);
            for (; i < end; ++i) length += row(i);
            const float rest = r.segRest * static_cast<float>(links[l]);
            const float over = std::max(0.0f, length - rest) / std::max(length, 1e-9f);
            const float alphaTilde =
                std::max(std::max(r.stretchCompliance, kStretchComplianceFloor) / (h * h), 2.0f * over);
            off[l] = 0.0f;
            diag[l] = w[first[l]] + w[first[l] + 1] + alphaTilde;
            rows[l] = rhs[first[l]];
            i = first[l] + 1;
#if defined(KNOTLESS_ROPE_SSE)
            if (world.lanes >= 4) {
                const __m128 alpha4 = _mm_set1_ps(alphaTilde);
                const __m128 negative = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
                alignas(16) float d4[4], r4[4], o4[4];
                for (; i + 4 <= end; i += 4) {
                    const __m128 wi = _mm_loadu_ps(w + i);
                    const Vec4x3 before{_mm_loadu_ps(dirX + i - 1), _mm_loadu_ps(dirY + i - 1),
                                        _mm_loadu_ps(dirZ + i - 1)};
                    const Vec4x3 after{_mm_loadu_ps(dirX + i), _mm_loadu_ps(dirY + i),
                                       _mm_loadu_ps(dirZ + i)};
                    const __m128 cosine =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(before.x, after.x), _mm_mul_ps(before.y, after.y)),
                                   _mm_mul_ps(before.z, after.z));
                    _mm_store_ps(d4, _mm_add_ps(_mm_add_ps(wi, _mm_loadu_ps(w + i + 1)), alpha4));
                    _mm_store_ps(r4, _mm_loadu_ps(rhs + i));
                    _mm_store_ps(o4, _mm_mul_ps(_mm_xor_ps(wi, negative), cosine));
                    const int row = (i - first[l]) * kLanes + l;
                    for (int q = 0; q < 4; ++q) {
                        diag[row + q * kLanes] = d4[q];
                        rows[row + q * kLanes] = r4[q];
                        off[row + q * kLanes] = o4[q];
                    }
                }
            }
#endif
            for (; i < end; ++i) {
                const int row = (i - first[l]) * kLanes + l;
                diag[row] = w[i] + w[i + 1] + alphaTilde;
                rows[row] = rhs[i];
                off[row] = -w[i] * glm::dot(dir(i - 1), dir(i));
            }
        }
        // Forward sweep and back substitution, four lanes per instruction, both blocks of four in the same
        // loop so that their chains of divisions overlap.
#if defined(KNOTLESS_ROPE_SSE)
        static_assert(kLanes == 8, "the sweeps run two blocks of four lanes");
        if (world.lanes >= 4) {
            const __m128 tinyPivot = _mm_set1_ps(1e-12f), one = _mm_set1_ps(1.0f);
            __m128 upper0 = _mm_setzero_ps(), lambda0 = _mm_setzero_ps();
            __m128 upper1 = _mm_setzero_ps(), lambda1 = _mm_setzero_ps();
            for (int k = 0; k < maxLinks; ++k) {
                const int row = k * kLanes;
                const bool more = k + 1 < maxLinks;
                const __m128 c0 = _mm_loadu_ps(off + row), c1 = _mm_loadu_ps(off + row + 4);
                const __m128 pivot0 = _mm_sub_ps(_mm_loadu_ps(diag + row), _mm_mul_ps(c0, upper0));
                const __m128 pivot1 = _mm_sub_ps(_mm_loadu_ps(diag + row + 4), _mm_mul_ps(c1, upper1));
                const __m128 inverse0 = _mm_and_ps(_mm_cmpgt_ps(pivot0, tinyPivot), _mm_div_ps(one, pivot0));
                const __m128 inverse1 = _mm_and_ps(_mm_cmpgt_ps(pivot1, tinyPivot), _mm_div_ps(one, pivot1));
                const __m128 next0 = more ? _mm_loadu_ps(off + row + kLanes) : _mm_setzero_ps();
                const __m128 next1 = more ? _mm_loadu_ps(off + row + kLanes + 4) : _mm_setzero_ps();
                upper0 = _mm_mul_ps(next0, inverse0);
                upper1 = _mm_mul_ps(next1, inverse1);
                lambda0 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(rows + row), _mm_mul_ps(c0, lambda0)), inverse0);
                lambda1 =
                    _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(rows + row + 4), _mm_mul_ps(c1, lambda1)), inverse1);
                _mm_storeu_ps(upper + row, upper0);
                _mm_storeu_ps(upper + row + 4, upper1);
                _mm_storeu_ps(multiplier + row, lambda0);
                _mm_storeu_ps(multiplier + row + 4, lambda1);
            }
            if (maxLinks > 0) {
                __m128 later0 = _mm_loadu_ps(multiplier + (maxLinks - 1) * kLanes);
                __m128 later1 = _mm_loadu_ps(multiplier + (maxLinks - 1) * kLanes + 4);
                for (int k = maxLinks - 2; k >= 0; --k) {
                    const int row = k * kLanes;
                    later0 = _mm_sub_ps(_mm_loadu_ps(multiplier + row),
                                        _mm_mul_ps(_mm_loadu_ps(upper + row), later0));
                    later1 = _mm_sub_ps(_mm_loadu_ps(multiplier + row + 4),
                                        _mm_mul_ps(_mm_loadu_ps(upper + row + 4), later1));
                    _mm_storeu_ps(multiplier + row, later0);
                    _mm_storeu_ps(multiplier + row + 4, later1);
                }
            }
        }
#endif
        for (int l = 0; l < kLanes && world.lanes < 4; ++l) {
            float previousUpper = 0.0f, previousLambda = 0.0f;
            for (int k = 0; k < maxLinks; ++k) {
                const int row = k * kLanes + l;
                const float c = off[row];
                const float pivot = diag[row] - c * previousUpper;
                const float inverse = pivot > 1e-12f ? 1.0f / pivot : 0.0f;
                previousUpper = (k + 1 < maxLinks ? off[row + kLanes] : 0.0f) * inverse;
                previousLambda = (rows[row] - c * previousLambda) * inverse;
                upper[row] = previousUpper;
                multiplier[row] = previousLambda;
            }
            for (int k = maxLinks - 2; k >= 0; --k) {
                const int row = k * kLanes + l;
                multiplier[row] -= upper[row] * multiplier[row + kLanes];
            }
        }
        for (int l = 0; l < lanes; ++l) {
            for (int k = 0; k < links[l]; ++k) lambda[first[l] + k] = multiplier[k * kLanes + l];
        }
        // Back substitution, then every particle moves by its two links' multipliers.
        for (int l = 0; l < lanes; ++l) {
            const int last = first[l] + links[l] - 1;
            x[first[l]] -= w[first[l]] * (dir(first[l]) * lambda[first[l]]);
            int i = first[l] + 1;
#if defined(KNOTLESS_ROPE_SSE)
            for (; i + 4 <= last + 1 && world.lanes >= 4; i += 4) {
                const Vec4x3 before{_mm_loadu_ps(dirX + i - 1), _mm_loadu_ps(dirY + i - 1),
                                    _mm_loadu_ps(dirZ + i - 1)};
                const Vec4x3 after{_mm_loadu_ps(dirX + i), _mm_loadu_ps(dirY + i), _mm_loadu_ps(dirZ + i)};
                const __m128 lb = _mm_loadu_ps(lambda + i - 1), la = _mm_loadu_ps(lambda + i),
                             wi = _mm_loadu_ps(w + i);
                Vec4x3 xi = Load4(x + i);
                xi.x = _mm_add_ps(
                    xi.x, _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.x, lb), _mm_mul_ps(after.x, la))));
                xi.y = _mm_add_ps(
                    xi.y, _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.y, lb), _mm_mul_ps(after.y, la))));
                xi.z = _mm_add_ps(
                    xi.z, _mm_mul_ps(wi, _mm_sub_ps(_mm_mul_ps(before.z, lb), _mm_mul_ps(after.z, la))));
                Store4(x + i, xi);
            }
#endif
            for (; i <= last; ++i) x[i] += w[i] * (dir(i - 1) * lambda[i - 1] - dir(i) * lambda[i]);
            x[last + 1] += w[last + 1] * (dir(last) * lambda[last]);
        }
    }
}

#if defined(KNOTLESS_ROPE_SSE)

namespace {

// Four triples of a colour at once, the triple at each of f[0..3] (nine floats in a row each) read as a
// 4 x 9 block of floats (one triple a row) and turned into one register per coordinate of each of the three
// places: the same operations in every lane as one triple at a time. `lane` holds their figures.
[[gnu::always_inline]] inline void BendBlock4(float* const* f, const float* lane) {
    const __m128 halfOf = _mm_set1_ps(0.5f);
    __m128 c0 = _mm_loadu_ps(f[0]), c1 = _mm_loadu_ps(f[1]), c2 = _mm_loadu_ps(f[2]), c3 = _mm_loadu_ps(f[3]);
    __m128 e0 = _mm_loadu_ps(f[0] + 4), e1 = _mm_loadu_ps(f[1] + 4), e2 = _mm_loadu_ps(f[2] + 4),
           e3 = _mm_loadu_ps(f[3] + 4);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // left x, y, z; middle x
    _MM_TRANSPOSE4_PS(e0, e1, e2, e3);  // middle y, z; right x, y
    const __m128 rz = _mm_setr_ps(f[0][8], f[1][8], f[2][8], f[3][8]);
    const __m128 scale4 = _mm_loadu_ps(lane), wl = _mm_loadu_ps(lane + 4);
    const __m128 wm = _mm_loadu_ps(lane + 8), wr = _mm_loadu_ps(lane + 12);
    const __m128 dx = _mm_mul_ps(_mm_sub_ps(c3, _mm_mul_ps(halfOf, _mm_add_ps(c0, e2))), scale4);
    const __m128 dy = _mm_mul_ps(_mm_sub_ps(e0, _mm_mul_ps(halfOf, _mm_add_ps(c1, e3))), scale4);
    const __m128 dz = _mm_mul_ps(_mm_sub_ps(e1, _mm_mul_ps(halfOf, _mm_add_ps(c2, rz))), scale4);
    c3 = _mm_add_ps(c3, _mm_mul_ps(wm, dx));
    e0 = _mm_add_ps(e0, _mm_mul_ps(wm, dy));
    e1 = _mm_add_ps(e1, _mm_mul_ps(wm, dz));
    c0 = _mm_sub_ps(c0, _mm_mul_ps(wl, dx));
    c1 = _mm_sub_ps(c1, _mm_mul_ps(wl, dy));
    c2 = _mm_sub_ps(c2, _mm_mul_ps(wl, dz));
    e2 = _mm_sub_ps(e2, _mm_mul_ps(wr, dx));
    e3 = _mm_sub_ps(e3, _mm_mul_ps(wr, dy));
    alignas(16) float right[4];
    _mm_store_ps(right, _mm_sub_ps(rz, _mm_mul_ps(wr, dz)));
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
    _mm_storeu_ps(f[0] + 4, e0);
    _mm_storeu_ps(f[1] + 4, e1);
    _mm_storeu_ps(f[2] + 4, e2);
    _mm_storeu_ps(f[3] + 4, e3);
    _mm_storeu_ps(f[0], c0);
    _mm_storeu_ps(f[1], c1);
    _mm_storeu_ps(f[2], c2);
    _mm_storeu_ps(f[3], c3);
    f[0][8] = right[0];
    f[1][8] = right[1];
    f[2][8] = right[2];
    f[3][8] = right[3];
}

// A colour's triples share no particle, in one rope or across ropes, so they may be taken in any order: four
// at a time along each rope, then the ropes' last few four at a time together, and the last up to three one
// at a time.
template <class Triple>
[[gnu::always_inline]] inline void BendInBlocks(RopeWorld& world, const Triple& triple) {
    glm::vec3* x = world.x.data();
    const float* lane = world.bendLanes.data();
    for (int colour = 0; colour < 3; ++colour) {
        for (const RopeRange& r : world.ropes) {
            const int end = r.first + r.count;
            for (int i = r.first + colour; i + 11 < end; i += 12) {
                float* f = &x[i].x;
                float* const block[4] = {f, f + 9, f + 18, f + 27};
                BendBlock4(block, lane);
                lane += 16;
            }
        }
        const int* spare = world.bendSpare.data() + world.bendSpareStart[colour];
        const int count = world.bendSpareStart[colour + 1] - world.bendSpareStart[colour];
        int k = 0;
        for (; k + 4 <= count; k += 4) {
            float* const block[4] = {&x[spare[k]].x, &x[spare[k + 1]].x, &x[spare[k + 2]].x,
                                     &x[spare[k + 3]].x};
            BendBlock4(block, lane);
            lane += 16;
        }
        for (; k < count; ++k) triple(spare[k]);
    }
}

#if defined(KNOTLESS_ROPE_AVX2)

// Floats at..at + 3 of triples f[k] (low half) and f[k + 4] (high half).
[[gnu::always_inline]] KNOTLESS_ROPE_AVX2_FN inline __m256 BendRows8(float* const* f, int k, int at) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(f[k] + at)), _mm_loadu_ps(f[k + 4] + at),
                                1);
}

// Four rows of each half into four columns, the halves apart: the same lanes as _MM_TRANSPOSE4_PS.
[[gnu::always_inline]] KNOTLESS_ROPE_AVX2_FN inline void Transpose4x2(__m256& r0, __m256& r1, __m256& r2,
                                                                      __m256& r3) {
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// BendBlock4 eight triples wide: triples f[0..3] in the low half of each register, f[4..7] in the high,
// each half transposed as BendBlock4 transposes its block, so every lane does BendBlock4's operations.
// `lane` holds their figures, eight of each.
[[gnu::always_inline]] KNOTLESS_ROPE_AVX2_FN inline void BendBlock8(float* const* f, const float* lane) {
    const __m256 halfOf = _mm256_set1_ps(0.5f);
    __m256 c0 = BendRows8(f, 0, 0), c1 = BendRows8(f, 1, 0), c2 = BendRows8(f, 2, 0), c3 = BendRows8(f, 3, 0);
    __m256 e0 = BendRows8(f, 0, 4), e1 = BendRows8(f, 1, 4), e2 = BendRows8(f, 2, 4), e3 = BendRows8(f, 3, 4);
    Transpose4x2(c0, c1, c2, c3);  // left x, y, z; middle x
    Transpose4x2(e0, e1, e2, e3);  // middle y, z; right x, y
    const __m256 rz = _mm256_setr_ps(f[0][8], f[1][8], f[2][8], f[3][8], f[4][8], f[5][8], f[6][8], f[7][8]);
    const __m256 scale8 = _mm256_loadu_ps(lane), wl = _mm256_loadu_ps(lane + 8);
    const __m256 wm = _mm256_loadu_ps(lane + 16), wr = _mm256_loadu_ps(lane + 24);
    const __m256 dx = _mm256_mul_ps(_mm256_sub_ps(c3, _mm256_mul_ps(halfOf, _mm256_add_ps(c0, e2))), scale8);
    const __m256 dy = _mm256_mul_ps(_mm256_sub_ps(e0, _mm256_mul_ps(halfOf, _mm256_add_ps(c1, e3))), scale8);
    const __m256 dz = _mm256_mul_ps(_mm256_sub_ps(e1, _mm256_mul_ps(halfOf, _mm256_add_ps(c2, rz))), scale8);
    c3 = _mm256_add_ps(c3, _mm256_mul_ps(wm, dx));
    e0 = _mm256_add_ps(e0, _mm256_mul_ps(wm, dy));
    e1 = _mm256_add_ps(e1, _mm256_mul_ps(wm, dz));
    c0 = _mm256_sub_ps(c0, _mm256_mul_ps(wl, dx));
    c1 = _mm256_sub_ps(c1, _mm256_mul_ps(wl, dy));
    c2 = _mm256_sub_ps(c2, _mm256_mul_ps(wl, dz));
    e2 = _mm256_sub_ps(e2, _mm256_mul_ps(wr, dx));
    e3 = _mm256_sub_ps(e3, _mm256_mul_ps(wr, dy));
    alignas(32) float right[8];
    _mm256_store_ps(right, _mm256_sub_ps(rz, _mm256_mul_ps(wr, dz)));
    Transpose4x2(c0, c1, c2, c3);
    Transpose4x2(e0, e1, e2, e3);
    const __m256 c[4] = {c0, c1, c2, c3}, e[4] = {e0, e1, e2, e3};
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(f[k] + 4, _mm256_castps256_ps128(e[k]));
        _mm_storeu_ps(f[k + 4] + 4, _mm256_extractf128_ps(e[k], 1));
        _mm_storeu_ps(f[k], _mm256_castps256_ps128(c[k]));
        _mm_storeu_ps(f[k + 4], _mm256_extractf128_ps(c[k], 1));
    }
    for (int k = 0; k < 8; ++k) f[k][8] = right[k];
}

// BendInBlocks eight triples at a time where the processor has AVX2: eight along each rope, then the ropes'
// last few eight at a time together, then four, and the last up to three one at a time.
template <class Triple>
KNOTLESS_ROPE_AVX2_FN void BendInBlocks8(RopeWorld& world, const Triple& triple) {
    glm::vec3* x = world.x.data();
    const float* lane = world.bendLanes.data();
    for (int colour = 0; colour < 3; ++colour) {
        for (const RopeRange& r : world.ropes) {
            const int end = r.first + r.count;
            for (int i = r.first + colour; i + 23 < end; i += 24) {
                float* f = &x[i].x;
                float* const block[8] = {f, f + 9, f + 18, f + 27, f + 36, f + 45, f + 54, f + 63};
                BendBlock8(block, lane);
                lane += 32;
            }
        }
        const int* spare = world.bendSpare.data() + world.bendSpareStart[colour];
        const int count = world.bendSpareStart[colour + 1] - world.bendSpareStart[colour];
        int k = 0;
        for (; k + 8 <= count; k += 8) {
            float* const block[8] = {&x[spare[k]].x,     &x[spare[k + 1]].x, &x[spare[k + 2]].x,
                                     &x[spare[k + 3]].x, &x[spare[k + 4]].x, &x[spare[k + 5]].x,
                                     &x[spare[k + 6]].x, &x[spare[k + 7]].x};
            BendBlock8(block, lane);
            lane += 32;
        }
        for (; k + 4 <= count; k += 4) {
            float* const block[4] = {&x[spare[k]].x, &x[spare[k + 1]].x, &x[spare[k + 2]].x,
                                     &x[spare[k + 3]].x};
            BendBlock4(block, lane);
            lane += 16;
        }
        for (; k < count; ++k) triple(spare[k]);
    }
}

#endif

}  // namespace

#endif

void SolveBend(RopeWorld& world) {
    // Linear bending: the middle particle of each triple is drawn towards the midpoint of its neighbours.
    // Cheap (no angle, no square root) and, with compliance, it gives the rope a droop instead of a fold.
    // Triples three apart share no particle; three colours for the same reason as the stretch. Each
    // triple's scale (its weights and compliance) is worked out once per step, in PrepareStep.
    // Rejected: each particle moved as four floats (its three and the next one's x): the next triple's
    // loads overlap the last one's stores, which the processor cannot forward, and it ran 15% slower.
    glm::vec3* x = world.x.data();
    const float* w = world.w.data();
    const float* scale = world.bendScale.data();
    auto triple = [x, w, scale](int i) {
        const glm::vec3 c = x[i + 1] - 0.5f * (x[i] + x[i + 2]);
        const glm::vec3 delta = c * scale[i + 1];
        x[i + 1] += w[i + 1] * delta;
        x[i] -= 0.5f * w[i] * delta;
        x[i + 2] -= 0.5f * w[i + 2] * delta;
    };
#if defined(KNOTLESS_ROPE_SSE)
    if (world.lanes >= 4) {
#if defined(KNOTLESS_ROPE_AVX2)
        if (world.lanes >= 8) {
            BendInBlocks8(world, triple);
        } else
#endif
        {
            BendInBlocks(world, triple);
        }
    } else
#endif
    {
        for (int colour = 0; colour < 3; ++colour) {
            for (const RopeRange& r : world.ropes) {
                for (int i = r.first + colour; i + 2 < r.first + r.count; i += 3) triple(i);
            }
        }
    }
    // A stiff rope takes a second pass: at the calm count of substeps one pass a substep lets it droop
    // half as much again as at six. Ropes of the default compliance, and every rope in the game, take one.
    for (const RopeRange& r : world.ropes) {
        if (!r.stiff) continue;
        for (int colour = 0; colour < 3; ++colour) {
            for (int i = r.first + colour; i + 2 < r.first + r.count; i += 3) triple(i);
        }
    }
}

namespace {

// One contact of link pair a-b once its cheap separation test has passed: the closest points, the push
// apart and the friction.
void SolveContactPair(RopeWorld& world, int a, int b) {
    glm::vec3* x = world.x.data();
    const Previous p(world);
    const float* w = world.w.data();
    const float* rad = world.radius.data();
    const float mu = world.def.ropeFriction;
    const glm::vec3 da = x[a + 1] - x[a];
    const glm::vec3 db = x[b + 1] - x[b];
    float s, t;
    ClosestSegmentSegment(x[a], da, x[b], db, s, t);
    const glm::vec3 diff = x[a] + s * da - x[b] - t * db;
    const float ra = rad[a] + (rad[a + 1] - rad[a]) * s;
    const float rb = rad[b] + (rad[b + 1] - rad[b]) * t;
    const float reach = ra + rb;
    const float d2 = glm::dot(diff, diff);
    if (d2 >= reach * reach) return;
    const float wa0 = (1 - s) * w[a], wa1 = s * w[a + 1], wb0 = (1 - t) * w[b], wb1 = t * w[b + 1];
    const float wsum = (1 - s) * wa0 + s * wa1 + (1 - t) * wb0 + t * wb1;
    if (wsum <= 0.0f) return;
    const float d = std::sqrt(d2);
    const glm::vec3 normal = d > 1e-7f ? diff / d : CrossingNormal(da, db);
    const float depth = reach - d;
    const glm::vec3 push = normal * (depth / wsum);
    x[a] += wa0 * push;
    x[a + 1] += wa1 * push;
    x[b] -= wb0 * push;
    x[b + 1] -= wb1 * push;

    // Friction: cancel the sliding of the two contact points in this substep, up to mu times the depth.
    const glm::vec3 moveA = (1 - s) * (x[a] - p[a]) + s * (x[a + 1] - p[a + 1]);
    const glm::vec3 moveB = (1 - t) * (x[b] - p[b]) + t * (x[b + 1] - p[b + 1]);
    const glm::vec3 rel = moveA - moveB;
    const glm::vec3 slide = rel - normal * glm::dot(normal, rel);
    const float slideLen2 = glm::dot(slide, slide);
    if (slideLen2 < 1e-20f) return;
    const float slideLen = std::sqrt(slideLen2);
    const float keep = std::min(1.0f, mu * depth / slideLen);
    const glm::vec3 stop = slide * (-keep / wsum);
    x[a] += wa0 * stop;
    x[a + 1] += wa1 * stop;
    x[b] -= wb0 * stop;
    x[b + 1] -= wb1 * stop;
}

#if defined(KNOTLESS_ROPE_SSE)

// Four points, one register per coordinate.
struct Lanes3 {
    __m128 x, y, z;
};

inline Lanes3 Gather3(const glm::vec3* v, const int* i) {
    return {_mm_setr_ps(v[i[0]].x, v[i[1]].x, v[i[2]].x, v[i[3]].x),
            _mm_setr_ps(v[i[0]].y, v[i[1]].y, v[i[2]].y, v[i[3]].y),
            _mm_setr_ps(v[i[0]].z, v[i[1]].z, v[i[2]].z, v[i[3]].z)};
}
inline Lanes3 Gather3(const Previous& v, const int* i) {
    return {_mm_setr_ps(v.x[i[0]], v.x[i[1]], v.x[i[2]], v.x[i[3]]),
            _mm_setr_ps(v.y[i[0]], v.y[i[1]], v.y[i[2]], v.y[i[3]]),
            _mm_setr_ps(v.z[i[0]], v.z[i[1]], v.z[i[2]], v.z[i[3]])};
}
inline __m128 Gather1(const float* v, const int* i) {
    return _mm_setr_ps(v[i[0]], v[i[1]], v[i[2]], v[i[3]]);
}
inline Lanes3 Sub(const Lanes3& u, const Lanes3& v) {
    return {_mm_sub_ps(u.x, v.x), _mm_sub_ps(u.y, v.y), _mm_sub_ps(u.z, v.z)};
}
inline Lanes3 Add(const Lanes3& u, const Lanes3& v) {
    return {_mm_add_ps(u.x, v.x), _mm_add_ps(u.y, v.y), _mm_add_ps(u.z, v.z)};
}
inline Lanes3 Scale(__m128 k, const Lanes3& v) {
    return {_mm_mul_ps(k, v.x), _mm_mul_ps(k, v.y), _mm_mul_ps(k, v.z)};
}
inline __m128 Dot(const Lanes3& u, const Lanes3& v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(u.x, v.x), _mm_mul_ps(u.y, v.y)), _mm_mul_ps(u.z, v.z));
}
inline Lanes3 Select(__m128 mask, const Lanes3& yes, const Lanes3& no) {
    return {_mm_or_ps(_mm_and_ps(mask, yes.x), _mm_andnot_ps(mask, no.x)),
            _mm_or_ps(_mm_and_ps(mask, yes.y), _mm_andnot_ps(mask, no.y)),
            _mm_or_ps(_mm_and_ps(mask, yes.z), _mm_andnot_ps(mask, no.z))};
}
// (v < 0 ? 0 : (v > 1 ? 1 : v)) in every lane, as Clamp01 does it.
inline __m128 Clamp01x4(__m128 v) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 high = _mm_cmpgt_ps(v, one);
    v = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, v));
    return _mm_andnot_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), v);
}
inline void Scatter3(glm::vec3* v, const int* i, const Lanes3& u, int lanes) {
    alignas(16) float ux[4], uy[4], uz[4];
    _mm_store_ps(ux, u.x);
    _mm_store_ps(uy, u.y);
    _mm_store_ps(uz, u.z);
    for (int l = 0; l < 4; ++l) {
        if (lanes & (1 << l)) v[i[l]] = glm::vec3(ux[l], uy[l], uz[l]);
    }
}

// SolveContactPair for up to four pairs that share no particle, one per lane: the same operations in the
// same order as one at a time, so, the pairs being independent, the same result as solving them in turn.
// Returns false, having changed nothing, when a pair's closest points coincide (its normal is then the
// crossing normal, which is left to the one-at-a-time path).
bool SolveContactPairs4(RopeWorld& world, const int* as, const int* bs, int count) {
    glm::vec3* x = world.x.data();
    const Previous p(world);
    int ia[4], ia1[4], ib[4], ib1[4];
    for (int l = 0; l < 4; ++l) {
        const int k = l < count ? l : 0;
        ia[l] = as[k];
        ia1[l] = as[k] + 1;
        ib[l] = bs[k];
        ib1[l] = bs[k] + 1;
    }
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    Lanes3 xa = Gather3(x, ia), xa1 = Gather3(x, ia1), xb = Gather3(x, ib), xb1 = Gather3(x, ib1);
    const Lanes3 da = Sub(xa1, xa), db = Sub(xb1, xb);
    // ClosestSegmentSegment with InverseLength2, lane by lane.
    const __m128 aa = Dot(da, da), ee = Dot(db, db);
    const __m128 tinyLength = _mm_set1_ps(1e-12f);
    const __m128 invA = _mm_and_ps(_mm_cmpgt_ps(aa, tinyLength), _mm_div_ps(one, aa));
    const __m128 invE = _mm_and_ps(_mm_cmpgt_ps(ee, tinyLength), _mm_div_ps(one, ee));
    const Lanes3 r = Sub(xa, xb);
    const __m128 bb = Dot(da, db), cc = Dot(da, r), ff = Dot(db, r);
    const __m128 denom = _mm_sub_ps(_mm_mul_ps(aa, ee), _mm_mul_ps(bb, bb));
    const __m128 skew = _mm_cmpgt_ps(denom, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1e-6f), aa), ee));
    const __m128 parallel = _mm_mul_ps(Dot(Sub(Add(xb, Scale(_mm_set1_ps(0.5f), db)), xa), da), invA);
    const __m128 crossing = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(bb, ff), _mm_mul_ps(cc, ee)), denom);
    __m128 s = Clamp01x4(_mm_or_ps(_mm_and_ps(skew, crossing), _mm_andnot_ps(skew, parallel)));
    const __m128 t = Clamp01x4(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(bb, s), ff), invE));
    s = Clamp01x4(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bb, t), cc), invA));
    const Lanes3 diff = Sub(Sub(Add(xa, Scale(s, da)), xb), Scale(t, db));
    const float* rad = world.radius.data();
    const __m128 radA = Gather1(rad, ia), radB = Gather1(rad, ib);
    const __m128 ra = _mm_add_ps(radA, _mm_mul_ps(_mm_sub_ps(Gather1(rad, ia1), radA), s));
    const __m128 rb = _mm_add_ps(radB, _mm_mul_ps(_mm_sub_ps(Gather1(rad, ib1), radB), t));
    const __m128 reach = _mm_add_ps(ra, rb);
    const __m128 d2 = Dot(diff, diff);
    const float* w = world.w.data();
    const __m128 oms = _mm_sub_ps(one, s), omt = _mm_sub_ps(one, t);
    const __m128 wa0 = _mm_mul_ps(oms, Gather1(w, ia)), wa1 = _mm_mul_ps(s, Gather1(w, ia1));
    const __m128 wb0 = _mm_mul_ps(omt, Gather1(w, ib)), wb1 = _mm_mul_ps(t, Gather1(w, ib1));
    const __m128 wsum =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(oms, wa0), _mm_mul_ps(s, wa1)), _mm_mul_ps(omt, wb0)),
                   _mm_mul_ps(t, wb1));
    // Touching (not d2 >= reach^2) and something to move (not wsum <= 0), as one at a time.
    const __m128 active = _mm_and_ps(_mm_cmpnge_ps(d2, _mm_mul_ps(reach, reach)), _mm_cmpnle_ps(wsum, zero));
    const int lanes = _mm_movemask_ps(active) & ((1 << count) - 1);
    if (lanes == 0) return true;
    const __m128 d = _mm_sqrt_ps(d2);
    if ((_mm_movemask_ps(_mm_cmpgt_ps(d, _mm_set1_ps(1e-7f))) & lanes) != lanes) return false;
    const Lanes3 normal{_mm_div_ps(diff.x, d), _mm_div_ps(diff.y, d), _mm_div_ps(diff.z, d)};
    const __m128 depth = _mm_sub_ps(reach, d);
    const Lanes3 push = Scale(_mm_div_ps(depth, wsum), normal);
    xa = Add(xa, Scale(wa0, push));
    xa1 = Add(xa1, Scale(wa1, push));
    xb = Sub(xb, Scale(wb0, push));
    xb1 = Sub(xb1, Scale(wb1, push));

    const Lanes3 moveA = Add(Scale(oms, Sub(xa, Gather3(p, ia))), Scale(s, Sub(xa1, Gather3(p, ia1))));
    const Lanes3 moveB = Add(Scale(omt, Sub(xb, Gather3(p, ib))), Scale(t, Sub(xb1, Gather3(p, ib1))));
    const Lanes3 rel = Sub(moveA, moveB);
    const Lanes3 slide = Sub(rel, Scale(Dot(normal, rel), normal));
    const __m128 slideLen2 = Dot(slide, slide);
    const __m128 sliding = _mm_cmpnlt_ps(slideLen2, _mm_set1_ps(1e-20f));
    const __m128 keep = _mm_min_ps(
        _mm_div_ps(_mm_mul_ps(_mm_set1_ps(world.def.ropeFriction), depth), _mm_sqrt_ps(slideLen2)), one);
    const __m128 negative = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
    const Lanes3 stop = Scale(_mm_div_ps(_mm_xor_ps(keep, negative), wsum), slide);
    xa = Select(sliding, Add(xa, Scale(wa0, stop)), xa);
    xa1 = Select(sliding, Add(xa1, Scale(wa1, stop)), xa1);
    xb = Select(sliding, Sub(xb, Scale(wb0, stop)), xb);
    xb1 = Select(sliding, Sub(xb1, Scale(wb1, stop)), xb1);
    Scatter3(x, ia, xa, lanes);
    Scatter3(x, ia1, xa1, lanes);
    Scatter3(x, ib, xb, lanes);
    Scatter3(x, ib1, xb1, lanes);
    return true;
}

#endif

#if defined(KNOTLESS_ROPE_AVX2)

// Eight points, one register per coordinate.
struct Lanes8 {
    __m256 x, y, z;
};

KNOTLESS_ROPE_AVX2_FN inline Lanes8 Sub(const Lanes8& u, const Lanes8& v) {
    return {_mm256_sub_ps(u.x, v.x), _mm256_sub_ps(u.y, v.y), _mm256_sub_ps(u.z, v.z)};
}
KNOTLESS_ROPE_AVX2_FN inline Lanes8 Add(const Lanes8& u, const Lanes8& v) {
    return {_mm256_add_ps(u.x, v.x), _mm256_add_ps(u.y, v.y), _mm256_add_ps(u.z, v.z)};
}
KNOTLESS_ROPE_AVX2_FN inline Lanes8 Scale(__m256 k, const Lanes8& v) {
    return {_mm256_mul_ps(k, v.x), _mm256_mul_ps(k, v.y), _mm256_mul_ps(k, v.z)};
}
KNOTLESS_ROPE_AVX2_FN inline __m256 Dot(const Lanes8& u, const Lanes8& v) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u.x, v.x), _mm256_mul_ps(u.y, v.y)),
                         _mm256_mul_ps(u.z, v.z));
}
KNOTLESS_ROPE_AVX2_FN inline Lanes8 Select(__m256 mask, const Lanes8& yes, const Lanes8& no) {
    return {_mm256_or_ps(_mm256_and_ps(mask, yes.x), _mm256_andnot_ps(mask, no.x)),
            _mm256_or_ps(_mm256_and_ps(mask, yes.y), _mm256_andnot_ps(mask, no.y)),
            _mm256_or_ps(_mm256_and_ps(mask, yes.z), _mm256_andnot_ps(mask, no.z))};
}
KNOTLESS_ROPE_AVX2_FN inline __m256 Clamp01x8(__m256 v) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 high = _mm256_cmp_ps(v, one, _CMP_GT_OQ);
    v = _mm256_or_ps(_mm256_and_ps(high, one), _mm256_andnot_ps(high, v));
    return _mm256_andnot_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ), v);
}

// v[i[l]] and v[i[l] + 1] of eight lanes, read two floats at a time.
KNOTLESS_ROPE_AVX2_FN inline void PairLanes8(const float* v, const int* i, __m256& at, __m256& next) {
    __m128 q[4];
    for (int k = 0; k < 4; ++k) {
        // movq: the two floats as one unaligned 64-bit load (a double load would claim eight-byte alignment).
        const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i[k])));
        q[k] = _mm_loadh_pi(low, reinterpret_cast<const __m64*>(v + i[k + 4]));
    }
    // q[k] = (v[i[k]], v[i[k] + 1], v[i[k + 4]], v[i[k + 4] + 1]): the lower four lanes from the low halves,
    // the upper four from the high halves.
    const __m256 q01 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(q[0], q[1])), _mm_movehl_ps(q[1], q[0]), 1);
    const __m256 q23 =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(q[2], q[3])), _mm_movehl_ps(q[3], q[2]), 1);
    at = _mm256_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm256_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
}

// The two particles of the first `count` of eight links back (p x, y, z, then q x, y, z, as LinkEnds8 reads
// them), each link as two overlapping blocks of four floats.
KNOTLESS_ROPE_AVX2_FN inline void StoreLinkEnds8(float* x, const int* i, const __m256* p, int count) {
    for (int half = 0; half < 2; ++half) {
        __m128 c[6];
        for (int k = 0; k < 6; ++k)
            c[k] = half == 0 ? _mm256_castps256_ps128(p[k]) : _mm256_extractf128_ps(p[k], 1);
        __m128 l0 = c[0], l1 = c[1], l2 = c[2], l3 = c[3];
        __m128 h0 = c[2], h1 = c[3], h2 = c[4], h3 = c[5];
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(h0, h1, h2, h3);
        const __m128 low[4] = {l0, l1, l2, l3}, high[4] = {h0, h1, h2, h3};
        for (int k = 0; k < 4 && 4 * half + k < count; ++k) {
            float* f = x + 3 * i[4 * half + k];
            _mm_storeu_ps(f, low[k]);
            _mm_storeu_ps(f + 2, high[k]);
        }
    }
}

// SolveContactPairs4 for up to eight pairs that share no particle: the same operations in every lane.
KNOTLESS_ROPE_AVX2_FN bool SolveContactPairs8(RopeWorld& world, const int* as, const int* bs, int count) {
    float* x = &world.x.data()->x;
    int ia[8], ib[8];
    for (int l = 0; l < 8; ++l) {
        const int k = l < count ? l : 0;
        ia[l] = as[k];
        ib[l] = bs[k];
    }
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    __m256 ends[12];
    LinkEnds8(x, ia, ends);
    LinkEnds8(x, ib, ends + 6);
    Lanes8 xa{ends[0], ends[1], ends[2]}, xa1{ends[3], ends[4], ends[5]};
    Lanes8 xb{ends[6], ends[7], ends[8]}, xb1{ends[9], ends[10], ends[11]};
    const Lanes8 da = Sub(xa1, xa), db = Sub(xb1, xb);
    const __m256 aa = Dot(da, da), ee = Dot(db, db);
    const __m256 tinyLength = _mm256_set1_ps(1e-12f);
    const __m256 invA = _mm256_and_ps(_mm256_cmp_ps(aa, tinyLength, _CMP_GT_OQ), _mm256_div_ps(one, aa));
    const __m256 invE = _mm256_and_ps(_mm256_cmp_ps(ee, tinyLength, _CMP_GT_OQ), _mm256_div_ps(one, ee));
    const Lanes8 r = Sub(xa, xb);
    const __m256 bb = Dot(da, db), cc = Dot(da, r), ff = Dot(db, r);
    const __m256 denom = _mm256_sub_ps(_mm256_mul_ps(aa, ee), _mm256_mul_ps(bb, bb));
    const __m256 skew =
        _mm256_cmp_ps(denom, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(1e-6f), aa), ee), _CMP_GT_OQ);
    const __m256 parallel = _mm256_mul_ps(Dot(Sub(Add(xb, Scale(_mm256_set1_ps(0.5f), db)), xa), da), invA);
    const __m256 crossing = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(bb, ff), _mm256_mul_ps(cc, ee)), denom);
    __m256 s = Clamp01x8(_mm256_or_ps(_mm256_and_ps(skew, crossing), _mm256_andnot_ps(skew, parallel)));
    const __m256 t = Clamp01x8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(bb, s), ff), invE));
    s = Clamp01x8(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(bb, t), cc), invA));
    const Lanes8 diff = Sub(Sub(Add(xa, Scale(s, da)), xb), Scale(t, db));
    __m256 radA, radA1, radB, radB1;
    PairLanes8(world.radius.data(), ia, radA, radA1);
    PairLanes8(world.radius.data(), ib, radB, radB1);
    const __m256 ra = _mm256_add_ps(radA, _mm256_mul_ps(_mm256_sub_ps(radA1, radA), s));
    const __m256 rb = _mm256_add_ps(radB, _mm256_mul_ps(_mm256_sub_ps(radB1, radB), t));
    const __m256 reach = _mm256_add_ps(ra, rb);
    const __m256 d2 = Dot(diff, diff);
    __m256 wA, wA1, wB, wB1;
    PairLanes8(world.w.data(), ia, wA, wA1);
    PairLanes8(world.w.data(), ib, wB, wB1);
    const __m256 oms = _mm256_sub_ps(one, s), omt = _mm256_sub_ps(one, t);
    const __m256 wa0 = _mm256_mul_ps(oms, wA), wa1 = _mm256_mul_ps(s, wA1);
    const __m256 wb0 = _mm256_mul_ps(omt, wB), wb1 = _mm256_mul_ps(t, wB1);
    const __m256 wsum = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(oms, wa0), _mm256_mul_ps(s, wa1)), _mm256_mul_ps(omt, wb0)),
        _mm256_mul_ps(t, wb1));
    const __m256 active = _mm256_and_ps(_mm256_cmp_ps(d2, _mm256_mul_ps(reach, reach), _CMP_NGE_UQ),
                                        _mm256_cmp_ps(wsum, zero, _CMP_NLE_UQ));
    const int lanes = _mm256_movemask_ps(active) & ((1 << count) - 1);
    if (lanes == 0) return true;
    const __m256 d = _mm256_sqrt_ps(d2);
    if ((_mm256_movemask_ps(_mm256_cmp_ps(d, _mm256_set1_ps(1e-7f), _CMP_GT_OQ)) & lanes) != lanes)
        return false;
    const Lanes8 normal{_mm256_div_ps(diff.x, d), _mm256_div_ps(diff.y, d), _mm256_div_ps(diff.z, d)};
    const __m256 depth = _mm256_sub_ps(reach, d);
    const Lanes8 push = Scale(_mm256_div_ps(depth, wsum), normal);
    xa = Add(xa, Scale(wa0, push));
    xa1 = Add(xa1, Scale(wa1, push));
    xb = Sub(xb, Scale(wb0, push));
    xb1 = Sub(xb1, Scale(wb1, push));

    const Previous p(world);
    Lanes8 pa, pa1, pb, pb1;
    PairLanes8(p.x, ia, pa.x, pa1.x);
    PairLanes8(p.y, ia, pa.y, pa1.y);
    PairLanes8(p.z, ia, pa.z, pa1.z);
    PairLanes8(p.x, ib, pb.x, pb1.x);
    PairLanes8(p.y, ib, pb.y, pb1.y);
    PairLanes8(p.z, ib, pb.z, pb1.z);
    const Lanes8 moveA = Add(Scale(oms, Sub(xa, pa)), Scale(s, Sub(xa1, pa1)));
    const Lanes8 moveB = Add(Scale(omt, Sub(xb, pb)), Scale(t, Sub(xb1, pb1)));
    const Lanes8 rel = Sub(moveA, moveB);
    const Lanes8 slide = Sub(rel, Scale(Dot(normal, rel), normal));
    const __m256 slideLen2 = Dot(slide, slide);
    const __m256 sliding = _mm256_cmp_ps(slideLen2, _mm256_set1_ps(1e-20f), _CMP_NLT_UQ);
    const __m256 keep =
        _mm256_min_ps(_mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(world.def.ropeFriction), depth),
                                    _mm256_sqrt_ps(slideLen2)),
                      one);
    const __m256 negative = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u)));
    const Lanes8 stop = Scale(_mm256_div_ps(_mm256_xor_ps(keep, negative), wsum), slide);
    xa = Select(sliding, Add(xa, Scale(wa0, stop)), xa);
    xa1 = Select(sliding, Add(xa1, Scale(wa1, stop)), xa1);
    xb = Select(sliding, Sub(xb, Scale(wb0, stop)), xb);
    xb1 = Select(sliding, Sub(xb1, Scale(wb1, stop)), xb1);
    // Every pair's particles written back without a branch, the ones not touching as they were read.
    const __m256 moved = _mm256_castsi256_ps(_mm256_cmpgt_epi32(
        _mm256_and_si256(_mm256_set1_epi32(lanes), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
        _mm256_setzero_si256()));
    const Lanes8 outA = Select(moved, xa, Lanes8{ends[0], ends[1], ends[2]});
    const Lanes8 outA1 = Select(moved, xa1, Lanes8{ends[3], ends[4], ends[5]});
    const Lanes8 outB = Select(moved, xb, Lanes8{ends[6], ends[7], ends[8]});
    const Lanes8 outB1 = Select(moved, xb1, Lanes8{ends[9], ends[10], ends[11]});
    const __m256 linkA[6] = {outA.x, outA.y, outA.z, outA1.x, outA1.y, outA1.z};
    const __m256 linkB[6] = {outB.x, outB.y, outB.z, outB1.x, outB1.y, outB1.z};
    StoreLinkEnds8(x, ia, linkA, count);
    StoreLinkEnds8(x, ib, linkB, count);
    return true;
}

#endif

}  // namespace

void ScheduleContacts(RopeWorld& world) {
    // Each pair takes the lowest level that none of its four particles has a pair in yet (a bit per level
    // and particle); then a counting sort by level, stable in list order.
    const int pairs = static_cast<int>(world.linkPairs.size());
    std::fill(world.particleLevels.begin(), world.particleLevels.end(), 0u);
    std::fill(world.particleLevel.begin(), world.particleLevel.end(), 0);
    uint32_t* taken = world.particleLevels.data();
    int* last = world.particleLevel.data();
    world.pairLevel.resize(pairs);
    int levels = 0;
    constexpr int kBits = 32;
    for (int j = 0; j < pairs; ++j) {
        const int a = world.linkPairs[j].a, b = world.linkPairs[j].b;
        const uint32_t busy = taken[a] | taken[a + 1] | taken[b] | taken[b + 1];
        int level;
        if (busy != ~0u) {
            level = std::countr_one(busy);
            const uint32_t bit = 1u << level;
            taken[a] |= bit;
            taken[a + 1] |= bit;
            taken[b] |= bit;
            taken[b + 1] |= bit;
        } else {
            // A particle in that many pairs: past the bits, one more than the last such level at any of them.
            level = kBits + std::max(std::max(last[a], last[a + 1]), std::max(last[b], last[b + 1]));
            last[a] = last[a + 1] = last[b] = last[b + 1] = level + 1 - kBits;
        }
        world.pairLevel[j] = level;
        levels = std::max(levels, level + 1);
    }
    world.levelStart.assign(levels + 1, 0);
    for (int j = 0; j < pairs; ++j) ++world.levelStart[world.pairLevel[j] + 1];
    for (int l = 0; l < levels; ++l) world.levelStart[l + 1] += world.levelStart[l];
    if (world.lanes >= 8) {
        // One array per field, and a block of eight past the last pair that names a real link.
        // Every entry below the pairs is written below, and the touching lists before they are read: no
        // need to clear them first.
        for (auto* column : {&world.scheduledA, &world.scheduledB, &world.scheduledFirst, &world.touchingA,
                             &world.touchingB})
            column->resize(pairs + 8);
        for (auto* column : {&world.scheduledNormalX, &world.scheduledNormalY, &world.scheduledNormalZ,
                             &world.scheduledRadii})
            column->resize(pairs + 8);
        for (int j = 0; j < pairs; ++j) {
            const LinkPair& pair = world.linkPairs[j];
            const int q = world.levelStart[world.pairLevel[j]]++;
            world.scheduledA[q] = pair.a;
            world.scheduledB[q] = pair.b;
            world.scheduledFirst[q] = pair.firstSubstep;
            world.scheduledNormalX[q] = pair.normal.x;
            world.scheduledNormalY[q] = pair.normal.y;
            world.scheduledNormalZ[q] = pair.normal.z;
            world.scheduledRadii[q] = pair.radii;
        }
        for (int q = pairs; q < pairs + 8; ++q) {
            world.scheduledA[q] = pairs > 0 ? world.scheduledA[0] : 0;
            world.scheduledB[q] = pairs > 0 ? world.scheduledB[0] : 0;
            world.scheduledFirst[q] = 0;
            world.scheduledNormalX[q] = world.scheduledNormalY[q] = world.scheduledNormalZ[q] = 0.0f;
            world.scheduledRadii[q] = 0.0f;
        }
    } else {
        world.scheduledPairs.resize(pairs);
        for (int j = 0; j < pairs; ++j)
            world.scheduledPairs[world.levelStart[world.pairLevel[j]]++] = world.linkPairs[j];
    }
    // The fill moved every start to the next level's: shift back.
    for (int l = levels; l > 0; --l) world.levelStart[l] = world.levelStart[l - 1];
    world.levelStart[0] = 0;
}

namespace {

// Most candidates are apart in any one substep; their projections on the pair's normal show it with four
// dot products and no division (no point of A is nearer to B than A's lowest projection is above B's
// highest).
inline bool ClearlyApart(const glm::vec3* x, const LinkPair& pair) {
    const int a = pair.a, b = pair.b;
    const glm::vec3& n = pair.normal;
    const float lowA = std::min(glm::dot(x[a], n), glm::dot(x[a + 1], n));
    const float highB = std::max(glm::dot(x[b], n), glm::dot(x[b + 1], n));
    return lowA - highB >= pair.radii;
}

// Pairs that share no particle, solved side by side where the lanes allow, one at a time otherwise.
void SolveIndependentPairs(RopeWorld& world, const int* as, const int* bs, int count) {
    if (count == 1) {
        SolveContactPair(world, as[0], bs[0]);
        return;
    }
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8 && count > 4) {
        if (!SolveContactPairs8(world, as, bs, count)) {
            for (int l = 0; l < count; ++l) SolveContactPair(world, as[l], bs[l]);
        }
        return;
    }
#endif
#if defined(KNOTLESS_ROPE_SSE)
    for (int l = 0; l < count; l += 4) {
        const int batch = std::min(4, count - l);
        if (batch > 1 && SolveContactPairs4(world, as + l, bs + l, batch)) continue;
        for (int q = l; q < l + batch; ++q) SolveContactPair(world, as[q], bs[q]);
    }
#else
    for (int l = 0; l < count; ++l) SolveContactPair(world, as[l], bs[l]);
#endif
}

#if defined(KNOTLESS_ROPE_AVX2)

// The level-by-level solve with ClearlyApart for eight pairs at a time: whether a pair is apart is a coin
// toss to the processor, so the touching ones of a level are packed into a list without a branch and then
// solved side by side. Solving a pair moves none of its level's other pairs' particles, so testing them
// all before solving any is what testing each just before its solve gives.
// glm::dot of a point (one register per coordinate) with a normal, in its order.
KNOTLESS_ROPE_AVX2_FN inline __m256 Along8(const __m256* p, __m256 nx, __m256 ny, __m256 nz) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[0], nx), _mm256_mul_ps(p[1], ny)),
                         _mm256_mul_ps(p[2], nz));
}

KNOTLESS_ROPE_AVX2_FN void SolveRopeContacts8(RopeWorld& world, int substep) {
    const float* x = reinterpret_cast<const float*>(world.x.data());
    const int* __restrict pairA = world.scheduledA.data();
    const int* __restrict pairB = world.scheduledB.data();
    const int* __restrict first = world.scheduledFirst.data();
    const float* __restrict normalX = world.scheduledNormalX.data();
    const float* __restrict normalY = world.scheduledNormalY.data();
    const float* __restrict normalZ = world.scheduledNormalZ.data();
    const float* __restrict radii = world.scheduledRadii.data();
    int* __restrict touchingA = world.touchingA.data();
    int* __restrict touchingB = world.touchingB.data();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i now = _mm256_set1_epi32(substep);
    const int levels = static_cast<int>(world.levelStart.size()) - 1;
    for (int l = 0; l < levels; ++l) {
        const int begin = world.levelStart[l], end = world.levelStart[l + 1];
        const __m256i past = _mm256_set1_epi32(end);
        int touching = 0;
        // A level is in list order, so by first substep: the rest of it cannot touch yet.
        for (int q = begin; q < end && first[q] <= substep; q += 8) {
            __m256 a[6], b[6];
            LinkEnds8(x, pairA + q, a);
            LinkEnds8(x, pairB + q, b);
            const __m256 nx = _mm256_loadu_ps(normalX + q), ny = _mm256_loadu_ps(normalY + q),
                         nz = _mm256_loadu_ps(normalZ + q);
            // std::min(a0, a1) and std::max(b0, b1), operand for operand.
            const __m256 lowA = _mm256_min_ps(Along8(a + 3, nx, ny, nz), Along8(a, nx, ny, nz));
            const __m256 highB = _mm256_max_ps(Along8(b + 3, nx, ny, nz), Along8(b, nx, ny, nz));
            const __m256 apart =
                _mm256_cmp_ps(_mm256_sub_ps(lowA, highB), _mm256_loadu_ps(radii + q), _CMP_GE_OQ);
            const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(q), lane);
            const __m256i due = _mm256_andnot_si256(
                _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + q)), now),
                _mm256_cmpgt_epi32(past, index));
            const int mask = _mm256_movemask_ps(_mm256_andnot_ps(apart, _mm256_castsi256_ps(due)));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(touchingA + touching),
                Compress8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairA + q)), mask));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(touchingB + touching),
                Compress8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairB + q)), mask));
            touching += __builtin_popcount(static_cast<unsigned>(mask));
        }
        for (int c = 0; c < touching; c += 8)
            SolveIndependentPairs(world, touchingA + c, touchingB + c, std::min(8, touching - c));
    }
}

#endif

}  // namespace

void SolveRopeContacts(RopeWorld& world, int substep) {
    // Links are capsules: contact between the closest points of two segments, pushed apart along the line
    // between them and shared among the four particles by where the points lie. Rejected: sphere contacts
    // between particles, which let two chains nest into each other's gaps and tilt the normals.
    //
    // The pairs are solved level by level (ScheduleContacts), each seeing what the levels before it did
    // (Gauss-Seidel). The pairs of a level share no particle, so the one-lane path solves them one after
    // another and the wider paths, a pair's solve being a long chain of dependent divisions and square
    // roots, solve those found touching side by side: the same floats either way. Rejected: batches of
    // consecutive pairs only, which at a crossing (where neighbouring pairs share particles) were mostly
    // batches of one; and levels that kept every particle meeting its pairs in list order (one more than
    // the last level at any of its particles), about twice as many levels as the lowest free one, so fewer
    // touching pairs to solve side by side in each.
    const glm::vec3* x = world.x.data();
    if (world.lanes < 4) {
        const int levels = static_cast<int>(world.levelStart.size()) - 1;
        for (int l = 0; l < levels; ++l) {
            for (int q = world.levelStart[l]; q < world.levelStart[l + 1]; ++q) {
                const LinkPair& pair = world.scheduledPairs[q];
                // A level is in list order, so by first substep: the rest of it cannot touch yet.
                if (pair.firstSubstep > substep) break;
                if (!ClearlyApart(x, pair)) SolveContactPair(world, pair.a, pair.b);
            }
        }
        return;
    }
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8) {
        SolveRopeContacts8(world, substep);
        return;
    }
#endif
    const LinkPair* scheduled = world.scheduledPairs.data();
    const int levels = static_cast<int>(world.levelStart.size()) - 1;
    constexpr int kBatch = 8;
    for (int l = 0; l < levels; ++l) {
        int as[kBatch], bs[kBatch], batch = 0;
        for (int q = world.levelStart[l]; q < world.levelStart[l + 1]; ++q) {
            const LinkPair& pair = scheduled[q];
            // A level is in list order, so by first substep: the rest of it cannot touch yet.
            if (pair.firstSubstep > substep) break;
            if (ClearlyApart(x, pair)) continue;
            as[batch] = pair.a;
            bs[batch] = pair.b;
            if (++batch == kBatch) {
                SolveIndependentPairs(world, as, bs, batch);
                batch = 0;
            }
        }
        if (batch > 0) SolveIndependentPairs(world, as, bs, batch);
    }
}

void SolveRodContacts(RopeWorld& world) {
    glm::vec3* x = world.x.data();
    const Previous p(world);
    const float mu = world.def.rodFriction;
    for (const RodPair& pair : world.rodPairs) {
        const Capsule& cap = world.capsules[pair.capsule];
        const int i = pair.particle;
        const glm::vec3 axis = cap.b - cap.a;
        const glm::vec3 q = cap.a + ClosestOnSegment(cap.a, axis, x[i]) * axis;
        const glm::vec3 diff = x[i] - q;
        const float reach = cap.radius + world.radius[i];
        const float d2 = glm::dot(diff, diff);
        if (d2 >= reach * reach) continue;
        const float d = std::sqrt(d2);
        // On the axis itself: leave the way the particle came from, or sideways.
        glm::vec3 normal = d > 1e-7f ? diff / d : glm::vec3(1, 0, 0);
        const float depth = reach - d;
        x[i] += normal * depth;
        const glm::vec3 move = x[i] - p[i];
        const glm::vec3 slide = move - normal * glm::dot(normal, move);
        const float slideLen = glm::length(slide);
        if (slideLen > 1e-10f) x[i] -= slide * std::min(1.0f, mu * depth / slideLen);
    }
}

#if defined(KNOTLESS_ROPE_AVX2)

namespace {

// SolveBoardAndVelocities' four-particle block, eight particles at a time: the same operations in every
// lane. Returns how many particles it did (whole blocks of eight from the first).
KNOTLESS_ROPE_AVX2_FN size_t BoardAndVelocities8(RopeWorld& world, float floor, float inverseH, float h,
                                                 bool integrateNext) {
    const float maxSpeed2 = world.def.maxSpeed * world.def.maxSpeed;
    const glm::vec3 gh = world.def.gravity * h;
    glm::vec3* x = world.x.data();
    float* px = world.px.data();
    float* py = world.py.data();
    float* pz = world.pz.data();
    glm::vec3* v = world.v.data();
    const float* w = world.w.data();
    const float* rad = world.radius.data();
    const size_t n = world.x.size();
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), tiny = _mm256_set1_ps(1e-20f);
    const __m256 floor8 = _mm256_set1_ps(floor), mu8 = _mm256_set1_ps(world.def.boardFriction);
    const __m256 inverseH8 = _mm256_set1_ps(inverseH), max2 = _mm256_set1_ps(maxSpeed2);
    const __m256 damp8 = _mm256_set1_ps(world.damping), h8 = _mm256_set1_ps(h);
    const __m256 ghx = _mm256_set1_ps(gh.x), ghy = _mm256_set1_ps(gh.y), ghz = _mm256_set1_ps(gh.z);
    // In runs of up to kRun blocks: first the board and its friction for every block of the run, then the
    // velocities and the next prediction for each. A block's friction is a square root and a division in a
    // row, and the whole block in one go is too long for the processor to start on the next block while it
    // waits; apart, the runs of friction overlap each other.
    constexpr size_t kRun = 8;
    alignas(32) float boardX[kRun * 8], boardY[kRun * 8], boardZ[kRun * 8];
    size_t i = 0;
    while (i + 8 <= n) {
        const size_t run = std::min(kRun, (n - i) / 8);
        for (size_t k = 0; k < run; ++k) {
            const size_t j = i + 8 * k;
            Vec8x3 xi = Load8(x + j);
            const __m256 free = _mm256_cmp_ps(_mm256_loadu_ps(w + j), zero, _CMP_GT_OQ);
            const __m256 depth = _mm256_and_ps(
                _mm256_max_ps(zero, _mm256_sub_ps(_mm256_add_ps(floor8, _mm256_loadu_ps(rad + j)), xi.y)),
                free);
            xi.y = _mm256_add_ps(xi.y, depth);
            if (_mm256_movemask_ps(_mm256_cmp_ps(depth, zero, _CMP_GT_OQ)) != 0) {
                const __m256 sx = _mm256_sub_ps(xi.x, _mm256_loadu_ps(px + j));
                const __m256 sz = _mm256_sub_ps(xi.z, _mm256_loadu_ps(pz + j));
                const __m256 slide = _mm256_sqrt_ps(
                    _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(sx, sx), _mm256_mul_ps(sz, sz)), tiny));
                const __m256 keep = _mm256_min_ps(one, _mm256_div_ps(_mm256_mul_ps(mu8, depth), slide));
                xi.x = _mm256_sub_ps(xi.x, _mm256_mul_ps(sx, keep));
                xi.z = _mm256_sub_ps(xi.z, _mm256_mul_ps(sz, keep));
            }
            _mm256_store_ps(boardX + 8 * k, xi.x);
            _mm256_store_ps(boardY + 8 * k, xi.y);
            _mm256_store_ps(boardZ + 8 * k, xi.z);
        }
        for (size_t k = 0; k < run; ++k, i += 8) {
            Vec8x3 xi{_mm256_load_ps(boardX + 8 * k), _mm256_load_ps(boardY + 8 * k),
                      _mm256_load_ps(boardZ + 8 * k)};
            const Vec8x3 pi{_mm256_loadu_ps(px + i), _mm256_loadu_ps(py + i), _mm256_loadu_ps(pz + i)};
            Vec8x3 vi{_mm256_mul_ps(_mm256_sub_ps(xi.x, pi.x), inverseH8),
                      _mm256_mul_ps(_mm256_sub_ps(xi.y, pi.y), inverseH8),
                      _mm256_mul_ps(_mm256_sub_ps(xi.z, pi.z), inverseH8)};
            const __m256 speed2 = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(vi.x, vi.x), _mm256_mul_ps(vi.y, vi.y)), _mm256_mul_ps(vi.z, vi.z));
            const __m256 fast = _mm256_cmp_ps(speed2, max2, _CMP_GT_OQ);
            if (_mm256_movemask_ps(fast) != 0) {
                const __m256 cut = _mm256_sqrt_ps(_mm256_div_ps(max2, _mm256_max_ps(speed2, tiny)));
                const __m256 scale = _mm256_or_ps(_mm256_and_ps(fast, cut), _mm256_andnot_ps(fast, one));
                vi.x = _mm256_mul_ps(vi.x, scale);
                vi.y = _mm256_mul_ps(vi.y, scale);
                vi.z = _mm256_mul_ps(vi.z, scale);
            }
            if (integrateNext) {
                const __m256 free = _mm256_cmp_ps(_mm256_loadu_ps(w + i), zero, _CMP_GT_OQ);
                _mm256_storeu_ps(px + i, xi.x);
                _mm256_storeu_ps(py + i, xi.y);
                _mm256_storeu_ps(pz + i, xi.z);
                vi.x = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.x, damp8), ghx), free);
                vi.y = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.y, damp8), ghy), free);
                vi.z = _mm256_and_ps(_mm256_add_ps(_mm256_mul_ps(vi.z, damp8), ghz), free);
                xi.x = _mm256_add_ps(xi.x, _mm256_mul_ps(vi.x, h8));
                xi.y = _mm256_add_ps(xi.y, _mm256_mul_ps(vi.y, h8));
                xi.z = _mm256_add_ps(xi.z, _mm256_mul_ps(vi.z, h8));
            }
            Store8(x + i, xi);
            // Only the last substep's velocities are ever read (by the next step and by the solver's users):
            // the next substep takes its own from the positions.
            if (!integrateNext) Store8(v + i, vi);
        }
    }
    return i;
}

}  // namespace

#endif

void SolveBoardAndVelocities(RopeWorld& world, float h, bool integrateNext) {
    // One pass per substep over every particle: out of the board with friction, velocity from the positions,
    // and, unless this is the step's last substep, already the next substep's prediction (Integrate does
    // the first one), which saves walking the particles twice. Four particles at a time where the processor
    // allows; the one-particle path below computes the same values, operation for operation, so a
    // particle's fate never depends on where it falls in a block of four.
    const float floor = world.def.board ? world.def.boardHeight : -INFINITY;
    const float mu = world.def.boardFriction;
    const float inverseH = 1.0f / h;
    const float maxSpeed2 = world.def.maxSpeed * world.def.maxSpeed;
    const glm::vec3 gh = world.def.gravity * h;
    const float damp = world.damping;
    glm::vec3* x = world.x.data();
    float* px = world.px.data();
    float* py = world.py.data();
    float* pz = world.pz.data();
    glm::vec3* v = world.v.data();
    const float* w = world.w.data();
    const float* rad = world.radius.data();
    const size_t n = world.x.size();
    size_t i = 0;
#if defined(KNOTLESS_ROPE_AVX2)
    if (world.lanes >= 8) i = BoardAndVelocities8(world, floor, inverseH, h, integrateNext);
#endif
#if defined(KNOTLESS_ROPE_SSE)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-20f);
    const __m128 floor4 = _mm_set1_ps(floor), mu4 = _mm_set1_ps(mu), inverseH4 = _mm_set1_ps(inverseH);
    const __m128 max2 = _mm_set1_ps(maxSpeed2), damp4 = _mm_set1_ps(damp), h4 = _mm_set1_ps(h);
    const __m128 ghx = _mm_set1_ps(gh.x), ghy = _mm_set1_ps(gh.y), ghz = _mm_set1_ps(gh.z);
    for (; i + 4 <= n && world.lanes >= 4; i += 4) {
        Vec4x3 xi = Load4(x + i);
        const Vec4x3 pi{_mm_loadu_ps(px + i), _mm_loadu_ps(py + i), _mm_loadu_ps(pz + i)};
        const __m128 free = _mm_cmpgt_ps(_mm_loadu_ps(w + i), zero);
        const __m128 depth =
            _mm_and_ps(_mm_max_ps(zero, _mm_sub_ps(_mm_add_ps(floor4, _mm_loadu_ps(rad + i)), xi.y)), free);
        xi.y = _mm_add_ps(xi.y, depth);
        // Friction only where a particle is on the board: elsewhere it would take away nothing.
        if (_mm_movemask_ps(_mm_cmpgt_ps(depth, zero)) != 0) {
            const __m128 sx = _mm_sub_ps(xi.x, pi.x), sz = _mm_sub_ps(xi.z, pi.z);
            const __m128 slide =
                _mm_sqrt_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sz, sz)), tiny));
            const __m128 keep = _mm_min_ps(one, _mm_div_ps(_mm_mul_ps(mu4, depth), slide));
            xi.x = _mm_sub_ps(xi.x, _mm_mul_ps(sx, keep));
            xi.z = _mm_sub_ps(xi.z, _mm_mul_ps(sz, keep));
        }
        Vec4x3 vi{_mm_mul_ps(_mm_sub_ps(xi.x, pi.x), inverseH4),
                  _mm_mul_ps(_mm_sub_ps(xi.y, pi.y), inverseH4),
                  _mm_mul_ps(_mm_sub_ps(xi.z, pi.z), inverseH4)};
        const __m128 speed2 =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(vi.x, vi.x), _mm_mul_ps(vi.y, vi.y)), _mm_mul_ps(vi.z, vi.z));
        // The speed limit almost never bites: its square root and division only when it does.
        const __m128 fast = _mm_cmpgt_ps(speed2, max2);
        if (_mm_movemask_ps(fast) != 0) {
            const __m128 cut = _mm_sqrt_ps(_mm_div_ps(max2, _mm_max_ps(speed2, tiny)));
            const __m128 scale = _mm_or_ps(_mm_and_ps(fast, cut), _mm_andnot_ps(fast, one));
            vi.x = _mm_mul_ps(vi.x, scale);
            vi.y = _mm_mul_ps(vi.y, scale);
            vi.z = _mm_mul_ps(vi.z, scale);
        }
        if (integrateNext) {
            _mm_storeu_ps(px + i, xi.x);
            _mm_storeu_ps(py + i, xi.y);
            _mm_storeu_ps(pz + i, xi.z);
            vi.x = _mm_and_ps(_mm_add_ps(_mm_mul_ps(vi.x, damp4), ghx), free);
            vi.y = _mm_and_ps(_mm_add_ps(_mm_mul_ps(vi.y, damp4), ghy), free);
            vi.z = _mm_and_ps(_mm_add_ps(_mm_mul_ps(vi.z, damp4), ghz), free);
            xi.x = _mm_add_ps(xi.x, _mm_mul_ps(vi.x, h4));
            xi.y = _mm_add_ps(xi.y, _mm_mul_ps(vi.y, h4));
            xi.z = _mm_add_ps(xi.z, _mm_mul_ps(vi.z, h4));
        }
        Store4(x + i, xi);
        Store4(v + i, vi);
    }
#endif
    for (; i < n; ++i) {
        glm::vec3 xi = x[i];
        const glm::vec3 pi(px[i], py[i], pz[i]);
        const bool free = w[i] > 0.0f;
        const float depth = free ? std::max(0.0f, floor + rad[i] - xi.y) : 0.0f;
        xi.y += depth;
        if (depth > 0.0f) {
            const float sx = xi.x - pi.x, sz = xi.z - pi.z;
            const float slide = std::sqrt(std::max(sx * sx + sz * sz, 1e-20f));
            const float keep = std::min(1.0f, mu * depth / slide);
            xi.x -= sx * keep;
            xi.z -= sz * keep;
        }
        glm::vec3 vi((xi.x - pi.x) * inverseH, (xi.y - pi.y) * inverseH, (xi.z - pi.z) * inverseH);
        const float speed2 = (vi.x * vi.x + vi.y * vi.y) + vi.z * vi.z;
        vi *= speed2 > maxSpeed2 ? std::sqrt(maxSpeed2 / std::max(speed2, 1e-20f)) : 1.0f;
        if (integrateNext) {
            px[i] = xi.x;
            py[i] = xi.y;
            pz[i] = xi.z;
            vi = free ? glm::vec3(vi.x * damp + gh.x, vi.y * damp + gh.y, vi.z * damp + gh.z)
                      : glm::vec3(0.0f);
            xi = glm::vec3(xi.x + vi.x * h, xi.y + vi.y * h, xi.z + vi.z * h);
        }
        x[i] = xi;
        v[i] = vi;
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Report
// ---------------------------------------------------------------------------------------------------------

void BuildReport(RopeWorld& world) {
    const float range = std::max(0.0f, world.def.contactReportDistance);
    // The step's pairs were found for the solve, without the report's range; find the report's own, from
    // where the ropes are now.
    const int selfPairs = world.stats.selfPairs;
    BuildLinkGrid(world, range, false);
    FindLinkPairs(world, false, world.reportPairs);
    world.stats.selfPairs = selfPairs;
    const glm::vec3* x = world.x.data();
    const float* rad = world.radius.data();
    for (const LinkPair& pair : world.reportPairs) {
        const int a = pair.a, b = pair.b;
        const glm::vec3 da = x[a + 1] - x[a];
        const glm::vec3 db = x[b + 1] - x[b];
        float s, t;
        ClosestSegmentSegment(x[a], da, x[b], db, s, t);
        const glm::vec3 pa = x[a] + s * da;
        const glm::vec3 pb = x[b] + t * db;
        const glm::vec3 diff = pa - pb;
        const float ra = rad[a] + (rad[a + 1] - rad[a]) * s;
        const float rb = rad[b] + (rad[b + 1] - rad[b]) * t;
        const float d = glm::length(diff);
        const float separation = d - ra - rb;
        if (separation >= range) continue;
        const glm::vec3 normal = d > 1e-7f ? diff / d : CrossingNormal(da, db);
        RopeContact c;
        c.normal = glm::vec4(ReportedNormal(normal, da, db), 0.0f);
        // a < b, and ropes own contiguous ranges in solver order: the first particle is always on the rope
        // with the lower indices, and the normal always points from the second link towards the first.
        c.particleA = s < 0.5f ? a : a + 1;
        c.particleB = t < 0.5f ? b : b + 1;
        c.linkA = a;
        c.linkB = b;
        c.linkParamA = s;
        c.linkParamB = t;
        c.point = glm::vec4(0.5f * ((pa - normal * ra) + (pb + normal * rb)), 0.0f);
        c.distance = separation;
        world.contacts.push_back(c);
    }
}

}  // namespace platform::rope_detail
