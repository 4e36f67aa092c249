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
    if (!rod) return;
    PathPtr empty;
    if (!rod->GetEmptyPath(empty)) {
        PlayWarning();
        return;
    }
    if (Tutorial() && !Tutorial()->TargetingState(rod->RodName)) return;
    mPath = empty;
    PlayActionMaded(Sound::Target);
    controller->Move(controller->MoveData, mPath);
}
