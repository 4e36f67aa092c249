// Headless play of the 8-rope, 9-rod level: a tap move every 1.5 s of game time keeps the simulation on, and
// the wall time of the frames gives simulated seconds per wall second. Then the stored-state build, timed
// alone, many times. Prints its figures; the last two lines are `realtime_factor: X` and `stored_build_ms:
// Y`.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/GameApp.h"
#include "app/Script.h"
#include "app/puzzle/PuzzleSetup.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/log/Log.h"
#include "platform/rope/RopeSolver.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeCollisionManager.h"

using namespace platform;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {
void Command(GameApp& app, const std::string& name, int rod) {
    ScriptLine line;
    line.command = name;
    line.args = {std::to_string(rod)};
    std::string error;
    ScriptCommands::Instance().Run(app, line, error);
}

// A move the board allows: the first rod with a liftable handle, to the next rod with room.
bool PickMove(const LevelManager& levels, int turn, int& from, int& to) {
    const int n = static_cast<int>(levels.Rods.size());
    for (int i = 0; i < n; ++i) {
        const int a = (turn + i) % n;
        PathPtr p;
        if (!levels.Rods[a] || !levels.Rods[a]->TopElement(p)) continue;
        for (int j = 1; j < n; ++j) {
            const int b = (a + j + turn) % n;
            if (b != a && levels.Rods[b] && levels.Rods[b]->GetEmptyPath(p)) {
                from = a;
                to = b;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

int main() {
    Log::SetConsole(false);
    const fs::path dir = fs::temp_directory_path() / ("play_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "levels");
    fs::copy_file(KNOTLESS_BENCH_LEVEL, dir / "levels" / "000.json");
    AppOptions options;
    options.headless = true;
    options.dataDir = (dir / "data").string();
    options.levelsDir = (dir / "levels").string();
    GameApp app;
    std::string error;
    if (!app.Init(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < 600; ++i) {
        app.Frame(GameApp::kHeadlessFrameTime);
        GameManager* gm = GameManager::Instance();
        if (gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty())
            break;
    }
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->LevelManager || gm->LevelManager->Rods.size() != 9 ||
        gm->LevelManager->Ropes.size() != 8) {
        std::fprintf(stderr, "play_bench: the 8-rope, 9-rod level was not built\n");
        return 1;
    }
    LevelManager& levels = *gm->LevelManager;
    RopeSolver& solver = *gm->CollisionManager->Solver;

    // Play: 60 s of game time, a move every 1.5 s (press on the source, tap the target 0.5 s later).
    const double seconds = 60;
    const int frames = static_cast<int>(seconds / GameApp::kHeadlessFrameTime);
    const int movePeriod = static_cast<int>(1.5 / GameApp::kHeadlessFrameTime);
    const uint64_t stepsBefore = solver.StepCount();
    int moves = 0, from = 0, to = 0, simulatedFrames = 0;
    const auto t0 = WallClock::now();
    for (int f = 0; f < frames; ++f) {
        const int phase = f % movePeriod;
        if (phase == 0 && PickMove(levels, moves, from, to)) Command(app, "tap-rod", from);
        if (phase == 30) {
            Command(app, "tap-rod", to);
            ++moves;
        }
        app.Frame(GameApp::kHeadlessFrameTime);
        if (solver.IsEnabled()) ++simulatedFrames;
    }
    const double wall = std::chrono::duration<double>(WallClock::now() - t0).count();
    const uint64_t steps = solver.StepCount() - stepsBefore;

    // The stored-state build alone, as a restart does it.
    std::vector<double> builds;
    for (int i = 0; i < 50; ++i) {
        gm->StopGame(0);
        levels.GameOver();
        app.World().FlushDestroys();
        const auto b0 = WallClock::now();
        levels.CreateCurrentLevel();
        builds.push_back(std::chrono::duration<double, std::milli>(WallClock::now() - b0).count());
    }
    std::sort(builds.begin(), builds.end());

    std::printf("play: %.0f s of game time, %d moves, %llu solver steps, simulation on in %.0f%% of frames\n",
                seconds, moves, static_cast<unsigned long long>(steps), 100.0 * simulatedFrames / frames);
    std::printf("play: %.3f s wall, %.1f us per fixed step with the game around it\n", wall,
                steps ? 1e6 * wall / static_cast<double>(steps) : 0.0);
    std::printf("stored build: median %.3f ms, worst %.3f ms over %zu builds\n", builds[builds.size() / 2],
                builds.back(), builds.size());
    std::printf("realtime_factor: %.1f\n", seconds / wall);
    std::printf("stored_build_ms: %.3f\n", builds.back());
    fs::remove_all(dir);
    return 0;
}
