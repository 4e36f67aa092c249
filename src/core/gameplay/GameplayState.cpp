/*
 * Gives gameplay states guarded access to the game manager's parts: pointer picking, the input
 * key, the puzzle controllers, the rope solver and haptics. Initialize stores the manager that the
 * helpers go through. When a link is missing they return null, no hit or a neutral value, or do
 * nothing, so callers must check returned pointers.
 */
#include "core/gameplay/GameplayState.h"

#include "core/Constants.h"
#include "core/GameManager.h"
#include "core/VibrationsManager.h"
#include "core/gameplay/GameplayStateMachine.h"
#include "core/gameplay/InputManager.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"

using namespace platform;

void GameplayState::Initialize(GameManager* gameManager) {
    mGameManager = gameManager;
    // Null if the owning machine is of another type.
    GameStateMachine = dynamic_cast<GameplayStateMachine*>(Machine());
}

// Casts from the main camera through the pointer, at most 50 world units deep, against the physics
// component on the solver's root object. The result is empty both when nothing is hit and when the
// camera or physics is absent.
std::optional<PuzzleRayHit> GameplayState::CastPointerRay(uint32_t layerMask) const {
    const Camera* camera = Camera::Main(GetWorld());
    GameObject* root = mGameManager ? mGameManager->SolverRoot.Get() : nullptr;
    PuzzlePhysics* physics = root ? root->GetComponent<PuzzlePhysics>() : nullptr;
    if (!camera || !physics) return std::nullopt;
    const Ray ray = camera->ScreenPointToRay(Input::Instance().PointerPosition());
    return physics->Raycast(ray.origin, ray.direction, 50, layerMask);
}

Rod* GameplayState::RodUnderPointer() const {
    auto hit = CastPointerRay(Constants::RodLayer);
    // The collider hit may sit on a child of the rod, so the search climbs the parents.
    return hit ? hit->object->GetComponentInParent<Rod>() : nullptr;
}

KeyState GameplayState::Key() const {
    return mGameManager && mGameManager->InputManager ? mGameManager->InputManager->Mouse0KeyState
                                                      : KeyState::None;
}

RopeController* GameplayState::Controller() const {
    return mGameManager ? mGameManager->RopeController.Get() : nullptr;
}

LevelManager* GameplayState::Levels() const {
    return mGameManager ? mGameManager->LevelManager.Get() : nullptr;
}

RopeCollisionManager* GameplayState::Collisions() const {
    return mGameManager ? mGameManager->CollisionManager.Get() : nullptr;
}

void GameplayState::SetSimulation(bool on) const {
    // Reaches the solver through the collision manager; without either, the call has no effect.
    if (RopeCollisionManager* c = Collisions(); c && c->Solver) c->Solver->SetEnabled(on);
}

void GameplayState::PlayActionMaded() const {
    if (mGameManager && mGameManager->VibrationsManager) mGameManager->VibrationsManager->PlayActionMaded();
}

void GameplayState::PlayWarning() const {
    if (mGameManager && mGameManager->VibrationsManager) mGameManager->VibrationsManager->PlayWarning();
}

int GameplayState::LevelNumber() const {
    // Falls back to 1, a usable level number, when there is no manager.
    return mGameManager ? mGameManager->LevelNumber() : 1;
}
