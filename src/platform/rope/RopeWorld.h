#pragma once
// Inside the rope solver: its data, hot and cold apart, and the stage functions of one step.
// Not part of the public interface; include RopeSolver.h instead.

#include <cstdint>
#include <vector>

#include "platform/rope/RopeSolver.h"

namespace platform::rope_detail {

// The length cursor never goes below this: links of zero length have no direction.
constexpr float kMinRestLength = 1e-3f;
// A particle farther than this from the origin (world units) has left any board: its rope is disabled
// before the step's grids and counters see it.
constexpr float kFarLimit = 1e4f;

// ---- Cold bookkeeping, one per actor slot
// ------------------------------------------------------------------

struct ActorSlot {
    uint32_t generation = 1;
    bool alive = false;
    int first = 0;  // first solver particle
    int count = 0;
    float restLength = 0.0f;
    float bendCompliance = 0.0f;  // the actor's own, before the scale for the link length
    float stretchCompliance = 0.0f;
    bool selfCollision = true;
    bool attached[2] = {false, false};
    glm::vec3 attachOffset[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};  // in the handle's frame
    RopePose target[2];
    glm::vec3 pinned[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};  // where each end was put by the last step
    uint64_t userData = 0;
    // Set when a particle of the rope went non-finite or far off: the rope stays where it was, still and
    // out of every solve and contact, until it is removed.
    bool disabled = false;

    // The arrays the solver does not simulate, kept as given (see RopeParticleState).
    std::vector<glm::vec4> restPositions;
    std::vector<glm::quat> restOrientations;
    std::vector<glm::vec3> angularVelocities;
    std::vector<float> invMasses;  // as authored; pinned ends solve with 0
    std::vector<float> invRotationalMasses;
    std::vector<int32_t> phases;
    std::vector<glm::vec3> principalRadii;
    std::vector<glm::vec4> colors;
    // Orientations as given, until the rope first moves; after that they are derived from the positions.
    std::vector<glm::quat> orientations;
    bool orientationsGiven = true;
};

// ---- Hot data
// ------------------------------------------------------------------------------------------------

// One rope as the substep loops see it: a contiguous particle range, in solver order.
// Ropes whose own bending compliance (as the actor has it, before the scale for the link length) is below
// this, a tenth of the default, take two bending passes a substep.
constexpr float kStiffBendCompliance = 1.8e-6f;

struct RopeRange {
    int first = 0;
    int count = 0;
    int slot = 0;
    float segRest = 0.0f;         // rest length of each link
    float bendCompliance = 0.0f;  // the actor's, scaled to this rope's link length
    bool stiff = false;           // its own compliance is below kStiffBendCompliance
    float stretchCompliance = 0.0f;
    int selfSkip = 0;  // links closer than this along the rope never collide with each other
    bool selfCollision = true;
    bool attached[2] = {false, false};
    glm::vec3 pinFrom[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};  // end positions eased over the substeps
    glm::vec3 pinTo[2] = {glm::vec3(0.0f), glm::vec3(0.0f)};
};

struct Capsule {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    float radius = 0.0f;
    uint32_t generation = 1;
    bool alive = false;
};

// A candidate pair of links, each named by its first particle; a < b. The normal is the direction from B to
// A at their closest points when the pair was found: no point of A can be nearer to B than A's lowest
// projection on it is above B's highest, which lets a substep skip pairs that are clearly apart.
struct LinkPair {
    int a = 0;
    int b = 0;
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float radii = 0.0f;    // the most the two links' radii can add up to
    int firstSubstep = 0;  // the earliest substep in which the two can touch, given how far they can travel
};

// A candidate particle-rod pair.
struct RodPair {
    int particle = 0;
    int capsule = 0;
};

// Links sorted by the cell of their box centre in a dense grid over the board (x, z). The links of cell c are
// sortedLink[cellStart[c] .. cellStart[c + 1]), and their boxes sit beside them in sorted order, one array
// per coordinate, so a scan over neighbouring cells reads memory front to back.
struct LinkGrid {
    int nx = 1, nz = 1;
    int links = 0;
    float originX = 0, originZ = 0;
    float cellSize = 1, inverseCell = 1;
    std::vector<int> cellStart;
    // By cell: where the run of the rest of the cell and the one to its right ends, and where the run of
    // the three cells of the next row begins and ends (both 0 on the last row).
    std::vector<int> cellRuns;
    std::vector<int> linkCell;    // by link (first particle)
    std::vector<int> linkColumn;  // the cell's x and z index, by link
    std::vector<int> linkRow;
    std::vector<int> linkSlot;  // the sorted position of each link
    std::vector<int> sortedLink;
    std::vector<float> midX, midY, midZ, dirX, dirY, dirZ, half, fat;  // each link by sorted position
    // Also by sorted position: the link's first particle (every column has seven entries of room past the
    // last link, so a scan reads whole blocks of eight), and the links of its own rope it may not collide
    // with, those closer along the rope than its skip: nearFrom .. nearTo (none when nearFrom > nearTo).
    std::vector<int> nearFrom, nearTo;
    // Scratch of one scan: the sorted positions of the hits; for the eight-lane scan, the lower link of
    // each hit here and the higher one in hitLinks.
    std::vector<int> hits;
    std::vector<int> hitLinks;
};

struct Subscriber {
    uint32_t id = 0;  // 0 once unsubscribed
    RopeSolver::ContactHandler handler;
};

struct RopeWorld {
    RopeSolverDef def;
    int lanes = 1;  // the path the hot loops take, 1, 4 or 8 (from def.lanes and the processor)
    bool enabled = true;
    bool reportAlways = false;
    bool dispatching = false;
    uint64_t stepCount = 0;
    RopeStepStats stats;

    // Actors.
    std::vector<ActorSlot> slots;
    std::vector<int> freeSlots;
    std::vector<RopeRange> ropes;  // in particle order

    // Particles, structure of arrays in solver order.
    std::vector<glm::vec3> x;  // position
    // Position at the start of the substep, one array per coordinate (with room for a block of four past
    // the last particle): scratch of the step, set before it is read.
    std::vector<float> px, py, pz;
    std::vector<glm::vec3> v;  // velocity
    std::vector<float> w;      // inverse mass the solve uses (0 for pinned ends)
    std::vector<float> radius;
    std::vector<RopeActorId> actorOf;
    std::vector<int> ropeOf;  // index into ropes

    // Per particle and per link scratch of one step (sized with the particles).
    std::vector<float> reach;      // how far the particle may travel during the step, plus slack
    std::vector<float> bendScale;  // -1 / (its triple's weight + compliance) at a triple's middle particle
    std::vector<float> bendLanes;  // the bending's figures for its blocks of four triples (PrepareStep)
    // The triples of each colour that fill no block of four of their rope, colour c's at
    // bendSpare[bendSpareStart[c] .. bendSpareStart[c + 1]).
    std::vector<int> bendSpare;
    int bendSpareStart[4] = {0, 0, 0, 0};
    bool bendReady = false;  // bendScale and bendLanes hold for steps of bendStep seconds in bendSubsteps
    float bendStep = 0.0f;
    int bendSubsteps = 0;
    int substeps = 1;  // of the step being taken: the definition's, or its calm count (PrepareStep)
    // The centre (x and z) of the swept bounds of link i (i, i + 1), fattened by the radii.
    std::vector<float> linkCenterX, linkCenterZ;
    std::vector<float> fatten;  // by how much each link's box was grown
    // The larger radius and the larger reach of each link's two particles (the reach 0 when the grid was
    // built without it).
    std::vector<float> linkRadius, linkReach;
    std::vector<float> linkInvLength2;  // 1 / |x[i + 1] - x[i]|^2 when the grid was built
    // The middle of link i, its unit direction and its half length when the grid was built.
    std::vector<float> linkMidX, linkMidY, linkMidZ, linkUnitX, linkUnitY, linkUnitZ;
    std::vector<float> linkHalf;
    std::vector<uint8_t> isLink;  // 1 when particles i and i + 1 form a link of one rope
    // The stretch solve's rows, one per link.
    std::vector<float> linkDirX, linkDirY, linkDirZ;
    std::vector<float> linkRhs;
    std::vector<float> linkLambda;
    // Its tridiagonal systems, kStretchLanes ropes side by side (row k of lane l at k * kStretchLanes + l),
    // sized for the longest rope.
    static constexpr int kStretchLanes = 8;
    std::vector<float> sweepDiag, sweepOff, sweepRhs, sweepUpper, sweepLambda;
    std::vector<float> sweepRopeMajor;  // the eight-lane path's rows rope by rope, on their way in and out

    // Static colliders.
    std::vector<Capsule> capsules;
    std::vector<int> freeCapsules;

    // Broadphase: the grid and the step's candidate pairs; the report finds its own pairs.
    LinkGrid grid;
    std::vector<LinkPair> linkPairs;  // in order of their first substep
    std::vector<int> pairsBySubstep;  // pairs that can touch in substep k: linkPairs[0 .. pairsBySubstep[k])
    std::vector<LinkPair> pairScratch;
    std::vector<RodPair> rodPairs;
    std::vector<RodPair> rodPairScratch;  // the rod pairs before their sort
    std::vector<int> rodPairStart;  // the sort's counts and starts, by particle (one more than particles)
    std::vector<LinkPair> reportPairs;
    // The contact solve's schedule: the step's pairs in levels, where a pair takes the lowest level that no
    // pair before it in linkPairs sharing a particle with it has taken. Pairs of one level share no
    // particle, so the pairs of a level may be solved side by side or one after another alike. Level l is
    // scheduledPairs[levelStart[l] .. levelStart[l + 1]), in list order (so by first substep).
    std::vector<LinkPair> scheduledPairs;
    std::vector<int> levelStart;
    // The eight-lane path keeps the schedule one array per field instead (with a block of eight of room
    // past the last pair), and gathers the pairs of a level found touching in touchingA and touchingB.
    std::vector<int> scheduledA, scheduledB, scheduledFirst;
    std::vector<float> scheduledNormalX, scheduledNormalY, scheduledNormalZ, scheduledRadii;
    std::vector<int> touchingA, touchingB;
    std::vector<int> pairLevel;            // scratch: the level of each pair of linkPairs
    std::vector<uint32_t> particleLevels;  // scratch: bit l set when a pair at the particle has level l
    // Scratch for the levels past the 32 bits, should a particle ever be in that many pairs: one more than
    // the highest such level (less 32) of a pair seen at the particle.
    std::vector<int> particleLevel;
    float damping = 1.0f;  // velocity factor per substep

    // Report.
    std::vector<RopeContact> contacts;
    std::vector<Subscriber> subscribers;
    std::vector<Subscriber> pending;  // subscribed during a report
    uint32_t nextSubscription = 1;

    ActorSlot* Find(RopeActorId id);
    const ActorSlot* Find(RopeActorId id) const;
    void RebuildRanges();
    void RefreshRange(int slotIndex);
};

// ---- Stages of one step ----------------------------------------------------------------------------------
//
// Each stage is one function over the packed arrays, run in this order in every substep. The stretch solve
// comes after the contacts: it is exact, so every substep ends with the ropes at their length, and what it
// gives back to the contacts is a fraction of a millimetre. The other way round, a rope pulled taut around
// a rod had the rod push its particles out after the solve and kept links 5% long. The rods are met once
// more after the stretch (a handful of pairs), and the board last of all, so no substep ends inside either.

enum class RopeStage {
    Prepare,          // once per step: particle reach, grid, candidate pairs (RopeBroadphase.cpp)
    Integrate,        // damping, gravity, predicted positions (fused into BoardVelocities after substep 1)
    PinnedEnds,       // pinned ends eased along their handle's path
    Bend,             // straightness of each particle triple
    RopeContacts,     // link against link (capsules), with friction
    RodContacts,      // particle against rod capsules, with friction
    Stretch,          // link lengths, solved exactly per rope; then RodContacts again
    BoardVelocities,  // board plane with friction, velocities from the positions, next prediction
    Report,           // once per step: the contact report from the final positions, when someone listens
};

// The lanes of the path that runs: `asked` as RopeSolverDef::lanes has it, within what the processor has.
int PathLanes(int asked);
void PrepareStep(RopeWorld& world, float dt);
// The contact solve's levels for the step's pairs (RopeWorld::scheduledPairs).
void ScheduleContacts(RopeWorld& world);
// The broadphase: boxes fattened by the radii, by `extra`, and by each particle's reach when `useReach`.
void BuildLinkGrid(RopeWorld& world, float extra, bool useReach);
void FindLinkPairs(RopeWorld& world, bool useReach, std::vector<LinkPair>& out);
void FindRodPairs(RopeWorld& world);
void Integrate(RopeWorld& world, float h);
// The pinned ends, a fraction alpha of the way along this step's handle path.
void MovePinnedEnds(RopeWorld& world, float alpha);
void SolveStretch(RopeWorld& world, float h);
void SolveBend(RopeWorld& world);
void SolveRopeContacts(RopeWorld& world, int substep);
void SolveRodContacts(RopeWorld& world);
void SolveBoardAndVelocities(RopeWorld& world, float h, bool integrateNext);
void BuildReport(RopeWorld& world);

}  // namespace platform::rope_detail
