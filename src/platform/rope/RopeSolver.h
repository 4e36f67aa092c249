#pragma once
// The rope solver: one small position-based physics engine that simulates every rope actor added to it.
//
// Call flow, once per fixed step (the game copies its handle transforms in first):
//
//   for each rope: solver.Actor(id).SetHandleTargets(startPose, endPose)
//   solver.Step(0.02f)
//     -> prepare: handle paths for the substeps, particle reach, spatial grid, candidate pairs
//     -> substeps (6): predict, pinned ends, bend, rope contacts, rod contacts, stretch, rods, board
//     -> contact report to subscribers (only when enabled, and only built when someone listens)
//
// The solver knows nothing of the scene graph: actors and colliders are plain ids, poses plain glm values.
// Determinism: one thread, packed arrays walked in index order, no hashing of addresses; the same inputs on
// the same build give the same StateHash bit for bit.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/rope/RopeTypes.h"

namespace platform {

class RopeSolver;
namespace rope_detail {
struct RopeWorld;
struct ActorSlot;
}  // namespace rope_detail

// A cheap handle to one rope actor of a solver. Copy it freely; it reads as gone once the actor is removed.
class RopeActor {
  public:
    RopeActor() = default;

    bool IsValid() const;
    RopeActorId Id() const { return mId; }

    // The handles. The end particles follow these poses (keeping the offset they had when the actor was
    // added); the solver eases them from the previous target over the substeps of the next Step.
    void SetHandleTargets(const RopePose& start, const RopePose& end);
    void SetHandleTarget(RopeEnd end, const RopePose& pose);
    RopePose HandleTarget(RopeEnd end) const;
    // Detaching lets the end fall free; attaching again binds it at its current offset from the target.
    void SetAttached(RopeEnd end, bool attached);
    bool IsAttached(RopeEnd end) const;

    // Length along the particles now, and the length the rope wants to have, in world units.
    float CurrentLength() const;
    float RestLength() const;
    // The length cursor: changes the rest length. Values below a small minimum are clamped, so a rope can
    // be shrunk to nothing and stays finite.
    void SetRestLength(float length);

    int ParticleCount() const;
    // Solver index of the first particle; it changes when an actor added earlier is removed.
    int FirstParticle() const;
    std::span<const glm::vec3> Positions() const;
    std::span<const glm::vec3> Velocities() const;
    float Radius() const;  // collision radius of the first particle

    // The eleven arrays, for storing a level. Read back straight after being set they are unchanged.
    RopeParticleState GetParticleState() const;
    void GetParticleState(RopeParticleState& out) const;

    // Renderers' data. The centre line passes through the particles with `subdivisions` points per link.
    void CenterLine(int subdivisions, std::vector<RopeCenterPoint>& out) const;
    // `count` links of length linkLength * linkScale.z placed evenly along the rope, each turned 90 degrees
    // about the rope from the one before, as a chain hangs.
    void ChainLinks(int count, const glm::vec3& linkScale, std::vector<RopeLinkPose>& out) const;
    // How many links of that length fit along the rope's rest length (at least 1).
    int ChainLinkCount(float linkLength, const glm::vec3& linkScale) const;

    uint64_t UserData() const;

  private:
    friend class RopeSolver;
    RopeActor(RopeSolver* solver, RopeActorId id) : mSolver(solver), mId(id) {}
    rope_detail::RopeWorld* World() const;
    rope_detail::ActorSlot* Slot() const;
    RopeSolver* mSolver = nullptr;
    RopeActorId mId;
};

// Figures of the last step, for tests and the benchmark.
struct RopeStepStats {
    int linkPairs = 0;  // candidate link pairs solved in each substep
    int selfPairs = 0;  // of which between links of one rope
    int rodPairs = 0;   // candidate particle-rod pairs
    int contacts = 0;   // contacts in the last report (0 when nobody listens)
    int substeps = 0;   // the step's substeps: the definition's, or its calm count
};

class RopeSolver {
  public:
    using ContactHandler =
        std::function<void(const RopeSolver& solver, std::span<const RopeContact> contacts)>;

    explicit RopeSolver(const RopeSolverDef& def = {});
    ~RopeSolver();
    RopeSolver(const RopeSolver&) = delete;
    RopeSolver& operator=(const RopeSolver&) = delete;

    // Tuning; takes effect at the next Step.
    const RopeSolverDef& Def() const;
    void SetDef(const RopeSolverDef& def);
    // How many particles or pairs the hot loops treat at once on this processor (RopeSolverDef::lanes).
    int Lanes() const;

    // ---- Actors ------------------------------------------------------------------------------------------
    // Returns none (and logs why) for a def it cannot build: fewer than 2 particles, a FromState def whose
    // arrays differ in length, non-finite input, or a call from inside a contact handler.
    RopeActorId AddActor(const RopeActorDef& def);
    void RemoveActor(RopeActorId id);
    bool IsAlive(RopeActorId id) const;
    RopeActor Actor(RopeActorId id);
    int ActorCount() const;

    // ---- Static colliders --------------------------------------------------------------------------------
    // Capsules from a to b (world units), for the rods. The rope solver keeps its own list rather than
    // reading the physics world: rods are the only static shapes a rope meets, their rope shape need not be
    // the tap shape on the rod layer, and the solver walks them in its own packed, grid-indexed form.
    RopeColliderId AddCapsule(const glm::vec3& a, const glm::vec3& b, float radius);
    void SetCapsule(RopeColliderId id, const glm::vec3& a, const glm::vec3& b, float radius);
    void RemoveCapsule(RopeColliderId id);
    bool IsAlive(RopeColliderId id) const;

    // ---- Simulation --------------------------------------------------------------------------------------
    // While disabled Step does nothing: nothing moves and no report is raised.
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // Advances by dt seconds in Def().substeps substeps, then raises the contact report. A rope with a
    // non-finite particle or handle target, or one farther than 10 000 units out, is first taken out of the
    // simulation for good (one error line): it stays still and touches nothing.
    void Step(float dt);
    uint64_t StepCount() const;
    RopeStepStats LastStepStats() const;

    // ---- Contact report ----------------------------------------------------------------------------------
    // Handlers run after every enabled Step, in subscription order. A handler may unsubscribe itself or
    // others; one subscribed during a report is first called at the next one. Actors cannot be added or
    // removed from inside a handler.
    RopeSubscription SubscribeContacts(ContactHandler handler);
    void Unsubscribe(RopeSubscription subscription);
    // The contacts of the last report (built only when somebody was subscribed or ReportAlways is on).
    std::span<const RopeContact> LastContacts() const;
    void SetReportAlways(bool always);

    // ---- Particles ---------------------------------------------------------------------------------------
    int ParticleCount() const;
    // The particle-to-actor table: entry i is the actor owning solver particle i.
    std::span<const RopeActorId> ParticleActors() const;
    std::span<const glm::vec3> Positions() const;
    std::span<const glm::vec3> Velocities() const;
    std::span<const float> Radii() const;

    // FNV-1a over every particle's position and velocity bits, in solver order.
    uint64_t StateHash() const;

  private:
    friend class RopeActor;
    void DisableBrokenRopes();
    std::unique_ptr<rope_detail::RopeWorld> mWorld;
};

}  // namespace platform
