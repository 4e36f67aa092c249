/*
 * Reads the ad settings from JSON and builds the revenue-log address. Everything is read into a
 * local record and checked there, then moved to the caller only if nothing failed, so a failed
 * read leaves the caller's settings unchanged.
 */
#include "ads/AdsSettings.h"

#include <algorithm>

#include "ads/QBAdvertisementManager.h"
#include "platform/json/JsonRecord.h"

namespace platform {
KNOTLESS_JSON_RECORD(MediatedNetwork, AdapterConfigurationClass, NetworkConfiguration, MediationSettings)
}

KNOTLESS_JSON_RECORD(AdsSettings, RewardedVideoAdUnits, BannerAdUnits, InterstitialAdUnits, MediatedNetworks,
                     RewardedShownEventToken, InterstitialShownEventToken, RevenueLogHost)

namespace {
// Upper-case digits, dashes and surrounding spaces are all refused.
bool IsAdUnitId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}
}  // namespace

bool ReadAdsSettings(const nlohmann::json& settings, AdsSettings& out, std::string* error) {
    // Settings that are no object count as having no ads too. The output is reset, so nothing from
    // an earlier read remains.
    if (!settings.is_object() || !settings.contains("Ads")) {
        out = AdsSettings{};
        return true;
    }
    platform::ContentReader reader;
    reader.Use("Ads", settings["Ads"]);
    const platform::ContentNode ads = reader.Root();
    AdsSettings read;
    ads.Read(read);
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"RewardedVideoAdUnits", &read.RewardedVideoAdUnits},
        {"BannerAdUnits", &read.BannerAdUnits},
        {"InterstitialAdUnits", &read.InterstitialAdUnits}};
    // Stops at the first failure, so the error names the first bad id.
    for (const auto& [name, units] : lists)
        for (size_t i = 0; reader.Ok() && i < units->size(); ++i)
            if (!IsAdUnitId((*units)[i])) ads[name][i].Fail("expected 32 lowercase hexadecimal digits");
    std::string& host = read.RevenueLogHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (reader.Ok() && !host.empty() && host.rfind("https://", 0) != 0)
        ads["RevenueLogHost"].Fail(
            "expected an https:// address (the revenue log is sent with certificate checks), or nothing");
    if (!reader.Ok()) {
        if (error) *error = reader.Error();
        return false;
    }
    out = std::move(read);
    return true;
}

std::string RevenueLogUrl(const std::string& host) {
    return host.empty() ? std::string() : host + QBAdvertisementManager::RevenueLogPath;
}
