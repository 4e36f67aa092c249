#pragma once
// The remote configuration: text values by key, applied from the backend's answer (or the cached copy), read
// by the game with a default at every call site.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RemoteParameters {
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

struct ConfigResponse {
    std::string tag;
    RemoteParameters data;
};

class RemoteConfig {
  public:
    static RemoteConfig& GetInstance();

    // Applies a ConfigResponse in JSON form. Text that does not parse leaves the values as they were and
    // logs the error; returns whether it was applied.
    bool Init(std::string_view jsonText);
    // Back to the empty state of a fresh process (tests).
    void Reset();

    std::string Get(std::string_view key, std::string_view defaultValue) const;
    int GetInt(std::string_view key, int defaultValue) const;
    int64_t GetLong(std::string_view key, int64_t defaultValue) const;
    bool GetBool(std::string_view key, bool defaultValue) const;

    const std::string& GetTag() const { return userTag; }
    void SetTag(std::string tag) { userTag = std::move(tag); }
    const std::map<std::string, std::optional<std::string>, std::less<>>& Variables() const {
        return variables;
    }

  private:
    // A null value from the backend is kept as "no value": lookups give the default.
    std::map<std::string, std::optional<std::string>, std::less<>> variables;
    std::string userTag = "NOT_TAGGED";
};
