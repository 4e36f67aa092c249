/*
 * Ties a collider to the physics of the board above its object. Enabling adds the shape and
 * registers a refresh call, through which the physics later pulls the pose in; disabling undoes
 * both.
 */
#include "puzzle/PhysicsCollider.h"

#include "puzzle/PuzzlePhysics.h"

using namespace platform;

void PhysicsCollider::CapsuleEnds(Vec3& a, Vec3& b, float& radius) const {
    const Vec3 s = Object().LossyScale();
    // The wider of x and z scales the radius: half height 1 and radius 0.5 under scale (2, 3, 1)
    // give 3 and 1.
    const float h = Def.halfHeight * std::abs(s.y);
    radius = Def.radius * std::max(std::abs(s.x), std::abs(s.z));
    const Vec3 c = Object().TransformPoint(Def.center);
    const Vec3 up = Object().Up();
    a = c - up * h;
    b = c + up * h;
}

void PhysicsCollider::Refresh(PuzzlePhysics& physics) const {
    if (!mCollider.IsValid()) return;
    const Vec3 s = Object().LossyScale();
    physics.Physics().SetPose(mCollider, Object().Position(), Object().Rotation(), s);
    if (mObstacle.IsValid()) {
        Vec3 a, b;
        float r = 0;
        CapsuleEnds(a, b, r);
        physics.Solver().SetCapsule(mObstacle, a, b, r);
    }
}

void PhysicsCollider::OnEnable() {
    // A valid id means already registered; adding again would lose the id needed to remove the
    // first collider.
    if (Object().IsTemplate() || mCollider.IsValid()) return;
    PuzzlePhysics* physics = PuzzlePhysics::Of(Object());
    if (!physics) return;
    mPhysics = physics;
    mCollider = physics->Physics().AddCollider(Def);
    if (RopeObstacle && Def.shape == ColliderShape::Capsule) {
        Vec3 a, b;
        float r = 0;
        CapsuleEnds(a, b, r);
        mObstacle = physics->Solver().AddCapsule(a, b, r);
    }
    // Through a handle: the physics may outlive this component.
    physics->RegisterCollider(mCollider, Object(), [self = Ref<PhysicsCollider>(this)](PuzzlePhysics& p) {
        if (const PhysicsCollider* c = self.Get()) c->Refresh(p);
    });
    Refresh(*physics);
}

void PhysicsCollider::OnDisable() {
    // OnDestroy runs this again after a disable; the cleared reference then makes it do nothing.
    if (PuzzlePhysics* physics = mPhysics.Get()) {
        physics->Physics().RemoveCollider(mCollider);
        if (mObstacle.IsValid()) physics->Solver().RemoveCapsule(mObstacle);
        physics->UnregisterCollider(mCollider);
    }
    mPhysics = {};
    mCollider = {};
    mObstacle = {};
}
