#include "puzzle/LevelData.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using nlohmann::json;
using nlohmann::ordered_json;
using platform::Quat;
using platform::Vec3;
using platform::Vec4;

int Level::RopeCount() const {
    std::set<int32_t> seen;
    for (const ActionData& a : ActionDatas) seen.insert(a.RopeIndex);
    return static_cast<int>(seen.size());
}

// ---- Reading: every reader names the member that was wrong. A missing member keeps its default.
namespace {

struct Ctx {
    std::string error;
    bool Fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
};

bool Read(const json& j, int32_t& out, const std::string& where, Ctx& c) {
    if (!j.is_number_integer()) return c.Fail(where, "expected an integer");
    const int64_t v = j.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return c.Fail(where, "integer out of range");
    out = static_cast<int32_t>(v);
    return true;
}
bool Read(const json& j, bool& out, const std::string& where, Ctx& c) {
    if (!j.is_boolean()) return c.Fail(where, "expected true or false");
    out = j.get<bool>();
    return true;
}
bool Read(const json& j, float& out, const std::string& where, Ctx& c) {
    if (!j.is_number()) return c.Fail(where, "expected a number");
    out = j.get<float>();
    return true;
}
bool ReadComponents(const json& j, float* out, const char* const* names, int n, const std::string& where, Ctx& c) {
    if (!j.is_object()) return c.Fail(where, "expected an object with members x, y, z" + std::string(n == 4 ? ", w" : ""));
    for (int i = 0; i < n; ++i) {
        if (!j.contains(names[i])) return c.Fail(where + "." + names[i], "missing");
        if (!Read(j[names[i]], out[i], where + "." + names[i], c)) return false;
    }
    return true;
}
bool Read(const json& j, Vec3& out, const std::string& where, Ctx& c) {
    static const char* const n[] = {"x", "y", "z"};
    float v[3];
    if (!ReadComponents(j, v, n, 3, where, c)) return false;
    out = Vec3(v[0], v[1], v[2]);
    return true;
}
bool Read(const json& j, Vec4& out, const std::string& where, Ctx& c) {
    static const char* const n[] = {"x", "y", "z", "w"};
    float v[4];
    if (!ReadComponents(j, v, n, 4, where, c)) return false;
    out = Vec4(v[0], v[1], v[2], v[3]);
    return true;
}
bool Read(const json& j, Quat& out, const std::string& where, Ctx& c) {
    static const char* const n[] = {"x", "y", "z", "w"};
    float v[4];
    if (!ReadComponents(j, v, n, 4, where, c)) return false;
    out = Quat(v[3], v[0], v[1], v[2]);  // glm takes w first
    return true;
}
template <typename T>
bool Read(const json& j, std::vector<T>& out, const std::string& where, Ctx& c);

template <typename T>
bool Member(const json& j, const char* name, T& out, const std::string& where, Ctx& c) {
    if (!j.contains(name) || j[name].is_null()) return true;
    return Read(j[name], out, where + "." + name, c);
}

bool Read(const json& j, StickData& s, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "X_Position", s.X_Position, w, c) && Member(j, "Y_Position", s.Y_Position, w, c) &&
           Member(j, "IsLocked", s.IsLocked, w, c);
}
bool Read(const json& j, ActionData& a, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "FromName", a.FromName, w, c) && Member(j, "ToName", a.ToName, w, c) &&
           Member(j, "RopeIndex", a.RopeIndex, w, c);
}
bool Read(const json& j, Level& l, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "StickDatas", l.StickDatas, w, c) && Member(j, "ActionDatas", l.ActionDatas, w, c);
}
bool Read(const json& j, RodPathData& p, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "IsFull", p.IsFull, w, c) && Member(j, "RopeIndex", p.RopeIndex, w, c);
}
bool Read(const json& j, RodData& r, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "RodPosition", r.RodPosition, w, c) && Member(j, "Paths", r.Paths, w, c) &&
           Member(j, "IsLocked", r.IsLocked, w, c) && Member(j, "RodName", r.RodName, w, c);
}
bool Read(const json& j, RopeSolverData& s, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "Positions", s.Positions, w, c) && Member(j, "RestPositions", s.RestPositions, w, c) &&
           Member(j, "Orientations", s.Orientations, w, c) &&
           Member(j, "RestOrientations", s.RestOrientations, w, c) && Member(j, "Velocities", s.Velocities, w, c) &&
           Member(j, "AngularVelocities", s.AngularVelocities, w, c) && Member(j, "InvMasses", s.InvMasses, w, c) &&
           Member(j, "InvRotationalMasses", s.InvRotationalMasses, w, c) && Member(j, "Phases", s.Phases, w, c) &&
           Member(j, "PrincipalRadii", s.PrincipalRadii, w, c) && Member(j, "Colors", s.Colors, w, c);
}
bool Read(const json& j, RopeData& r, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "RopeSolverData", r.RopeSolverData, w, c) &&
           Member(j, "RopeHandlePositions", r.RopeHandlePositions, w, c) &&
           Member(j, "RopeHandleRotations", r.RopeHandleRotations, w, c) && Member(j, "RopeIndex", r.RopeIndex, w, c);
}
bool Read(const json& j, LoadedLevel& l, const std::string& w, Ctx& c) {
    if (!j.is_object()) return c.Fail(w, "expected an object");
    return Member(j, "Rods", l.Rods, w, c) && Member(j, "Ropes", l.Ropes, w, c);
}
template <typename T>
bool Read(const json& j, std::vector<T>& out, const std::string& where, Ctx& c) {
    if (!j.is_array()) return c.Fail(where, "expected an array");
    out.clear();
    out.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        T v{};
        if (!Read(j[i], v, where + "[" + std::to_string(i) + "]", c)) return false;
        out.push_back(std::move(v));
    }
    return true;
}

// ---- Writing, members in field order.
ordered_json W(const Vec3& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}}; }
ordered_json W(const Vec4& v) { return {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}; }
ordered_json W(const Quat& q) { return {{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}}; }
ordered_json W(float v) { return v; }
ordered_json W(int32_t v) { return v; }
ordered_json W(const StickData& s);
ordered_json W(const ActionData& a);
ordered_json W(const RodPathData& p);
ordered_json W(const RodData& r);
ordered_json W(const RopeData& r);
template <typename T>
ordered_json W(const std::vector<T>& v) {
    ordered_json a = ordered_json::array();
    for (const T& e : v) a.push_back(W(e));
    return a;
}
ordered_json W(const StickData& s) {
    return {{"X_Position", s.X_Position}, {"Y_Position", s.Y_Position}, {"IsLocked", s.IsLocked}};
}
ordered_json W(const ActionData& a) { return {{"FromName", a.FromName}, {"ToName", a.ToName}, {"RopeIndex", a.RopeIndex}}; }
ordered_json W(const RodPathData& p) { return {{"IsFull", p.IsFull}, {"RopeIndex", p.RopeIndex}}; }
ordered_json W(const RodData& r) {
    return {{"RodPosition", W(r.RodPosition)}, {"Paths", W(r.Paths)}, {"IsLocked", r.IsLocked}, {"RodName", r.RodName}};
}
ordered_json W(const RopeSolverData& s) {
    ordered_json j = ordered_json::object();
    j["Positions"] = W(s.Positions);
    j["RestPositions"] = W(s.RestPositions);
    j["Orientations"] = W(s.Orientations);
    j["RestOrientations"] = W(s.RestOrientations);
    j["Velocities"] = W(s.Velocities);
    j["AngularVelocities"] = W(s.AngularVelocities);
    j["InvMasses"] = W(s.InvMasses);
    j["InvRotationalMasses"] = W(s.InvRotationalMasses);
    j["Phases"] = W(s.Phases);
    j["PrincipalRadii"] = W(s.PrincipalRadii);
    j["Colors"] = W(s.Colors);
    return j;
}
ordered_json W(const RopeData& r) {
    ordered_json j = ordered_json::object();
    j["RopeSolverData"] = W(r.RopeSolverData);
    j["RopeHandlePositions"] = W(r.RopeHandlePositions);
    j["RopeHandleRotations"] = W(r.RopeHandleRotations);
    j["RopeIndex"] = r.RopeIndex;
    return j;
}

}  // namespace

bool ParseLevelFile(const std::string& text, const std::string& name, LevelFile& out, std::string& error) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = name + ": not valid JSON";
        return false;
    }
    if (!j.is_object() || !j.contains("Level")) {
        error = name + ": the member Level is missing";
        return false;
    }
    Ctx c;
    out = LevelFile{};
    out.path = name;
    if (!Read(j["Level"], out.level, name + ": Level", c)) {
        error = c.error;
        return false;
    }
    if (j.contains("LoadedLevel") && !j["LoadedLevel"].is_null()) {
        if (!Read(j["LoadedLevel"], out.loadedLevel, name + ": LoadedLevel", c)) {
            error = c.error;
            return false;
        }
        out.hasLoadedLevel = true;
    }
    return true;
}

std::string WriteLevelFile(const Level& level, const LoadedLevel* loaded) {
    ordered_json j = ordered_json::object();
    j["Level"] = {{"StickDatas", W(level.StickDatas)}, {"ActionDatas", W(level.ActionDatas)}};
    if (loaded) j["LoadedLevel"] = {{"Rods", W(loaded->Rods)}, {"Ropes", W(loaded->Ropes)}};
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
