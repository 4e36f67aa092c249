// RopeActor: the per-rope view of the solver that the game binds to its rope objects.

#include <algorithm>
#include <cmath>

#include "platform/rope/RopeFrames.h"
#include "platform/rope/RopeSolver.h"
#include "platform/rope/RopeWorld.h"

namespace platform {

using rope_detail::ActorSlot;
using rope_detail::RopeWorld;

RopeWorld* RopeActor::World() const {
    return mSolver ? mSolver->mWorld.get() : nullptr;
}

// A non-null slot implies a non-null world, which is why methods that fetch both test only the
// slot before using either.
ActorSlot* RopeActor::Slot() const {
    RopeWorld* world = World();
    return world ? world->Find(mId) : nullptr;
}

// Every call resolves the id first, so a handle to a removed actor does nothing and reads as empty.

bool RopeActor::IsValid() const {
    return Slot() != nullptr;
}

void RopeActor::SetHandleTargets(const RopePose& start, const RopePose& end) {
    SetHandleTarget(RopeEnd::Start, start);
    SetHandleTarget(RopeEnd::End, end);
}

// Only the stored pose changes here; an offset captured earlier by SetAttached stays as it was and
// is now relative to the new pose.
void RopeActor::SetHandleTarget(RopeEnd end, const RopePose& pose) {
    ActorSlot* slot = Slot();
    if (!slot) return;
    slot->target[static_cast<int>(end)] = pose;
}

RopePose RopeActor::HandleTarget(RopeEnd end) const {
    ActorSlot* slot = Slot();
    if (!slot) return RopePose{};
    return slot->target[static_cast<int>(end)];
}

// Set the handle target before calling this, because the attachment offset is measured from the
// target stored at that moment.
void RopeActor::SetAttached(RopeEnd end, bool attached) {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return;
    const int e = static_cast<int>(end);
    // Repeating the current state must not recapture the offset, or the particle's present
    // position would replace the one taken when the state last changed.
    if (slot->attached[e] == attached) return;
    slot->attached[e] = attached;
    // The start holds the first particle and the end the last: with first = 10 and count = 5 that
    // is 10 or 14.
    const int particle = e == 0 ? slot->first : slot->first + slot->count - 1;
    const RopePose& t = slot->target[e];
    // The offset is kept in the target's own frame, so rotating it by the target and adding the
    // target position gives back the particle's present place. With an unrotated target at (1, 0,
    // 0) and the particle at (1, 2, 0) it is (0, 2, 0).
    slot->attachOffset[e] = glm::inverse(t.rotation) * (world->x[particle] - t.position);
    slot->pinned[e] = world->x[particle];
    // index1 counts from one and the range index from zero, so an index1 of 3 refreshes range 2.
    world->RefreshRange(static_cast<int>(mId.index1 - 1));
}

bool RopeActor::IsAttached(RopeEnd end) const {
    ActorSlot* slot = Slot();
    if (!slot) return false;
    return slot->attached[static_cast<int>(end)];
}

// Sums the distances between neighbouring particles as they are now, so it can differ from
// RestLength() while the rope is stretched or slack.
float RopeActor::CurrentLength() const {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return 0.0f;
    float length = 0.0f;
    for (int i = slot->first; i < slot->first + slot->count - 1; ++i)
        length += glm::length(world->x[i + 1] - world->x[i]);
    return length;
}

float RopeActor::RestLength() const {
    ActorSlot* slot = Slot();
    if (!slot) return 0.0f;
    return slot->restLength;
}

void RopeActor::SetRestLength(float length) {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return;
    // std::max would let NaN or infinity through, and either would spread into each rest position
    // below.
    if (!std::isfinite(length)) return;
    slot->restLength = std::max(length, rope_detail::kMinRestLength);
    // The rest shape follows, so a stored level keeps the shortened rope.
    const float seg = slot->restLength / static_cast<float>(slot->count - 1);
    // Rest particles lie evenly along x from the origin: length 2 with 5 particles gives 0, 0.5,
    // 1, 1.5 and 2.
    for (int i = 0; i < slot->count; ++i)
        slot->restPositions[i] = glm::vec4(seg * static_cast<float>(i), 0, 0, 1);
    world->RefreshRange(static_cast<int>(mId.index1 - 1));
}

int RopeActor::ParticleCount() const {
    ActorSlot* slot = Slot();
    if (!slot) return 0;
    return slot->count;
}

// Returns -1 for a dead handle because 0 is a valid particle index.
int RopeActor::FirstParticle() const {
    ActorSlot* slot = Slot();
    if (!slot) return -1;
    return slot->first;
}

// The span views the world's own array without copying, so don't keep it across anything that
// resizes that array.
std::span<const glm::vec3> RopeActor::Positions() const {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return {};
    return std::span<const glm::vec3>(world->x).subspan(slot->first, slot->count);
}

std::span<const glm::vec3> RopeActor::Velocities() const {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return {};
    return std::span<const glm::vec3>(world->v).subspan(slot->first, slot->count);
}

// Reads the first particle's radius only; CenterLine() passes on the radius of each particle.
float RopeActor::Radius() const {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return 0.0f;
    return world->radius[slot->first];
}

RopeParticleState RopeActor::GetParticleState() const {
    RopeParticleState state;
    GetParticleState(state);
    return state;
}

// A dead handle leaves out untouched. Although const, this may write to the slot: missing
// orientations are built from the current positions and cached there, so later calls reuse them
// while the flag stays set.
void RopeActor::GetParticleState(RopeParticleState& out) const {
    ActorSlot* slot = Slot();
    if (!slot) return;
    auto positions = Positions();
    auto velocities = Velocities();
    out.Positions.assign(positions.begin(), positions.end());
    out.Velocities.assign(velocities.begin(), velocities.end());
    out.RestPositions = slot->restPositions;
    if (!slot->orientationsGiven) {
        rope_detail::ParallelTransportFrames(positions, slot->orientations);
        slot->orientationsGiven = true;  // valid until the next step
    }
    out.Orientations = slot->orientations;
    out.RestOrientations = slot->restOrientations;
    out.AngularVelocities = slot->angularVelocities;
    out.InvMasses = slot->invMasses;
    out.InvRotationalMasses = slot->invRotationalMasses;
    out.Phases = slot->phases;
    out.PrincipalRadii = slot->principalRadii;
    out.Colors = slot->colors;
}

void RopeActor::CenterLine(int subdivisions, std::vector<RopeCenterPoint>& out) const {
    RopeWorld* world = World();
    ActorSlot* slot = Slot();
    if (!slot) return;
    rope_detail::BuildCenterLine(Positions(),
                                 std::span<const float>(world->radius).subspan(slot->first, slot->count),
                                 subdivisions, out);
}

// The list is cleared before the lookup, so a dead handle leaves no old poses behind.
void RopeActor::ChainLinks(int count, const glm::vec3& linkScale, std::vector<RopeLinkPose>& out) const {
    out.clear();
    ActorSlot* slot = Slot();
    if (!slot) return;
    rope_detail::BuildChainLinks(Positions(), count, linkScale, out);
}

// Uses the rest length, so the count stays steady while the rope stretches. Rest length 1 with
// links of 0.6 scaled by 0.5 gives 1 / 0.3, rounded to 3.
int RopeActor::ChainLinkCount(float linkLength, const glm::vec3& linkScale) const {
    ActorSlot* slot = Slot();
    if (!slot) return 0;
    const float length = linkLength * linkScale.z;
    // Written as a negated test so that NaN is caught along with zero and negative lengths.
    if (!(length > 0)) return 1;
    return std::max(1, static_cast<int>(std::lround(slot->restLength / length)));
}

uint64_t RopeActor::UserData() const {
    ActorSlot* slot = Slot();
    if (!slot) return 0;
    return slot->userData;
}

}  // namespace platform
