/*
 * Passes the game manager on to the six states and abandons a move: TurnSelectState empties the
 * target slot where needed, enters HoldState and gives it the slot the handle came from.
 * Initialize must come first, because without a game manager TurnSelectState does nothing.
 */
#include "core/gameplay/GameplayStateMachine.h"

#include "core/GameManager.h"
#include "core/gameplay/HoldState.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeController.h"

using namespace platform;

void GameplayStateMachine::Initialize(GameManager* gameManager) {
    mGameManager = gameManager;
    for (Ref<GameplayState>* s :
         {&StartState, &SelectState, &TargetingState, &PlacingState, &GameOverState, &HoldState})
        if (GameplayState* state = s->Get()) state->Initialize(gameManager);
}

void GameplayStateMachine::TurnSelectState() {
    RopeController* controller = mGameManager ? mGameManager->RopeController.Get() : nullptr;
    MoveDataPtr m = controller ? controller->MoveData : nullptr;
    if (!m) return;
    if (m->IsSwiched && m->SelectedPath && m->TargetPath) {
        const Rod* from = Rod::Of(m->SelectedPath->Target.Get());
        const Rod* to = Rod::Of(m->TargetPath->Target.Get());
        if (from != to) m->TargetPath->Handle = nullptr;
    }
    // The change comes before SetTarget: HoldState::OnEnable clears the target and isStateOver, so
    // enabling the state afterwards would lose them.
    ChangeState(HoldState.Get());
    if (auto* hold = dynamic_cast<::HoldState*>(HoldState.Get())) hold->SetTarget(m->SelectedPath);
}

void GameplayStateMachine::OnCloned(const CloneMap& map) {
    StateMachine::OnCloned(map);
    for (Ref<GameplayState>* s :
         {&StartState, &SelectState, &TargetingState, &PlacingState, &GameOverState, &HoldState})
        s->Remap(map);
}
