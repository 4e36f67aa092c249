#pragma once
// The last gameplay state: entered once when a level is passed (or the game is stopped). The level-complete
// screen that it fills arrives later; for now it only counts its entries and can be switched off.

#include "gameplay/GameplayState.h"

class GameOverState : public platform::ComponentT<GameOverState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "GameOverState";

    void OnEnable() override { ++mEntries; }
    // Hides the level-complete screen's content.
    void Disable() {}
    int Entries() const { return mEntries; }

  private:
    int mEntries = 0;
};
