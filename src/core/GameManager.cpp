/*
 * Runs the level loop and wires the other managers together. Awake fills the options, hands link
 * callbacks to the preferences, puzzle, state machine, level-end screen and ads, then calls
 * GameStart. A finished level arrives through LevelPassed, which records progress and may schedule
 * the confetti and the level-complete panel; Next or a rewarded skip then leads to NextLevel,
 * while Restart starts over without moving on. Link callbacks go through handles that they check
 * before use. The coin count, the store and unlock buttons, the coin claim and the rating prompt
 * are driven from here too.
 */
#include "core/GameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdManager.h"
#include "base/Constants.h"
#include "base/Controls.h"
#include "base/DelayedActions.h"
#include "base/Prefs.h"
#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "core/camera/CameraManager.h"
#include "core/effects/EffectManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "gameplay/InputManager.h"
#include "outcome/GameOverState.h"
#include "platform/analytics/GameAnalytics.h"
#include "platform/attribution/AttributionService.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"
#include "store/PlayerPreferences.h"
#include "store/Store.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

namespace {
Ref<GameManager> gInstance;

// Looks at the object's own active flag only, not its parents'; a missing object counts as not
// shown.
bool IsShown(const ObjRef& r) {
    GameObject* o = r.Get();
    return o && o->ActiveSelf();
}
}  // namespace

GameManager* GameManager::Instance() {
    return gInstance.Get();
}

// CurrentLevel counts from 0 and the number used in reports from 1: index 4 is level 5. Without a
// level manager the answer is 1.
int GameManager::LevelNumber() const {
    return LevelManager ? LevelManager->CurrentLevel + 1 : 1;
}

void GameManager::DebugOptionsInitialize() {
    mRopeOptions = ::RopeOptions();
    mCameraOptions = ::CameraOptions();
    mInputOptions = ::InputOptions();
    mLevelOptions = ::LevelOptions();
    mInputOptions.InitTapHold(RemoteConfig::GetInstance().GetBool("tap_hold", false));
    // Added after the remote value has been set on fresh options, so setting the starting value
    // cannot reach this listener and restart a game that is not wired up yet.
    mInputOptions.OnValueChanged.push_back([this] { Restart(); });
    RegisterDebugOptions(mRopeOptions, mCameraOptions, mInputOptions, mLevelOptions);
}

void GameManager::Awake() {
    // Has to come first: the managers below are given the options members, two of them by address,
    // and must find them filled.
    DebugOptionsInitialize();
    gInstance = this;
    GameAnalytics::Initialize();
    if (PlayerPreferences* prefs = PlayerPreferences::instance()) {
        const Ref<GameManager> self(this);
        PlayerPreferences::Links links;
        links.updateCoin = [self](bool anim) {
            if (GameManager* gm = self.Get()) gm->UpdateCoin(anim);
        };
        links.storeOpen = [self] {
            GameManager* gm = self.Get();
            return gm && gm->Store && gm->Store->Object().ActiveSelf();
        };
        links.raiseStoreExclamation = [self] {
            if (GameManager* gm = self.Get()) Controls::Show(gm->OpenStoreExclamation.Get(), true);
        };
        prefs->Initialize(std::move(links));
        // The list is built anew at each call, from the store as it is then. Pages without items
        // are left out, and a missing manager or store gives an empty list.
        prefs->SetStorePages([self] {
            std::vector<PlayerPreferences::StorePage> pages;
            GameManager* gm = self.Get();
            if (::Store* store = gm ? gm->Store.Get() : nullptr)
                for (const Ref<Page>& page : store->mPages)
                    if (page && page->mPageItems)
                        pages.push_back({&*page->mPageItems, static_cast<float>(page->OpenCoinValue)});
            return pages;
        });
    }
    if (RopeController) RopeController->Initialize(&mRopeOptions);
    if (LevelManager) LevelManager->Initialize(PuzzleLinks(), &mLevelOptions, Solver);
    if (GameplayStateMachine) GameplayStateMachine->Initialize(StateLinks());
    if (CameraManager) CameraManager->Initialize(mCameraOptions);
    if (EffectManager) EffectManager->Initialize(this, SolverRoot.Get());
    if (TutorialManager) TutorialManager->Initialize(LevelManager.Get());
    if (VibrationsManager) {
        const Ref<GameManager> self(this);
        VibrationsManager->LevelNumber = [self] {
            const GameManager* gm = self.Get();
            return gm ? gm->LevelNumber() : 1;
        };
    }
    if (gameOverState) gameOverState->InitializeLevelEnd(ScreenLinks());
    if (coinImage) {
        // Icons go under coinPoolParent, else under the store's object, else under no parent.
        GameObject* parent = coinPoolParent.Get() ? coinPoolParent.Get() : Store ? &Store->Object() : nullptr;
        mCoinPool = BasicPool(coinImage.Get(), parent, 10);
    }
    // The last two steps rely on the wiring above: GameStart already calls the state machine and
    // the ad manager, so both must have been initialized.
    InitializeAds();
    GameStart();
}

// The skip and unlock offers, and what rewarded videos need to know of the level loop.
void GameManager::InitializeAds() {
    if (!AdManager) return;
    const Ref<GameManager> self(this);
    ::AdManager::Links links;
    links.CurrentLevel = [self] {
        GameManager* gm = self.Get();
        return gm && gm->LevelManager ? gm->LevelManager->CurrentLevel : 0;
    };
    // A missing state machine counts as a level in play, a missing game manager does not.
    links.LevelInPlay = [self] {
        GameManager* gm = self.Get();
        return gm && !(gm->GameplayStateMachine && gm->GameplayStateMachine->InGameOver());
    };
    links.SkipButtonCovered = [self] {
        GameManager* gm = self.Get();
        return gm && (IsShown(gm->LevelCompletedPanel) || (gm->Store && gm->Store->Object().ActiveSelf()));
    };
    // Blocking and unblocking pass the same name, so the release matches the block that was set
    // here.
    links.BlockInput = [self](bool block) {
        GameManager* gm = self.Get();
        if (!gm || !gm->InputManager) return;
        if (block)
            gm->InputManager->BlockInput(::AdManager::InputBlockName);
        else
            gm->InputManager->UnblockInput(::AdManager::InputBlockName);
    };
    AdManager->Initialize(std::move(links));
    // The reward for a watched skip video. LevelPassed comes first because it reports and stores
    // the level by CurrentLevel, which must still be the skipped one. With `show` false nothing is
    // scheduled, so the 1.5 has no effect and play goes straight on to the next level.
    AdManager->SetRewardedFlow(RewardedAdsType::LEVEL_PASS, {[self] {
                                                                 if (GameManager* gm = self.Get()) {
                                                                     gm->LevelPassed(false, 1.5f);
                                                                     gm->NextLevel();
                                                                 }
                                                             },
                                                             {}});
    AdManager->SetRewardedFlow(RewardedAdsType::UNLOCK, {[self] {
                                                             GameManager* gm = self.Get();
                                                             if (!gm) return;
                                                             if (gm->LevelManager)
                                                                 gm->LevelManager->RemoveLocks();
                                                             // Beyond hiding the button, this ends a wait that
                                                             // could still bring it up after the locks are gone.
                                                             gm->HideUnlockButton();
                                                         },
                                                         {}});
    // The level-complete screen's tripled reward.
    const Ref<::GameOverState> screen = gameOverState;
    // Holds the screen rather than the game manager: both outcomes, the reward and the failure,
    // are settled there, and a screen that has gone is skipped.
    AdManager->SetRewardedFlow(RewardedAdsType::GET_3X_COIN, {[screen] {
                                                                  if (::GameOverState* s = screen.Get())
                                                                      s->GiveCoinReward();
                                                              },
                                                              [screen] {
                                                                  if (::GameOverState* s = screen.Get())
                                                                      s->RewardedFailed();
                                                              }});
}

LevelEndLinks GameManager::ScreenLinks() {
    LevelEndLinks links;
    links.AdManager = AdManager;
    links.LevelCompletedPanel = LevelCompletedPanel;
    links.Wallet = coinText;
    const Ref<GameManager> self(this);
    links.OpenGiftScreen = [self] {
        if (GameManager* gm = self.Get()) gm->OpenGiftScreen();
    };
    links.CoinAnimation = [self](Vec3 from, Vec3 to, int count, GameObject* parent) {
        if (GameManager* gm = self.Get()) gm->CoinAnimation(from, to, count, parent);
    };
    // The caller gets a Task either way: an empty one once the game manager has ended.
    links.Next = [self](float val) { return self.Get() ? self->Next(val) : Task(); };
    return links;
}

// The calls below run on the game manager through a handle: a scene change can end it before the level's
// last rope does.
LevelLinks GameManager::PuzzleLinks() {
    LevelLinks links;
    links.RopeController = RopeController;
    links.CollisionManager = CollisionManager;
    links.VibrationsManager = VibrationsManager;
    links.SoundManager = SoundManager;
    const Ref<GameManager> self(this);
    links.LevelPassed = [self](bool show, float delay) {
        if (GameManager* gm = self.Get()) gm->LevelPassed(show, delay);
    };
    links.RopeFinished = [self] {
        if (GameManager* gm = self.Get()) gm->CheckGameFinished();
    };
    // The puff effect takes precedence; the vibration here is played only when there is no effect
    // manager to show it.
    links.RopeVanished = [self](const Vec3& puffPosition) {
        GameManager* gm = self.Get();
        if (!gm) return;
        if (gm->EffectManager)
            gm->EffectManager->GetPufEffect(puffPosition);
        else if (gm->VibrationsManager)
            gm->VibrationsManager->PlaySuccess();
    };
    links.MoveTurnedBack = [self] {
        if (GameManager* gm = self.Get()) gm->TurnStatesBack();
    };
    links.LevelBuildStarted = [self] {
        GameManager* gm = self.Get();
        if (gm && gm->TutorialManager) gm->TutorialManager->ResetObjects();
    };
    links.LevelBuilt = [self](int level) {
        GameManager* gm = self.Get();
        if (gm && gm->TutorialManager) gm->TutorialManager->CheckTutorialLevelStart(level);
    };
    links.LevelCreated = [self] {
        if (GameManager* gm = self.Get()) gm->ShowUnlockButton();
    };
    // The tutorial is finished before the restart, so it is no longer under way when the level
    // starts over.
    links.Restart = [self] {
        GameManager* gm = self.Get();
        if (!gm) return;
        if (gm->TutorialManager) gm->TutorialManager->FinishTutorial();
        gm->Restart();
    };
    return links;
}

GameplayLinks GameManager::StateLinks() const {
    GameplayLinks links;
    links.RopeController = RopeController;
    links.LevelManager = LevelManager;
    links.CollisionManager = CollisionManager;
    links.InputManager = InputManager;
    links.TutorialManager = TutorialManager;
    links.VibrationsManager = VibrationsManager;
    links.SoundManager = SoundManager;
    links.SolverRoot = SolverRoot;
    // Every refused move is heard, whatever its kind.
    links.MoveRefused = [sounds = SoundManager](Refusal) {
        if (::SoundManager* s = sounds.Get()) s->Play(Sound::Refusal);
    };
    return links;
}

void GameManager::Start() {
    const float coin = PlayerPreferences::instance() ? PlayerPreferences::instance()->GetCoin() : 0.0f;
    Tamarind::Transaction("coin", LevelNumber(), 0, Tamarind::Amount(coin), "initial");
    // Shows the balance at once and sets mShownCoin, so that the first animated count starts from
    // the real balance.
    UpdateCoin(false);
    CheckClaimCoin();
}

// The options were registered by address and are members of this object, so they must be
// unregistered before it goes away.
void GameManager::OnDestroy() {
    UnregisterDebugOptions(&mRopeOptions);
    UnregisterDebugOptions(&mCameraOptions);
    UnregisterDebugOptions(&mInputOptions);
    UnregisterDebugOptions(&mLevelOptions);
    // Cleared only while it still points here: another manager may have registered itself in its
    // own Awake before this one is destroyed.
    if (gInstance.Get() == this) gInstance = nullptr;
}

// Passes the references of a cloned manager through the clone map, so that they can follow to the
// copied objects. A new reference field that should follow has to be added here.
void GameManager::OnCloned(const CloneMap& map) {
    CollisionManager.Remap(map);
    gameOverState.Remap(map);
    CameraManager.Remap(map);
    EffectManager.Remap(map);
    for (ObjRef* r : {&LevelCompletedPanel, &GiftPanel, &RestartButton, &settingButton, &SolverRoot,
                      &coinText, &coinImage, &storeButton, &OpenStoreExclamation, &claimCoinPanel,
                      &unlockButton, &rateUsContent, &coinPoolParent})
        r->Remap(map);
}

// Common start of play for Awake, NextLevel and Restart. Making the two controls interactable
// undoes the freeze set by CheckGameFinished.
void GameManager::GameStart() {
    Controls::SetInteractable(RestartButton.Get(), true);
    Controls::SetInteractable(settingButton.Get(), true);
    OpenStoreButton();
    if (GameplayStateMachine) GameplayStateMachine->GameStart();
    if (AdManager) AdManager->ShowSkipButton();
}

// Stops play and records the level before anything is shown. With `show` true the confetti and its
// sound come after `delay` and the panel after twice that: a delay of 1.5 puts them at 1.5 and 3
// seconds. With `show` false the caller moves on itself, as the skip reward does.
void GameManager::LevelPassed(bool show, float delay) {
    if (RopeController) RopeController->GameOver();
    if (GameplayStateMachine) GameplayStateMachine->GameOver();
    Tamarind::LevelCompleted(LevelNumber());
    // Written now rather than when the panel opens, so progress does not depend on the delayed
    // actions running. With CurrentLevel at 4 it stores 5.
    Prefs::Store().SetInt(Constants::LevelString, LevelManager ? LevelManager->CurrentLevel + 1 : 1);
    if (show) {
        DelayedActions::DelayedAction(
            *this,
            [this] {
                if (EffectManager) EffectManager->EnableConfetti();
                if (SoundManager) SoundManager->Play(Sound::LevelPassed);
            },
            delay);
        DelayedActions::DelayedAction(
            *this, [this] { OpenLevelCompletedPanel(); }, 2 * delay);
    }
    if (AdManager) AdManager->ShowSkipButton();
}

// The level-complete screen stores `val` with its report at the tap (a quit in the next second keeps the
// coins); here the wallet counts up to it on the screen's timeline.
Task GameManager::Next(float val) {
    co_await WaitRealSeconds(1.0);
    (void)val;
    // The count takes 1 second but the panel closes after 0.6, so at normal speed the last 0.4
    // seconds of counting run on after the next level has begun. The new balance is read from the
    // preferences, which is why `val` is not needed.
    UpdateCoin(true);
    co_await WaitRealSeconds(0.6);
    CloseLevelCompletedPanel();
    NextLevel();
}

// The level manager moves on first, so the milestone is checked against the level just reached,
// not the one completed. Its GameOver then comes before GameStart, in the same order as in
// Restart.
void GameManager::NextLevel() {
    OpenStoreButton();
    if (LevelManager) LevelManager->NextLevel();
    SendMilestoneEvent(LevelNumber());
    if (LevelManager) LevelManager->GameOver();
    GameStart();
}

// Ends play without reporting or storing anything, unlike LevelPassed. The delay is ignored: the
// stop is immediate.
void GameManager::StopGame(float /*delay*/) {
    if (RopeController) RopeController->GameOver();
    if (GameplayStateMachine) GameplayStateMachine->GameOver();
}

// Play is stopped before the level manager's GameOver, and only then started again. Besides the
// button, a changed input option and the puzzle's Restart link lead here.
void GameManager::Restart() {
    StopGame(0);
    if (LevelManager) LevelManager->GameOver();
    GameStart();
}

void GameManager::Restart_OnClick() {
    Tamarind::Event("restart_tapped", LevelNumber());
    Restart();
}

// Only asks for the video. The skip itself happens in the LEVEL_PASS flow set in InitializeAds, so
// the event counts taps, not skipped levels.
void GameManager::SkipLevel() {
    if (AdManager) AdManager->ShowRewarded(RewardedAdsType::LEVEL_PASS);
    Tamarind::Event("skip_tapped", LevelNumber());
}

// Like SkipLevel, this only requests the video; the locks are removed by the UNLOCK flow once the
// reward is given.
void GameManager::UnlockChain() {
    if (AdManager) AdManager->ShowRewarded(RewardedAdsType::UNLOCK);
    Tamarind::Event("remove_locks_tapped", LevelNumber());
}

// An earlier wait is stopped first, so at most one routine is pending however often levels are
// created. A new one starts only for a locked level and while this object is active in the
// hierarchy.
void GameManager::ShowUnlockButton() {
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = {};
    if (LevelManager && LevelManager->IsLevelLocked() && Object().ActiveInHierarchy())
        mSkipRoutine = StartTask(*this, UnlockButtonRoutine(), "UnlockButtonRoutine");
}

Task GameManager::UnlockButtonRoutine() {
    co_await WaitUntil([this] { return AdManager && AdManager->IsRewardedReady(); });
    co_await NextFixedStep();
    // Looked up after the wait, not before: the video may take any time to become ready, and the
    // panel or store may have opened meanwhile. If either covers the board now, the routine ends
    // without showing the button.
    const bool storeOpen = Store && Store->Object().ActiveSelf();
    if (!IsShown(LevelCompletedPanel) && !storeOpen) Controls::Show(unlockButton.Get(), true);
    co_await NextFrame();
}

void GameManager::HideUnlockButton() {
    // Stopping the wait comes before hiding; a routine left running could show the button again as
    // soon as a video is ready.
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = {};
    Controls::Show(unlockButton.Get(), false);
}

void GameManager::CheckGameFinished() {
    // Every rope finished: the restart and settings controls freeze until the next level starts.
    if (!LevelManager) return;
    // One unfinished rope is enough to leave the controls alone. Empty references are skipped, so
    // a list with no live ropes counts as finished.
    for (const Ref<Rope>& r : LevelManager->Ropes)
        if (r && !r->IsFinished) return;
    Controls::SetInteractable(RestartButton.Get(), false);
    Controls::SetInteractable(settingButton.Get(), false);
}

void GameManager::GameOver() {
    if (LevelManager) LevelManager->GameOver();
}

void GameManager::TurnStatesBack() {
    if (GameplayStateMachine) GameplayStateMachine->TurnSelectState();
}

void GameManager::OpenCloseStore() {
    if (!Store) return;
    if (IsShown(OpenStoreExclamation)) {
        // The store button's mark is handed on to the tabs: with 600 coins, a page whose
        // OpenCoinValue is 500 gets its mark and one at 800 does not. Pages and TabExclamations
        // are matched by index, and a page beyond the last mark is skipped. The button's own mark
        // then goes out.
        const float b = PlayerPreferences::instance() ? PlayerPreferences::instance()->GetCoin() : 0.0f;
        // A tab's mark also needs something locked on its page: nothing is left to open otherwise.
        for (size_t i = 0; i < Store->mPages.size(); ++i)
            if (const Page* page = Store->mPages[i].Get();
                page && page->mPageItems && b >= static_cast<float>(page->OpenCoinValue) &&
                PlayerPreferences::instance() &&
                !PlayerPreferences::instance()->GetAvailableItems(*page->mPageItems).empty() &&
                i < Store->TabExclamations.size())
                Controls::Show(Store->TabExclamations[i].Get(), true);
        Controls::Show(OpenStoreExclamation.Get(), false);
    }
    GameObject& storeObject = Store->Object();
    // Tested before the toggle below, so the event is sent on opening only, not on closing.
    if (!storeObject.ActiveSelf()) Tamarind::Event("store_tapped", LevelNumber());
    storeObject.SetActive(!storeObject.ActiveSelf());
}

void GameManager::OpenStoreButton() {
    Controls::Show(storeButton.Get(), true);
}
void GameManager::CloseStoreButton() {
    Controls::Show(storeButton.Get(), false);
}

// Clears the screen for the panel: the store is closed rather than toggled, and the skip and
// unlock offers are hidden along with any pending wait for the latter.
void GameManager::OpenLevelCompletedPanel() {
    if (Store) Store->Object().SetActive(false);
    CloseStoreButton();
    Controls::Show(LevelCompletedPanel.Get(), true);
    HideUnlockButton();
    if (AdManager) AdManager->HideSkipButton();
    // These are indices from 0, so the rating prompt can follow levels 1 and 30. The fallback of
    // -1 matches neither.
    const int cl = LevelManager ? LevelManager->CurrentLevel : -1;
    if ((cl == 0 || cl == 29) && PlayerPreferences::instance() &&
        PlayerPreferences::instance()->IsRateUsReady())
        OpenRateUs();
}

void GameManager::CloseLevelCompletedPanel() {
    // Disable is called only while the panel is showing, and before it is hidden.
    if (IsShown(LevelCompletedPanel) && gameOverState) gameOverState->Disable();
    Controls::Show(LevelCompletedPanel.Get(), false);
}

void GameManager::OpenGiftScreen() {
    // Drawn over the level-complete screen, whatever order the screens were laid out in.
    if (GameObject* panel = GiftPanel.Get()) {
        panel->SetAsLastSibling();
        panel->SetActive(true);
    }
}

// Matches exact levels only: 20 is entry 2 and sends MilestoneTokens[2], while 21 sends nothing.
// The tokens must stay in the same order as kLevels.
void GameManager::SendMilestoneEvent(int level) {
    static constexpr int kLevels[6] = {5, 10, 20, 30, 40, 50};
    for (int i = 0; i < 6; ++i)
        if (kLevels[i] == level) AttributionService::Instance().TrackEvent(MilestoneTokens[i]);
}

void GameManager::UpdateCoin(bool anim) {
    const float newCoinval = PlayerPreferences::instance() ? PlayerPreferences::instance()->GetCoin() : 0.0f;
    TweenEngine& tweens = GetWorld().Tweens();
    // A new count takes over from the number on show; the one it replaces would only fight it for the label.
    if (tweens.IsActive(mCoinCount)) tweens.Kill(mCoinCount);
    mCoinCount = {};
    if (!anim) {
        mShownCoin = newCoinval;
        Controls::SetText(coinText.Get(), Controls::GeneralNumber(newCoinval));
        return;
    }
    const Ref<GameManager> self(this);
    // Counts from the number on show, not from the last balance. If a count from 100 to 400 is cut
    // off at 250 by a new balance of 500, the next one runs from 250 to 500. For this the update
    // callback stores each step in mShownCoin.
    mCoinCount = tweens
                     .Float(mShownCoin, newCoinval, 1.0f,
                            [self](float v) {
                                if (GameManager* gm = self.Get()) {
                                    gm->mShownCoin = v;
                                    Controls::SetText(gm->coinText.Get(), Controls::WholeNumber(v));
                                }
                            })
                     .OnComplete([self, newCoinval] {
                         if (GameManager* gm = self.Get()) {
                             // Sets the exact balance at the end, so the next count does not start
                             // from a rounded last step.
                             gm->mShownCoin = newCoinval;
                             Controls::SetText(gm->coinText.Get(), Controls::WholeNumber(newCoinval));
                         }
                     })
                     .Id();
}

void GameManager::CoinAnimation(Vec3 startPos, Vec3 endPos, int count, GameObject* parent) {
    StartTask(*this, CoinAnimationRoutine(startPos, endPos, count, parent), "CoinAnimationRoutine");
}

// Sends up to `count` icons from points scattered around the start to the end position, one after
// another. The parent is kept as a handle because the routine runs over many frames and the object
// may go in between; icons are then left under their present parent.
Task GameManager::CoinAnimationRoutine(Vec3 startPos, Vec3 endPos, int count, ObjRef parent) {
    // The spread around the start, in canvas units.
    constexpr float kSpread = 30;
    for (int i = 0; i < count; ++i) {
        GameObject* icon = mCoinPool.GetInstance();
        if (!icon) co_return;  // the icons already flying finish on their own
        // Starts at nothing and grows to 0.8 in 0.3 seconds, the same 0.3 by which the flight
        // below is delayed, so an icon is full size before it leaves.
        icon->SetLocalScale(Vec3(0));
        if (GameObject* p = parent.Get()) icon->SetParent(p, true);
        icon->SetAsLastSibling();
        const Vec2 jitter = Random::Game().InsideUnitCircle() * kSpread;
        const Vec3 from = startPos + Vec3(jitter, 0);
        Controls::SetCanvasPosition(icon, from);
        SceneTweens& tweens = GetWorld().Tweens();
        tweens.Scale(*icon, Vec3(0.8f), 0.3f).SetRealTime();
        // The tween callbacks run after this loop step has ended, so they capture handles and
        // check them again instead of keeping raw pointers.
        const ObjRef iconRef(icon);
        const Ref<::VibrationsManager> haptics = VibrationsManager;
        const Ref<::SoundManager> sounds = SoundManager;
        tweens
            .Float(
                0, 1, 0.9f,
                [iconRef, from, endPos](float t) {
                    // The InBack ease takes t below 0 at first: at -0.1 the icon is a tenth of the
                    // distance behind its start, so it draws back before it flies.
                    Controls::SetCanvasPosition(iconRef.Get(), from + (endPos - from) * t);
                },
                icon->Id())
            .SetDelay(0.3f + 0.02f * static_cast<float>(i))
            .SetEase(Ease::InBack)
            .SetRealTime()
            .OnComplete([iconRef, haptics, sounds] {
                if (::VibrationsManager* v = haptics.Get()) v->PlaySuccess();
                if (::SoundManager* s = sounds.Get()) s->Play(Sound::Coin);
                if (GameObject* o = iconRef.Get()) o->SetActive(false);
            });
        // Together with the growing delay this spaces out the landings. The first icon lands about
        // 1.2 seconds after it appears; the one with i = 10 appears at least 0.1 seconds later,
        // waits 0.5 and flies 0.9, landing at about 1.5. Real time is used throughout, so a
        // changed game speed does not disturb it.
        co_await WaitRealSeconds(0.01);
    }
}

// ---- Coin claim and rate prompt ---------------------------------------------------------------------------

int GameManager::GetClaimCoin() const {
    // A claim of nothing or less would be no gift: such a remote value falls back to the default.
    int64_t a = RemoteConfig::GetInstance().GetLong("opennow_environment", 2000);
    if (a <= 0) a = 2000;
    // The cap keeps the result within an int: three times 100,000,000 is 300,000,000.
    a = std::min<int64_t>(a, 100'000'000);
    const int level = LevelNumber();
    int64_t amount = 0;
    // Tested from the highest level down, so the first match wins. With the default of 2000, level
    // 50 gets 0, level 51 gets 2000, level 101 gets 4000 and level 200 gets 6000.
    if (level >= 200)
        amount = 3 * a;
    else if (level >= 101)
        amount = 2 * a;
    else if (level >= 51)
        amount = a;
    return static_cast<int>(amount);
}

void GameManager::CheckClaimCoin() {
    PlayerPreferences* prefs = PlayerPreferences::instance();
    if (!prefs || !prefs->IsClaimCoinReady()) return;
    // An amount of 0, as at level 50 and below, has nothing to offer, so the claim is settled at
    // once without showing the panel.
    if (GetClaimCoin() != 0)
        Controls::Show(claimCoinPanel.Get(), true);  // stays unsettled until taken: offered again next start
    else
        prefs->SetClaimCoin();
}

void GameManager::OpenRateUs() {
    // OpenCloseStore is a toggle, so it may be called only when the store is open; otherwise it
    // would open it.
    if (Store && Store->Object().ActiveSelf()) OpenCloseStore();
    if (InputManager) InputManager->BlockInput("rateus");
    Controls::Show(rateUsContent.Get(), true);
}

void GameManager::CloseRateUs() {
    // Must use the same name as OpenRateUs, or the block set there would not be the one released.
    if (InputManager) InputManager->UnblockInput("rateus");
    Controls::Show(rateUsContent.Get(), false);
}
