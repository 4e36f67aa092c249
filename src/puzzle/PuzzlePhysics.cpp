#include "puzzle/PuzzlePhysics.h"

#include <algorithm>

#include "puzzle/PhysicsCollider.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

PuzzlePhysics::PuzzlePhysics() : mState(std::make_shared<State>()) {}

void PuzzlePhysics::Awake() {
    // The hook outlives nothing: it reads this component through its id and does nothing once it is gone.
    GetWorld().AddPhysicsStep([self = Ref<PuzzlePhysics>(this)](float dt) {
        if (PuzzlePhysics* p = self.Get(); p && p->IsActive()) p->Step(dt);
    });
}

void PuzzlePhysics::Step(float dt) {
    RefreshColliders();
    for (const Ref<RopeActorComponent>& a : mState->actors)
        if (RopeActorComponent* actor = a.Get()) actor->PushHandlePoses();
    mState->solver.Step(dt);
}

std::optional<PuzzleRayHit> PuzzlePhysics::Raycast(const Vec3& origin, const Vec3& direction,
                                                   float maxDistance, uint32_t layerMask) const {
    RefreshColliders();
    auto hit = mState->physics.Raycast(origin, direction, maxDistance, layerMask);
    if (!hit) return std::nullopt;
    for (const Ref<PhysicsCollider>& c : mState->colliders)
        if (PhysicsCollider* collider = c.Get(); collider && collider->Id() == hit->collider)
            return PuzzleRayHit{&collider->Object(), hit->point, hit->distance};
    return std::nullopt;
}

template <typename T>
static void AddOnce(std::vector<Ref<T>>& list, T* item) {
    for (const Ref<T>& r : list)
        if (r.Get() == item) return;
    list.emplace_back(item);
}

template <typename T>
static void RemoveFrom(std::vector<Ref<T>>& list, T* item) {
    // Entries whose objects are gone go as well.
    std::erase_if(list, [item](const Ref<T>& r) { return r.Get() == nullptr || r.Get() == item; });
}

void PuzzlePhysics::Register(RopeActorComponent* actor) {
    AddOnce(mState->actors, actor);
}
void PuzzlePhysics::Unregister(RopeActorComponent* actor) {
    RemoveFrom(mState->actors, actor);
}
void PuzzlePhysics::Register(PhysicsCollider* collider) {
    AddOnce(mState->colliders, collider);
}
void PuzzlePhysics::Unregister(PhysicsCollider* collider) {
    RemoveFrom(mState->colliders, collider);
}

void PuzzlePhysics::RefreshColliders() const {
    for (const Ref<PhysicsCollider>& c : mState->colliders)
        if (PhysicsCollider* collider = c.Get()) collider->Refresh(const_cast<PuzzlePhysics&>(*this));
}
