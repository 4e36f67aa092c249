/*
 * Lowers the carried handle on entry, then finishes the move in two steps from Update. When the
 * descent is done it plays the drop, calls Switch and starts a collision pass; once that pass is
 * done, CheckGameOver picks GameOverState or SelectState.
 */
#include "gameplay/PlacingState.h"

#include "gameplay/GameplayStateMachine.h"
#include "puzzle/LevelManager.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "telemetry/Tamarind.h"

void PlacingState::OnEnable() {
    IsGameOverRequested = false;
    if (RopeController* controller = Controller()) controller->MoveY(controller->MoveData);
}

void PlacingState::Update() {
    RopeController* controller = Controller();
    RopeCollisionManager* collisions = Collisions();
    if (!controller || !controller->MoveData || !GameStateMachine) return;
    // The flag lets the drop steps run once per entry, while the wait below may take many frames.
    if (!IsGameOverRequested) {
        if (!controller->MoveData->IsDone) return;
        PlayActionMaded(Sound::Drop);
        controller->MoveData->Switch();
        if (collisions) collisions->InitializeCollisionData();
        IsGameOverRequested = true;
    }
    if (collisions && !collisions->IsDone) return;
    LevelManager* levels = Levels();
    const bool passed = levels && levels->CheckGameOver();
    RequestChange(passed ? GameStateMachine->GameOverState.Get() : GameStateMachine->SelectState.Get());
    Tamarind::Event("handle_moved", LevelNumber());
}
