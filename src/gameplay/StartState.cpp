/*
 * Starts the level build on entry and polls LevelCreated each frame until it can request
 * SelectState; an entry before mInitialized is set builds nothing.
 */
#include "gameplay/StartState.h"

#include "gameplay/GameplayStateMachine.h"
#include "puzzle/LevelManager.h"
#include "telemetry/Tamarind.h"

void StartState::OnEnable() {
    if (!mInitialized) return;
    if (LevelManager* levels = Levels()) levels->CreateCurrentLevel();
    Tamarind::LevelStarted(LevelNumber());
}

void StartState::Update() {
    LevelManager* levels = Levels();
    if (levels && levels->LevelCreated && GameStateMachine)
        RequestChange(GameStateMachine->SelectState.Get());
}
