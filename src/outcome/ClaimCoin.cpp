#include "outcome/ClaimCoin.h"

#include "base/Controls.h"
#include "store/PlayerPreferences.h"

void ClaimCoin::OnEnable() {
    level = LevelNumber ? LevelNumber() : 1;
    Controls::SetText(levelText.Get(), "LEVEL " + std::to_string(level));
    coin = GetClaimCoin ? GetClaimCoin() : 0;
    Controls::SetText(coinText.Get(), std::to_string(coin));
}

void ClaimCoin::ClaimCoinButton() {
    if (!Object().ActiveInHierarchy()) return;
    // The coins and the taken flag land together: a crash between them can neither pay twice nor lose it.
    if (PlayerPreferences* prefs = PlayerPreferences::instance()) prefs->ClaimCoins(static_cast<float>(coin));
    Object().SetActive(false);
}
