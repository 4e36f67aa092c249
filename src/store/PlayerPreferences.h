#pragma once
// The player's saved progress (thin for now: the coin balance).

#include <functional>

#include "platform/scene/World.h"

class PlayerPreferences : public platform::ComponentT<PlayerPreferences> {
public:
    static constexpr std::string_view kTypeName = "PlayerPreferences";
    static constexpr const char* coinString = "COIN";
    static PlayerPreferences* instance();

    // Called after every change of the balance (`anim`: the wallet counts up to it); the game manager sets it
    // at start-up to show the balance.
    std::function<void(bool anim)> OnCoinChanged;

    float GetCoin() const;
    // Adds `val` to the stored balance and shows it (counting when anim).
    void SetCoin(float val, bool anim);
    bool IsRateUsReady() const { return false; }

    void Awake() override;
    void OnDestroy() override;
};
