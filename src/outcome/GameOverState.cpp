/*
 * Computes the reward for the passed level, may fill a gift progress bar, shows one of three
 * layouts and pays out once. OnEnable resets the entry and starts Delay, which starts the video
 * poll and reaches VariantReveal directly or through the bar. Both payouts end in Pay: the plain
 * amount from OnClickCoinButton, the tripled one from GiveCoinReward. mPaid is shared by all these
 * paths and blocks a second payout, or a late change of the buttons, until the next entry.
 */
#include "outcome/GameOverState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/AdManager.h"
#include "base/Controls.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "puzzle/LevelManager.h"
#include "store/PlayerPreferences.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"

using namespace platform;

namespace {
constexpr int64_t kRewardCap = 400;
constexpr int kFlightCoins = 10;

Image* ImageOf(const ObjRef& r) {
    GameObject* o = r.Get();
    return o ? o->GetComponent<Image>() : nullptr;
}
}  // namespace

// At 5 coins per level, level 12 gives 60; level 100 would give 500 and is cut to 400. A negative
// product gives 0.
float GameOverState::PlainReward(int64_t coinsPerLevel, int levelNumber) {
    // Both factors fit in 32 bits, so the product fits in 64.
    return static_cast<float>(std::clamp<int64_t>(coinsPerLevel * levelNumber, 0, kRewardCap));
}

// An unknown name leaves `out` untouched, so the caller has to choose the fallback itself.
bool GameOverState::ParseVariant(std::string_view name, claimx3AB& out) {
    if (name == "coinx3")
        out = claimx3AB::coinx3;
    else if (name == "no_claimx3")
        out = claimx3AB::no_claimx3;
    else if (name == "getx3")
        out = claimx3AB::getx3;
    else
        return false;
    return true;
}

PlayerPreferences* GameOverState::Prefs() const {
    return PlayerPreferences::instance();
}

void GameOverState::Awake() {
    claim3RemoteParameter = RemoteConfig::GetInstance().Get("claimx3_type", "coinx3");
    getx3_skiptext_interval =
        static_cast<float>(RemoteConfig::GetInstance().GetInt("getx3_skiptext_interval", 0));
    if (!ParseVariant(claim3RemoteParameter, mVariant)) {
        // With no layout the screen would offer no way on: the two-button layout serves.
        Log::Error("Level complete: unknown claimx3_type \"" + claim3RemoteParameter + "\"; showing coinx3");
        mVariant = claimx3AB::coinx3;
    }
}

// A cloned screen must point at its own children, so an ObjRef field added to the class has to
// join this list too.
void GameOverState::OnCloned(const CloneMap& map) {
    GameplayState::OnCloned(map);
    for (ObjRef* r : {&progressFillImage, &progressText, &rewardContent, &progressContent, &adsCoinButton,
                      &coinButton, &adsCoinText, &coinText, &AbCoinText, &ABRewardContent, &TapToContinue,
                      &Ab2CoinText, &Ab2RewardButton, &AB2RewardContent, &ContinueText, &coinParent})
        r->Remap(map);
}

void GameOverState::OnEnable() {
    ++mEntries;
    mPaid = false;
    OpenContinueRoutine = {};
    mSkipRoutine = {};
    Controls::Show(ContinueText.Get(), false);
    Controls::Show(TapToContinue.Get(), false);
    // The x3 buttons stay off until RewardedPoll finds a video ready; the plain one works at once.
    ButtonInfo(false, true);

    const PlayerPreferences* prefs = Prefs();
    coin = PlainReward(prefs ? prefs->coinExperience : 5, LevelNumber());
    // Tripled after the cap, so the x3 amount can reach 1200.
    adsCoin = coin * 3;
    Controls::SetText(coinText.Get(), Controls::GeneralNumber(coin));
    Controls::SetText(AbCoinText.Get(), Controls::GeneralNumber(coin));
    Controls::SetText(Ab2CoinText.Get(), Controls::GeneralNumber(coin));
    Controls::SetText(adsCoinText.Get(), Controls::GeneralNumber(adsCoin));
    StartTask(*this, Delay(), "Delay");
}

Task GameOverState::Delay() {
    co_await WaitRealSeconds(1.6);
    IsRewardedReady();
    Disable();
    PlayerPreferences* prefs = Prefs();
    // With no cosmetic left to win, the bar is skipped and no gift experience is added.
    if (!prefs || prefs->GetAvailableItems().empty()) {
        VariantReveal();
        co_return;
    }
    // Read before and after AddGiftExp so the bar can run from the old value to the new: 40 to 60
    // of 100 fills it from 0.4 to 0.6.
    const auto oldExp = static_cast<float>(prefs->GetGiftExp());
    prefs->AddGiftExp();
    const auto progressExp = static_cast<float>(prefs->GetGiftExp());
    // At least 1, because both fill fractions divide by it.
    const auto total = static_cast<float>(std::max(1, prefs->totalGiftExperience));
    Image* fill = ImageOf(progressFillImage);
    if (fill) fill->fillAmount = oldExp / total;
    Controls::Show(progressContent.Get(), true);

    // The callback runs about a second later, when the component may be gone or its panel closed,
    // so it holds a Ref and checks both.
    const Ref<GameOverState> self(this);
    auto afterFill = [self, progressExp, total] {
        GameOverState* s = self.Get();
        if (!s || !s->Object().ActiveInHierarchy()) return;
        if (progressExp >= total && s->mEnd.OpenGiftScreen) s->mEnd.OpenGiftScreen();
        s->VariantReveal();
    };
    TweenEngine& tweens = GetWorld().Tweens();
    // Without a bar image the same callback follows after the same second, so the layout still
    // appears.
    if (fill)
        FillTo(GetWorld(), *fill, progressExp / total, 1.0f).SetRealTime().OnComplete(afterFill);
    else
        tweens.Delay(1.0f, afterFill).SetRealTime();
    // Captured by value: the tween runs on after this coroutine has ended, and its callbacks need
    // nothing else from the component.
    const ObjRef label = progressText;
    tweens
        .Float(
            oldExp, progressExp, 2.0f,
            [label](float v) { Controls::SetText(label.Get(), Controls::WholeNumber(v)); }, progressText.Id())
        .OnComplete(
            [label, progressExp] { Controls::SetText(label.Get(), Controls::GeneralNumber(progressExp)); });
}

void GameOverState::VariantReveal() {
    switch (mVariant) {
        case claimx3AB::coinx3:
            Controls::Show(rewardContent.Get(), true);
            Controls::Show(TapToContinue.Get(), false);
            break;
        case claimx3AB::no_claimx3:
            Controls::Show(ABRewardContent.Get(), true);
            // The plain button works from the moment the screen opens, so the reward may already
            // be paid when the layout appears; the tap prompt then stays hidden.
            Controls::Show(TapToContinue.Get(), !mPaid);
            break;
        case claimx3AB::getx3:
            Controls::Show(AB2RewardContent.Get(), true);
            StartOpenContinue(getx3_skiptext_interval);
            break;
    }
}

void GameOverState::ButtonInfo(bool ads, bool plain) {
    Controls::SetInteractable(adsCoinButton.Get(), ads);
    Controls::SetInteractable(Ab2RewardButton.Get(), ads);
    Controls::SetInteractable(coinButton.Get(), plain);
}

void GameOverState::StartOpenContinue(float /*interval*/) {
    if (mVariant != claimx3AB::getx3 || mPaid || !Object().ActiveInHierarchy()) return;
    // One wait at a time: a restart counts the full interval again, and an older wait cannot show
    // the prompt early.
    if (GetWorld().IsTaskRunning(OpenContinueRoutine)) GetWorld().StopTask(OpenContinueRoutine);
    OpenContinueRoutine = StartTask(*this, OpenContinue(), "OpenContinue");
}

Task GameOverState::OpenContinue() {
    co_await WaitSeconds(getx3_skiptext_interval);
    Controls::Show(TapToContinue.Get(), true);
    Controls::Show(ContinueText.Get(), true);
}

void GameOverState::IsRewardedReady() {
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = StartTask(*this, RewardedPoll(), "RewardedPoll");
}

Task GameOverState::RewardedPoll() {
    // Points at the member, so each check reads the link afresh and copes with an ad manager that
    // is gone.
    const Ref<::AdManager>* ads = &mEnd.AdManager;
    co_await WaitUntil([ads] { return ads->Get() && (*ads)->IsRewardedReady(); });
    // The wait has no time limit, so the panel may have closed or the reward been paid before a
    // video is ready.
    if (Controls::IsShown(mEnd.LevelCompletedPanel.Get()) && !mPaid) {
        Controls::SetInteractable(adsCoinButton.Get(), true);
        Controls::SetInteractable(Ab2RewardButton.Get(), true);
    }
    co_await NextFrame();
}

void GameOverState::OnClickAdsCoinButton() {
    ::AdManager* ads = mEnd.AdManager.Get();
    if (mPaid || !ads || !ads->IsRewardedReady()) return;
    // Both ways to claim are off while the video is requested. Nothing is paid here:
    // GiveCoinReward pays, and RewardedFailed gives the plain button back.
    ButtonInfo(false, false);
    Tamarind::Event("level_completed_claimx3_tapped", LevelNumber());
    ads->ShowRewarded(RewardedAdsType::GET_3X_COIN);
}

void GameOverState::RewardedFailed() {
    if (mPaid) return;
    ButtonInfo(false, true);
    StartOpenContinue(getx3_skiptext_interval);
}

void GameOverState::Pay(float amount, const char* source, GameObject* flightStart) {
    // Set before anything else, so whatever the calls below set off already finds the reward paid.
    mPaid = true;
    if (GetWorld().IsTaskRunning(OpenContinueRoutine)) GetWorld().StopTask(OpenContinueRoutine);
    Controls::Show(TapToContinue.Get(), false);
    if (mEnd.CoinAnimation)
        mEnd.CoinAnimation(Controls::CanvasPosition(flightStart), Controls::CanvasPosition(mEnd.Wallet.Get()),
                           kFlightCoins, coinParent.Get());
    PlayerPreferences* prefs = Prefs();
    // Read before the deposit, so the report adds the amount itself: 120 held and 60 won are
    // reported as 180.
    const float balance = prefs ? prefs->GetCoin() : 0.0f;
    Tamarind::Transaction("coin", LevelNumber(), static_cast<int64_t>(amount),
                          static_cast<int64_t>(balance + amount), source);
    // The balance is stored now, with the report: a quit before the wallet has counted keeps the coins. The
    // wallet counts up to it on the usual timeline.
    if (prefs) prefs->Deposit(amount);
    if (mEnd.Next) StartTask(*this, mEnd.Next(amount), "Next");
}

void GameOverState::OnClickCoinButton() {
    if (mPaid) return;
    ButtonInfo(false, false);
    // The coins fly from the control that the current layout shows: the plain button, or the
    // amount label in the other two.
    GameObject* start = coinButton.Get();
    if (mVariant == claimx3AB::no_claimx3) start = AbCoinText.Get();
    if (mVariant == claimx3AB::getx3) start = Ab2CoinText.Get();
    Tamarind::Event("level_completed_claimx3_skipped", LevelNumber());
    Pay(coin, "level_completed", start);
}

void GameOverState::GiveCoinReward() {
    if (mPaid) return;
    ButtonInfo(false, false);
    Pay(adsCoin, "level_completed_claimx3", coinButton.Get());
}

// VariantReveal only shows its own layout and hides no other, so Delay calls this first.
void GameOverState::Disable() {
    Controls::Show(progressContent.Get(), false);
    Controls::Show(rewardContent.Get(), false);
    Controls::Show(ABRewardContent.Get(), false);
    Controls::Show(AB2RewardContent.Get(), false);
}
