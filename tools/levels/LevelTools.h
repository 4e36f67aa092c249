#pragma once
// What the level tools share: level files with their solution, the bake (action form -> stored form through
// the real solver), plays in the real game, the prover, and a pool of worker processes with a progress bar.
//
// The game keeps its state in process-wide singletons, so one process plays one level at a time; the tools
// run levels side by side in forked workers, each simulating single-threaded and deterministically.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Autoplay.h"
#include "puzzle/LevelData.h"

namespace leveltools {

struct LevelDoc {
    Level level;
    LoadedLevel loaded;
    bool hasLoaded = false;
    std::vector<SolutionMove> solution;
    bool hasSolution = false;
};

bool ReadLevel(const std::string& path, LevelDoc& out, std::string& error);
std::string LevelText(const LevelDoc& doc);  // the level file format, with "Solution" last when there is one
bool WriteLevel(const std::string& path, const LevelDoc& doc, std::string& error);

// Workers: at most 6, and never more than the machine has.
int DefaultJobs();
// Runs work(i) for every i below `count` in forked workers, at most `jobs` at once, and hands each worker's
// answer to done(i, answer) in this process as it arrives (a worker that dies answers ""). A progress bar
// with `title` on stderr.
void RunParallel(int count, int jobs, const std::string& title, const std::function<std::string(int)>& work,
                 const std::function<void(int, const std::string&)>& done);

struct BakeResult {
    bool ok = false;
    std::string why;
    LoadedLevel loaded;
    double builtAt = 0;  // game seconds the animated build took, start-up included
    // Rope particles of the settled board that the player would not see: off the sides or the bottom of
    // the portrait screen, or up among the level label and the buttons.
    int hiddenParticles = 0;
};
// Replays the action form in the headless game (the animated build), lets the ropes settle for `settle`
// seconds and captures every rope's particle state and handle poses and every rod's slots.
BakeResult Bake(const Level& level, double settle, const std::string& scratchDir);

// Plays `moves` on the level in a fresh headless game, from its stored form or its animated build, as level
// `index` of a pack (so the lessons of the first and the knot level apply as they will). `firstTap`: seconds
// after the board is ready.
PlayResult Play(const LevelDoc& doc, int index, const std::vector<SolutionMove>& moves, bool animated,
                const std::string& scratchDir, std::optional<double> watchOnly = {}, double firstTap = 1.0);
// The second beat a proof plays on.
constexpr double kLateFirstTap = 2.2;

// The moves after the placements, undone in reverse order: a solution when the physics is reversible.
std::vector<SolutionMove> ReversedScramble(const Level& level);

// How far apart a rope's two ends may be put (rods' distance): beyond it a carry overstretches the rope.
constexpr float kMaxSpan = 1.45f;

struct ProveResult {
    bool ok = false;
    std::vector<SolutionMove> solution;
    std::string source;  // "stored", "plan" or "reverse"
    std::string why;     // of the last candidate that failed
    double seconds = 0;  // game time of the stored-form play
    int tried = 0;
    double simulated = 0;  // game seconds of every play it ran, start-up included
};
// Candidate solutions (the file's own, the shortest slot plan, the reversed scramble; shortest first after
// the file's own) replayed from the stored form on two beats and from the animated build; the first that
// passes all three.
ProveResult Prove(const LevelDoc& doc, int index, const std::string& scratchDir);

std::string MovesText(const std::vector<SolutionMove>& moves);  // "0->1 2->3"
// A scratch folder for one worker: under the system's temporary folder, named after the process.
std::string ScratchDir(const std::string& tag);

}  // namespace leveltools
