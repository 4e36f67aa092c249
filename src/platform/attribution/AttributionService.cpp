/*
 * Turns each report into a JSON object and appends it as one line to a file. Both Track methods
 * count and log first, then hand the object to Append. The counters and the log therefore also
 * cover reports that never reach the file.
 */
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

namespace {
int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void AttributionService::Append(const std::string& jsonLine) {
    if (mFolder.empty()) return;
    // Opened anew for each line and closed on return; the folder is not created here.
    std::ofstream out(mFolder + "/attribution.jsonl", std::ios::app);
    if (!out) {
        Log::Error("Attribution: cannot append to " + mFolder + "/attribution.jsonl");
        return;
    }
    out << jsonLine << '\n';
}

void AttributionService::TrackEvent(const std::string& token) {
    ++mCount;
    Log::Info("Attribution event: " + token);
    nlohmann::ordered_json j;
    j["token"] = token;
    j["time"] = NowMilliseconds();
    // The replace handler substitutes bytes that are not valid UTF-8, where the default one would
    // make dump throw.
    Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void AttributionService::TrackAdRevenue(const std::string& source, const std::string& impressionJson) {
    ++mAdRevenueCount;
    Log::Info("Attribution ad revenue from " + source);
    nlohmann::ordered_json j;
    j["ad_revenue_source"] = source;
    j["impression"] = impressionJson;  // the text as the ad service gave it, escaped as a string
    j["time"] = NowMilliseconds();
    Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace platform
