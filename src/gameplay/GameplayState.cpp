#include "gameplay/GameplayState.h"

#include "base/Constants.h"
#include "base/VibrationsManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "gameplay/InputManager.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

void GameplayState::Initialize(const GameplayLinks& links) {
    mLinks = links;
    mInitialized = true;
    GameStateMachine = dynamic_cast<GameplayStateMachine*>(Machine());
}

std::optional<PuzzleRayHit> GameplayState::CastPointerRay(uint32_t layerMask) const {
    const Camera* camera = Camera::Main(GetWorld());
    GameObject* root = mLinks.SolverRoot.Get();
    PuzzlePhysics* physics = root ? root->GetComponent<PuzzlePhysics>() : nullptr;
    if (!camera || !physics) return std::nullopt;
    const Ray ray = camera->ScreenPointToRay(Input::Instance().PointerPosition());
    return physics->Raycast(ray.origin, ray.direction, 50, layerMask);
}

Rod* GameplayState::RodUnderPointer() const {
    auto hit = CastPointerRay(Constants::RodLayer);
    return hit ? hit->object->GetComponentInParent<Rod>() : nullptr;
}

KeyState GameplayState::Key() const {
    InputManager* input = mLinks.InputManager.Get();
    return input ? input->CurrentKeyState() : KeyState::None;
}

RopeController* GameplayState::Controller() const {
    return mLinks.RopeController.Get();
}

LevelManager* GameplayState::Levels() const {
    return mLinks.LevelManager.Get();
}

RopeCollisionManager* GameplayState::Collisions() const {
    return mLinks.CollisionManager.Get();
}

TutorialManager* GameplayState::Tutorial() const {
    return mLinks.TutorialManager.Get();
}

void GameplayState::SetSimulation(bool on) const {
    if (RopeCollisionManager* c = Collisions(); c && c->Solver) c->Solver->SetEnabled(on);
}

void GameplayState::PlayActionMaded(Sound sound) const {
    if (VibrationsManager* haptics = mLinks.VibrationsManager.Get()) haptics->PlayActionMaded();
    if (SoundManager* sounds = mLinks.SoundManager.Get()) sounds->Play(sound);
}

void GameplayState::PlayWarning() const {
    if (VibrationsManager* haptics = mLinks.VibrationsManager.Get()) haptics->PlayWarning();
    if (SoundManager* sounds = mLinks.SoundManager.Get()) sounds->Play(Sound::Refusal);
}

int GameplayState::LevelNumber() const {
    const LevelManager* levels = Levels();
    return levels ? levels->CurrentLevel + 1 : 1;
}
