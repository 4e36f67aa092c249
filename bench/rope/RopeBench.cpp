// The rope benchmark: cost per fixed step of the level-sized scene (8 ropes of 48 particles snaking between
// the 9 rods, every handle circling a loop), its growth with 2, 4, 8, 16 ropes and 24, 48, 96 particles per
// rope, 16 ropes on two such boards side by side (twice the work at the same crowding), and the same scene
// in two Bullet peers. Each peer runs in the cheapest configuration of substeps
// and solver iterations that passes the quality gates on the 20-second scene, found at start-up (or given).
//
//   rope_bench [--pin_cpu N] [--no_peers] [--soft SUBSTEPS:ITERATIONS] [--chain SUBSTEPS:ITERATIONS]
//              [google benchmark flags]
//
// One thread, pinned to one core (the last allowed one unless --pin_cpu), several repetitions; the time
// of each benchmark is the fastest repetition. The last lines are
//   growth_2x_ropes_2x_board: G
//   ratio_vs_bullet_soft: X
//   ratio_vs_bullet_chain: Y
// with G the two-board time over the one-board time, and X and Y the peer's time per step over ours on the
// 8 x 48 scene (the ratios only when the peers run).

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BulletPeers.h"
#include "platform/rope/LevelScene.h"

namespace {

using knotless_bench::PeerConfig;
using knotless_bench::RopePeer;
using knotless_test::GateFigures;
using knotless_test::LevelScene;
using knotless_test::LevelSceneConfig;

constexpr float kStep = 0.02f;
constexpr int kSettleSteps = 50;  // the ropes start in layers above the board and fall for a second
constexpr int kGateSteps = 1000;  // the quality gates' 20 seconds

LevelScene Scene(int ropes, int particles, int boards = 1) {
    LevelSceneConfig config;
    config.ropes = ropes;
    config.particles = particles;
    config.boards = boards;
    return knotless_test::MakeLevelScene(config);
}

// ---- Our solver
// ----------------------------------------------------------------------------------------------

// Arguments: ropes, particles per rope, and boards side by side (the ropes shared out evenly among them).
void Knotless(benchmark::State& state) {
    const LevelScene scene = Scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                   static_cast<int>(state.range(2)));
    platform::RopeSolver solver;
    auto ids = knotless_test::BuildScene(scene, solver);
    int step = 0;
    while (step < kSettleSteps) {
        ++step;
        knotless_test::DriveHandles(scene, solver, ids, step * kStep);
        solver.Step(kStep);
    }
    for (auto _ : state) {
        ++step;
        knotless_test::DriveHandles(scene, solver, ids, step * kStep);
        solver.Step(kStep);
    }
    state.counters["particles"] = static_cast<double>(solver.ParticleCount());
    state.counters["link_pairs"] = solver.LastStepStats().linkPairs;
}

// ---- Peers
// ---------------------------------------------------------------------------------------------------

using PeerFactory = std::function<std::unique_ptr<RopePeer>(const LevelScene&, const PeerConfig&)>;

void Peer(benchmark::State& state, PeerFactory make, PeerConfig config) {
    const LevelScene scene = Scene(8, 48);
    auto peer = make(scene, config);
    int step = 0;
    while (step < kSettleSteps) peer->Step(++step * kStep);
    for (auto _ : state) peer->Step(++step * kStep);
}

// The gate figures of a peer on the 20-second scene, from the second second on, as our quality test takes
// them. A peer whose ropes do not meet each other is not held to the closeness gate.
bool PeerPasses(const PeerFactory& make, const PeerConfig& config, GateFigures& figures) {
    const LevelScene scene = Scene(8, 48);
    auto peer = make(scene, config);
    figures = GateFigures{};
    for (int step = 1; step <= kGateSteps; ++step) {
        peer->Step(step * kStep);
        if (step <= kSettleSteps) continue;
        const auto ropes = peer->Ropes();
        figures.Merge(knotless_test::MeasureGates(ropes, scene.rods));
        if (!peer->CollidesRopeWithRope()) figures.minRopeDistance = 1;
        if (!knotless_test::PassesGates(figures, scene.config.radius)) return false;
    }
    return true;
}

void Print(const char* who, const char* settings, const GateFigures& f, bool passes) {
    char closest[16] = "n/a";  // peers whose ropes do not meet each other
    if (f.minRopeDistance < 1) std::snprintf(closest, sizeof(closest), "%.4f", f.minRopeDistance);
    std::printf("  %-12s %-28s stretch %6.2f%%  board %5.2f mm  rods %5.2f mm  closest %s  %s\n", who,
                settings, 100 * f.maxStretch, 1000 * f.maxBoardPenetration, 1000 * f.maxRodPenetration,
                closest, passes ? "passes" : "fails");
    std::fflush(stdout);
}

void Print(const char* who, const PeerConfig& c, const GateFigures& f, bool passes) {
    char settings[48];
    std::snprintf(settings, sizeof(settings), "%d substeps, %d iterations:", c.substeps, c.iterations);
    Print(who, settings, f, passes);
}

// Tries configurations in order of cost (substeps times iterations) and keeps the first that passes.
PeerConfig Cheapest(const char* who, const PeerFactory& make, std::vector<PeerConfig> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const PeerConfig& a, const PeerConfig& b) {
        return a.substeps * a.iterations < b.substeps * b.iterations;
    });
    for (const PeerConfig& c : candidates) {
        GateFigures f;
        const bool passes = PeerPasses(make, c, f);
        Print(who, c, f, passes);
        if (passes) return c;
    }
    std::printf("  %s: no configuration tried passes the gates; timing the dearest one\n", who);
    return candidates.back();
}

std::vector<PeerConfig> Grid(std::initializer_list<int> substeps, std::initializer_list<int> iterations) {
    std::vector<PeerConfig> out;
    for (int s : substeps)
        for (int i : iterations) out.push_back({s, i});
    return out;
}

bool ParseConfig(const char* text, PeerConfig& config) {
    return std::sscanf(text, "%d:%d", &config.substeps, &config.iterations) == 2 && config.substeps > 0 &&
           config.iterations > 0;
}

void Pin(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (cpu < 0 && sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int c = CPU_SETSIZE - 1; c >= 0 && cpu < 0; --c)
            if (CPU_ISSET(c, &allowed)) cpu = c;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, cpu), &one);
    if (sched_setaffinity(0, sizeof(one), &one) == 0) std::printf("pinned to cpu %d\n", std::max(0, cpu));
}

// Keeps the fastest repetition of every benchmark.
class Reporter : public benchmark::ConsoleReporter {
  public:
    Reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
                fastest[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;  // by benchmark name, in microseconds
};

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    int cpu = -1;
    bool peers = true;
    PeerConfig soft{0, 0}, chain{0, 0};
    std::string noColour = "--benchmark_color=false";
    std::vector<char*> rest{argv[0], noColour.data()};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pin_cpu") && i + 1 < argc)
            cpu = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no_peers"))
            peers = false;
        else if (!std::strcmp(argv[i], "--soft") && i + 1 < argc && ParseConfig(argv[i + 1], soft))
            ++i;
        else if (!std::strcmp(argv[i], "--chain") && i + 1 < argc && ParseConfig(argv[i + 1], chain))
            ++i;
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    Pin(cpu);

    // Ours, with the gate figures it runs at.
    {
        const LevelScene scene = Scene(8, 48);
        platform::RopeSolver solver;
        auto ids = knotless_test::BuildScene(scene, solver);
        GateFigures f;
        for (int step = 1; step <= kGateSteps; ++step) {
            knotless_test::DriveHandles(scene, solver, ids, step * kStep);
            solver.Step(kStep);
            if (step > kSettleSteps)
                f.Merge(knotless_test::MeasureGates(knotless_test::GateRopes(solver, ids), scene.rods));
        }
        std::printf("rope solver path: %d lanes (KNOTLESS_ROPE_LANES=1, 4 or 8 to choose)\n", solver.Lanes());
        std::printf("quality gates on the 8 x 48 scene, 20 s:\n");
        char settings[48];
        const platform::RopeSolverDef& def = solver.Def();
        if (def.calmSubsteps > 0 && def.calmSubsteps < def.substeps)
            std::snprintf(settings, sizeof(settings), "%d-%d substeps:", def.calmSubsteps, def.substeps);
        else
            std::snprintf(settings, sizeof(settings), "%d substeps:", def.substeps);
        Print("knotless", settings, f, knotless_test::PassesGates(f, scene.config.radius));
    }

    const PeerFactory makeSoft = knotless_bench::MakeBulletSoftPeer;
    const PeerFactory makeChain = knotless_bench::MakeBulletChainPeer;
    if (peers) {
        if (soft.substeps == 0)
            soft = Cheapest("bullet soft", makeSoft, Grid({1, 2, 4, 8}, {1, 2, 4, 8, 16}));
        if (chain.substeps == 0)
            chain = Cheapest("bullet chain", makeChain, Grid({1, 2, 4, 8, 16, 32, 64}, {10}));
    }

    auto knotless = benchmark::RegisterBenchmark("knotless", Knotless);
    for (int ropes : {2, 4, 8, 16}) knotless->Args({ropes, 48, 1});
    for (int particles : {24, 96}) knotless->Args({8, particles, 1});
    knotless->Args({16, 48, 2});  // twice the ropes on twice the board: the same crowding
    std::vector<benchmark::internal::Benchmark*> all{knotless};
    if (peers) {
        all.push_back(benchmark::RegisterBenchmark("bullet_soft", Peer, makeSoft, soft));
        all.push_back(benchmark::RegisterBenchmark("bullet_chain", Peer, makeChain, chain));
    }
    for (auto* b : all)
        b->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ComputeStatistics("min", Min)
            ->ReportAggregatesOnly(true);

    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.fastest["knotless/8/48/1"];
    std::printf("knotless 8 x 48: %.1f us per step\n", ours);
    const double wide = reporter.fastest["knotless/16/48/2"];
    if (ours > 0 && wide > 0) {
        std::printf("knotless 16 x 48 on two boards: %.1f us per step\n", wide);
        std::printf("growth_2x_ropes_2x_board: %.2f\n", wide / ours);
    }
    if (peers && ours > 0) {
        std::printf("bullet soft (%d substeps, %d iterations): %.1f us per step\n", soft.substeps,
                    soft.iterations, reporter.fastest["bullet_soft"]);
        std::printf("bullet chain (%d substeps, %d iterations): %.1f us per step\n", chain.substeps,
                    chain.iterations, reporter.fastest["bullet_chain"]);
        std::printf("ratio_vs_bullet_soft: %.2f\n", reporter.fastest["bullet_soft"] / ours);
        std::printf("ratio_vs_bullet_chain: %.2f\n", reporter.fastest["bullet_chain"] / ours);
    }
    return 0;
}
