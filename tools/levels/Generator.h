#pragma once
// Level generation: a solved board (each rope's two handles on a rod of its own) scrambled by random moves,
// kept only when the scramble passes the rejection rules, bakes into a board whose tangle verdict holds
// still, and the real game proves a solution for it.

#include <cstdint>
#include <string>

#include "LevelTools.h"

namespace leveltools {

// What a level of the pack asks for.
struct Tier {
    int index = 0;  // the level's place in the pack
    int ropes = 2;
    int rods = 3;
    int locks = 0;
    int minMoves = 1;          // the proven solution's length, at least
    int maxMoves = 3;          // and at most
    int minPairs = 0;          // rope pairs tangled at the start, at least
    bool knotLesson = false;   // tangled at the start, the first move 2 -> 3 undoes it
    bool firstLesson = false;  // one rope on rods 0 and 1, solved by 0 -> 1
};

// The pack's curve: what level `index` of 71 asks for.
Tier PackTier(int index);

struct Generated {
    bool ok = false;
    LevelDoc doc;
    int attempts = 0;
    int lowerBound = 0;
    int pairs = 0;
    std::string source;  // where the solution came from
    std::string why;     // the last rejection
};

// Tries seeds derived from `seed` until a level fits the tier or `attempts` run out.
Generated GenerateLevel(const Tier& tier, uint64_t seed, int attempts, const std::string& scratchDir);

}  // namespace leveltools
