#pragma once
// Base of the six gameplay states: the game manager, the machine, and the pointer rays every state casts.

#include <optional>

#include "core/gameplay/KeyState.h"
#include "platform/fsm/StateMachine.h"
#include "puzzle/PuzzlePhysics.h"

class GameManager;
class GameplayStateMachine;
class Rod;
class RopeController;
class LevelManager;
class RopeCollisionManager;

class GameplayState : public platform::State {
  public:
    void Initialize(GameManager* gameManager);

    GameplayStateMachine* GameStateMachine = nullptr;

  protected:
    GameplayState() = default;
    GameplayState(const GameplayState&) = default;

    // Every ray starts at the main camera, passes through the pointer and is 50 units long.
    std::optional<PuzzleRayHit> CastPointerRay(uint32_t layerMask) const;
    // The rod whose collider the pointer ray hits on the rod layer, or null.
    Rod* RodUnderPointer() const;
    KeyState Key() const;
    RopeController* Controller() const;
    LevelManager* Levels() const;
    RopeCollisionManager* Collisions() const;
    void SetSimulation(bool on) const;
    void PlayActionMaded() const;
    void PlayWarning() const;
    int LevelNumber() const;

    GameManager* mGameManager = nullptr;
};
