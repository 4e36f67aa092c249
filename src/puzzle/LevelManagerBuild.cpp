// Building a level and the pass test. Thin for now: the level has no rods or ropes yet, so it is built at
// once and passes only through LevelPassed.

#include "core/Controls.h"
#include "core/GameManager.h"
#include "platform/log/Log.h"
#include "puzzle/LevelManager.h"

void LevelManager::CreateCurrentLevel() {
    const int i = GetCurrentLevelIndex();
    Controls::SetText(LevelText.Get(), std::to_string(CurrentLevel + 1));
    if (!mAnimationPlay && i < static_cast<int>(mHasLoadedLevel.size()) && !mHasLoadedLevel[i])
        platform::Log::Error("LevelManager: " + (i < static_cast<int>(mLevelNames.size()) ? mLevelNames[i] : "") +
                             " has no LoadedLevel; it cannot be built in its stored state");
    FinishLevelCreated();
}

void LevelManager::FinishLevelCreated() {
    LevelCreated = true;
    if (mGameManager) mGameManager->ShowUnlockButton();
}

void LevelManager::CheckGameOver() {}

void LevelManager::GameOver() {
    Ropes.clear();
    Rods.clear();
}

void LevelManager::RemoveLocks() { IsLocksRemoved = true; }
