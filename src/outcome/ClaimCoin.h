#pragma once
// The one-time coin claim for players far into the game: the panel shows the level and the amount when it
// opens, and its claim control pays and closes it. Whether it opens at all is the game manager's check at
// start.

#include <functional>

#include "platform/scene/World.h"

class ClaimCoin : public platform::ComponentT<ClaimCoin> {
  public:
    static constexpr std::string_view kTypeName = "ClaimCoin";

    // ---- Set in the scene
    platform::ObjRef levelText;
    platform::ObjRef coinText;

    // ---- When the panel was shown
    int level = 0;
    int coin = 0;

    // From the game manager: the 1-based level number and the claim amount for it.
    std::function<int()> LevelNumber;
    std::function<int()> GetClaimCoin;

    void OnEnable() override;
    void ClaimCoinButton();
    void OnCloned(const platform::CloneMap& map) override {
        levelText.Remap(map);
        coinText.Remap(map);
    }
};
