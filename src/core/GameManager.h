#pragma once
// The game manager: the hub of the game scene. It creates the debug option containers, initialises the other
// managers in a fixed order when it is created, and runs the level loop: build and play, pass (confetti, then
// the level-complete panel), next level; restart, skip and lock removal for a rewarded video; the store and
// the panels.

#include <array>
#include <string>

#include "base/BasicPool.h"
#include "base/Options.h"
#include "gameplay/GameplayState.h"
#include "outcome/GameOverState.h"
#include "platform/scene/World.h"
#include "puzzle/LevelLinks.h"

class LevelManager;
class RopeController;
class CameraManager;
class RopeCollisionManager;
class InputManager;
class GameplayStateMachine;
class TutorialManager;
class EnvironmentManager;
class EffectManager;
class VibrationsManager;
class SoundManager;
class AdManager;
class SkinManager;
class Store;
class GiftController;
class GameOverState;
namespace platform {
class RopeSolver;
}

class GameManager : public platform::ComponentT<GameManager> {
  public:
    static constexpr std::string_view kTypeName = "GameManager";
    static GameManager* Instance();

    // ---- Managers and controls, set in the scene
    platform::Ref<::LevelManager> LevelManager;
    platform::Ref<::RopeController> RopeController;
    platform::Ref<::CameraManager> CameraManager;
    platform::Ref<::RopeCollisionManager> CollisionManager;
    platform::Ref<::InputManager> InputManager;
    platform::Ref<::GameplayStateMachine> GameplayStateMachine;
    platform::Ref<::TutorialManager> TutorialManager;
    platform::Ref<::EnvironmentManager> EnvironmentManager;
    platform::Ref<::EffectManager> EffectManager;
    platform::Ref<::VibrationsManager> VibrationsManager;
    platform::Ref<::SoundManager> SoundManager;
    platform::Ref<::AdManager> AdManager;
    platform::Ref<::SkinManager> SkinManager;
    platform::Ref<::Store> Store;
    platform::Ref<::GiftController> giftController;
    platform::Ref<::GameOverState> gameOverState;
    platform::ObjRef LevelCompletedPanel;
    platform::ObjRef GiftPanel;
    platform::ObjRef RestartButton;
    platform::ObjRef settingButton;
    platform::RopeSolver* Solver = nullptr;
    platform::ObjRef SolverRoot;  // the rope solver's scene object
    platform::ObjRef coinText;
    platform::ObjRef coinImage;
    platform::ObjRef storeButton;
    platform::ObjRef OpenStoreExclamation;
    platform::ObjRef claimCoinPanel;
    platform::ObjRef unlockButton;
    platform::ObjRef rateUsContent;
    // Where the idle coin icons wait (a UI element: the icons are drawn on the screen's canvas).
    platform::ObjRef coinPoolParent;
    // The app's store page, opened after a rating of four or five stars (settings).
    std::string StorePageUrl;

    // The attribution tokens of the level milestones 5, 10, 20, 30, 40 and 50 (settings).
    std::array<std::string, 6> MilestoneTokens{"ms0005", "ms0010", "ms0020", "ms0030", "ms0040", "ms0050"};

    // ---- Option containers, created at start-up
    ::RopeOptions& RopeOptions() { return mRopeOptions; }
    ::CameraOptions& CameraOptions() { return mCameraOptions; }
    ::InputOptions& InputOptions() { return mInputOptions; }
    ::LevelOptions& LevelOptions() { return mLevelOptions; }

    // ---- The level loop
    void DebugOptionsInitialize();
    void GameStart();
    void LevelPassed(bool show, float delay);
    platform::Task Next(float val);
    void NextLevel();
    void StopGame(float delay);
    void Restart();
    void Restart_OnClick();
    void SkipLevel();
    void UnlockChain();
    void ShowUnlockButton();
    void HideUnlockButton();
    void CheckGameFinished();
    void GameOver();
    void TurnStatesBack();
    void OpenCloseStore();
    void OpenStoreButton();
    void CloseStoreButton();
    void OpenLevelCompletedPanel();
    void CloseLevelCompletedPanel();
    void OpenGiftScreen();
    void SendMilestoneEvent(int level);
    // ---- The wallet and the coin flight
    // Shows the stored balance; when `anim`, counts from the number on show to it over 1 s of game time.
    void UpdateCoin(bool anim);
    // Flies `count` coin icons from `startPos` to `endPos` (canvas units) under `parent`, as a task of the
    // game manager.
    void CoinAnimation(platform::Vec3 startPos, platform::Vec3 endPos, int count,
                       platform::GameObject* parent);
    platform::Task CoinAnimationRoutine(platform::Vec3 startPos, platform::Vec3 endPos, int count,
                                        platform::ObjRef parent);
    float ShownCoin() const { return mShownCoin; }

    // ---- Coin claim and rate prompt
    void CheckClaimCoin();
    int GetClaimCoin() const;
    void OpenRateUs();
    void CloseRateUs();

    BasicPool& CoinPool() { return mCoinPool; }
    platform::TaskHandle SkipRoutine() const { return mSkipRoutine; }
    int LevelNumber() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    platform::Task UnlockButtonRoutine();
    void InitializeAds();
    // What the puzzle and the gameplay states are handed at start-up.
    LevelLinks PuzzleLinks();
    GameplayLinks StateLinks() const;
    LevelEndLinks ScreenLinks();

    ::RopeOptions mRopeOptions;
    ::CameraOptions mCameraOptions;
    ::InputOptions mInputOptions;
    ::LevelOptions mLevelOptions;
    BasicPool mCoinPool;
    platform::TaskHandle mSkipRoutine;
    float mShownCoin = 0;  // the wallet's number, kept as a number (never read back from its label)
    platform::TweenId mCoinCount;
};
