#pragma once
// Waits for the player to pick a handle: a press on a rod lifts its top handle. A release during the lift
// chooses tap mode, holding on chooses hold mode. On every entry a settle check re-examines the board for a
// while and then switches the rope simulation off until the next press.

#include "gameplay/GameplayState.h"
#include "puzzle/Path.h"

class SelectState : public platform::ComponentT<SelectState, GameplayState> {
  public:
    static constexpr std::string_view kTypeName = "SelectState";

    PathPtr mSelectedPath;
    bool isFingerUp = false;

    static constexpr int kSettleChecks = 5;
    static constexpr double kSettleInterval = 0.5;  // seconds of game time between checks
    static constexpr double kSettleTail = 1.5;      // seconds of game time before the simulation goes off

    bool IsSettling() const { return GetWorld().IsTaskRunning(mFinishRoutine); }

    void OnEnable() override;
    void Update() override;

  private:
    platform::Task CheckFinishVodezRoutine();
    platform::TaskHandle mFinishRoutine;
};
