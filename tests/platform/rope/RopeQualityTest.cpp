// Quality gates on the level-sized scene (8 ropes of 48 particles snaking between the 9 rods, every handle
// circling a small loop, 20 seconds), and two small scenes for what a pile of ropes must do: a rope dropped
// across another comes to rest on top of it, and a rope dragged into a free rope pushes it along.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/rope/LevelScene.h"

namespace knotless_test {
namespace {

using platform::RopeActor;
using platform::RopeActorDef;
using platform::RopeActorId;
using platform::RopeEnd;
using platform::RopePose;
using platform::RopeSolver;

constexpr float kStep = 0.02f;
constexpr float kRadius = 0.025f;

TEST(RopeQuality, TheLevelSceneHoldsEveryGateForTwentySeconds) {
    LevelScene scene = MakeLevelScene();
    RopeSolver solver;
    auto ids = BuildScene(scene, solver);
    // The ropes start in layers above the board; give them a second to come down before holding them to
    // the gates (they must stay finite and unstretched while falling all the same).
    GateFigures falling, settled;
    std::string firstFailure;
    for (int s = 1; s <= 1000; ++s) {
        DriveHandles(scene, solver, ids, s * kStep);
        solver.Step(kStep);
        auto ropes = GateRopes(solver, ids);
        GateFigures f = MeasureGates(ropes, scene.rods);
        (s <= 50 ? falling : settled).Merge(f);
        if (s > 50 && firstFailure.empty() && !PassesGates(f, kRadius))
            firstFailure = "step " + std::to_string(s);
    }
    EXPECT_TRUE(falling.finite);
    EXPECT_LE(falling.maxStretch, 0.05f);
    EXPECT_TRUE(settled.finite);
    EXPECT_LE(settled.maxStretch, 0.05f);
    EXPECT_LE(settled.maxBoardPenetration, 0.002f);
    EXPECT_LE(settled.maxRodPenetration, 0.002f);
    EXPECT_GE(settled.minRopeDistance, kRadius);
    EXPECT_TRUE(firstFailure.empty()) << "first failing " << firstFailure;
    // The game reads a rope longer than 2.3 as overstretched; nothing in this scene pulls that hard.
    for (RopeActorId id : ids) EXPECT_LT(solver.Actor(id).CurrentLength(), 2.3f);
}

RopeActorDef Free(glm::vec3 a, glm::vec3 b, float restLength = 0) {
    RopeActorDef def;
    def.startHandle.position = a;
    def.endHandle.position = b;
    def.restLength = restLength;
    def.attachStart = def.attachEnd = false;
    return def;
}

TEST(RopeQuality, ARopeDroppedAcrossAnotherComesToRestOnTopOfIt) {
    for (float height : {0.1f, 0.3f}) {
        RopeSolver solver;
        RopeActor below = solver.Actor(solver.AddActor(Free({-0.8f, kRadius, 0}, {0.8f, kRadius, 0})));
        RopeActor above = solver.Actor(solver.AddActor(Free({0.05f, height, -0.8f}, {-0.05f, height, 0.8f})));
        for (int s = 0; s < 150; ++s) solver.Step(kStep);
        // Where the upper rope passes over the lower one, it lies on it: one diameter up, not beside it.
        float topAtCrossing = 0;
        for (const glm::vec3& q : above.Positions())
            if (std::abs(q.z) < 0.03f) topAtCrossing = std::max(topAtCrossing, q.y);
        EXPECT_NEAR(topAtCrossing, 3 * kRadius, 0.006f) << "dropped from " << height;
        for (const glm::vec3& q : below.Positions())
            EXPECT_NEAR(q.y, kRadius, 0.004f) << "dropped from " << height;
        // Both at rest.
        for (const glm::vec3& v : solver.Velocities()) EXPECT_LT(glm::length(v), 0.05f);
    }
}

TEST(RopeQuality, ARopeDraggedIntoAFreeRopePushesItAlong) {
    RopeSolver solver;
    RopeActor loose = solver.Actor(solver.AddActor(Free({0, kRadius, -0.5f}, {0, kRadius, 0.5f})));
    RopeActorDef draggedDef;
    draggedDef.startHandle.position = {-0.5f, kRadius + 0.01f, -0.6f};
    draggedDef.endHandle.position = {-0.5f, kRadius + 0.01f, 0.6f};
    RopeActor dragged = solver.Actor(solver.AddActor(draggedDef));
    for (int s = 0; s < 25; ++s) solver.Step(kStep);
    float startX = 0;
    for (const glm::vec3& q : loose.Positions()) startX += q.x / loose.ParticleCount();
    // Both handles sweep across at 1 unit per second, at the board.
    float closest = 1e9f;
    for (int s = 1; s <= 60; ++s) {
        const float x = -0.5f + s * kStep;
        RopePose a, b;
        a.position = {x, kRadius + 0.01f, -0.6f};
        b.position = {x, kRadius + 0.01f, 0.6f};
        dragged.SetHandleTargets(a, b);
        solver.Step(kStep);
        for (const glm::vec3& p : loose.Positions())
            for (const glm::vec3& q : dragged.Positions()) closest = std::min(closest, glm::length(p - q));
    }
    float meanLoose = 0, meanDragged = 0;
    for (const glm::vec3& q : loose.Positions()) meanLoose += q.x / loose.ParticleCount();
    for (const glm::vec3& q : dragged.Positions()) meanDragged += q.x / dragged.ParticleCount();
    EXPECT_GT(meanLoose - startX, 0.5f);  // pushed most of the way the dragged rope went
    EXPECT_GT(meanLoose, meanDragged);    // and still ahead of it
    EXPECT_GE(closest, kRadius);          // never through it
    for (const glm::vec3& q : loose.Positions()) EXPECT_LT(q.y, 2 * kRadius);  // pushed, not ridden over
}

}  // namespace
}  // namespace knotless_test
