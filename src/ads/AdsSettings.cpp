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
bool IsAdUnitId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}
}  // namespace

bool ReadAdsSettings(const nlohmann::json& settings, AdsSettings& out, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = "Ads: " + why;
        return false;
    };
    if (!settings.is_object() || !settings.contains("Ads")) {
        out = AdsSettings{};
        return true;
    }
    platform::JsonResult<AdsSettings> read = platform::FromJson<AdsSettings>(settings["Ads"]);
    if (!read.ok) return fail(read.error);
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"RewardedVideoAdUnits", &read.value.RewardedVideoAdUnits},
        {"BannerAdUnits", &read.value.BannerAdUnits},
        {"InterstitialAdUnits", &read.value.InterstitialAdUnits}};
    for (const auto& [name, units] : lists)
        for (size_t i = 0; i < units->size(); ++i)
            if (!IsAdUnitId((*units)[i]))
                return fail(std::string("member ") + name + "[" + std::to_string(i) +
                            "]: expected 32 lowercase hexadecimal digits");
    std::string& host = read.value.RevenueLogHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.empty() && host.rfind("https://", 0) != 0)
        return fail(
            "member RevenueLogHost: expected an https:// address (the revenue log is sent with "
            "certificate checks), or nothing");
    out = std::move(read.value);
    return true;
}

std::string RevenueLogUrl(const std::string& host) {
    return host.empty() ? std::string() : host + QBAdvertisementManager::RevenueLogPath;
}
