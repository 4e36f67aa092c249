// The rope solver's bookkeeping: actors and their particle ranges, colliders, subscriptions, the step's
// driver and the state hash. The stages themselves are in RopeStep.cpp.

#include "platform/rope/RopeSolver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/log/Log.h"
#include "platform/rope/RopeFrames.h"
#include "platform/rope/RopeSimd.h"
#include "platform/rope/RopeWorld.h"

namespace platform {
namespace rope_detail {
namespace {

bool IsFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether every one of `count` floats from `f` is within `limit` of zero (NaN is not).
bool AllWithin(const float* f, int count, float limit) {
    // Both loops share i: the vector loop stops at the last whole group of four and the scalar
    // loop finishes from there. With count 10, two vector rounds cover 0 to 7 and the scalar loop
    // takes 8 and 9.
    int i = 0;
#if defined(KNOTLESS_ROPE_SSE)
    const __m128 bound = _mm_set1_ps(limit);
    // Every bit but the sign, so the AND below gives the absolute value of each lane.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // The ordered comparison is false for NaN, so one NaN clears its lane for good. Results are
    // gathered without an early exit, as the usual answer is that all values pass. With fewer than
    // four floats the loop never runs and all four lanes stay set.
    for (; i + 4 <= count; i += 4)
        all = _mm_and_ps(all, _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(f + i), magnitude), bound));
    if (_mm_movemask_ps(all) != 0xf) return false;
#endif
    for (; i < count; ++i) {
        // Written as a negated <= so that NaN, which fails every comparison, is rejected too.
        if (!(std::abs(f[i]) <= limit)) return false;
    }
    return true;
}

// Where the handle wants this end of the rope (0 is the start, 1 the end). attachOffset is kept in
// the handle's own frame, so turning the handle swings the end around it. AddActor computes the
// offset as the inverse of this formula, hence an unmoved handle gives back the end's starting
// position up to rounding.
glm::vec3 EndPosition(const ActorSlot& slot, int end) {
    const RopePose& pose = slot.target[end];
    return pose.position + pose.rotation * slot.attachOffset[end];
}

// Links of one rope that lie closer than this along the rope (counted in links) never collide: bending a
// rope of radius r back on itself needs about 2.2 r of rope between the two links.
int SelfMinGap(float segRest, float radius, int count) {
    // With links of 0.1 and a radius of 0.05 this is 1 + 2.2 * 0.5 = 2.1, rounded up to a gap of 3
    // links.
    float gap = 1.0f + 2.2f * radius / std::max(segRest, 1e-6f);
    // The lower bound of 2 also rules out neighbouring links, which share a particle. The upper
    // bound is itself held at 2 or more because std::clamp needs its bounds in order.
    return std::clamp(static_cast<int>(std::ceil(gap)), 2, std::max(count, 2));
}

}  // namespace

// Resolves a requested lane count to 1, 4 or 8, never more than the build and processor offer.
// Requests between two widths round down: on an AVX2 machine 6 gives 4 and 2 gives 1, while 8 on a
// machine with only SSE2 gives 4. Zero defers to the environment variable, and a negative request
// takes the widest path without consulting it.
int PathLanes(int asked) {
    int widest = 1;
#if defined(KNOTLESS_ROPE_SSE)
    widest = 4;
#if defined(KNOTLESS_ROPE_AVX2)
    // Asked at run time because the build targets plain x86-64, so having the eight-lane code
    // compiled in does not mean the processor can run it.
    if (__builtin_cpu_supports("avx2")) widest = 8;
#endif
#endif
    if (asked == 0) {
        // Read once: a test or a benchmark run under it sets it before the first solver is made.
        static const int fromEnvironment = [] {
            const char* text = std::getenv("KNOTLESS_ROPE_LANES");
            // atoi gives 0 for text that is not a number, which ends up the same as leaving the
            // variable unset: the widest path.
            return text != nullptr ? std::atoi(text) : 0;
        }();
        asked = fromEnvironment;
    }
    if (asked <= 0) return widest;
    return std::min(widest, asked >= 8 ? 8 : (asked >= 4 ? 4 : 1));
}

ActorSlot* RopeWorld::Find(RopeActorId id) {
    // index1 counts from 1, so an index equal to slots.size() is still the last slot. The
    // generation test below turns away ids of a removed actor whose slot has since been reused.
    // The returned pointer goes into the slots vector and must not be kept across AddActor, which
    // may grow it.
    if (!id.IsValid() || id.index1 > slots.size()) return nullptr;
    ActorSlot& slot = slots[id.index1 - 1];
    return slot.alive && slot.generation == id.generation ? &slot : nullptr;
}

const ActorSlot* RopeWorld::Find(RopeActorId id) const {
    // Casting const away is sound here because the other overload only reads.
    return const_cast<RopeWorld*>(this)->Find(id);
}

// Recomputes what the solver derives from one slot's settings: the range's copies and the inverse
// masses of the two end particles. The range is looked up by slot, so the call must come after
// ropes has been filled. For a disabled or dead slot it finds no range and changes nothing but
// bendReady.
void RopeWorld::RefreshRange(int slotIndex) {
    bendReady = false;
    for (RopeRange& r : ropes) {
        if (r.slot != slotIndex) continue;
        const ActorSlot& s = slots[slotIndex];
        r.first = s.first;
        r.count = s.count;
        // A rope of count particles has count - 1 links. AddActor refuses fewer than 2 particles,
        // so the divisor is at least 1.
        r.segRest = s.restLength / static_cast<float>(s.count - 1);
        // The linear bending term stiffens with the cube of the link length and the load on it grows with
        // the link, which argues for the fourth power; finer ropes converge less per substep, and 3.5 is what
        // makes ropes of 24 and 48 particles droop alike (96 stay somewhat limper at 8 substeps).
        r.bendCompliance = s.bendCompliance * std::pow(r.segRest / kBendReferenceLink, 3.5f);
        // Compares the authored compliance, not the scaled one above, so the choice does not
        // change with the number of particles.
        r.stiff = s.bendCompliance < kStiffBendCompliance;
        r.stretchCompliance = s.stretchCompliance;
        r.selfCollision = s.selfCollision;
        // The first particle's radius stands for the whole rope here.
        r.selfSkip = SelfMinGap(r.segRest, radius[s.first], s.count);
        r.attached[0] = s.attached[0];
        r.attached[1] = s.attached[1];
        // Pinned ends solve as immovable; a free end gets its authored mass back.
        w[s.first] = s.attached[0] ? 0.0f : s.invMasses.front();
        // slot.invMasses keeps the authored values apart from w, which is what lets a released end
        // recover its mass after w was overwritten with 0.
        w[s.first + s.count - 1] = s.attached[1] ? 0.0f : s.invMasses.back();
    }
}

// Rebuilds the list of simulated ropes and resizes every array kept per particle or link. It must
// run after each change to the set of ropes or to the particle arrays, once x, v, w, radius and
// every slot's first are final. The ranges are new objects afterwards, so pinFrom and pinTo have
// to be filled again before a step uses them.
void RopeWorld::RebuildRanges() {
    bendReady = false;
    ropes.clear();
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        // A disabled rope keeps its slot and its particles but gets no range, so work that walks
        // ropes passes it by and its isLink entries stay 0.
        if (!slots[i].alive || slots[i].disabled) continue;
        RopeRange r;
        r.slot = i;
        r.first = slots[i].first;
        ropes.push_back(r);
    }
    // Slot order is not particle order: a freed slot is reused while its new particles are
    // appended at the end. If slot 0 is removed and taken again, its rope starts after the rope of
    // slot 1.
    std::sort(ropes.begin(), ropes.end(),
              [](const RopeRange& a, const RopeRange& b) { return a.first < b.first; });
    const size_t n = x.size();
    // isLink[i] says that particles i and i + 1 form a link. All entries start at 0 and the last
    // loop of this function sets the real links.
    isLink.assign(n, 0);
    actorOf.resize(n);
    ropeOf.resize(n);
    reach.resize(n);
    bendScale.assign(n, 0.0f);
    // The four spare floats keep a four-wide access that starts at the last particle inside the
    // array.
    for (auto* column : {&px, &py, &pz}) column->assign(n + 4, 0.0f);
    bendLanes.reserve(4 * n + 64);
    bendSpare.reserve(n);
    // Room for the pairs and contacts of a crowded board, so steady steps never grow them.
    linkPairs.reserve(8 * n + 64);
    scheduledPairs.reserve(8 * n + 64);
    for (auto* column : {&scheduledA, &scheduledB, &scheduledFirst, &touchingA, &touchingB})
        column->reserve(8 * n + 72);
    for (auto* column : {&scheduledNormalX, &scheduledNormalY, &scheduledNormalZ, &scheduledRadii})
        column->reserve(8 * n + 72);
    pairLevel.reserve(8 * n + 64);
    levelStart.reserve(8 * n + 66);
    particleLevel.assign(n, 0);
    particleLevels.assign(n, 0);
    pairScratch.reserve(8 * n + 64);
    reportPairs.reserve(8 * n + 64);
    contacts.reserve(8 * n + 64);
    rodPairs.reserve(2 * n + 16);
    rodPairScratch.reserve(2 * n + 16);
    // One entry more than there are particles, so that index i + 1 exists for the last particle
    // too.
    rodPairStart.assign(n + 1, 0);
    grid.cellStart.reserve(4 * n + 66);  // the grid never has more cells than 4 per link + 64
    for (auto* column : {&linkDirX, &linkDirY, &linkDirZ}) column->resize(n + 4);
    linkRhs.resize(n);
    linkLambda.resize(n);
    size_t longest = 0;
    // The longest rope sets the number of rows in the sweep arrays below. Disabled ropes count as
    // well, since they are still alive, which only costs room.
    for (const ActorSlot& s : slots) {
        if (s.alive) longest = std::max(longest, static_cast<size_t>(s.count));
    }
    // Whole blocks of eight rows for the eight-lane path.
    for (auto* column : {&sweepDiag, &sweepOff, &sweepRhs, &sweepUpper, &sweepLambda})
        column->assign(kStretchLanes * (longest + 8), 0.0f);
    sweepRopeMajor.assign(3 * kStretchLanes * (longest + 8), 0.0f);
    for (auto* column : {&grid.linkCell, &grid.linkColumn, &grid.linkRow, &grid.linkSlot}) column->resize(n);
    grid.hits.resize(2 * n + 32);
    grid.hitLinks.resize(2 * n + 32);
    // The eight spare entries here and in the float columns below leave room for an eight-wide
    // access that starts at the last used entry.
    for (auto* column : {&grid.sortedLink, &grid.nearFrom, &grid.nearTo}) column->assign(n + 8, 0);
    for (auto* column :
         {&grid.midX, &grid.midY, &grid.midZ, &grid.dirX, &grid.dirY, &grid.dirZ, &grid.half, &grid.fat})
        column->assign(n + 8, 0.0f);
    for (auto* column : {&fatten, &linkRadius, &linkReach, &linkInvLength2, &linkHalf, &linkCenterX,
                         &linkCenterZ, &linkMidX, &linkMidY, &linkMidZ, &linkUnitX, &linkUnitY, &linkUnitZ})
        column->resize(n);
    // This has to follow the sort, because ropeOf stores positions in the sorted list, and the
    // resizing above, because the loops write into those arrays.
    for (int k = 0; k < static_cast<int>(ropes.size()); ++k) {
        const RopeRange& r = ropes[k];
        RefreshRange(r.slot);
        const ActorSlot& s = slots[r.slot];
        RopeActorId id{static_cast<uint32_t>(r.slot + 1), s.generation};
        for (int i = s.first; i < s.first + s.count; ++i) {
            actorOf[i] = id;
            ropeOf[i] = k;
        }
        // Stops one short of the rope's end: its last particle starts no link, so no link bridges
        // two ropes that are neighbours in the arrays.
        for (int i = s.first; i < s.first + s.count - 1; ++i) isLink[i] = 1;
    }
}

}  // namespace rope_detail

using rope_detail::ActorSlot;
using rope_detail::RopeWorld;

namespace {

// Lays `count` particles evenly along the polyline, by arc length.
void SamplePolyline(const std::vector<glm::vec3>& path, int count, float fallbackLength,
                    std::vector<glm::vec3>& out) {
    // cumulative[i] is the arc length from the first point to point i. The path must not be empty;
    // AddActor always passes both handle positions, so it has at least two points.
    std::vector<float> cumulative(path.size(), 0.0f);
    for (size_t i = 1; i < path.size(); ++i)
        cumulative[i] = cumulative[i - 1] + glm::length(path[i] - path[i - 1]);
    const float total = cumulative.back();
    out.resize(count);
    if (total < 1e-6f) {
        // Both handles in one place and no shape: lay the rope out along x so the links have a direction.
        for (int i = 0; i < count; ++i)
            out[i] = path.front() + glm::vec3(fallbackLength * static_cast<float>(i) / (count - 1), 0, 0);
        return;
    }
    // seg is the index of the current segment's end point and is kept between particles: s only
    // grows, so one walk along the path serves them all. For cumulative lengths 0, 1, 3 and four
    // particles, s is 0, 1, 2, 3; the particle at s = 2 moves seg to 2 and gets t = (2 - 1) / 2 =
    // 0.5.
    size_t seg = 1;
    for (int i = 0; i < count; ++i) {
        float s = total * static_cast<float>(i) / static_cast<float>(count - 1);
        while (seg + 1 < path.size() && cumulative[seg] < s) ++seg;
        float len = cumulative[seg] - cumulative[seg - 1];
        // Repeated points make a segment of no length; t = 0 then avoids dividing by zero.
        float t = len > 0 ? (s - cumulative[seg - 1]) / len : 0.0f;
        out[i] = glm::mix(path[seg - 1], path[seg], std::clamp(t, 0.0f, 1.0f));
    }
    // Rounding may leave the last sample a little off, so it is set to the path's end exactly.
    out.back() = path.back();
}

float PolylineLength(const std::vector<glm::vec3>& path) {
    float total = 0;
    for (size_t i = 1; i < path.size(); ++i) total += glm::length(path[i] - path[i - 1]);
    return total;
}

// FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. The running
// hash goes in and comes out, so several blocks of memory can be chained into one value.
uint64_t Fnv(uint64_t h, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

bool RopeParticleState::IsConsistent() const {
    // AddActor walks all these arrays with a single index, so every length must equal that of
    // Positions. At least two particles are needed for the rope to have a link.
    const size_t n = Positions.size();
    return n >= 2 && RestPositions.size() == n && Orientations.size() == n && RestOrientations.size() == n &&
           Velocities.size() == n && AngularVelocities.size() == n && InvMasses.size() == n &&
           InvRotationalMasses.size() == n && Phases.size() == n && PrincipalRadii.size() == n &&
           Colors.size() == n;
}

RopeSolver::RopeSolver(const RopeSolverDef& def) : mWorld(std::make_unique<RopeWorld>()) {
    SetDef(def);
}

RopeSolver::~RopeSolver() = default;

const RopeSolverDef& RopeSolver::Def() const {
    return mWorld->def;
}

void RopeSolver::SetDef(const RopeSolverDef& def) {
    mWorld->def = def;
    // Step divides dt by the substep count, so 0 or a negative number is raised to 1, and Def()
    // reports the raised value. def.lanes, by contrast, keeps what was asked for, and the resolved
    // width goes to mWorld->lanes.
    mWorld->def.substeps = std::max(1, def.substeps);
    mWorld->lanes = rope_detail::PathLanes(def.lanes);
    mWorld->bendReady = false;
}

int RopeSolver::Lanes() const {
    return mWorld->lanes;
}

// ---- Actors
// ----------------------------------------------------------------------------------------------------

RopeActorId RopeSolver::AddActor(const RopeActorDef& def) {
    RopeWorld& w = *mWorld;
    // A handler holds a span over w.contacts, and RebuildRanges may reallocate that vector when it
    // reserves room for more particles. The ranges and particle arrays would also change in the
    // middle of the report.
    if (w.dispatching) {
        Log::Error("RopeSolver: actors cannot be added from inside a contact handler");
        return {};
    }
    // Build the particle arrays first; nothing is touched until the def has proved sound.
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> velocities;
    // Collects the slot's arrays while the def is checked and is moved into the slot at the end,
    // so the early returns leave the world as it was.
    ActorSlot cold;
    float restLength = 0;
    if (def.init == RopeInit::FromShape) {
        // The negated comparison also refuses a NaN radius.
        if (def.particleCount < 2 || !(def.radius > 0)) {
            Log::Error("RopeSolver: a rope needs at least 2 particles and a positive radius");
            return {};
        }
        std::vector<glm::vec3> path;
        path.push_back(def.startHandle.position);
        path.insert(path.end(), def.shape.begin(), def.shape.end());
        path.push_back(def.endHandle.position);
        for (const glm::vec3& q : path) {
            if (!rope_detail::IsFinite(q)) {
                Log::Error("RopeSolver: the rope's shape has a non-finite point");
                return {};
            }
        }
        restLength = def.restLength > 0 ? def.restLength : PolylineLength(path);
        // With no length given and all path points in one place, the rope gets one particle
        // diameter per link: a radius of 0.05 and 11 particles give 0.1 * 10 = 1.
        if (!(restLength > 0)) restLength = def.radius * 2.0f * static_cast<float>(def.particleCount - 1);
        const int n = def.particleCount;
        SamplePolyline(path, n, restLength, positions);
        velocities.assign(n, glm::vec3(0.0f));
        // Rest spacing comes from restLength, while SamplePolyline spreads the particles over the
        // path's own length. A rest length of 3 on a path of length 2 with 4 particles gives rest
        // links of 1 but starting links of about 0.67 on a straight path, so the rope begins
        // compressed.
        const float seg = restLength / static_cast<float>(n - 1);
        cold.restPositions.resize(n);
        for (int i = 0; i < n; ++i) cold.restPositions[i] = glm::vec4(seg * static_cast<float>(i), 0, 0, 1);
        cold.restOrientations.assign(n, glm::quat(1, 0, 0, 0));
        cold.angularVelocities.assign(n, glm::vec3(0.0f));
        cold.invMasses.assign(n, def.invMass);
        cold.invRotationalMasses.assign(n, def.invMass);
        cold.phases.assign(n, 0);
        cold.principalRadii.assign(n, glm::vec3(def.radius));
        cold.colors.assign(n, def.color);
        rope_detail::ParallelTransportFrames(positions, cold.orientations);
    } else {
        const RopeParticleState& s = def.state;
        if (!s.IsConsistent()) {
            Log::Error("RopeSolver: the particle state arrays need at least 2 entries and equal lengths (" +
                       std::to_string(s.Positions.size()) + " positions)");
            return {};
        }
        auto far = [](const glm::vec3& p) {
            return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}) > rope_detail::kFarLimit;
        };
        for (size_t i = 0; i < s.Count(); ++i) {
            const glm::vec3 radii = s.PrincipalRadii[i];
            if (!rope_detail::IsFinite(s.Positions[i]) || !rope_detail::IsFinite(s.Velocities[i]) ||
                !std::isfinite(s.InvMasses[i]) || !rope_detail::IsFinite(glm::vec3(s.RestPositions[i])) ||
                !rope_detail::IsFinite(radii) || !rope_detail::IsFinite(s.AngularVelocities[i]) ||
                !std::isfinite(s.InvRotationalMasses[i])) {
                Log::Error("RopeSolver: the particle state has a non-finite entry at particle " +
                           std::to_string(i));
                return {};
            }
            // Comes after the finiteness test because a comparison with NaN is false, so far()
            // cannot be relied on to catch one.
            if (far(s.Positions[i]) || far(glm::vec3(s.RestPositions[i]))) {
                Log::Error("RopeSolver: the particle state has a point beyond 10000 units at particle " +
                           std::to_string(i));
                return {};
            }
            // Only the x radius is limited, as it alone is copied into the solver's radius array
            // further down.
            if (radii.x > rope_detail::kFarLimit) {
                Log::Error("RopeSolver: the particle state has a radius beyond 10000 units at particle " +
                           std::to_string(i));
                return {};
            }
        }
        positions = s.Positions;
        velocities = s.Velocities;
        cold.restPositions = s.RestPositions;
        cold.restOrientations = s.RestOrientations;
        cold.angularVelocities = s.AngularVelocities;
        cold.invMasses = s.InvMasses;
        cold.invRotationalMasses = s.InvRotationalMasses;
        cold.phases = s.Phases;
        cold.principalRadii = s.PrincipalRadii;
        cold.colors = s.Colors;
        cold.orientations = s.Orientations;
        for (size_t i = 1; i < s.Count(); ++i)
            restLength += glm::length(glm::vec3(s.RestPositions[i]) - glm::vec3(s.RestPositions[i - 1]));
        // Rest positions that all coincide give no usable length, so the current shape is measured
        // instead.
        if (!(restLength > 1e-6f)) {
            restLength = 0;
            for (size_t i = 1; i < s.Count(); ++i)
                restLength += glm::length(s.Positions[i] - s.Positions[i - 1]);
        }
        // Keeps the length above zero when the current positions coincide as well; segRest is
        // derived from it.
        restLength = std::max(restLength, rope_detail::kMinRestLength);
    }

    // Claim a slot.
    int slotIndex;
    if (!w.freeSlots.empty()) {
        slotIndex = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        slotIndex = static_cast<int>(w.slots.size());
        w.slots.emplace_back();
    }
    ActorSlot& slot = w.slots[slotIndex];
    // The move below overwrites the whole slot, generation included. Without putting the old value
    // back, an id from the slot's previous owner could match again.
    const uint32_t generation = slot.generation;
    slot = std::move(cold);
    slot.generation = generation;
    slot.alive = true;
    // Read before the particles are appended: the current end of the arrays is where this rope
    // will begin. Appending leaves the other ropes' ranges where they are.
    slot.first = static_cast<int>(w.x.size());
    slot.count = static_cast<int>(positions.size());
    slot.restLength = restLength;
    // The order of the arguments matters for NaN: std::max returns its first argument when the
    // comparison is false, so a NaN compliance becomes 0 just as a negative one does.
    slot.bendCompliance = std::max(0.0f, def.bendCompliance);
    slot.stretchCompliance = std::max(0.0f, def.stretchCompliance);
    slot.selfCollision = def.selfCollision;
    slot.userData = def.userData;
    // Marks the stored orientations as matching the positions; the first completed step that
    // solves this rope clears it.
    slot.orientationsGiven = true;
    slot.attached[0] = def.attachStart;
    slot.attached[1] = def.attachEnd;
    slot.target[0] = def.startHandle;
    slot.target[1] = def.endHandle;
    // The offsets are taken from where the end particles really are, which need not be at the
    // handles. A handle at (1, 0, 0) without rotation and an end at (1, 2, 0) give the offset (0,
    // 2, 0), so moving the handle to (5, 0, 0) sends that end to (5, 2, 0).
    const glm::vec3 ends[2] = {positions.front(), positions.back()};
    for (int e = 0; e < 2; ++e) {
        slot.attachOffset[e] = glm::inverse(slot.target[e].rotation) * (ends[e] - slot.target[e].position);
        // The first step moves a pinned end from here to its handle's target, so it starts at the
        // particle itself and does not jump.
        slot.pinned[e] = ends[e];
    }

    // Append the particles.
    for (int i = 0; i < slot.count; ++i) {
        w.x.push_back(positions[i]);
        w.v.push_back(velocities[i]);
        w.w.push_back(slot.invMasses[i]);
        // A radius of zero or less in a given state falls back to the def's radius.
        float r = slot.principalRadii[i].x;
        w.radius.push_back(r > 0 ? r : def.radius);
    }
    // Runs once all four particle arrays have grown. It also sets the inverse mass of attached
    // ends to 0, replacing the authored value just pushed.
    w.RebuildRanges();
    return RopeActorId{static_cast<uint32_t>(slotIndex + 1), slot.generation};
}

void RopeSolver::RemoveActor(RopeActorId id) {
    RopeWorld& w = *mWorld;
    if (w.dispatching) {
        Log::Error("RopeSolver: actors cannot be removed from inside a contact handler");
        return;
    }
    ActorSlot* slot = w.Find(id);
    // An id that is stale or was never valid is ignored without a log line.
    if (!slot) return;
    const int first = slot->first;
    const int count = slot->count;
    // The same range has to leave all four arrays, since one index addresses a particle in each of
    // them.
    auto eraseRange = [&](auto& v) { v.erase(v.begin() + first, v.begin() + first + count); };
    eraseRange(w.x);
    eraseRange(w.v);
    eraseRange(w.w);
    eraseRange(w.radius);
    // Closing the gap moves every later rope down. With ropes of 10, 8 and 12 particles at 0, 10
    // and 18, removing the second brings the third to 10. The arrays are packed, so a rope
    // starting before the removed one is unaffected.
    for (ActorSlot& other : w.slots) {
        if (other.alive && other.first > first) other.first -= count;
    }
    // Read before the reset wipes the slot; the raised generation makes every id handed out for
    // the removed rope stale.
    const uint32_t nextGeneration = slot->generation + 1;
    *slot = ActorSlot{};
    slot->generation = nextGeneration;
    w.freeSlots.push_back(static_cast<int>(id.index1 - 1));
    w.RebuildRanges();
}

bool RopeSolver::IsAlive(RopeActorId id) const {
    return mWorld->Find(id) != nullptr;
}

RopeActor RopeSolver::Actor(RopeActorId id) {
    return IsAlive(id) ? RopeActor(this, id) : RopeActor();
}

int RopeSolver::ActorCount() const {
    // Counts simulated ropes only: a disabled rope is missing here although IsAlive still answers
    // true for it and its particles are still in ParticleCount.
    return static_cast<int>(mWorld->ropes.size());
}

// ---- Static colliders
// ------------------------------------------------------------------------------------------

RopeColliderId RopeSolver::AddCapsule(const glm::vec3& a, const glm::vec3& b, float radius) {
    RopeWorld& w = *mWorld;
    int index;
    if (!w.freeCapsules.empty()) {
        index = w.freeCapsules.back();
        w.freeCapsules.pop_back();
    } else {
        index = static_cast<int>(w.capsules.size());
        w.capsules.emplace_back();
    }
    // A reused entry keeps its generation, which RemoveCapsule has already raised, so only the
    // shape and the alive flag are written.
    rope_detail::Capsule& c = w.capsules[index];
    c.a = a;
    c.b = b;
    c.radius = std::max(0.0f, radius);
    c.alive = true;
    return RopeColliderId{static_cast<uint32_t>(index + 1), c.generation};
}

void RopeSolver::SetCapsule(RopeColliderId id, const glm::vec3& a, const glm::vec3& b, float radius) {
    if (!IsAlive(id)) return;
    rope_detail::Capsule& c = mWorld->capsules[id.index1 - 1];
    c.a = a;
    c.b = b;
    c.radius = std::max(0.0f, radius);
}

void RopeSolver::RemoveCapsule(RopeColliderId id) {
    if (!IsAlive(id)) return;
    rope_detail::Capsule& c = mWorld->capsules[id.index1 - 1];
    c.alive = false;
    // The entry stays in the vector so that other capsules keep their indices; the new generation
    // invalidates every id given out for this one.
    ++c.generation;
    mWorld->freeCapsules.push_back(static_cast<int>(id.index1 - 1));
}

bool RopeSolver::IsAlive(RopeColliderId id) const {
    if (!id.IsValid() || id.index1 > mWorld->capsules.size()) return false;
    const rope_detail::Capsule& c = mWorld->capsules[id.index1 - 1];
    return c.alive && c.generation == id.generation;
}

// ---- Simulation
// ------------------------------------------------------------------------------------------------

void RopeSolver::SetEnabled(bool enabled) {
    mWorld->enabled = enabled;
}

bool RopeSolver::IsEnabled() const {
    return mWorld->enabled;
}

uint64_t RopeSolver::StepCount() const {
    return mWorld->stepCount;
}

RopeStepStats RopeSolver::LastStepStats() const {
    return mWorld->stats;
}

// A rope whose particles or handle targets are not finite, or lie beyond kFarLimit, would send the grid's
// build into an endless loop and its cell and substep counts out of range. It is taken out of the solve
// (one log line): its particles stay where they were last finite, still, with no links.
void RopeSolver::DisableBrokenRopes() {
    RopeWorld& w = *mWorld;
    auto sound = [](const glm::vec3& p) {
        return rope_detail::IsFinite(p) && std::abs(p.x) <= rope_detail::kFarLimit &&
               std::abs(p.y) <= rope_detail::kFarLimit && std::abs(p.z) <= rope_detail::kFarLimit;
    };
    // Nearly always all is well: one pass over every particle's floats says so, and the step's pin figures
    // (taken just before, from the last step's ends and the handles now) stand for the ends, before any
    // search for a culprit rope.
    const int n = static_cast<int>(w.x.size());
    bool pinsSound = true;
    for (const rope_detail::RopeRange& r : w.ropes) {
        for (int e = 0; e < 2; ++e)
            pinsSound = pinsSound && (!r.attached[e] || (sound(r.pinTo[e]) && sound(r.pinFrom[e])));
    }
    // The quick test reads the vectors as packed floats, which the static_assert in RopeSimd.h
    // guarantees. Radii are compared with the largest float, which amounts to a test for
    // finiteness: infinity and NaN fail, any other value passes.
    if (pinsSound &&
        rope_detail::AllWithin(reinterpret_cast<const float*>(w.x.data()), 3 * n, rope_detail::kFarLimit) &&
        rope_detail::AllWithin(reinterpret_cast<const float*>(w.v.data()), 3 * n, rope_detail::kFarLimit) &&
        rope_detail::AllWithin(w.radius.data(), n, std::numeric_limits<float>::max()))
        return;
    bool rebuild = false;
    for (const rope_detail::RopeRange& r : w.ropes) {
        ActorSlot& slot = w.slots[r.slot];
        // Something is amiss: one pass over each rope's floats finds the rope, before the search for the
        // particle.
        if (rope_detail::AllWithin(&w.x[r.first].x, 3 * r.count, rope_detail::kFarLimit) &&
            rope_detail::AllWithin(&w.v[r.first].x, 3 * r.count, rope_detail::kFarLimit) &&
            rope_detail::AllWithin(&w.radius[r.first], r.count, std::numeric_limits<float>::max()) &&
            (!r.attached[0] || (sound(rope_detail::EndPosition(slot, 0)) && sound(slot.pinned[0]))) &&
            (!r.attached[1] || (sound(rope_detail::EndPosition(slot, 1)) && sound(slot.pinned[1]))))
            continue;
        int bad = -1;
        for (int i = r.first; i < r.first + r.count && bad < 0; ++i) {
            if (!sound(w.x[i]) || !sound(w.v[i]) || !std::isfinite(w.radius[i])) bad = i - r.first;
        }
        // A bad handle target or pin has no particle of its own, so it is reported at the end it
        // drives: particle 0 or count - 1.
        for (int e = 0; e < 2 && bad < 0; ++e) {
            if (r.attached[e] && (!sound(rope_detail::EndPosition(slot, e)) || !sound(slot.pinned[e])))
                bad = e == 0 ? 0 : r.count - 1;
        }
        if (bad < 0) continue;
        Log::Error("RopeSolver: rope actor " + std::to_string(r.slot + 1) +
                   " has a non-finite or far-off value at particle " + std::to_string(bad) +
                   "; the rope is disabled");
        slot.disabled = true;
        // The rebuild waits until the loop is over because it clears w.ropes, the list being
        // walked.
        rebuild = true;
        // Becomes the position of the last sound particle along the rope, and every unsound one is
        // moved there. If particle 2 of five is broken, it lands on particle 4; if none is sound,
        // they all go to the origin.
        glm::vec3 keep(0.0f);
        for (int i = r.first; i < r.first + r.count; ++i) {
            if (sound(w.x[i])) keep = w.x[i];
        }
        // The quick test above still covers the particles of disabled ropes, so their values must
        // be repaired here. Otherwise every later step would fall into the slow search again.
        for (int i = r.first; i < r.first + r.count; ++i) {
            if (!sound(w.x[i])) w.x[i] = keep;
            w.v[i] = glm::vec3(0.0f);
            w.w[i] = 0.0f;
            if (!std::isfinite(w.radius[i])) w.radius[i] = 0.0f;
        }
        slot.pinned[0] = w.x[r.first];
        slot.pinned[1] = w.x[r.first + r.count - 1];
    }
    if (rebuild) w.RebuildRanges();
}

void RopeSolver::Step(float dt) {
    RopeWorld& w = *mWorld;
    // The negated comparison also stops a NaN dt. A step from inside a contact handler is refused
    // because it would clear the contacts the handler is reading.
    if (!w.enabled || !(dt > 0) || w.dispatching) return;
    // Where each pinned end goes during this step: from where the last step left it to its handle now. The
    // check for broken ropes reads these; should it take a rope out, the others' ranges are new and are
    // taken again.
    auto pins = [&w] {
        for (rope_detail::RopeRange& r : w.ropes) {
            ActorSlot& slot = w.slots[r.slot];
            for (int e = 0; e < 2; ++e) {
                r.pinFrom[e] = slot.pinned[e];
                r.pinTo[e] = rope_detail::EndPosition(slot, e);
            }
        }
    };
    pins();
    // Comparing counts is enough to notice a rebuild, since DisableBrokenRopes can only take ropes
    // out.
    const size_t ropes = w.ropes.size();
    DisableBrokenRopes();
    if (w.ropes.size() != ropes) pins();

    rope_detail::PrepareStep(w, dt);
    // Read after PrepareStep, so the count used is the one in force for this step. A dt of 1/60
    // with 8 substeps gives h = 1/480.
    const int n = w.substeps;
    const float h = dt / static_cast<float>(n);
    rope_detail::Integrate(w, h);
    for (int s = 0; s < n; ++s) {
        // The fraction of the step completed by the end of this substep: with 4 substeps it runs
        // 0.25, 0.5, 0.75 and exactly 1 in the last.
        rope_detail::MovePinnedEnds(w, static_cast<float>(s + 1) / static_cast<float>(n));
        rope_detail::SolveBend(w);
        rope_detail::SolveRopeContacts(w, s);
        rope_detail::SolveRodContacts(w);
        rope_detail::SolveStretch(w, h);
        rope_detail::SolveRodContacts(w);
        rope_detail::SolveBoardAndVelocities(w, h, s + 1 < n);
    }
    // An attached end records the handle target it was sent to, a free end its actual position.
    // Either way the next step's pinFrom continues from here, so an end attached between steps
    // starts its travel where the particle lies.
    for (rope_detail::RopeRange& r : w.ropes) {
        ActorSlot& slot = w.slots[r.slot];
        for (int e = 0; e < 2; ++e) {
            if (r.attached[e]) slot.pinned[e] = r.pinTo[e];
        }
        if (!r.attached[0]) slot.pinned[0] = w.x[r.first];
        if (!r.attached[1]) slot.pinned[1] = w.x[r.first + r.count - 1];
        // The particles have been through a step, so the orientations supplied with the actor are
        // no longer taken as current.
        slot.orientationsGiven = false;
    }
    ++w.stepCount;

    // Entries with id 0 are unsubscribed ones and do not count as listeners. With nobody listening
    // and reportAlways off, the report is not built, and LastContacts is empty because the list is
    // cleared regardless.
    bool listening = w.reportAlways;
    for (const rope_detail::Subscriber& s : w.subscribers) listening = listening || s.id != 0;
    w.contacts.clear();
    if (listening) rope_detail::BuildReport(w);
    w.stats.contacts = static_cast<int>(w.contacts.size());

    // Handlers may unsubscribe (themselves included) while we walk the list: entries are only marked here
    // and swept afterwards, and subscriptions made meanwhile wait in a separate list.
    w.dispatching = true;
    const size_t count = w.subscribers.size();
    for (size_t i = 0; i < count; ++i) {
        // An earlier handler in this same walk may have unsubscribed this one, which must then not
        // be called.
        if (w.subscribers[i].id == 0) continue;
        w.subscribers[i].handler(*this, std::span<const RopeContact>(w.contacts));
    }
    w.dispatching = false;
    std::erase_if(w.subscribers, [](const rope_detail::Subscriber& s) { return s.id == 0; });
    // Merged only after the walk, since growing the vector could move a handler while it runs.
    for (rope_detail::Subscriber& s : w.pending) w.subscribers.push_back(std::move(s));
    w.pending.clear();
}

// ---- Contact report
// --------------------------------------------------------------------------------------------

RopeSubscription RopeSolver::SubscribeContacts(ContactHandler handler) {
    RopeWorld& w = *mWorld;
    // The id 0 marks a removed entry, so a live subscription must not carry it.
    const uint32_t id = w.nextSubscription++;
    if (w.dispatching) {
        // Appending now could move the handler that is running; it joins after the report, so its first
        // call is at the next one.
        w.pending.push_back({id, std::move(handler)});
    } else {
        w.subscribers.push_back({id, std::move(handler)});
    }
    return RopeSubscription{id};
}

void RopeSolver::Unsubscribe(RopeSubscription subscription) {
    RopeWorld& w = *mWorld;
    if (!subscription.IsValid()) return;
    // Entries are marked first, not erased, because this may be called from the very handler
    // stored in one of them; erasing would destroy it while it runs. Outside a report the marked
    // entries are swept at once below.
    for (rope_detail::Subscriber& s : w.subscribers) {
        if (s.id == subscription.id) s.id = 0;
    }
    // Pending handlers are not being run, so they can be erased even during a report.
    std::erase_if(w.pending, [&](const rope_detail::Subscriber& s) { return s.id == subscription.id; });
    if (!w.dispatching) {
        std::erase_if(w.subscribers, [](const rope_detail::Subscriber& s) { return s.id == 0; });
    }
}

std::span<const RopeContact> RopeSolver::LastContacts() const {
    // The view lasts until the next Step refills the list or a change of actors makes its vector
    // reallocate.
    return mWorld->contacts;
}

void RopeSolver::SetReportAlways(bool always) {
    mWorld->reportAlways = always;
}

// ---- Particles
// -------------------------------------------------------------------------------------------------

int RopeSolver::ParticleCount() const {
    // Includes the particles of disabled ropes, which keep their place in the arrays.
    return static_cast<int>(mWorld->x.size());
}

std::span<const RopeActorId> RopeSolver::ParticleActors() const {
    return mWorld->actorOf;
}

std::span<const glm::vec3> RopeSolver::Positions() const {
    // A view into the solver's own array: steps change the values in place, while adding or
    // removing an actor can shift or reallocate them, so the span has to be fetched again
    // afterwards.
    return mWorld->x;
}

std::span<const glm::vec3> RopeSolver::Velocities() const {
    return mWorld->v;
}

std::span<const float> RopeSolver::Radii() const {
    return mWorld->radius;
}

uint64_t RopeSolver::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    const RopeWorld& w = *mWorld;
    // Hashes the raw bits of each particle's position, then its velocity, in array order. 0.0 and
    // -0.0 therefore differ, and the same ropes added in another order generally give another
    // hash. A vec3 is three packed floats, so no padding bytes get in. Radii, masses, handles and
    // colliders are left out.
    for (size_t i = 0; i < w.x.size(); ++i) {
        h = Fnv(h, &w.x[i], sizeof(glm::vec3));
        h = Fnv(h, &w.v[i], sizeof(glm::vec3));
    }
    return h;
}

}  // namespace platform
