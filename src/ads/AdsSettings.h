#pragma once
// The "Ads" member of the game's settings: the app's ad-unit ids, the mediated networks the ad service starts
// with, the attribution event tokens of shown ads, and the revenue-log host.
//
//   "Ads": {"RewardedVideoAdUnits": ["<32 lowercase hex digits>"], "BannerAdUnits": [...],
//           "InterstitialAdUnits": [...], "RewardedShownEventToken": "...", "InterstitialShownEventToken":
//           "...", "RevenueLogHost": "https://host:port", "MediatedNetworks": [{"AdapterConfigurationClass":
//           "...", "NetworkConfiguration": {"key": "value"},
//                                 "MediationSettings": {"key": "value"}}, ...]}

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ads/LocalAdService.h"

struct AdsSettings {
    std::vector<std::string> RewardedVideoAdUnits;
    std::vector<std::string> BannerAdUnits;
    std::vector<std::string> InterstitialAdUnits;
    std::vector<platform::MediatedNetwork> MediatedNetworks;
    std::string RewardedShownEventToken;
    std::string InterstitialShownEventToken;
    std::string RevenueLogHost;  // empty: no revenue log
};

// Reads settings["Ads"] (nothing there: empty settings). False, with "Ads: member.path: what was expected",
// when a member has the wrong type, an ad-unit id is not 32 lowercase hexadecimal digits, or the host is not
// an https:// address.
bool ReadAdsSettings(const nlohmann::json& settings, AdsSettings& out, std::string* error = nullptr);

// The revenue-log endpoint for a host ("https://host:port" -> "https://host:port/revenue_log"); empty for
// none.
std::string RevenueLogUrl(const std::string& host);
