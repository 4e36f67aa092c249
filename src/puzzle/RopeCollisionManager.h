#pragma once
// Decides, on request, which ropes are tangled. A request listens to exactly one contact report of the rope
// solver, keeps the close contacts between two different ropes, files them by ordered rope pair, and calls a
// pair tangled when two of its contacts lie close together but push in nearly opposite directions — what a
// rope wrapped around another produces. A simple crossing pushes one way only and passes. The rule itself is
// TangleRule's; this component ties it to the solver and to the ropes of the scene.

#include <span>
#include <vector>

#include "platform/rope/RopeSolver.h"
#include "platform/scene/World.h"
#include "puzzle/TangleRule.h"

class Rope;

class RopeCollisionManager : public platform::ComponentT<RopeCollisionManager> {
  public:
    static constexpr std::string_view kTypeName = "RopeCollisionManager";

    platform::RopeSolver* Solver = nullptr;  // set in the scene
    platform::ObjRef SolverOwner;  // the object whose component owns Solver: gone means Solver is too
    bool IsDone = false;

    static constexpr float mCloseDistance = TangleRule::kCloseDistance;

    // Requests a check: the next report of the solver answers it.
    void InitializeCollisionData();
    void Actor_OnCollision(const platform::RopeSolver& solver,
                           std::span<const platform::RopeContact> contacts);
    void AddContactInfo(const Rope& particle, const Rope& other, const platform::RopeContact& contact);
    void CheckKnodes();

    // The filed contacts, in filing order of their keys.
    const FiledContacts& Contacts() const { return mActorToActorContacts; }
    bool IsListening() const { return mSubscription.IsValid(); }
    // The rope numbers the last check found tangled (two per tangled pair); empty while a check waits.
    const std::vector<int32_t>& CollidingActors() const { return mCollidingActors; }

    void OnDisable() override;

  private:
    FiledContacts mActorToActorContacts;
    platform::RopeSubscription mSubscription;
    std::vector<int32_t> mCollidingActors;
};
