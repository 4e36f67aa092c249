#pragma once
// Tap mode, last leg: lowers the handle into its target slot, then asks for a tangle check and runs the
// level's pass test once the check has reported.

#include "gameplay/GameplayState.h"

class PlacingState : public platform::ComponentT<PlacingState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "PlacingState";

    bool IsGameOverRequested = false;

    void OnEnable() override;
    void Update() override;
};
