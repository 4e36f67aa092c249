#include "puzzle/LevelData.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/files/DataFiles.h"
#include "platform/json/JsonGlm.h"
#include "platform/json/JsonRecord.h"

int Level::RopeCount() const {
    std::set<int32_t> seen;
    for (const ActionData& a : ActionDatas) seen.insert(a.RopeIndex);
    return static_cast<int>(seen.size());
}

// Members are the fields' own names, in field order; a missing member keeps the field's default.
KNOTLESS_JSON_RECORD(StickData, X_Position, Y_Position, IsLocked)
KNOTLESS_JSON_RECORD(ActionData, FromName, ToName, RopeIndex)
KNOTLESS_JSON_RECORD(Level, StickDatas, ActionDatas)
KNOTLESS_JSON_RECORD(RodPathData, IsFull, RopeIndex)
KNOTLESS_JSON_RECORD(RodData, RodPosition, Paths, IsLocked, RodName)
namespace platform {
KNOTLESS_JSON_RECORD(RopeParticleState, Positions, RestPositions, Orientations, RestOrientations, Velocities,
                     AngularVelocities, InvMasses, InvRotationalMasses, Phases, PrincipalRadii, Colors)
}  // namespace platform
KNOTLESS_JSON_RECORD(RopeData, RopeSolverData, RopeHandlePositions, RopeHandleRotations, RopeIndex)
KNOTLESS_JSON_RECORD(LoadedLevel, Rods, Ropes)

bool ParseLevelFile(const std::string& text, const std::string& name, LevelFile& out, std::string& error) {
    platform::ContentReader reader;
    LevelFile file;
    file.path = name;
    if (reader.Parse(name, text)) {
        platform::ContentNode root = reader.Root();
        root["Level"].Required().Read(file.level);
        file.hasLoadedLevel = root["LoadedLevel"].Present();
        root["LoadedLevel"].Read(file.loadedLevel);
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return false;
    }
    out = std::move(file);
    return true;
}

std::string WriteLevelFile(const Level& level, const LoadedLevel* loaded) {
    platform::OrderedJson j = platform::OrderedJson::object();
    j["Level"] = platform::ToJson(level);
    if (loaded) j["LoadedLevel"] = platform::ToJson(*loaded);
    return j.dump();
}

LevelLoadResult LoadLevelFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    LevelLoadResult r;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        r.error = folder + ": not a folder";
        return r;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const platform::FileRead read = platform::ReadFile(p);
        if (!read.Ok()) {
            r.error = p.string() + ": cannot be read (" + read.reason + ")";
            return r;
        }
        LevelFile lf;
        if (!ParseLevelFile(read.text, p.string(), lf, r.error)) return r;
        r.levels.push_back(std::move(lf));
    }
    if (r.levels.empty()) {
        r.error = folder + ": no level files (*.json)";
        return r;
    }
    r.ok = true;
    return r;
}
