#include "core/gameplay/GameplayStateMachine.h"

#include "core/GameManager.h"
#include "puzzle/LevelManager.h"
#include "telemetry/Tamarind.h"

void GameplayStateMachine::GameStart() {
    mInGameOver = false;
    if (!mGameManager || !mGameManager->LevelManager) return;
    mGameManager->LevelManager->CreateCurrentLevel();
    Tamarind::LevelStarted(mGameManager->LevelManager->CurrentLevel + 1);
}
