#include "telemetry/RemoteConfig.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

RemoteConfig& RemoteConfig::GetInstance() {
    static RemoteConfig instance;
    return instance;
}

void RemoteConfig::Reset() {
    variables.clear();
    userTag = "NOT_TAGGED";
}

bool RemoteConfig::Init(std::string_view jsonText) {
    const nlohmann::json j = nlohmann::json::parse(jsonText, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        platform::Log::Error("RemoteConfig: the configuration is not valid JSON");
        return false;
    }
    auto textOf = [](const nlohmann::json& v) -> std::optional<std::string> {
        if (v.is_null()) return std::nullopt;
        if (v.is_string()) return v.get<std::string>();
        return v.dump();
    };
    std::vector<std::optional<std::string>> keys, values;
    if (j.contains("data") && j["data"].is_object()) {
        const nlohmann::json& d = j["data"];
        if (d.contains("keys") && d["keys"].is_array())
            for (const auto& k : d["keys"]) keys.push_back(textOf(k));
        if (d.contains("values") && d["values"].is_array())
            for (const auto& v : d["values"]) values.push_back(textOf(v));
    } else if (j.contains("data") && !j["data"].is_null()) {
        platform::Log::Error("RemoteConfig: the configuration's data member is not an object");
        return false;
    }
    if (j.contains("tag") && j["tag"].is_string()) userTag = j["tag"].get<std::string>();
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

namespace {
template <typename T>
bool ParseInteger(std::string_view text, T& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}
}  // namespace

int RemoteConfig::GetInt(std::string_view key, int defaultValue) const {
    auto it = variables.find(key);
    int v = 0;
    if (it == variables.end() || !it->second || !ParseInteger(*it->second, v)) return defaultValue;
    return v;
}

int64_t RemoteConfig::GetLong(std::string_view key, int64_t defaultValue) const {
    auto it = variables.find(key);
    int64_t v = 0;
    if (it == variables.end() || !it->second || !ParseInteger(*it->second, v)) return defaultValue;
    return v;
}

bool RemoteConfig::GetBool(std::string_view key, bool defaultValue) const {
    auto it = variables.find(key);
    if (it == variables.end() || !it->second) return defaultValue;
    std::string lower = *it->second;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower == "true") return true;
    if (lower == "false") return false;
    return defaultValue;
}
