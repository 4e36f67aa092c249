/*
 * Runs one rewarded-video request at a time for the game's offers, and the delayed skip control.
 * Awake hands the ad units to the wrapper and registers the outcome callback. ShowRewarded records
 * the asking offer and its level in mRequest, blocks the puzzle's input and starts the video; the
 * callback clears that record, lifts the block and runs the offer's stored flow. Initialize and
 * SetRewardedFlow belong before the first request, because functions that are not set are passed
 * over silently. The skip task waits on the same readiness check, so it also waits while a request
 * is pending.
 */
#include "ads/AdManager.h"

#include "base/Controls.h"
#include "platform/ads/LocalAdService.h"
#include "platform/log/Log.h"
#include "telemetry/Tamarind.h"

using namespace platform;

namespace {
const char* OfferName(RewardedAdsType type) {
    switch (type) {
        case RewardedAdsType::LEVEL_PASS:
            return "LEVEL_PASS";
        case RewardedAdsType::GET_3X_COIN:
            return "GET_3X_COIN";
        case RewardedAdsType::STORE_COIN:
            return "STORE_COIN";
        case RewardedAdsType::OPEN_GIFT:
            return "OPEN_GIFT";
        case RewardedAdsType::UNLOCK:
            return "UNLOCK";
    }
    // Reached only by a value outside the enumerators; the result goes into log text and decides
    // nothing.
    return "?";
}

// Picks the offer's slot in the five-element mFlows. A value outside 0 to 4 becomes slot 0 instead
// of an index past the end: 3 stays 3, 7 becomes 0.
size_t Index(RewardedAdsType type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i < 5 ? static_cast<size_t>(i) : 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------------------

void AdManager::Awake() {
    QBAdvertisementManager* wrapper = QBAdvertisementManager::Instance();
    if (!wrapper) {
        // Instance makes a wrapper when it finds none, so null here means that there is no current
        // world.
        Log::Error("AdManager: no ad wrapper; no rewarded videos this run");
        return;
    }
    // The wrapper's Start registers these lists with the ad service, so they must be stored before
    // it runs.
    wrapper->init(_rewardedVideoAdUnits, _bannerAdUnits, _interstitialAdUnits);
    // The wrapper is kept across scene loads, so the callback holds a Ref and does nothing once
    // this component is gone.
    const Ref<AdManager> self(this);
    wrapper->rewardedAdResultCallback = [self](QBRewardedAdResult result) {
        if (AdManager* ads = self.Get()) ads->RewardedAdResultCallback(result);
    };
    Subscribe();
}

void AdManager::OnDestroy() {
    Unsubscribe();
    // After this no outcome reaches the component, so a block held for a pending request has to be
    // lifted here.
    if (mRequest.pending && mLinks.BlockInput) mLinks.BlockInput(false);
}

void AdManager::Subscribe() {
    LocalAdService* service = LocalAdService::Current();
    if (!service) return;
    const Ref<AdManager> self(this);
    const Ref<LocalAdService> serviceRef(service);
    const int shown = service->OnRewardedVideoShown.Add([self](const std::string& unit) {
        if (AdManager* ads = self.Get()) ads->RewardedShown(unit);
    });
    const int clicked = service->OnRewardedVideoClicked.Add([self](const std::string& unit) {
        if (AdManager* ads = self.Get()) ads->RewardedClicked(unit);
    });
    // One undo removes both handlers by their ids; the Ref covers a service that is destroyed
    // before this component.
    mUnsubscribe.push_back([serviceRef, shown, clicked] {
        if (LocalAdService* s = serviceRef.Get()) {
            s->OnRewardedVideoShown.Remove(shown);
            s->OnRewardedVideoClicked.Remove(clicked);
        }
    });
}

void AdManager::Unsubscribe() {
    for (auto& undo : mUnsubscribe) undo();
    mUnsubscribe.clear();
}

// A link left empty has a fallback: CurrentLevel counts as 0, LevelInPlay as true,
// SkipButtonCovered as false, and BlockInput is not called.
void AdManager::Initialize(Links links) {
    mLinks = std::move(links);
}

void AdManager::SetRewardedFlow(RewardedAdsType type, RewardedFlow flow) {
    mFlows[Index(type)] = std::move(flow);
}

// ---------------------------------------------------------------------------------------------------------
// Requests and outcomes
// ---------------------------------------------------------------------------------------------------------

bool AdManager::IsRewardedReady() const {
    // While one offer's video is under way no other offer can have one, so no screen offers a button that
    // would do nothing.
    const QBAdvertisementManager* wrapper = QBAdvertisementManager::Instance();
    return !mRequest.pending && wrapper && wrapper->isRewardedVideoAvailable();
}

void AdManager::ShowRewarded(RewardedAdsType type) {
    if (mRequest.pending) {
        Log::Info(std::string("AdManager: a rewarded video for ") + OfferName(mRequest.type) +
                  " is under way; the request for " + OfferName(type) + " is ignored");
        return;
    }
    rewardedAdsType = type;
    QBAdvertisementManager* wrapper = QBAdvertisementManager::Instance();
    // The wrapper ignores a show while another video is under way; a request recorded here would
    // then be settled by that other video's outcome.
    if (!wrapper || !wrapper->isRewardedVideoAvailable() || wrapper->IsRewardedVideoUnderWay()) return;
    // The record and the input block come before the show, so an outcome reported from within that
    // call finds its request and lifts the block.
    mRequest = {true, type, CurrentLevel()};
    if (mLinks.BlockInput) mLinks.BlockInput(true);
    wrapper->showRewardedVideo();
}

// The index is compared as well because the next level being in play would satisfy LevelInPlay
// alone: an UNLOCK asked at index 4 and answered at index 5 gives false, while GET_3X_COIN gives
// true.
bool AdManager::MayPay(const Request& request) const {
    if (request.type != RewardedAdsType::LEVEL_PASS && request.type != RewardedAdsType::UNLOCK) return true;
    const bool inPlay = !mLinks.LevelInPlay || mLinks.LevelInPlay();
    return inPlay && CurrentLevel() == request.level;
}

void AdManager::RewardedAdResultCallback(QBRewardedAdResult result) {
    if (!mRequest.pending) {
        Log::Info("AdManager: an outcome with no request under way is ignored");
        return;
    }
    // Copied and cleared before a flow runs, so the flow can already ask for another video.
    const Request request = mRequest;
    mRequest = {};
    if (mLinks.BlockInput) mLinks.BlockInput(false);
    const RewardedFlow& flow = mFlows[Index(request.type)];
    // Telemetry counts levels from one: index 4 is sent as 5. It is read before the flow, which
    // may change the level.
    const int level = CurrentLevel() + 1;
    switch (result) {
        case QBRewardedAdResult::Finished:
            Tamarind::Event("rw_ad_completed", level);
            // The completed event is already sent, as the video was watched either way. On refusal
            // neither Paid nor NotPaid runs.
            if (!MayPay(request)) {
                Log::Info(std::string("AdManager: the level that asked for ") + OfferName(request.type) +
                          " is no longer in play; the reward is not paid");
                return;
            }
            if (flow.Paid) flow.Paid();
            return;
        case QBRewardedAdResult::Skipped:
            Tamarind::Event("rw_ad_skipped", level);
            if (flow.NotPaid) flow.NotPaid();
            return;
        case QBRewardedAdResult::Failed:
            if (flow.NotPaid) flow.NotPaid();
            return;
    }
}

void AdManager::RewardedShown(const std::string&) {
    Tamarind::Event("rw_ad_impression", CurrentLevel() + 1);
}

void AdManager::RewardedClicked(const std::string&) {
    Tamarind::Event("rw_ad_tapped", CurrentLevel() + 1);
}

// ---------------------------------------------------------------------------------------------------------
// The skip control
// ---------------------------------------------------------------------------------------------------------

void AdManager::ShowSkipButton() {
    // A wait left from an earlier call is stopped, so two tasks can't both open the control.
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = {};
    const int level = CurrentLevel();
    // The two tutorial levels never offer the skip.
    if (level == 0 || level == 6 || !Object().ActiveInHierarchy()) return;
    mSkipRoutine = StartTask(*this, SkipbuttonRoutine(), "SkipbuttonRoutine");
}

// The delay comes first, then readiness: a video ready after 12 s opens the control at 20 s, one
// ready after 45 s at about 45 s. SkipOpened is set even when the button is covered.
Task AdManager::SkipbuttonRoutine() {
    co_await WaitSeconds(SkipButtonDelay);
    co_await WaitUntil([this] { return IsRewardedReady(); });
    SkipOpened = true;
    if (!(mLinks.SkipButtonCovered && mLinks.SkipButtonCovered())) Controls::Show(SkipButton.Get(), true);
}

// The task is stopped first; left waiting, it would show the button again after this call.
void AdManager::HideSkipButton() {
    if (GetWorld().IsTaskRunning(mSkipRoutine)) GetWorld().StopTask(mSkipRoutine);
    mSkipRoutine = {};
    SkipOpened = false;
    Controls::Show(SkipButton.Get(), false);
}
