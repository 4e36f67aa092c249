#pragma once
// Hold mode: the lifted handle follows the finger at carry height over the board; releasing over a rod with
// a free slot drops it there, releasing anywhere else carries it back to where it came from.

#include "gameplay/GameplayState.h"
#include "puzzle/MoveData.h"
#include "puzzle/Path.h"

class HoldState : public platform::ComponentT<HoldState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "HoldState";

    float mSpeed = 0.2f;  // drag speed, world units per second; the scene sets the game's value
    PathPtr mTargetPath;
    bool isStateOver = false;
    platform::TaskHandle backToPlaceRoutine;
    bool IsGameOverRequested = false;

    // Puts the current move's handle down into `path`.
    void SetTarget(PathPtr path);

    void OnEnable() override;
    void Update() override;

  private:
    void FollowFinger();
    void SelectTarget();
    void CheckStateChange();
    platform::Task BackToPlaceRoutine(MoveDataPtr moveData, PathPtr toPath);
};
