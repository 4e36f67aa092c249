#pragma once
// The tutorial (thin for now: every move is allowed).

#include "platform/scene/World.h"

class GameManager;

class TutorialManager : public platform::ComponentT<TutorialManager> {
public:
    static constexpr std::string_view kTypeName = "TutorialManager";
    void Initialize(GameManager* gameManager) { mGameManager = gameManager; }
    bool SelectStateTutorial(int /*rodName*/) { return true; }
    bool TargetingState(int /*rodName*/) { return true; }
    void FinishTutorial() {}
    void LevelCreated() {}

private:
    GameManager* mGameManager = nullptr;
};
