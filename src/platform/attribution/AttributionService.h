#pragma once
// The local attribution service: each milestone event is logged and appended as one JSON line to
// "attribution.jsonl" in the data folder. No network: an honest stand-in for a mobile attribution SDK.

#include <string>

namespace platform {

class AttributionService {
public:
    static AttributionService& Instance();
    // The folder of the JSON-lines file; empty keeps the events in the log only.
    void SetDataFolder(std::string folder) { mFolder = std::move(folder); }
    // Records the event identified by `token` (a six-character alphanumeric milestone token).
    void TrackEvent(const std::string& token);
    int EventCount() const { return mCount; }

private:
    std::string mFolder;
    int mCount = 0;
};

}  // namespace platform
