#pragma once
// Base of the six gameplay states: their partners, the machine, and the pointer rays every state casts.

#include <functional>
#include <optional>
#include <vector>

#include "base/SoundManager.h"
#include "gameplay/KeyState.h"
#include "gameplay/Refusal.h"
#include "platform/fsm/StateMachine.h"
#include "puzzle/PuzzlePhysics.h"

class GameplayStateMachine;
class InputManager;
class Rod;
class RopeController;
class LevelManager;
class RopeCollisionManager;
class TutorialManager;
class VibrationsManager;

// What the states work with, handed by the game manager to GameplayStateMachine::Initialize. The states tell
// the layers above them nothing directly: a passed level reaches the game manager through the level manager.
struct GameplayLinks {
    platform::Ref<::RopeController> RopeController;
    platform::Ref<::LevelManager> LevelManager;
    platform::Ref<RopeCollisionManager> CollisionManager;
    platform::Ref<::InputManager> InputManager;
    platform::Ref<::TutorialManager> TutorialManager;  // asked whether a pick or a target is allowed
    platform::Ref<::VibrationsManager> VibrationsManager;
    platform::Ref<::SoundManager> SoundManager;  // each action's sound, on its own switch
    platform::ObjRef SolverRoot;  // carries the board's physics, which the pointer rays are cast in
    // Told of every refused move, after its shake and haptic have started (the refusal sound).
    std::function<void(Refusal)> MoveRefused;
};

namespace platform {
class Camera;
}

// How far from a rod a tap may land and still choose it: a fingertip's reach, 44 px of a 540 x 960 portrait
// window, scaled with the screen (a 1080 x 1920 screen is that window at twice the pixels), never below
// 44 px.
float FingerReachPixels(int screenWidth, int screenHeight);
// The active rod whose on-screen segment (its tap capsule's axis through the camera) lies nearest `screen`,
// within `reach` pixels; on equal distances the first in `rods`. Null when none is that near.
Rod* NearestRodOnScreen(const platform::Camera& camera, const std::vector<platform::Ref<Rod>>& rods,
                        const platform::Vec2& screen, float reach);

class GameplayState : public platform::State {
  public:
    void Initialize(const GameplayLinks& links);

    GameplayStateMachine* GameStateMachine = nullptr;

  protected:
    GameplayState() = default;
    GameplayState(const GameplayState&) = default;

    // Every ray starts at the main camera, passes through the pointer and is 50 units long.
    std::optional<PuzzleRayHit> CastPointerRay(uint32_t layerMask) const;
    // The rod whose collider the pointer ray hits on the rod layer; when the ray misses every rod, the rod
    // nearest the pointer on screen within a finger's reach (NearestRodOnScreen); else null.
    Rod* RodUnderPointer() const;
    // Refuses a move: the refusal's look, the warning haptic for a full rod, then MoveRefused. `rod`: the
    // locked or full rod (none for NothingThere, which shakes the carried handle).
    void RefuseMove(Refusal why, Rod* rod);
    KeyState Key() const;
    RopeController* Controller() const;
    LevelManager* Levels() const;
    RopeCollisionManager* Collisions() const;
    void SetSimulation(bool on) const;
    // An action's haptic and its sound (each on its own switch).
    void PlayActionMaded(Sound sound) const;
    // A full target rod: the warning haptic (the refusal sound listens on MoveRefused).
    void PlayWarning() const;
    int LevelNumber() const;
    TutorialManager* Tutorial() const;

    GameplayLinks mLinks;
    bool mInitialized = false;
};
