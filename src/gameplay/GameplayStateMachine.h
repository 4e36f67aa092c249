#pragma once
// The player's moves as a state machine, one component per state on child objects of this one:
// StartState builds the level, SelectState waits for a pick, TargetingState waits for the target in tap
// mode, PlacingState lowers the handle and checks the result, HoldState runs hold mode, GameOverState
// shows the level-complete screen.

#include <array>
#include <optional>
#include <vector>

#include "gameplay/GameplayState.h"
#include "gameplay/Refusal.h"
#include "platform/fsm/StateMachine.h"

class HoldState;

class GameplayStateMachine : public platform::ComponentT<GameplayStateMachine, platform::StateMachine> {
  public:
    static constexpr std::string_view kTypeName = "GameplayStateMachine";

    // ---- Set in the scene
    platform::Ref<GameplayState> StartState;
    platform::Ref<GameplayState> SelectState;
    platform::Ref<GameplayState> TargetingState;
    platform::Ref<GameplayState> PlacingState;
    platform::Ref<GameplayState> GameOverState;
    platform::Ref<GameplayState> HoldState;

    // Hands the states their partners.
    void Initialize(const GameplayLinks& links);
    void GameStart() { ChangeState(StartState.Get()); }
    void GameOver() { ChangeState(GameOverState.Get()); }
    // Abandons the current move and carries the handle back to its slot (an overstretched rope).
    void TurnSelectState();
    bool InGameOver() const { return GameOverState && IsCurrent(GameOverState.Get()); }

    // ---- Refused moves (GameplayState::RefuseMove). The look runs here, on the machine, so that it plays
    // out and puts its pieces back even when the state that refused is left meanwhile.
    void ShowRefusal(Refusal why, const std::vector<RefusalShake::Piece>& shaken,
                     platform::MeshRenderer* flash, const platform::Vec3& across);
    // How many moves of a kind were refused since the game started, and the last refusal.
    int Refusals(Refusal why) const { return mRefusals[static_cast<size_t>(why)]; }
    std::optional<Refusal> LastRefusal() const { return mLastRefusal; }
    const RefusalShake& RefusalLook() const { return mRefusalShake; }

    void Update() override;
    void OnDisable() override { mRefusalShake.Stop(); }
    void OnCloned(const platform::CloneMap& map) override;

  private:
    platform::Ref<RopeController> mRopeController;
    RefusalShake mRefusalShake;
    std::array<int, kRefusalKinds> mRefusals{};
    std::optional<Refusal> mLastRefusal;
};
