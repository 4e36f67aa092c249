#pragma once
// Plays levels from their stored solutions through the tap commands of scenario scripts: one fresh headless
// game per level, the level chosen through the saved level counter, a tap on the source rod, a tap on the
// target rod, the next move on a fixed beat. `knotless --headless --autoplay` runs it over a level folder;
// the level tools use PlayLevel to prove a solution.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppOptions.h"

struct SolutionMove {
    int from = 0;
    int to = 0;
    bool operator==(const SolutionMove&) const = default;
};

// The "Solution" member of a level file's text: [{"From": rod, "To": rod}, ...]. False with a reason when
// the member is missing or malformed.
bool ParseSolution(const std::string& levelText, std::vector<SolutionMove>& out, std::string& error);

// The beat of a played solution, seconds of game time. A player's script that taps every `tapGap` seconds
// and starts a move every `moveGap` seconds plays the same game.
struct PlayTiming {
    double firstTap = 1.0;   // after the board is ready for a press
    double tapGap = 1.5;     // from the tap on the source rod to the tap on the target rod
    double moveGap = 3.5;    // from one move's first tap to the next one's
    double finalWait = 6.0;  // after the last move's target tap, for the pass
};

struct PlayRequest {
    std::string levelsDir;
    int levelIndex = 0;     // the saved level counter the run starts with
    bool animated = false;  // build from the action form instead of the stored form
    std::vector<SolutionMove> moves;
    std::string scratchDir;  // the run's data folder; emptied first
    uint64_t seed = 1;
    PlayTiming timing;
    // When set, no moves are played: the board is watched this long after it is ready (the settled
    // board's tangle checks), and the result says whether it passed on its own.
    std::optional<double> watchOnly;
};

struct PlayResult {
    bool built = false;   // the board became ready for a press
    bool passed = false;  // the level passed after the last move, not before
    std::string why;      // why not, in a few words
    int movesPlayed = 0;
    double readyAt = 0;        // game time since start-up at which the board was ready for a press
    double seconds = 0;        // game time from the board being ready to the pass (or the end of the run)
    std::vector<int> tangled;  // rope numbers the last tangle check listed (once each, ascending)
    std::vector<std::pair<int, int>> tangledPairs;  // the pairs it found, smaller rope first, once each
    std::vector<int> finished;                      // ropes finished (shrinking or gone) at the end
    std::vector<std::vector<int>> stacks;  // rope numbers on every rod's full slots, bottom first, at the end
};

// One level in a fresh headless game. Single-threaded and deterministic: the same request gives the same
// result.
PlayResult PlayLevel(const PlayRequest& request);

// `--autoplay`: every level of the folder in order, one line each, then "N passed, M failed". Exit status 0
// only when every level passed.
int RunAutoplay(const AppOptions& options);
