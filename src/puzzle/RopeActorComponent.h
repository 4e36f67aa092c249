#pragma once
// Binds one rope actor of the board's solver to the scene: the actor joins the solver when this object
// becomes active (under the board's physics object) and leaves it when the object is deactivated or
// destroyed. Its two ends follow the StartHandle and EndHandle objects.
//
// The initialisation switch `Init` decides how the particles are made when the actor joins: from the
// authored straight shape between the handles (FromShape), or from the eleven stored arrays (FromState).

#include "platform/rope/RopeSolver.h"
#include "platform/scene/World.h"

class PuzzlePhysics;

class RopeActorComponent : public platform::ComponentT<RopeActorComponent> {
  public:
    static constexpr std::string_view kTypeName = "RopeActorComponent";

    // ---- Authored
    platform::RopeInit Init = platform::RopeInit::FromShape;
    platform::RopeParticleState State;  // FromState
    int ParticleCount = 48;
    float Radius = 0.025f;
    float RestLength = 0;  // world units; 0 takes the distance between the handles
    platform::Vec4 Color{1, 1, 1, 1};
    platform::ObjRef StartHandle;
    platform::ObjRef EndHandle;

    // ---- Runtime
    platform::RopeActor Actor() const;
    bool HasActor() const { return Actor().IsValid(); }
    float CurrentLength() const { return Actor().CurrentLength(); }
    float GetRestLength() const { return Actor().RestLength(); }
    // The length cursor.
    void SetRestLength(float length) { Actor().SetRestLength(length); }
    platform::RopeParticleState GetParticleState() const { return Actor().GetParticleState(); }

    // Copies the handle objects' poses into the solver (before each step).
    void PushHandlePoses();
    platform::RopePose HandlePose(const platform::ObjRef& handle) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }
    void OnCloned(const platform::CloneMap& map) override {
        StartHandle.Remap(map);
        EndHandle.Remap(map);
        mPhysics = {};
        mActor = {};
    }

    // The scene object of the actor with this solver id, from the id stored with the actor.
    static platform::GameObject* ObjectOf(const platform::RopeSolver& solver, platform::RopeActorId id);

  private:
    platform::Ref<PuzzlePhysics> mPhysics;
    platform::RopeActorId mActor;
};
