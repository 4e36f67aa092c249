#pragma once
// The board's physics: the rope solver and the ray-cast world, on the solver's scene object. Rope actors and
// colliders below this object register themselves while they are active; once per fixed step the handles'
// poses and the rods' shapes are copied in and the solver steps (after every FixedUpdate, so a handle moved
// by the rope controller in this step drags its rope in the same step).

#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/PhysicsWorld.h"
#include "platform/rope/RopeSolver.h"
#include "platform/scene/World.h"

class RopeActorComponent;
class PhysicsCollider;

struct PuzzleRayHit {
    platform::GameObject* object = nullptr;  // the object carrying the hit collider
    platform::Vec3 point{0};
    float distance = 0;
};

class PuzzlePhysics : public platform::ComponentT<PuzzlePhysics> {
  public:
    static constexpr std::string_view kTypeName = "PuzzlePhysics";

    PuzzlePhysics();

    platform::RopeSolver& Solver() const { return mState->solver; }
    platform::PhysicsWorld& Physics() const { return mState->physics; }

    // The nearest collider on the mask's layers along the ray, within maxDistance world units.
    std::optional<PuzzleRayHit> Raycast(const platform::Vec3& origin, const platform::Vec3& direction,
                                        float maxDistance, uint32_t layerMask) const;

    // One fixed step: poses in, then the solver.
    void Step(float dt);

    void Register(RopeActorComponent* actor);
    void Unregister(RopeActorComponent* actor);
    void Register(PhysicsCollider* collider);
    void Unregister(PhysicsCollider* collider);
    // Copies every registered collider's pose into the ray-cast world and the solver.
    void RefreshColliders() const;

    // The physics of the board an object stands on (the nearest ancestor carrying one).
    static PuzzlePhysics* Of(const platform::GameObject& o) {
        return o.GetComponentInParent<PuzzlePhysics>();
    }

    void Awake() override;

  private:
    // Shared so the component stays copyable; the scene makes this object directly, never from a template.
    struct State {
        platform::RopeSolver solver;
        platform::PhysicsWorld physics;
        std::vector<platform::Ref<RopeActorComponent>> actors;
        std::vector<platform::Ref<PhysicsCollider>> colliders;
    };
    std::shared_ptr<State> mState;
};
