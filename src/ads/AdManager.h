#pragma once
// Rewarded videos for the five offers of the game, and the skip-level control.
//
// A requesting screen names its offer with a RewardedAdsType and says, once at start-up, what its offer does
// with the video's outcome:
//
//   ads.SetRewardedFlow(RewardedAdsType::GET_3X_COIN, {[this] { GiveCoinReward(); },      // finished: pay
//                                                     [this] { ButtonInfo(false, true); }});  // skipped /
//                                                     failed
//   if (ads.IsRewardedReady()) ads.ShowRewarded(RewardedAdsType::GET_3X_COIN);
//
// AdManager asks the ad wrapper for a video and, when the wrapper reports the outcome, runs the flow of the
// offer that asked: Paid for Finished (after "rw_ad_completed"), NotPaid for Skipped (after "rw_ad_skipped")
// and for Failed (no event). It also reports "rw_ad_impression" and "rw_ad_tapped" from the ad service.
//
// One request at a time: from a ShowRewarded that started a video until its outcome has been delivered,
// another ShowRewarded is ignored (logged), so a second screen can neither pay nor reset the wrong offer.
// Each request gets exactly one outcome. The skip (LEVEL_PASS) and unlock (UNLOCK) offers pay only while the
// level that asked is still in play; a late outcome for a level that has ended is logged and not paid. Input
// to the puzzle is off from the request to the outcome.
//
// Skip control: ShowSkipButton (at each level start and pass) restarts a task that waits 20 s of game time,
// then for a ready video, then shows SkipButton and sets SkipOpened, unless the level-complete panel or the
// store is open at that moment (the store shows it on closing when SkipOpened is set). Never on level indices
// 0 and 6.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ads/QBAdvertisementManager.h"
#include "ads/RewardedAdsType.h"
#include "platform/scene/World.h"

class AdManager : public platform::ComponentT<AdManager> {
  public:
    static constexpr std::string_view kTypeName = "AdManager";
    using RewardedAdsType = ::RewardedAdsType;
    // Seconds of game time into a level before the skip control is offered.
    static constexpr double SkipButtonDelay = 20.0;
    // The input block a rewarded video holds on the puzzle.
    static constexpr const char* InputBlockName = "rewarded_video";

    // What an offer does with the outcome of its video.
    struct RewardedFlow {
        std::function<void()> Paid;     // the video was finished: pay the reward
        std::function<void()> NotPaid;  // skipped or failed to play: put the screen back into a usable state
    };

    // What the game manager hands over before the first level starts.
    struct Links {
        std::function<int()> CurrentLevel;        // the zero-based level index
        std::function<bool()> LevelInPlay;        // the level is being played: not passed, not over
        std::function<bool()> SkipButtonCovered;  // the level-complete panel or the store is open
        std::function<void(bool)> BlockInput;     // a video is under way: the puzzle's input off (true) or on
    };

    // ---- Set in the scene
    platform::ObjRef SkipButton;
    std::vector<std::string> _bannerAdUnits;
    std::vector<std::string> _interstitialAdUnits;
    std::vector<std::string> _rewardedVideoAdUnits;

    // ---- State
    // The offer of the last request that started a video (LEVEL_PASS at first).
    RewardedAdsType rewardedAdsType = RewardedAdsType::LEVEL_PASS;
    // The skip control has been offered in this level.
    bool SkipOpened = false;

    void Initialize(Links links);
    void SetRewardedFlow(RewardedAdsType type, RewardedFlow flow);

    // A rewarded video is loaded and can be shown now (never while a request waits for its outcome); asked
    // anew on every call.
    bool IsRewardedReady() const;
    // Shows a video for `type` when one is ready and no other request is under way; otherwise nothing
    // happens.
    void ShowRewarded(RewardedAdsType type);
    // A request is waiting for its outcome.
    bool IsRewardedRequestPending() const { return mRequest.pending; }
    // The wrapper's outcome of the video under way.
    void RewardedAdResultCallback(QBRewardedAdResult result);

    void ShowSkipButton();
    void HideSkipButton();
    platform::TaskHandle SkipRoutine() const { return mSkipRoutine; }

    // The ad service's notifications: a rewarded video is on show; the player tapped it.
    void RewardedShown(const std::string& adUnit);
    void RewardedClicked(const std::string& adUnit);

    void Awake() override;
    void OnDestroy() override;
    void OnCloned(const platform::CloneMap& map) override { SkipButton.Remap(map); }

  private:
    struct Request {
        bool pending = false;
        RewardedAdsType type = RewardedAdsType::LEVEL_PASS;
        int level = 0;  // the level index at the request
    };
    platform::Task SkipbuttonRoutine();
    int CurrentLevel() const { return mLinks.CurrentLevel ? mLinks.CurrentLevel() : 0; }
    // Whether the outcome of `request` may still pay: skip and unlock only while their level plays.
    bool MayPay(const Request& request) const;
    void Subscribe();
    void Unsubscribe();

    Links mLinks;
    std::array<RewardedFlow, 5> mFlows;
    Request mRequest;
    platform::TaskHandle mSkipRoutine;
    std::vector<std::function<void()>> mUnsubscribe;
};
