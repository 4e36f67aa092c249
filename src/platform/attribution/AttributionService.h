#pragma once
// The local attribution service: each event report (a milestone's token) and each ad-revenue report (an
// impression's data from an ad mediation service) is logged and appended as one JSON line to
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

    // The source identifier of ad revenue reported from the local ad service.
    static constexpr const char* kAdRevenueSourceLocalAdService = "local_ad_service";
    // Records one impression's revenue data (its JSON text, kept as text) from the ad mediation `source`.
    void TrackAdRevenue(const std::string& source, const std::string& impressionJson);
    int AdRevenueCount() const { return mAdRevenueCount; }

  private:
    void Append(const std::string& jsonLine);

    std::string mFolder;
    int mCount = 0;
    int mAdRevenueCount = 0;
};

}  // namespace platform
