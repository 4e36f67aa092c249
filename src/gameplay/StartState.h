#pragma once
// Builds the current level and reports its start; hands over to the selection once the build has finished.

#include "gameplay/GameplayState.h"

class StartState : public platform::ComponentT<StartState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "StartState";
    void OnEnable() override;
    void Update() override;
};
