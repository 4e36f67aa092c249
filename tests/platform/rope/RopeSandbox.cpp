// A sandbox for looking at the rope solver: runs the level-sized scene, prints its gate figures and cost,
// and draws pictures of it. Not a test.
//
//   rope_sandbox [--seconds S] [--ropes N] [--particles N] [--out DIR]
//
// With --out, DIR/rope_sandbox_<second>.png is written once per simulated second.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/rope/LevelScene.h"
#include "platform/rope/RopeSnapshot.h"

int main(int argc, char** argv) {
    knotless_test::LevelSceneConfig config;
    float seconds = 20;
    std::string out;
    // Options are read as name and value pairs. An unknown name is skipped along with its value,
    // and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = static_cast<float>(std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--ropes"))
            config.ropes = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--particles"))
            config.particles = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    const knotless_test::LevelScene scene = knotless_test::MakeLevelScene(config);
    platform::RopeSolver solver;
    auto ids = knotless_test::BuildScene(scene, solver);
    knotless_test::GateFigures figures;
    double micros = 0;
    // The cast drops any part of a step left over.
    const int steps = static_cast<int>(seconds / 0.02f);
    for (int s = 1; s <= steps; ++s) {
        knotless_test::DriveHandles(scene, solver, ids, s * 0.02f);
        // Only the solver step is timed; moving handles, measuring and drawing stay out of the
        // average.
        const auto t0 = std::chrono::steady_clock::now();
        solver.Step(0.02f);
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        // The first 50 steps, one second at 0.02, are left out because the ropes start in layers
        // above the board and are still falling.
        if (s > 50)
            figures.Merge(knotless_test::MeasureGates(knotless_test::GateRopes(solver, ids), scene.rods));
        // Fifty steps make one simulated second, so step 100 writes the picture numbered 2.
        if (!out.empty() && s % 50 == 0)
            knotless_test::WriteSnapshot(out + "/rope_sandbox_" + std::to_string(s / 50) + ".png", solver,
                                         scene.rods);
    }
    // These counts describe the final step alone, unlike the time, which is averaged over the run.
    const platform::RopeStepStats stats = solver.LastStepStats();
    std::printf("%d ropes x %d particles, %d steps: %.1f us per step\n", config.ropes, config.particles,
                steps, micros / steps);
    // The factor of 1000 reads one world unit as a metre, so the 0.002 penetration limit prints as
    // 2.00 mm; the rope distance stays in world units.
    std::printf(
        "after the first second: stretch %.2f%%, board %.2f mm, rods %.2f mm, closest ropes %.4f (%s)\n",
        100 * figures.maxStretch, 1000 * figures.maxBoardPenetration, 1000 * figures.maxRodPenetration,
        figures.minRopeDistance, knotless_test::PassesGates(figures, config.radius) ? "passes" : "FAILS");
    std::printf("last step: %d link pairs (%d within a rope), %d rod pairs\n", stats.linkPairs,
                stats.selfPairs, stats.rodPairs);
    return 0;
}
