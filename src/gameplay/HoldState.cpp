#include "gameplay/HoldState.h"

#include <algorithm>

#include "base/Constants.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "telemetry/Tamarind.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

void HoldState::OnEnable() {
    mTargetPath = nullptr;
    isStateOver = false;
    backToPlaceRoutine = {};
    IsGameOverRequested = false;
}

void HoldState::Update() {
    RopeController* controller = Controller();
    if (!controller || !controller->MoveData) return;
    if (isStateOver) {
        if (!backToPlaceRoutine.IsNone()) return;
        CheckStateChange();
        return;
    }
    const KeyState key = Key();
    if (key == KeyState::Up) {
        SelectTarget();
    } else if (key == KeyState::Pressed && controller->MoveData->IsDone) {
        FollowFinger();
    }
}

void HoldState::FollowFinger() {
    auto hit = CastPointerRay(Constants::BaseLayer);
    GameObject* handle = Controller()->MoveData->HandleObject();
    const Camera* camera = Camera::Main(GetWorld());
    if (!hit || !handle || !camera) return;
    // Raised by the carry height along the ray towards the camera, the handle sits under the finger as seen
    // from the camera.
    const Vec3 toCamera = camera->Object().Position() - hit->point;
    const Vec3 d = glm::dot(toCamera, toCamera) > 0 ? glm::normalize(toCamera) : Vec3(0, 1, 0);
    const Vec3 q = hit->point + RopeController::UpValue * d;
    // Beyond the rods' grid the finger may be over the level label or off the board: the handle waits at
    // the grid's edge, where the camera keeps it in view under the label.
    const float limit = RopeController::CarryLimit;
    const Vec3 goal(std::clamp(q.x, -limit, limit), RopeController::UpValue, std::clamp(q.z, -limit, limit));
    const Vec3 from = handle->Position();
    const Vec3 delta = goal - from;
    const float maxStep = mSpeed * GetWorld().Time().deltaTime;
    const float len = glm::length(delta);
    handle->SetPosition(len <= maxStep || len <= 0 ? goal : from + delta * (maxStep / len));
}

void HoldState::SelectTarget() {
    RopeController* controller = Controller();
    mTargetPath = nullptr;
    if (Rod* rod = RodUnderPointer()) {
        PathPtr empty;
        if (!rod->GetEmptyPath(empty)) {
            RefuseMove(Refusal::FullRod, rod);
        } else if (Tutorial() && !Tutorial()->TargetingState(rod->RodName)) {
            // A refused target: the handle keeps hovering and the hold goes on.
            return;
        } else {
            mTargetPath = empty;
        }
    } else {
        // Dropped over the bare board: the handle shakes on its way back.
        RefuseMove(Refusal::NothingThere, nullptr);
    }
    if (!mTargetPath) mTargetPath = controller->MoveData->SelectedPath;
    isStateOver = true;
    backToPlaceRoutine =
        StartTask(*this, BackToPlaceRoutine(controller->MoveData, mTargetPath), "BackToPlaceRoutine");
}

void HoldState::SetTarget(PathPtr path) {
    RopeController* controller = Controller();
    if (!controller || !controller->MoveData) return;
    if (GetWorld().IsTaskRunning(backToPlaceRoutine)) GetWorld().StopTask(backToPlaceRoutine);
    mTargetPath = std::move(path);
    isStateOver = true;
    IsGameOverRequested = false;
    backToPlaceRoutine =
        StartTask(*this, BackToPlaceRoutine(controller->MoveData, mTargetPath), "BackToPlaceRoutine");
}

Task HoldState::BackToPlaceRoutine(MoveDataPtr moveData, PathPtr toPath) {
    RopeController* controller = Controller();
    controller->Move(moveData, toPath);
    PlayActionMaded(Sound::Target);
    co_await WaitUntil([m = moveData.get()] { return m->IsDone; });
    controller->MoveY(moveData);
    co_await WaitUntil([m = moveData.get()] { return m->IsDone; });
    PlayActionMaded(Sound::Drop);
    moveData->Switch();
    GameObject* handle = moveData->HandleObject();
    const GameObject* anchor = toPath ? toPath->Target.Get() : nullptr;
    if (handle && anchor) handle->SetPosition(anchor->Position());
    backToPlaceRoutine = {};
}

// As in PlacingState, the pass test waits for the tangle check to report: until a fixed step has run, the
// tangled list is the empty one the request left, and a rope still hooked round another would pass its finish
// test (at 60 frames a second against 50 steps, one frame in six has no step).
void HoldState::CheckStateChange() {
    if (!IsGameOverRequested) {
        if (RopeCollisionManager* c = Collisions()) c->InitializeCollisionData();
        IsGameOverRequested = true;
    }
    if (RopeCollisionManager* c = Collisions(); c && !c->IsDone) return;
    LevelManager* levels = Levels();
    const bool passed = levels && levels->CheckGameOver();
    Tamarind::Event("handle_moved", LevelNumber());
    RequestChange(passed ? GameStateMachine->GameOverState.Get() : GameStateMachine->SelectState.Get());
}
