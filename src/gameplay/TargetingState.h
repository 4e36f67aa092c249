#pragma once
// Tap mode: the lifted handle hovers until the player taps a rod with a free slot; the handle is then
// carried over that slot.

#include "gameplay/GameplayState.h"
#include "puzzle/Path.h"

class TargetingState : public platform::ComponentT<TargetingState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "TargetingState";

    PathPtr mPath;

    void OnEnable() override { mPath = nullptr; }
    void Update() override;
};
