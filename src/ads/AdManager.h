#pragma once
// Rewarded videos and the skip control (thin for now: no video is ever ready).

#include "ads/RewardedAdsType.h"
#include "platform/scene/World.h"

class AdManager : public platform::ComponentT<AdManager> {
public:
    static constexpr std::string_view kTypeName = "AdManager";
    bool IsRewardedReady() const { return false; }
    void ShowRewarded(RewardedAdsType) {}
    void ShowSkipButton() {}
    void HideSkipButton() {}
};
