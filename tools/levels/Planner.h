#pragma once
// The puzzle at the level of slots, without physics: rods as stacks of rope numbers, the lowest free slot
// filled first, the top handle lifted, a locked bottom handle kept until its rod finishes its rope, and a rod
// holding exactly the two handles of one rope finishing it (the rope goes, the rod is free again). Used to
// scramble a solved board, to bound and to plan solutions that the real game then has to confirm.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/Autoplay.h"
#include "puzzle/LevelData.h"

struct SlotBoard {
    static constexpr int kSlots = 4;       // slots per rod (the rod template's)
    std::vector<std::vector<int>> stacks;  // rope numbers, bottom first
    std::vector<bool> locked;              // the rod's bottom slot is locked
    std::vector<float> x, z;               // rod positions on the board

    static SlotBoard FromLevel(const Level& level);  // the stacks after the level's actions, its locks
    static SlotBoard FromLoaded(const LoadedLevel& level);
    int Ropes() const;  // distinct rope numbers on the board
    std::string Key() const;
    // The rod of rope r's other handle (not counting one handle on rod `except`, slot `exceptSlot`), -1 if
    // none.
    int OtherHandleRod(int rope, int exceptRod) const;
    float Distance(int a, int b) const;
    bool CanLift(int rod) const;
    bool CanTake(int rod) const { return static_cast<int>(stacks[rod].size()) < kSlots; }
    // The move keeps the carried rope's two ends within `maxSpan` of each other.
    bool KeepsSpan(int from, int to, float maxSpan) const;
    void Apply(SolutionMove m);
    // Finishes every rod that holds exactly both handles of one rope; returns how many.
    int FinishRods();
    bool Solved() const;
};

// Fewest moves any solution can have: every rope needs two moves, one less for each handle already in a rod's
// bottom slot, none when a rod's two bottom slots hold it (so an untangled rope there costs nothing more).
int MoveLowerBound(const SlotBoard& board);

struct PlanResult {
    bool found = false;
    std::vector<SolutionMove> moves;
    int64_t expanded = 0;
};
// A* over slot states with the lower bound as its estimate, at most `maxNodes` states kept.
PlanResult PlanSolution(const SlotBoard& start, float maxSpan, int64_t maxNodes);
