/*
 * Wires the six states to their partners, sends an abandoned move back through HoldState, and
 * plays the look of refused moves. A state reports a refusal through ShowRefusal, and Update
 * advances the shake whichever state is current.
 */
#include "gameplay/GameplayStateMachine.h"

#include "gameplay/HoldState.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeController.h"

using namespace platform;

void GameplayStateMachine::Initialize(const GameplayLinks& links) {
    mRopeController = links.RopeController;
    for (Ref<GameplayState>* s :
         {&StartState, &SelectState, &TargetingState, &PlacingState, &GameOverState, &HoldState})
        if (GameplayState* state = s->Get()) state->Initialize(links);
}

void GameplayStateMachine::TurnSelectState() {
    RopeController* controller = mRopeController.Get();
    MoveDataPtr m = controller ? controller->MoveData : nullptr;
    if (!m) return;
    if (m->IsSwiched && m->SelectedPath && m->TargetPath) {
        const Rod* from = Rod::Of(m->SelectedPath->Target.Get());
        const Rod* to = Rod::Of(m->TargetPath->Target.Get());
        // Two paths on the same rod, or two that both lead to no rod, leave the target's handle
        // alone.
        if (from != to) m->TargetPath->Handle = nullptr;
    }
    ChangeState(HoldState.Get());
    // The leading :: is needed because the member HoldState hides the class name. SetTarget must
    // follow the change, as HoldState::OnEnable resets what it sets.
    if (auto* hold = dynamic_cast<::HoldState*>(HoldState.Get())) hold->SetTarget(m->SelectedPath);
}

void GameplayStateMachine::ShowRefusal(Refusal why, const std::vector<RefusalShake::Piece>& shaken,
                                       MeshRenderer* flash, const Vec3& across) {
    // The reason's value is the array index, so each Refusal must stay below kRefusalKinds.
    ++mRefusals[static_cast<size_t>(why)];
    mLastRefusal = why;
    mRefusalShake.Start(shaken, flash, across);
}

void GameplayStateMachine::Update() {
    mRefusalShake.Step(GetWorld().Time().deltaTime);
}

void GameplayStateMachine::OnCloned(const CloneMap& map) {
    StateMachine::OnCloned(map);
    for (Ref<GameplayState>* s :
         {&StartState, &SelectState, &TargetingState, &PlacingState, &GameOverState, &HoldState})
        s->Remap(map);
}
