/*
 * Turns a press on a rod into a lifted handle and picks the next state by whether the pointer is
 * released before the lift ends. OnEnable clears the selection and starts the settle routine; a
 * press stops that routine, switches the simulation on and may start a lift. From then on
 * mSelectedPath is set and Update only watches the release and the move.
 */
#include "gameplay/SelectState.h"

#include "gameplay/GameplayStateMachine.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

void SelectState::OnEnable() {
    mSelectedPath = nullptr;
    isFingerUp = false;
    if (GetWorld().IsTaskRunning(mFinishRoutine)) GetWorld().StopTask(mFinishRoutine);
    mFinishRoutine = StartTask(*this, CheckFinishVodezRoutine(), "CheckFinishVodezRoutine");
}

Task SelectState::CheckFinishVodezRoutine() {
    // Five rounds of 0.5 s and the 1.5 s tail make about 4 s, plus one fixed step per round.
    for (int i = 0; i < kSettleChecks; ++i) {
        if (RopeCollisionManager* c = Collisions()) c->InitializeCollisionData();
        co_await NextFixedStep();
        if (LevelManager* levels = Levels()) levels->CheckGameOver();
        co_await WaitSeconds(kSettleInterval);
    }
    co_await WaitSeconds(kSettleTail);
    SetSimulation(false);
    mFinishRoutine = {};
}

void SelectState::Update() {
    RopeController* controller = Controller();
    if (!controller || !GameStateMachine) return;
    const KeyState key = Key();
    if (mSelectedPath) {
        // A release seen in the very frame the lift ends still counts: the change then waits one
        // frame and goes to TargetingState.
        if (key == KeyState::Up) {
            isFingerUp = true;
        } else if (controller->MoveData && controller->MoveData->IsDone) {
            RequestChange(isFingerUp ? GameStateMachine->TargetingState.Get()
                                     : GameStateMachine->HoldState.Get());
        }
        return;
    }
    if (key != KeyState::Down) return;
    // A routine left running would switch the simulation off in the middle of the move.
    if (GetWorld().IsTaskRunning(mFinishRoutine)) GetWorld().StopTask(mFinishRoutine);
    mFinishRoutine = {};
    SetSimulation(true);

    Rod* rod = RodUnderPointer();
    if (!rod) return;
    PathPtr top;
    if (!rod->TopElement(top)) {
        // The top handle skips a locked slot: with nothing above it, the lock is what holds the press.
        if (rod->LockMark()) RefuseMove(Refusal::LockedHandle, rod);
        return;
    }
    if (Tutorial() && !Tutorial()->SelectStateTutorial(rod->RodName)) return;
    if (const Rope* rope = Rod::RopeOf(*top); rope && rope->IsFinished) return;
    mSelectedPath = top;
    PlayActionMaded(Sound::Lift);
    controller->MoveData = controller->MoveY(mSelectedPath);
}
