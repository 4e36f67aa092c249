#pragma once
// The level-sized rope scene shared by the quality gates and the benchmark: 9 rods on the 0.7 grid, ropes
// snaking between them from handle to handle, every handle circling a small loop beside its rod. The scene
// is plain data so that the Bullet peers of the benchmark build exactly the same one.

#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "platform/rope/RopeSolver.h"

namespace knotless_test {

struct SceneRod {
    glm::vec3 foot{0.0f};  // on the board
    float height = 0.55f;
    float radius = 0.045f;
};

struct SceneRope {
    std::vector<glm::vec3> path;  // full polyline, from the start handle to the end handle at t = 0
    glm::vec3 anchor[2];          // centre of each handle's loop
    float phase[2] = {0, 0};      // of each handle on its loop, radians
};

struct LevelSceneConfig {
    int ropes = 8;
    int particles = 48;
    float radius = 0.025f;
    float restLength = 2.2f;
    float loopRadius = 0.05f;  // handle loops, world units
    float loopsPerSecond = 1.5f;
    // Copies of the 9-rod board side by side along x, with the ropes shared out evenly (the first
    // ropes / boards on the first board, and so on); every board is the same one-board scene, shifted.
    int boards = 1;
};

struct LevelScene {
    LevelSceneConfig config;
    std::vector<SceneRod> rods;
    std::vector<SceneRope> ropes;

    // Where handle `end` of rope `rope` is at time t (seconds).
    glm::vec3 HandlePosition(int rope, int end, float t) const;
};

LevelScene MakeLevelScene(const LevelSceneConfig& config = {});

// Builds the scene in a rope solver: rods as capsules, ropes from their paths.
std::vector<platform::RopeActorId> BuildScene(const LevelScene& scene, platform::RopeSolver& solver,
                                              const platform::RopeActorDef& ropeTemplate = {});
// Moves every handle to time t.
void DriveHandles(const LevelScene& scene, platform::RopeSolver& solver,
                  std::span<const platform::RopeActorId> ids, float t);

// ---- Quality gates
// -------------------------------------------------------------------------------------------

// One rope as the gates see it: particle positions, the rest length of a link, its radius, and whether its
// end particles are pinned (pinned particles follow their handles and are not held to the board or rods).
struct GateRope {
    std::span<const glm::vec3> x;
    float segRest = 0;
    float radius = 0;
    bool pinnedEnds = true;
};

struct GateFigures {
    bool finite = true;
    float maxStretch = 0;           // largest link length over its rest length, minus 1
    float maxBoardPenetration = 0;  // world units
    float maxRodPenetration = 0;
    float minRopeDistance = 1e9f;  // closest particles of two different ropes, centre to centre
    void Merge(const GateFigures& other);
};

GateFigures MeasureGates(std::span<const GateRope> ropes, std::span<const SceneRod> rods);

// The gates as the issue sets them; a radius of 0.025 makes the closeness limit 0.025.
bool PassesGates(const GateFigures& f, float radius);

std::vector<GateRope> GateRopes(platform::RopeSolver& solver, std::span<const platform::RopeActorId> ids);

}  // namespace knotless_test
