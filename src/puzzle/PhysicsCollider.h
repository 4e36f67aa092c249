#pragma once
// A ray-cast collider on its object's pose (rods on the rod layer, the board's base on the base layer). With
// RopeObstacle set its capsule also stands in the rope solver, so ropes wrap around the rods instead of
// passing through them. Registered with the board's physics while active.

#include "platform/physics/PhysicsWorld.h"
#include "platform/rope/RopeSolver.h"
#include "platform/scene/World.h"

class PuzzlePhysics;

class PhysicsCollider : public platform::ComponentT<PhysicsCollider> {
  public:
    static constexpr std::string_view kTypeName = "PhysicsCollider";

    platform::ColliderDef Def;
    bool RopeObstacle = false;  // capsules only

    platform::ColliderId Id() const { return mCollider; }
    // The capsule's two end centres in world units.
    void CapsuleEnds(platform::Vec3& a, platform::Vec3& b, float& radius) const;
    // Copies the object's world pose in.
    void Refresh(PuzzlePhysics& physics) const;
    // Centre of the shape in world units (what a tap aims at).
    platform::Vec3 WorldCenter() const { return Object().TransformPoint(Def.center); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }
    void OnCloned(const platform::CloneMap&) override {
        mPhysics = {};
        mCollider = {};
        mObstacle = {};
    }

  private:
    platform::Ref<PuzzlePhysics> mPhysics;
    platform::ColliderId mCollider;
    platform::RopeColliderId mObstacle;
};
