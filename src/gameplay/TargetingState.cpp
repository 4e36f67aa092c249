/*
 * Waits for a tap on a rod with a free slot, moves the handle over it and requests PlacingState
 * when that move is done. A set mPath marks the choice as made: further taps are then ignored.
 */
#include "gameplay/TargetingState.h"

#include "gameplay/GameplayStateMachine.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeController.h"
#include "tutorial/TutorialManager.h"

void TargetingState::Update() {
    RopeController* controller = Controller();
    if (!controller || !GameStateMachine) return;
    if (mPath) {
        if (controller->MoveData && controller->MoveData->IsDone)
            RequestChange(GameStateMachine->PlacingState.Get());
        return;
    }
    if (Key() != KeyState::Down) return;
    Rod* rod = RodUnderPointer();
    if (!rod) {
        // The handle keeps hovering; the tap only shakes it.
        RefuseMove(Refusal::NothingThere, nullptr);
        return;
    }
    PathPtr empty;
    if (!rod->GetEmptyPath(empty)) {
        RefuseMove(Refusal::FullRod, rod);
        return;
    }
    // A tutorial refusal leaves mPath null, so the player can tap again.
    if (Tutorial() && !Tutorial()->TargetingState(rod->RodName)) return;
    mPath = empty;
    PlayActionMaded(Sound::Target);
    controller->Move(controller->MoveData, mPath);
}
