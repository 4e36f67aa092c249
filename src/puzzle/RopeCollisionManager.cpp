/*
 * Runs one tangle check at a time between the rope solver and TangleRule. InitializeCollisionData
 * clears the old answer and subscribes; the solver's next contact report reaches
 * Actor_OnCollision, which unsubscribes, files the contacts that count, has them judged and only
 * then raises IsDone. A caller that polls IsDone therefore finds CollidingActors complete once it
 * is true. Without a Solver nothing is subscribed and IsDone stays false.
 */
#include "puzzle/RopeCollisionManager.h"

#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {
// Goes from particle to solver actor to that actor's object, whose parent carries the Rope. A gap
// anywhere in the chain gives null, and such a contact is skipped.
Rope* RopeOfParticle(const RopeSolver& solver, int32_t particle) {
    const auto actors = solver.ParticleActors();
    if (particle < 0 || particle >= static_cast<int32_t>(actors.size())) return nullptr;
    GameObject* actorObject = RopeActorComponent::ObjectOf(solver, actors[particle]);
    GameObject* parent = actorObject ? actorObject->Parent() : nullptr;
    return parent ? parent->GetComponent<Rope>() : nullptr;
}
}  // namespace

void RopeCollisionManager::InitializeCollisionData() {
    IsDone = false;
    mCollidingActors.clear();
    mActorToActorContacts.clear();
    if (!Solver) return;
    if (mSubscription.IsValid()) return;  // already listening: the next report answers this request too
    Ref<RopeCollisionManager> self(this);
    mSubscription =
        Solver->SubscribeContacts([self](const RopeSolver& solver, std::span<const RopeContact> c) {
            if (RopeCollisionManager* m = self.Get()) m->Actor_OnCollision(solver, c);
        });
}

void RopeCollisionManager::Actor_OnCollision(const RopeSolver& solver,
                                             std::span<const RopeContact> contacts) {
    // Every request gets exactly one report.
    if (Solver && mSubscription.IsValid()) Solver->Unsubscribe(mSubscription);
    mSubscription = {};
    for (const RopeContact& contact : contacts) {
        const Rope* a = RopeOfParticle(solver, contact.particleA);
        const Rope* b = RopeOfParticle(solver, contact.particleB);
        if (a && b && a != b && TangleRule::Counts(a->RopeIndex, b->RopeIndex, contact))
            AddContactInfo(*a, *b, contact);
    }
    CheckKnodes();
    IsDone = true;
}

void RopeCollisionManager::AddContactInfo(const Rope& particle, const Rope& other,
                                          const RopeContact& contact) {
    TangleRule::File(mActorToActorContacts, particle.RopeIndex, other.RopeIndex, contact);
}

void RopeCollisionManager::CheckKnodes() {
    const TangleRule::Result result = TangleRule::Judge(mActorToActorContacts);
    // The list was emptied by the request, so it holds this check's ropes only. A rope in two
    // tangled pairs appears twice: pairs (1,2) and (1,3) give 1, 2, 1, 3.
    mCollidingActors.insert(mCollidingActors.end(), result.CollidingActors.begin(),
                            result.CollidingActors.end());
}

void RopeCollisionManager::OnDisable() {
    // In a teardown the solver's object may have gone first, and the solver with it.
    const bool solverGone = !SolverOwner.Id().IsNone() && !SolverOwner.Get();
    if (Solver && !solverGone && mSubscription.IsValid()) Solver->Unsubscribe(mSubscription);
    mSubscription = {};
}
