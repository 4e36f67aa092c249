#pragma once
// Binds one rope actor of the board's solver to the scene: the actor joins the solver when this object
// becomes active (under the board's physics object) and leaves it when the object is deactivated or
// destroyed. Its two ends follow the StartHandle and EndHandle objects.
//
// The initialisation switch `Init` decides how the particles are made when the actor joins: from the
// authored straight shape between the handles (FromShape), or from the eleven stored arrays (FromState).
//
// Drawing between fixed steps: the solver steps at 50 Hz while frames come faster, so what is drawn of the
// rope and its handles stands between the state before the last fixed step and the state after it, the
// frame's step alpha of the way (Clock::stepAlpha). Before every solver step this component copies the
// rope's positions and keeps the handle poses it gives the solver; nothing of this goes back into the
// solver, and game logic, picking and physics read the stepped state as before.

#include <vector>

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

    // ---- Drawing between fixed steps
    // Whether the frame can draw between the last two states: the rope was stepped in the latest fixed step,
    // it has been stepped before since it joined the solver, and nothing of it jumped in that step (no
    // particle or handle moved farther than the solver lets a particle travel in one step, its particle
    // count stayed, no ForgetPreviousStep since).
    bool HasPreviousStep() const;
    // The particle positions to draw, alpha (0 to 1) of the way from the state before the last step to the
    // state after it; the stepped positions themselves when there is no previous step. `out` keeps its
    // capacity, so a rope of steady particle count allocates nothing.
    void DrawnPositions(float alpha, std::vector<platform::Vec3>& out) const;
    // Where a handle is drawn: alpha of the way from its pose at the step before the last to its pose at the
    // last step, as the solver was given them. False when there is no previous step: the handle is drawn
    // where its object stands.
    bool DrawnHandlePose(platform::RopeEnd end, float alpha, platform::RopePose& out) const;
    // After the rope or a handle has been put somewhere in one go: the frames until the next step draw the
    // stepped state instead of a sweep across the jump.
    void ForgetPreviousStep() { mStepsKept = 0; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }
    void OnCloned(const platform::CloneMap& map) override {
        StartHandle.Remap(map);
        EndHandle.Remap(map);
        mPhysics = {};
        mActor = {};
        mStepsKept = 0;
    }

    // The scene object of the actor with this solver id, from the id stored with the actor.
    static platform::GameObject* ObjectOf(const platform::RopeSolver& solver, platform::RopeActorId id);

  private:
    // Before each solver step: the state the step starts from, kept for drawing, then the handle poses in.
    void BeforeStep();
    bool Jumped() const;

    platform::Ref<PuzzlePhysics> mPhysics;
    platform::RopeActorId mActor;

    // ---- Kept for drawing (sized once per rope)
    std::vector<platform::Vec3> mPrevious;   // positions before the last step
    platform::RopePose mHandles[2];          // given to the solver at the last step (at joining before that)
    platform::RopePose mPreviousHandles[2];  // given at the step before
    int64_t mKeptAtStep = -1;                // the world's fixed step that last stepped this rope
    int mStepsKept = 0;                      // steps since joining or since ForgetPreviousStep
};
