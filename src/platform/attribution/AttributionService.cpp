#include "platform/attribution/AttributionService.h"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace platform {

AttributionService& AttributionService::Instance() {
    static AttributionService s;
    return s;
}

void AttributionService::TrackEvent(const std::string& token) {
    ++mCount;
    Log::Info("Attribution event: " + token);
    if (mFolder.empty()) return;
    nlohmann::ordered_json j;
    j["token"] = token;
    j["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    std::ofstream out(mFolder + "/attribution.jsonl", std::ios::app);
    if (!out) {
        Log::Error("Attribution: cannot append to " + mFolder + "/attribution.jsonl");
        return;
    }
    out << j.dump() << '\n';
}

}  // namespace platform
