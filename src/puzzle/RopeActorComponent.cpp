/*
 * Puts a rope actor into the board's solver, feeds it the handle poses and keeps the states around
 * the last fixed step for drawing. OnEnable adds the actor and registers a hook to BeforeStep,
 * which saves the old state and then pushes the new handle targets. DrawnPositions and
 * DrawnHandlePose blend those states only while HasPreviousStep holds. OnDisable removes actor and
 * hook together.
 */
#include "puzzle/RopeActorComponent.h"

#include "platform/log/Log.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/PuzzlePhysics.h"

using namespace platform;

namespace {
uint64_t Pack(ObjectId id) {
    // The index fills the high 32 bits and the generation the low ones: index 3, generation 2
    // gives 0x0000000300000002. The cast precedes the shift because a 32-bit value cannot be
    // shifted by 32.
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}
ObjectId Unpack(uint64_t v) {
    return ObjectId{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

// Shorter of the two ways round; exact at both ends.
Quat Nlerp(const Quat& a, Quat b, float t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    // A quaternion and its negative are the same rotation; flipping one when the dot product is
    // negative takes the shorter way. The blend is then normalised, as mixing unit quaternions
    // shortens them.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}
}  // namespace

RopeActor RopeActorComponent::Actor() const {
    // Without physics an invalid actor is returned, which callers detect through IsValid.
    PuzzlePhysics* physics = mPhysics.Get();
    return physics ? physics->Solver().Actor(mActor) : RopeActor{};
}

RopePose RopeActorComponent::HandlePose(const ObjRef& handle) const {
    GameObject* h = handle.Get();
    if (!h) return RopePose{};
    return RopePose{h->Position(), h->Rotation()};
}

void RopeActorComponent::PushHandlePoses() {
    RopeActor actor = Actor();
    if (!actor.IsValid()) return;
    // A handle object that is gone leaves its end where the last pose put it.
    if (StartHandle.Get()) actor.SetHandleTarget(RopeEnd::Start, HandlePose(StartHandle));
    if (EndHandle.Get()) actor.SetHandleTarget(RopeEnd::End, HandlePose(EndHandle));
}

void RopeActorComponent::BeforeStep() {
    RopeActor actor = Actor();
    if (!actor.IsValid()) return;
    const auto positions = actor.Positions();
    mPrevious.assign(positions.begin(), positions.end());
    // The last poses move back before new ones overwrite them, which leaves the pair on either
    // side of the coming step.
    mPreviousHandles[0] = mHandles[0];
    mPreviousHandles[1] = mHandles[1];
    // As PushHandlePoses gives them: a handle object that is gone leaves its end where it was.
    if (StartHandle.Get()) mHandles[0] = HandlePose(StartHandle);
    if (EndHandle.Get()) mHandles[1] = HandlePose(EndHandle);
    mKeptAtStep = GetWorld().Time().fixedStep;
    // Two is enough to know: after the first step mPreviousHandles still holds only the joining
    // pose, and from the second on both poses were given at steps.
    if (mStepsKept < 2) ++mStepsKept;
    if (ChainRenderer* chain = Object().GetComponent<ChainRenderer>(); chain && chain->Enabled())
        chain->KeepStepPoses(*this);
    PushHandlePoses();
}

bool RopeActorComponent::Jumped() const {
    RopeActor actor = Actor();
    const auto positions = actor.Positions();
    // With a different particle count the two arrays cannot be paired index by index.
    if (positions.size() != mPrevious.size()) return true;
    // Nothing the solver moves travels farther than this in a step; a handle or a particle that did was put
    // there. Written so a non-finite distance counts as a jump too.
    const float reach = mPhysics->Solver().Def().maxSpeed * Clock::kFixedDeltaTime;
    // Squared lengths are compared, which saves a root. At a top speed of 10 and a step of 0.02 s
    // the reach is 0.2 and its square 0.04; a move of 0.3 gives 0.09 and counts as a jump.
    const float reach2 = reach * reach;
    auto far = [reach2](const Vec3& a, const Vec3& b) {
        const Vec3 d = b - a;
        return !(glm::dot(d, d) <= reach2);
    };
    for (int e = 0; e < 2; ++e)
        if (far(mPreviousHandles[e].position, mHandles[e].position)) return true;
    for (size_t i = 0; i < positions.size(); ++i)
        if (far(mPrevious[i], positions[i])) return true;
    return false;
}

bool RopeActorComponent::HasPreviousStep() const {
    // HasActor is tested before Jumped, which reads the solver through mPhysics. The step number
    // rules out a rope that was not stepped in the latest fixed step.
    return mStepsKept >= 2 && HasActor() && mKeptAtStep == GetWorld().Time().fixedStep && !Jumped();
}

void RopeActorComponent::DrawnPositions(float alpha, std::vector<Vec3>& out) const {
    const auto positions = Actor().Positions();
    // Filled with the stepped positions first, so the early return below already leaves a full
    // result.
    out.assign(positions.begin(), positions.end());
    alpha = Clamp01(alpha);
    if (alpha >= 1 || !HasPreviousStep()) return;
    // mix is exact at both ends: alpha 0 gives the state before the step bit for bit.
    for (size_t i = 0; i < out.size(); ++i) out[i] = glm::mix(mPrevious[i], out[i], alpha);
}

bool RopeActorComponent::DrawnHandlePose(RopeEnd end, float alpha, RopePose& out) const {
    // On false, out is left untouched and the caller has to place the handle itself.
    if (!HasPreviousStep()) return false;
    const int e = end == RopeEnd::Start ? 0 : 1;
    alpha = Clamp01(alpha);
    out.position = glm::mix(mPreviousHandles[e].position, mHandles[e].position, alpha);
    out.rotation = Nlerp(mPreviousHandles[e].rotation, mHandles[e].rotation, alpha);
    return true;
}

void RopeActorComponent::OnEnable() {
    // Templates are never simulated, and an actor that already joined is not added twice.
    if (Object().IsTemplate() || HasActor()) return;
    PuzzlePhysics* physics = PuzzlePhysics::Of(Object());
    if (!physics) {
        Log::Error("RopeActorComponent: " + Object().Name() + " is not under the board's physics object");
        return;
    }
    RopeActorDef def;
    def.init = Init;
    def.particleCount = ParticleCount;
    def.radius = Radius;
    def.restLength = RestLength;
    def.color = Color;
    def.startHandle = HandlePose(StartHandle);
    def.endHandle = HandlePose(EndHandle);
    if (Init == RopeInit::FromState) def.state = State;
    def.userData = Pack(Object().Id());
    mActor = physics->Solver().AddActor(def);
    if (!mActor.IsValid()) return;
    // Set only once the solver has given a valid id; until then Actor() stays invalid.
    mPhysics = physics;
    mHandles[0] = def.startHandle;
    mHandles[1] = def.endHandle;
    mStepsKept = 0;
    // The hook holds a Ref and not a bare pointer, so it does nothing once the component is gone.
    physics->RegisterActor(Object(), [self = Ref<RopeActorComponent>(this)](PuzzlePhysics&) {
        if (RopeActorComponent* a = self.Get()) a->BeforeStep();
    });
}

void RopeActorComponent::OnDisable() {
    PuzzlePhysics* physics = mPhysics.Get();
    if (physics) {
        physics->Solver().RemoveActor(mActor);
        physics->UnregisterActor(Object());
    }
    // Clearing the reference makes a second call harmless, as when OnDestroy follows a disable:
    // nothing is removed twice.
    mPhysics = {};
    mActor = {};
    mStepsKept = 0;
}

GameObject* RopeActorComponent::ObjectOf(const RopeSolver& solver, RopeActorId id) {
    World* world = World::Current();
    // A dead id is turned away before its stored user data is read; the data is the object id
    // packed in OnEnable.
    if (!world || !solver.IsAlive(id)) return nullptr;
    return world->Get(Unpack(const_cast<RopeSolver&>(solver).Actor(id).UserData()));
}
