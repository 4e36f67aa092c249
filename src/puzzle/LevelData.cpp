#include "puzzle/LevelData.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
KNOTLESS_JSON_RECORD(RopeSolverData, Positions, RestPositions, Orientations, RestOrientations, Velocities,
                     AngularVelocities, InvMasses, InvRotationalMasses, Phases, PrincipalRadii, Colors)
KNOTLESS_JSON_RECORD(RopeData, RopeSolverData, RopeHandlePositions, RopeHandleRotations, RopeIndex)
KNOTLESS_JSON_RECORD(LoadedLevel, Rods, Ropes)

bool ParseLevelFile(const std::string& text, const std::string& name, LevelFile& out, std::string& error) {
    const platform::JsonResult<platform::OrderedJson> j = platform::ParseJson(text);
    if (!j.ok) {
        error = name + ": not valid JSON (" + j.error + ")";
        return false;
    }
    if (!j.value.is_object() || !j.value.contains("Level")) {
        error = name + ": the member Level is missing";
        return false;
    }
    out = LevelFile{};
    out.path = name;
    platform::JsonResult<Level> level = platform::FromJson<Level>(j.value["Level"]);
    if (!level.ok) {
        error = name + ": Level: " + level.error;
        return false;
    }
    out.level = std::move(level.value);
    if (j.value.contains("LoadedLevel") && !j.value["LoadedLevel"].is_null()) {
        platform::JsonResult<LoadedLevel> loaded = platform::FromJson<LoadedLevel>(j.value["LoadedLevel"]);
        if (!loaded.ok) {
            error = name + ": LoadedLevel: " + loaded.error;
            return false;
        }
        out.loadedLevel = std::move(loaded.value);
        out.hasLoadedLevel = true;
    }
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
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in) {
            r.error = p.string() + ": cannot be read";
            return r;
        }
        LevelFile lf;
        if (!ParseLevelFile(ss.str(), p.string(), lf, r.error)) return r;
        r.levels.push_back(std::move(lf));
    }
    if (r.levels.empty()) {
        r.error = folder + ": no level files (*.json)";
        return r;
    }
    r.ok = true;
    return r;
}
