#include "puzzle/RopeCollisionManager.h"

#include <cmath>

#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

namespace {
Rope* RopeOfParticle(const RopeSolver& solver, int32_t particle) {
    const auto actors = solver.ParticleActors();
    if (particle < 0 || particle >= static_cast<int32_t>(actors.size())) return nullptr;
    GameObject* actorObject = RopeActorComponent::ObjectOf(solver, actors[particle]);
    GameObject* parent = actorObject ? actorObject->Parent() : nullptr;
    return parent ? parent->GetComponent<Rope>() : nullptr;
}

// Degrees from 0 to 180; 0 when either vector is zero.
float AngleBetween(const Vec3& a, const Vec3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0;
    const float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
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
        if (a && b && a != b && contact.distance < mCloseDistance) AddContactInfo(*a, *b, contact);
    }
    CheckKnodes();
    IsDone = true;
}

void RopeCollisionManager::AddContactInfo(const Rope& particle, const Rope& other,
                                          const RopeContact& contact) {
    const ActorContactInfo key(particle.RopeIndex, other.RopeIndex);
    for (auto& [k, list] : mActorToActorContacts) {
        if (k == key) {
            list.push_back(contact);
            return;
        }
    }
    mActorToActorContacts.push_back({key, {contact}});
}

void RopeCollisionManager::CheckKnodes() {
    for (const auto& [key, list] : mActorToActorContacts) {
        float m = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                const Vec3 pi(list[i].point), pj(list[j].point);
                if (glm::distance(pi, pj) >= kPointDistance) continue;
                m = std::max(m, AngleBetween(Vec3(list[i].normal), Vec3(list[j].normal)));
            }
        }
        if (m > kOppositeAngle) {
            mCollidingActors.push_back(key.ThisRopeIndex);
            mCollidingActors.push_back(key.OtherRopeIndex);
        }
    }
}

void RopeCollisionManager::OnDisable() {
    // In a teardown the solver's object may have gone first, and the solver with it.
    const bool solverGone = !SolverOwner.Id().IsNone() && !SolverOwner.Get();
    if (Solver && !solverGone && mSubscription.IsValid()) Solver->Unsubscribe(mSubscription);
    mSubscription = {};
}
