#include "puzzle/RopeActorComponent.h"

#include "platform/log/Log.h"
#include "puzzle/PuzzlePhysics.h"

using namespace platform;

namespace {
uint64_t Pack(ObjectId id) {
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}
ObjectId Unpack(uint64_t v) {
    return ObjectId{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}
}  // namespace

RopeActor RopeActorComponent::Actor() const {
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

void RopeActorComponent::OnEnable() {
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
    mPhysics = physics;
    physics->RegisterActor(Object(), [self = Ref<RopeActorComponent>(this)](PuzzlePhysics&) {
        if (RopeActorComponent* a = self.Get()) a->PushHandlePoses();
    });
}

void RopeActorComponent::OnDisable() {
    PuzzlePhysics* physics = mPhysics.Get();
    if (physics) {
        physics->Solver().RemoveActor(mActor);
        physics->UnregisterActor(Object());
    }
    mPhysics = {};
    mActor = {};
}

GameObject* RopeActorComponent::ObjectOf(const RopeSolver& solver, RopeActorId id) {
    World* world = World::Current();
    if (!world || !solver.IsAlive(id)) return nullptr;
    return world->Get(Unpack(const_cast<RopeSolver&>(solver).Actor(id).UserData()));
}
