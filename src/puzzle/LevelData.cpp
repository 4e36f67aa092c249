/*
 * Turns level files into records and back, and checks stored rope states before they are handed
 * on. LoadLevelFolder lists a folder through LevelFilesIn and passes each text to ParseLevelFile,
 * which reads both level forms and runs CheckStoredState on the stored one. Errors gather in one
 * ContentReader per file, and the first failure ends the load with a message. WriteLevelFile goes
 * the other way, using the same field names.
 */
#include "puzzle/LevelData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "platform/files/DataFiles.h"
#include "platform/json/JsonGlm.h"
#include "platform/json/JsonRecord.h"

// A set drops repeats: actions on ropes 0, 1 and 0 give 2, and a level with no actions gives 0.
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

namespace {

// A stored rope state is replayed into the solver as it is, so it must describe a rope on this board: every
// number finite, points within kBoardReach world units of the board's centre, speeds a rope can have, radii
// a rope can have. A huge or non-finite value here would otherwise reach the solver's grids and counters.
constexpr float kBoardReach = 100.0f;  // world units; boards span a few units
constexpr float kMaxSpeed = 100.0f;    // world units per second
constexpr float kMaxRadius = 1.0f;     // world units; ropes are a few centimetres thick
constexpr const char* kPoint = "a finite point within 100 units of the board";

// One NaN or infinite component is enough to fail the whole vector.
template <glm::length_t L, typename T, glm::qualifier Q>
bool Finite(const glm::vec<L, T, Q>& v) {
    for (glm::length_t i = 0; i < L; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
bool Finite(const platform::Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Finite(float f) {
    return std::isfinite(f);
}

// Fails at the first entry of `values` that is not `good`, naming it "member[i]".
template <typename T, typename Good>
bool CheckEach(platform::ContentReader& reader, const std::string& member, const std::vector<T>& values,
               Good good, const char* expected) {
    // An empty list passes, since there is no entry to fail. Otherwise the message names the exact
    // place, such as "LoadedLevel.Ropes[0].RopeSolverData.Positions[3]".
    for (size_t i = 0; i < values.size(); ++i) {
        if (good(values[i])) continue;
        return reader.Fail(member + "[" + std::to_string(i) + "]", std::string("expected ") + expected);
    }
    return true;
}

// Checks the ropes first, then the rods, and stops at the first bad entry. The reader holds the
// message, so the caller can ask the reader instead of using the result.
bool CheckStoredState(platform::ContentReader& reader, const LoadedLevel& loaded) {
    // The limit is on the distance from the origin, not on each axis: (60, 0, 80) is exactly 100
    // away and passes, while (60, 0, 81) fails. The vec3 conversion leaves a fourth component out
    // of the length, though Finite still covers it.
    auto near = [](const auto& p) { return Finite(p) && glm::length(glm::vec3(p)) <= kBoardReach; };
    auto finite = [](const auto& v) { return Finite(v); };
    for (size_t r = 0; r < loaded.Ropes.size(); ++r) {
        const RopeData& rope = loaded.Ropes[r];
        const RopeSolverData& s = rope.RopeSolverData;
        const std::string at = "LoadedLevel.Ropes[" + std::to_string(r) + "]";
        const std::string state = at + ".RopeSolverData";
        const char* point = kPoint;
        // The && chain stops at the first array that fails, so later checks do not run once an
        // error has been reported.
        bool ok =
            CheckEach(reader, state + ".Positions", s.Positions, near, point) &&
            CheckEach(
                reader, state + ".RestPositions", s.RestPositions,
                [&](const glm::vec4& p) { return near(glm::vec3(p)) && std::isfinite(p.w); }, point) &&
            CheckEach(reader, state + ".Orientations", s.Orientations, finite, "a finite rotation") &&
            CheckEach(reader, state + ".RestOrientations", s.RestOrientations, finite, "a finite rotation") &&
            CheckEach(
                reader, state + ".Velocities", s.Velocities,
                [](const glm::vec3& v) { return Finite(v) && glm::length(v) <= kMaxSpeed; },
                "a finite velocity of at most 100 units a second") &&
            CheckEach(
                reader, state + ".AngularVelocities", s.AngularVelocities,
                [](const glm::vec3& v) { return Finite(v) && glm::length(v) <= 1e4f; },
                "a finite angular velocity") &&
            CheckEach(
                reader, state + ".InvMasses", s.InvMasses, [](float w) { return Finite(w) && w >= 0; },
                "a finite inverse mass, 0 or more") &&
            CheckEach(
                reader, state + ".InvRotationalMasses", s.InvRotationalMasses,
                [](float w) { return Finite(w) && w >= 0; }, "a finite inverse mass, 0 or more") &&
            CheckEach(
                reader, state + ".PrincipalRadii", s.PrincipalRadii,
                [](const glm::vec3& v) {
                    // Zero is refused on each axis, while a radius of exactly 1 still passes.
                    return Finite(v) && v.x > 0 && v.y > 0 && v.z > 0 && v.x <= kMaxRadius &&
                           v.y <= kMaxRadius && v.z <= kMaxRadius;
                },
                "radii above 0 and at most 1 unit") &&
            CheckEach(reader, state + ".Colors", s.Colors, finite, "a finite colour") &&
            CheckEach(reader, at + ".RopeHandlePositions", rope.RopeHandlePositions, near, point) &&
            CheckEach(reader, at + ".RopeHandleRotations", rope.RopeHandleRotations, finite,
                      "a finite rotation");
        if (!ok) return false;
    }
    for (size_t r = 0; r < loaded.Rods.size(); ++r) {
        if (!near(loaded.Rods[r].RodPosition))
            return reader.Fail("LoadedLevel.Rods[" + std::to_string(r) + "].RodPosition",
                               std::string("expected ") + kPoint);
    }
    return true;
}

}  // namespace

// Fills a local record and moves it to `out` only at the end, so a failed parse leaves the
// caller's record as it was. In the same way, `error` is written only on failure.
bool ParseLevelFile(const std::string& text, const std::string& name, LevelFile& out, std::string& error) {
    platform::ContentReader reader;
    LevelFile file;
    file.path = name;
    if (reader.Parse(name, text)) {
        platform::ContentNode root = reader.Root();
        root["Level"].Required().Read(file.level);
        // Presence is noted separately because a missing LoadedLevel and an empty one both give
        // empty lists.
        file.hasLoadedLevel = root["LoadedLevel"].Present();
        root["LoadedLevel"].Read(file.loadedLevel);
        // Values are checked only after a clean read; otherwise the check would run on fields that
        // may not have been filled.
        if (reader.Ok() && file.hasLoadedLevel) CheckStoredState(reader, file.loadedLevel);
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return false;
    }
    out = std::move(file);
    return true;
}

// A null `loaded` leaves the member out altogether, so ParseLevelFile reads the file back with
// hasLoadedLevel false.
std::string WriteLevelFile(const Level& level, const LoadedLevel* loaded) {
    platform::OrderedJson j = platform::OrderedJson::object();
    j["Level"] = platform::ToJson(level);
    if (loaded) j["LoadedLevel"] = platform::ToJson(*loaded);
    return j.dump();
}

std::vector<std::filesystem::path> LevelFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With an error code passed in, a folder that cannot be opened gives an empty loop instead of
    // an exception. Subfolders are not entered, and the extension must match in lower case.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && e.path().extension() == ".json") files.push_back(e.path());
    // The order is by text, not by number: "10.json" sorts before "2.json", while "002.json" sorts
    // before "010.json". Renaming or adding a file can therefore shift the index of the levels
    // after it.
    std::sort(files.begin(), files.end());
    return files;
}

// Stops at the first file that cannot be read or parsed, since skipping it would move every later
// level down one index. On such a failure `levels` still holds the files before it, so `ok` has to
// be checked first.
LevelLoadResult LoadLevelFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    LevelLoadResult r;
    std::error_code ec;
    // Tested separately because LevelFilesIn returns the same empty list for a missing folder as
    // for one with no levels.
    if (!fs::is_directory(folder, ec)) {
        r.error = folder + ": not a folder";
        return r;
    }
    for (const fs::path& p : LevelFilesIn(folder)) {
        const platform::FileRead read = platform::ReadFile(p);
        if (!read.Ok()) {
            r.error = p.string() + ": cannot be read (" + read.reason + ")";
            return r;
        }
        LevelFile lf;
        if (!ParseLevelFile(read.text, p.string(), lf, r.error)) return r;
        r.levels.push_back(std::move(lf));
    }
    // A folder without levels counts as a failure, so a result that is ok holds at least one
    // level.
    if (r.levels.empty()) {
        r.error = folder + ": no level files (*.json)";
        return r;
    }
    r.ok = true;
    return r;
}
