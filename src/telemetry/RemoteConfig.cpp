/*
 * Turns the backend's JSON answer, parallel lists of keys and values plus a tag, into a map of
 * optional texts, and reads that map back as text, integers or booleans. Init gathers both lists
 * before it touches the map, so a refused answer changes nothing. The getters fall back to the
 * caller's default when a key is absent or has no value.
 */
#include "telemetry/RemoteConfig.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/json/ContentReader.h"
#include "platform/log/Log.h"
#include "platform/math/ParseInteger.h"

RemoteConfig& RemoteConfig::GetInstance() {
    static RemoteConfig instance;
    return instance;
}

void RemoteConfig::Reset() {
    variables.clear();
    userTag = "NOT_TAGGED";
}

bool RemoteConfig::Init(std::string_view jsonText) {
    // Lenient where the backend may grow: keys or values that are not lists, and a tag that is not text, are
    // left out; only text that is not an object, or data that is not one, refuses the whole answer.
    platform::ContentReader reader;
    std::vector<std::optional<std::string>> keys, values;
    if (reader.Parse("RemoteConfig", jsonText)) {
        if (!reader.Root().IsObject()) reader.Root().Mismatch("an object");
        const platform::ContentNode data = reader.Root()["data"];
        if (data.Present() && !data.IsObject()) data.Mismatch("an object");
        // A null still takes a slot in its list, so key i keeps meeting value i. Strings are taken
        // without their quotes; other values become their JSON text, so true is kept as "true",
        // which GetBool can read.
        auto textOf = [](const platform::ContentNode& v) -> std::optional<std::string> {
            const platform::OrderedJson* j = v.Json();
            if (!j || j->is_null()) return std::nullopt;
            if (j->is_string()) return j->get<std::string>();
            return nlohmann::json(*j).dump();
        };
        if (data["keys"].IsArray())
            for (const platform::ContentNode k : data["keys"].Elements()) keys.push_back(textOf(k));
        if (data["values"].IsArray())
            for (const platform::ContentNode v : data["values"].Elements()) values.push_back(textOf(v));
    }
    if (!reader.Ok()) {
        platform::Log::Error(reader.Error());
        return false;
    }
    if (const platform::ContentNode tag = reader.Root()["tag"]; tag.IsString())
        userTag = tag.Json()->get<std::string>();
    // Merges into the map: keys the answer lacks keep their old values. With keys a, b and the
    // single value 1, a becomes "1" and b has no value. A repeated key ends with the value at its
    // last position.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        variables[*keys[i]] = i < values.size() ? values[i] : std::nullopt;
    }
    return true;
}

std::string RemoteConfig::Get(std::string_view key, std::string_view defaultValue) const {
    auto it = variables.find(key);
    if (it == variables.end() || !it->second) return std::string(defaultValue);
    return *it->second;
}

int RemoteConfig::GetInt(std::string_view key, int defaultValue) const {
    auto it = variables.find(key);
    int v = 0;
    // Text that ParseInteger refuses counts as no value, so the caller's default is returned.
    if (it == variables.end() || !it->second || !platform::ParseInteger(*it->second, v)) return defaultValue;
    return v;
}

int64_t RemoteConfig::GetLong(std::string_view key, int64_t defaultValue) const {
    auto it = variables.find(key);
    int64_t v = 0;
    if (it == variables.end() || !it->second || !platform::ParseInteger(*it->second, v)) return defaultValue;
    return v;
}

// Accepts "true" and "false" in any letter case; other text, such as "1", gives the default.
bool RemoteConfig::GetBool(std::string_view key, bool defaultValue) const {
    auto it = variables.find(key);
    if (it == variables.end() || !it->second) return defaultValue;
    std::string lower = *it->second;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower == "true") return true;
    if (lower == "false") return false;
    return defaultValue;
}
