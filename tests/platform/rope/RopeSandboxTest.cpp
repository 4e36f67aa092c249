/*
 * Runs a level scene and a drooping rope and prints figures to read; no expectation checks the
 * numbers. The scene run drives the handles, steps the solver with only that call timed, and on
 * sampled steps measures gate figures, which it merges into a closing summary. The environment
 * variables GATES and WHERE measure every step and list overstretched links. The droop run builds
 * a fresh solver for each pairing of compliance, substeps and link length.
 */
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/rope/LevelScene.h"
#include "platform/rope/RopeSnapshot.h"

using namespace knotless_test;
using namespace platform;

TEST(Sandbox, LevelScene) {
    LevelScene scene = MakeLevelScene();
    RopeSolver solver;
    auto ids = BuildScene(scene, solver);
    WriteSnapshot("/tmp/rope_0.png", solver, scene.rods);
    GateFigures all;
    double total = 0;
    int steps = 1000;
    for (int s = 0; s < steps; ++s) {
        DriveHandles(scene, solver, ids, (s + 1) * 0.02f);
        auto t0 = std::chrono::steady_clock::now();
        solver.Step(0.02f);
        auto t1 = std::chrono::steady_clock::now();
        // Steps 0 to 100 are left out of the timing as warm-up, so the mean printed below divides
        // by steps - 101 = 899 samples.
        if (s > 100) total += std::chrono::duration<double, std::micro>(t1 - t0).count();
        // Without GATES only steps 9, 19, 29 and so on get past here, so a peak between them is
        // not measured or listed.
        if (s % 10 != 9 && !getenv("GATES")) continue;
        if (getenv("WHERE")) {
            for (size_t k = 0; k < ids.size(); ++k) {
                auto x = solver.Actor(ids[k]).Positions();
                // 47 is the link count of a 48-particle rope; a scene with another particle count
                // needs another divisor.
                float seg = solver.Actor(ids[k]).RestLength() / 47;
                for (size_t i = 0; i + 1 < x.size(); ++i) {
                    float st = glm::length(x[i + 1] - x[i]) / seg - 1;
                    if (st > 0.05f) std::printf("  step %d rope %zu link %zu stretch %.3f y %.3f\n", s, k, i, st, x[i].y);
                }
            }
        }
        auto ropes = GateRopes(solver, ids);
        GateFigures f = MeasureGates(ropes, scene.rods);
        if (s > 50) all.Merge(f);
        if (s % 100 == 99) {
            auto st = solver.LastStepStats();
            std::printf("step %d stretch %.4f board %.4f rod %.4f minDist %.4f pairs %d self %d rod %d\n", s, f.maxStretch,
                        f.maxBoardPenetration, f.maxRodPenetration, f.minRopeDistance, st.linkPairs, st.selfPairs,
                        st.rodPairs);
        }
    }
    WriteSnapshot("/tmp/rope_2.png", solver, scene.rods);
    std::printf("ALL stretch %.4f board %.4f rod %.4f minDist %.4f  us/step %.1f\n", all.maxStretch,
                all.maxBoardPenetration, all.maxRodPenetration, all.minRopeDistance, total / (steps - 101));
}

static float Droop(float compliance, int substeps, float seg = 2.2f / 47) {
    RopeSolverDef sdef;
    sdef.board = false;
    sdef.substeps = substeps;
    RopeSolver solver(sdef);
    RopeActorDef def;
    // 0.28 / 0.0468 rounds to 6 free links. The coarser 2.2 / 23 gives 3 and the finer 2.2 / 95
    // gives 12, so the overhang stays near 0.28.
    const int pinned = 6, free = static_cast<int>(std::lround(0.28f / seg));
    def.init = RopeInit::FromState;
    RopeParticleState& s = def.state;
    int n = pinned + free;
    for (int i = 0; i < n; ++i) {
        s.Positions.push_back({seg * i, 1, 0});
        s.RestPositions.push_back({seg * i, 0, 0, 1});
        s.Orientations.push_back(glm::quat(1, 0, 0, 0));
        s.RestOrientations.push_back(glm::quat(1, 0, 0, 0));
        s.Velocities.push_back({0, 0, 0});
        s.AngularVelocities.push_back({0, 0, 0});
        // Zero inverse mass is what holds the first six particles, since both ends are detached
        // below.
        s.InvMasses.push_back(i < pinned ? 0.f : 1.f);
        s.InvRotationalMasses.push_back(1);
        s.Phases.push_back(0);
        s.PrincipalRadii.push_back(glm::vec3(0.025f));
        s.Colors.push_back(glm::vec4(1));
    }
    def.attachStart = def.attachEnd = false;
    def.bendCompliance = compliance;
    auto id = solver.AddActor(def);
    for (int k = 0; k < 250; ++k) solver.Step(0.02f);
    return 1.0f - solver.Actor(id).Positions().back().y;
}

TEST(Sandbox, Droop) {
    for (float c : {1e-5f, 2e-5f, 3e-5f})
        std::printf("compliance %g droop %.3f (4 sub %.3f, 16 sub %.3f) 24p %.3f 96p %.3f\n", c, Droop(c, 8), Droop(c, 4), Droop(c, 16),
                    Droop(c, 8, 2.2f / 23), Droop(c, 8, 2.2f / 95));
}
