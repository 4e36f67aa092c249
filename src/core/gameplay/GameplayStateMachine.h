#pragma once
// The player's move states (thin for now: starting builds the level and reports it).

#include "platform/fsm/StateMachine.h"

class GameManager;

class GameplayStateMachine : public platform::ComponentT<GameplayStateMachine, platform::StateMachine> {
public:
    static constexpr std::string_view kTypeName = "GameplayStateMachine";
    void Initialize(GameManager* gameManager) { mGameManager = gameManager; }
    void GameStart();
    void GameOver() { mInGameOver = true; }
    void TurnSelectState() {}
    bool InGameOver() const { return mInGameOver; }

private:
    GameManager* mGameManager = nullptr;
    bool mInGameOver = false;
};
