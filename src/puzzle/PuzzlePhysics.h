#pragma once
// The board's physics: the rope solver and the ray-cast world, on the solver's scene object. Rope actors and
// colliders below this object register themselves while they are active; once per fixed step the handles'
// poses and the rods' shapes are copied in and the solver steps (after every FixedUpdate, so a handle moved
// by the rope controller in this step drags its rope in the same step).
//
// Members register a call that copies their poses in, so this file knows nothing of the components that sit
// on it (PhysicsCollider, RopeActorComponent): they include it, never the other way round.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/PhysicsWorld.h"
#include "platform/rope/RopeSolver.h"
#include "platform/scene/World.h"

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

    // A collider of the ray-cast world carried by `object`; `refresh` copies its pose in (before every step
    // and every ray cast). A second registration of one collider id does nothing.
    void RegisterCollider(platform::ColliderId id, platform::GameObject& object,
                          std::function<void(PuzzlePhysics&)> refresh);
    void UnregisterCollider(platform::ColliderId id);
    // A rope actor's object; `pushHandlePoses` copies its handles' poses into the solver before every step.
    // A second registration of one object does nothing.
    void RegisterActor(platform::GameObject& object, std::function<void(PuzzlePhysics&)> pushHandlePoses);
    void UnregisterActor(const platform::GameObject& object);
    // Copies every registered collider's pose into the ray-cast world and the solver.
    void RefreshColliders() const;

    // The physics of the board an object stands on (the nearest ancestor carrying one).
    static PuzzlePhysics* Of(const platform::GameObject& o) {
        return o.GetComponentInParent<PuzzlePhysics>();
    }

    void Awake() override;
    void OnDestroy() override;
    void OnCloned(const platform::CloneMap&) override { mStep = {}; }

  private:
    // Shared so the component stays copyable; the scene makes this object directly, never from a template.
    // In registration order; an entry whose object is gone is skipped, and dropped at the next
    // unregistration.
    struct Member {
        platform::ObjRef object;
        platform::ColliderId collider;  // colliders only
        std::function<void(PuzzlePhysics&)> sync;
    };
    struct State {
        platform::RopeSolver solver;
        platform::PhysicsWorld physics;
        std::vector<Member> actors;
        std::vector<Member> colliders;
    };
    std::shared_ptr<State> mState;
    platform::PhysicsStepId mStep;  // this component's step in the world, removed with it
};
