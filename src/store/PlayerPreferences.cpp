#include "store/PlayerPreferences.h"

#include "base/Prefs.h"

namespace {
platform::Ref<PlayerPreferences> gInstance;
}

PlayerPreferences* PlayerPreferences::instance() { return gInstance.Get(); }

void PlayerPreferences::Awake() { gInstance = this; }

void PlayerPreferences::OnDestroy() {
    if (gInstance.Get() == this) gInstance = nullptr;
}

float PlayerPreferences::GetCoin() const { return Prefs::Store().GetFloat(coinString, 0.0f); }

void PlayerPreferences::SetCoin(float val, bool anim) {
    const float coin = GetCoin();
    Prefs::Store().SetFloat(coinString, coin + val);
    if (OnCoinChanged) OnCoinChanged(anim);
}
