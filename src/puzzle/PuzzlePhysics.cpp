/*
 * Drives the rope solver and the ray-cast world from lists of registered members. Each step pulls
 * in collider poses, then rope handle poses, and only then advances the solver, so it works on
 * current positions. Ray casts refresh the colliders too, because objects may have moved since the
 * last step.
 */
#include "puzzle/PuzzlePhysics.h"

#include <algorithm>

using namespace platform;

PuzzlePhysics::PuzzlePhysics() : mState(std::make_shared<State>()) {}

void PuzzlePhysics::Awake() {
    // Through a handle, so a step that runs before the destroy has been carried out does nothing.
    mStep = GetWorld().AddPhysicsStep([self = Ref<PuzzlePhysics>(this)](float dt) {
        if (PuzzlePhysics* p = self.Get(); p && p->IsActive()) p->Step(dt);
    });
}

void PuzzlePhysics::OnDestroy() {
    GetWorld().RemovePhysicsStep(mStep);
    mStep = {};
}

void PuzzlePhysics::Step(float dt) {
    RefreshColliders();
    // The loop walks the list itself, so a sync call must not register or unregister an actor.
    for (const Member& a : mState->actors)
        if (a.object.Get()) a.sync(*this);
    mState->solver.Step(dt);
}

std::optional<PuzzleRayHit> PuzzlePhysics::Raycast(const Vec3& origin, const Vec3& direction,
                                                   float maxDistance, uint32_t layerMask) const {
    RefreshColliders();
    auto hit = mState->physics.Raycast(origin, direction, maxDistance, layerMask);
    if (!hit) return std::nullopt;
    // The ray-cast world knows only ids, so the object is looked up here. If the nearest hit
    // belongs to no live entry, the result is empty and nothing farther along the ray is tried.
    for (const Member& c : mState->colliders)
        if (GameObject* object = c.object.Get(); object && c.collider == hit->collider)
            return PuzzleRayHit{object, hit->point, hit->distance};
    return std::nullopt;
}

void PuzzlePhysics::RegisterCollider(ColliderId id, GameObject& object,
                                     std::function<void(PuzzlePhysics&)> refresh) {
    for (const Member& c : mState->colliders)
        if (c.collider == id) return;
    mState->colliders.push_back(Member{ObjRef(&object), id, std::move(refresh)});
}

void PuzzlePhysics::UnregisterCollider(ColliderId id) {
    // Entries whose objects are gone go as well.
    std::erase_if(mState->colliders, [id](const Member& c) { return !c.object.Get() || c.collider == id; });
}

void PuzzlePhysics::RegisterActor(GameObject& object, std::function<void(PuzzlePhysics&)> pushHandlePoses) {
    // A dead entry does not block a new registration.
    for (const Member& a : mState->actors)
        if (a.object.Id() == object.Id() && a.object.Get()) return;
    mState->actors.push_back(Member{ObjRef(&object), {}, std::move(pushHandlePoses)});
}

void PuzzlePhysics::UnregisterActor(const GameObject& object) {
    const ObjectId id = object.Id();
    std::erase_if(mState->actors, [id](const Member& a) { return !a.object.Get() || a.object.Id() == id; });
}

void PuzzlePhysics::RefreshColliders() const {
    for (const Member& c : mState->colliders)
        if (c.object.Get()) c.sync(const_cast<PuzzlePhysics&>(*this));
}
