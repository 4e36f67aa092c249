#pragma once
// The tutorial (thin for now: every move is allowed).

#include "platform/scene/World.h"

class LevelManager;

class TutorialManager : public platform::ComponentT<TutorialManager> {
public:
    static constexpr std::string_view kTypeName = "TutorialManager";
    // The tutorial sits below the game manager: it is handed the level it guides, never the hub.
    void Initialize(LevelManager* levelManager) { mLevelManager = levelManager; }
    bool SelectStateTutorial(int /*rodName*/) { return true; }
    bool TargetingState(int /*rodName*/) { return true; }
    void FinishTutorial() {}
    void LevelCreated() {}

private:
    LevelManager* mLevelManager = nullptr;
};
