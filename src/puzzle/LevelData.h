#pragma once
// The authored level records. A level exists in two forms: the action form (`Level`: rod grid positions and
// the placements and moves that produce the starting tangle) and the stored-state form (`LoadedLevel`: every
// rod's slots and every rope's particle state, shown at once).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/rope/RopeTypes.h"

struct StickData {
    int32_t X_Position = 0;
    int32_t Y_Position = 0;
    bool IsLocked = false;

    StickData() = default;
    StickData(int32_t x, int32_t y) : X_Position(x), Y_Position(y) {}
    // Grid pitch 0.7 in both directions; cell (1, 1) on the world origin; the rod foot 0.033 above the board.
    platform::Vec3 Position() const {
        return {0.7f * static_cast<float>(X_Position) - 0.7f, 0.033f,
                0.7f * static_cast<float>(Y_Position) - 0.7f};
    }
};

struct ActionData {
    int32_t FromName = 0;
    int32_t ToName = 0;
    int32_t RopeIndex = 0;

    ActionData() = default;
    ActionData(int32_t from, int32_t to, int32_t rope) : FromName(from), ToName(to), RopeIndex(rope) {}
    bool IsEqual(const ActionData& o) const {
        return FromName == o.FromName && ToName == o.ToName && RopeIndex == o.RopeIndex;
    }
    bool IsPlacement() const { return FromName == ToName; }
};

struct Level {
    std::vector<StickData> StickDatas;
    std::vector<ActionData> ActionDatas;

    Level() = default;
    Level(std::vector<ActionData> actions, std::vector<StickData> sticks)
        : StickDatas(std::move(sticks)), ActionDatas(std::move(actions)) {}
    // Distinct rope numbers among the actions.
    int RopeCount() const;
};

struct RodPathData {
    bool IsFull = false;
    int32_t RopeIndex = 0;
};

struct RodData {
    platform::Vec3 RodPosition{0, 0, 0};
    std::vector<RodPathData> Paths;
    bool IsLocked = false;
    int32_t RodName = 0;
};

// A rope's particle state as a level stores it: the solver's eleven per-particle arrays, under their own
// names.
using RopeSolverData = platform::RopeParticleState;

struct RopeData {
    ::RopeSolverData RopeSolverData;
    std::vector<platform::Vec3> RopeHandlePositions;
    std::vector<platform::Quat> RopeHandleRotations;
    int32_t RopeIndex = 0;
};

struct LoadedLevel {
    std::vector<RodData> Rods;
    std::vector<RopeData> Ropes;
};

// One level file: both forms; LoadedLevel may be absent.
struct LevelFile {
    std::string path;
    Level level;
    LoadedLevel loadedLevel;
    bool hasLoadedLevel = false;
};

struct LevelLoadResult {
    bool ok = false;
    std::string
        error;  // "levels/003.json: Level.StickDatas[2].X_Position: expected an integer, found a string"
    std::vector<LevelFile> levels;
};

// The *.json files of a folder sorted by name: the order that gives each level its index (none when the
// folder cannot be read).
std::vector<std::filesystem::path> LevelFilesIn(const std::filesystem::path& folder);
// Reads every *.json file of the folder, sorted by name: the file order is the level index.
LevelLoadResult LoadLevelFolder(const std::string& folder);
// One file's text; `name` is used in error messages.
bool ParseLevelFile(const std::string& text, const std::string& name, LevelFile& out, std::string& error);
// The JSON text of a level file (both forms, members named as the fields).
std::string WriteLevelFile(const Level& level, const LoadedLevel* loaded);
