#pragma once
// A picture of a rope solver's state for looking at a scenario: a top view (x right, z down) above a side
// view (x right, y up), ropes in distinct colours, rods in grey. Written as PNG; for debugging tests.

#include <span>
#include <string>

#include "platform/rope/LevelScene.h"
#include "platform/rope/RopeSolver.h"

namespace knotless_test {

struct SnapshotView {
    glm::vec2 center{0.0f};   // x, z at the middle of the top view
    float halfWidth = 1.4f;   // world units shown left and right of the centre
    float sideHeight = 0.6f;  // world units of height in the side view
    int pixels = 800;
};

bool WriteSnapshot(const std::string& path, const platform::RopeSolver& solver,
                   std::span<const SceneRod> rods, const SnapshotView& view = {});

}  // namespace knotless_test
