#pragma once
// Plain records shared by the rope solver and the code that binds it to the scene: ids, definitions with
// defaults, the eleven particle arrays, contacts and the renderers' data. World units, seconds, y up.

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace platform {

// Generational id of a rope actor: slot index + 1 and the slot's generation. Zero is none. An id whose actor
// has been removed reads as gone (RopeSolver::IsAlive is false) even if its slot is reused.
struct RopeActorId {
    uint32_t index1 = 0;
    uint32_t generation = 0;
    bool IsValid() const { return index1 != 0; }
    friend bool operator==(const RopeActorId&, const RopeActorId&) = default;
};

// Generational id of a static capsule collider of the rope solver (a rod). Zero is none.
struct RopeColliderId {
    uint32_t index1 = 0;
    uint32_t generation = 0;
    bool IsValid() const { return index1 != 0; }
    friend bool operator==(const RopeColliderId&, const RopeColliderId&) = default;
};

// Token of a contact report subscription. Zero is none.
struct RopeSubscription {
    uint32_t id = 0;
    bool IsValid() const { return id != 0; }
    friend bool operator==(const RopeSubscription&, const RopeSubscription&) = default;
};

// A world pose: the game copies its handle transforms into these before each step.
struct RopePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The eleven per-particle arrays of a rope, in their fixed order. A level stores them and hands them back
// unchanged. Meaning in this solver:
//  Positions            world position of each particle
//  RestPositions        xyz: the particle's place along the straight rest shape (x = arc length), w = 1
//  Orientations         frame of the rope at the particle, +z along the rope towards the next particle
//                       (derived from the positions, parallel transported; not simulated)
//  RestOrientations     frame in the rest shape (identity for a straight rope)
//  Velocities           world units per second
//  AngularVelocities    kept as given; the solver does not simulate particle spin
//  InvMasses            inverse mass; 0 pins the particle where it is
//  InvRotationalMasses  kept as given
//  Phases               kept as given (an authoring tag; the solver does not read it)
//  PrincipalRadii       x is the particle's collision radius; y and z are kept as given
//  Colors               kept as given
struct RopeParticleState {
    std::vector<glm::vec3> Positions;
    std::vector<glm::vec4> RestPositions;
    std::vector<glm::quat> Orientations;
    std::vector<glm::quat> RestOrientations;
    std::vector<glm::vec3> Velocities;
    std::vector<glm::vec3> AngularVelocities;
    std::vector<float> InvMasses;
    std::vector<float> InvRotationalMasses;
    std::vector<int32_t> Phases;
    std::vector<glm::vec3> PrincipalRadii;
    std::vector<glm::vec4> Colors;

    size_t Count() const { return Positions.size(); }
    // All eleven arrays have the same length, and that length is at least 2.
    bool IsConsistent() const;
    friend bool operator==(const RopeParticleState&, const RopeParticleState&) = default;
};

// The initialisation switch of a rope actor.
enum class RopeInit {
    FromShape,  // build particles along the authored polyline between the two handles
    FromState,  // take the eleven arrays unchanged
};

// Which end of a rope: the first particle or the last one.
enum class RopeEnd { Start = 0, End = 1 };

// The link length the bending compliance is given for: a rope of 2.2 in 48 particles.
constexpr float kBendReferenceLink = 2.2f / 47.0f;

struct RopeActorDef {
    RopeInit init = RopeInit::FromShape;

    // FromShape: the rope runs from the start handle through these points (world units) to the end handle.
    // Empty means a straight rope between the handles.
    std::vector<glm::vec3> shape;
    int particleCount = 48;
    float radius = 0.025f;
    // 0 takes the length of the polyline. A longer rest length than the polyline relaxes into slack.
    float restLength = 0.0f;
    float invMass = 1.0f;
    glm::vec4 color{1.0f};

    // FromState: the eleven arrays, taken unchanged.
    RopeParticleState state;

    // The ends follow their handles when attached. The offset of the end particle from its handle, in the
    // handle's frame, is taken from these poses when the actor is added.
    bool attachStart = true;
    bool attachEnd = true;
    RopePose startHandle;
    RopePose endHandle;

    // Compliance of the bending constraint (inverse stiffness) for links of kBendReferenceLink; ropes with
    // other link lengths scale it by (link / reference)^3.5, so they droop about alike whatever their
    // particle count. The default is calibrated at 6 substeps of a 0.02 s step: a free end of 0.28 droops
    // about 0.17 (0.176 at the calm count of 5; a limp rope hangs the full 0.28). Larger values make a limper
    // rope; below a tenth of the default the rope counts as stiff and takes two bending passes a substep.
    float bendCompliance = 1.8e-5f;
    // Compliance of the stretch constraint; 0 is inextensible.
    float stretchCompliance = 0.0f;
    // Collisions between non-neighbouring links of this rope.
    bool selfCollision = true;

    uint64_t userData = 0;
};

struct RopeSolverDef {
    // Substeps per Step of 0.02 s while anything moves fast (a fall, a quick carry, a whipping end). Six keep
    // every quality gate with margin (links within 2.5% of their length on the level-sized scene, no
    // penetration of board or rods) and the tangle report right on every scenario; four let fast carries
    // stretch links by 12%.
    int substeps = 6;
    // Substeps of a calm step: one in which no particle and no pinned end can travel faster than calmSpeed
    // (world units per second). Ropes lying, settling or dragged along at a carry's pace keep every gate at
    // five, a sixth cheaper; ropes falling onto the board at five stretch links past 5% where they land,
    // which is why the count goes back up as soon as something moves fast. 0, or more than `substeps`, keeps
    // every step at `substeps`. The bending compliance is calibrated so that a rope droops alike at both.
    int calmSubsteps = 5;
    float calmSpeed = 1.0f;
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    // Velocity damping, per second.
    float damping = 2.0f;
    // Coulomb friction coefficients (static and kinetic taken equal).
    float boardFriction = 0.5f;
    float rodFriction = 0.3f;
    float ropeFriction = 0.4f;
    // The board is the plane y = boardHeight; ropes stay above it.
    bool board = true;
    float boardHeight = 0.0f;
    // Link pairs whose surfaces are closer than this after a step are reported as contacts.
    float contactReportDistance = 0.015f;
    // Safety cap on particle speed, world units per second.
    float maxSpeed = 25.0f;
    // How many particles or pairs the hot loops treat at once: 0 takes the widest the processor has (8 with
    // AVX2, 4 on any other x86-64, 1 elsewhere) unless the environment variable KNOTLESS_ROPE_LANES names
    // one; 1, 4 or 8 ask for that path (a narrower one where the processor lacks it). Every path computes
    // the same floats, so this changes the speed of a step and never its result.
    int lanes = 0;
};

// One contact of the report: two rope links (capsules) that touch. particleA < particleB always, so for two
// given ropes the first particle always belongs to the rope with the lower solver indices, and the normal
// points from B's link towards A's link.
struct RopeContact {
    int32_t particleA = 0;   // solver index of the particle of A's link nearest the contact
    int32_t particleB = 0;   // same for B
    glm::vec4 point{0.0f};   // midway between the two surfaces; w = 0
    glm::vec4 normal{0.0f};  // unit, from B towards A; w = 0
    float distance = 0.0f;   // surface to surface along the normal; negative when overlapping
    int32_t linkA = 0;       // solver index of the first particle of A's link (the link is linkA, linkA + 1)
    int32_t linkB = 0;
    float linkParamA = 0.0f;  // where along A's link the closest point lies, 0 to 1
    float linkParamB = 0.0f;
};

// A point of the smoothed centre line for the extruded tube.
struct RopeCenterPoint {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f, 0.0f, 1.0f};  // unit, along the rope
    glm::vec3 normal{0.0f, 1.0f, 0.0f};   // unit, perpendicular to the tangent, parallel transported
    float radius = 0.0f;
};

// Pose of one chain link: its long axis (+z of the link template) along the rope.
struct RopeLinkPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

}  // namespace platform
