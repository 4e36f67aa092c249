/*
 * Each time the prompt is enabled it starts over with no stars and a dead submit button; picking a
 * star enables the button, and submitting acts on the last pick.
 */
#include "outcome/RateUs.h"

#include "base/Controls.h"
#include "platform/url/UrlOpener.h"
#include "store/PlayerPreferences.h"

void rateus::OnEnable() {
    Controls::SetInteractable(button.Get(), false);
    FillStar(0);
}

void rateus::FillStar(int val) {
    rate = val;
    // With val 3, indices 0 to 2 show and the rest hide.
    for (size_t i = 0; i < stars.size(); ++i) Controls::Show(stars[i].Get(), static_cast<int>(i) < val);
    if (rate > 0) Controls::SetInteractable(button.Get(), true);
}

void rateus::ButtonClick() {
    if (rate > 3) {
        if (PlayerPreferences* prefs = PlayerPreferences::instance()) prefs->SetRateUs();
        platform::UrlOpener::Instance().Open(StorePageUrl);
    }
    if (CloseRateUs) CloseRateUs();
}

void rateus::OnCloned(const platform::CloneMap& map) {
    button.Remap(map);
    for (auto& r : buttons) r.Remap(map);
    for (auto& r : stars) r.Remap(map);
}
