#pragma once
// The local ad service: the ad mediation service of a desktop build, and honest about being one. It takes the
// calls a phone's mediation SDK takes (start-up with a configuration and its mediated networks, ad-unit
// registration, rewarded videos, interstitials and banners, the player's consent) and answers with the same
// notifications. Every ad it shows is a simulated one drawn by the UI toolkit and labelled as such, and every
// impression reports zero revenue.
//
//   LocalAdService& ads = world.Create("LocalAdService").AddComponent<LocalAdService>();
//   ads.SetBehaviour(behaviour);                          // the "AdService" settings
//   ads.OnRewardedVideoLoaded.Add([](const std::string& unit) { ... });
//   ads.InitializeSdk(configuration);  ...  ads.RequestRewardedVideo(request);  ...
//   ads.ShowRewardedVideo(unit);
//
// Timing. Everything runs on the game clock, so a headless run with the same seed and script is the same run:
//   initialise           SdkInitialized after InitSeconds
//   request (any kind)   Loaded (Fill) or FailedToLoad (no Fill) after LoadSeconds; a loaded ad expires after
//                        ExpireSeconds when that is above zero
//   show a video         Outcome "failed": FailedToPlay, no video. Otherwise Shown and ImpressionTracked,
//   then
//                        the overlay plays VideoSeconds with a countdown and a progress bar; its close
//                        control appears after kCloseAfterSeconds. Closing early: Closed, no reward. At the
//                        end, "finished": RewardReceived then Closed, or Closed and the reward
//                        RewardDelaySeconds later (a late reward); "skipped": Closed, no reward.
//   interstitial         the same overlay, no reward: Shown, ImpressionTracked, Dismissed at its end or
//   close.
//
// Notifications are never delivered from inside a call. Each is queued with its due time (seconds of game
// time) and delivered from the service's Update on the main thread, in due order and then in the order
// queued; one that falls due while an Update delivers waits for the next frame, so chains of answers cannot
// run away.
//
// While an ad shows, a full-screen overlay canvas above every other canvas takes every tap (UiRaycast and the
// UI event system see only the overlay). The game's own pointer input is not the service's to switch off: the
// game asks IsShowingAd() and turns its input off itself.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/World.h"
#include "platform/signal/Notification.h"

namespace platform {

// ---- Settings: the "AdService" member of the game's settings

enum class AdVideoOutcome { Finished = 0, Skipped = 1, Failed = 2 };

struct AdServiceBehaviour {
    double InitSeconds = 1;   // from InitializeSdk to SdkInitialized
    double LoadSeconds = 2;   // from a request to its Loaded or FailedToLoad
    bool Fill = true;         // false: every load fails with "no fill"
    double VideoSeconds = 5;  // length of a simulated video or interstitial
    AdVideoOutcome Outcome = AdVideoOutcome::Finished;
    double RewardDelaySeconds = 0;  // the reward comes this long after the close; 0: just before it
    double ExpireSeconds = 0;       // a loaded ad expires this long after loading; 0: never
};

// "finished", "skipped", "failed".
const char* OutcomeName(AdVideoOutcome outcome);
bool ParseOutcome(const std::string& text, AdVideoOutcome& out);
// Reads the "AdService" member over `out`: members that are missing keep their value; a member of the wrong
// type, an unknown outcome or a negative time is an error that names the member
// ("AdService: LoadSeconds: expected a number, found a string").
bool ReadAdServiceBehaviour(const nlohmann::json& member, AdServiceBehaviour& out,
                            std::string* error = nullptr);

// ---- What the game hands the service

// One mediated network: the class name of its adapter configuration, its network configuration (identifiers
// and keys) and the settings passed with each of its requests.
struct MediatedNetwork {
    std::string AdapterConfigurationClass;
    std::map<std::string, std::string> NetworkConfiguration;
    std::map<std::string, std::string> MediationSettings;
};

struct AdSdkConfiguration {
    std::string AdUnitId;  // the ad unit the SDK initialises with
    bool AllowLegitimateInterest = false;
    std::vector<MediatedNetwork> MediatedNetworks;
};

struct RewardedVideoRequest {
    std::string AdUnitId;
    std::vector<std::map<std::string, std::string>> MediationSettings;
    std::string Keywords;
    std::string UserDataKeywords;
    double Latitude = 99999.0;  // 99999: no location
    double Longitude = 99999.0;
    std::string CustomerId;
};

enum class BannerPosition { TopCenter, BottomCenter };
enum class BannerMaxSize { Width320Height50 };

// One impression: its ad unit and its data as JSON text (zero revenue, marked as simulated).
struct ImpressionData {
    std::string AdUnitId;
    std::string JsonRepresentation;
};

template <typename... Args>
using AdNotification = platform::Notification<Args...>;

class LocalAdService : public ComponentT<LocalAdService> {
  public:
    static constexpr std::string_view kTypeName = "LocalAdService";
    // Seconds of game time before a simulated video can be closed.
    static constexpr double kCloseAfterSeconds = 2.0;
    // The debug options panel's category: "Ad Service.Fill", "Ad Service.Outcome" (0 finished, 1 skipped,
    // 2 failed) ...
    static constexpr const char* kOptionsCategory = "Ad Service";
    // Names of the overlay's controls, for scripts ("click AdCloseButton").
    static constexpr const char* kCloseButtonName = "AdCloseButton";
    static constexpr const char* kVideoAreaName = "AdVideoArea";
    static constexpr const char* kOverlayName = "AdOverlay";
    static constexpr const char* kBannerName = "AdBanner";
    static constexpr int kOverlaySortingOrder = 1000;  // above every canvas of the game

    // The registered service (the first awake one; a second one destroys its own object), or null.
    static LocalAdService* Current();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    const AdServiceBehaviour& Behaviour() const { return mBehaviour; }
    void SetBehaviour(const AdServiceBehaviour& behaviour) { mBehaviour = behaviour; }

    // ---- Start-up, ad units and consent
    void InitializeSdk(const AdSdkConfiguration& configuration);
    bool IsSdkInitialized() const { return mInitialized; }
    const AdSdkConfiguration& Configuration() const { return mConfiguration; }
    void RegisterBannerAdUnits(const std::vector<std::string>& units);
    void RegisterInterstitialAdUnits(const std::vector<std::string>& units);
    void RegisterRewardedVideoAdUnits(const std::vector<std::string>& units);
    // The player consented to personalised ads; the partner networks are told.
    void GrantConsentToPartners() { mConsentGranted = true; }
    bool ConsentGranted() const { return mConsentGranted; }

    // ---- Rewarded videos
    void RequestRewardedVideo(const RewardedVideoRequest& request);
    bool HasRewardedVideo(const std::string& adUnitId) const;
    void ShowRewardedVideo(const std::string& adUnitId, const std::string& customData = {});
    // The last request made, for inspection.
    const RewardedVideoRequest& LastRewardedVideoRequest() const { return mLastRewardedRequest; }

    // ---- Interstitials
    void RequestInterstitialAd(const std::string& adUnitId, const std::string& keywords = {},
                               const std::string& userDataKeywords = {});
    bool IsInterstitialReady(const std::string& adUnitId) const;
    void ShowInterstitialAd(const std::string& adUnitId);

    // ---- Banners (a strip at the screen's edge, 320 x 50 points)
    void RequestBanner(const std::string& adUnitId, BannerPosition position,
                       BannerMaxSize maxSize = BannerMaxSize::Width320Height50);
    void ShowBanner(const std::string& adUnitId, bool shown);
    void DestroyBanner(const std::string& adUnitId);

    // ---- State shown to the game and to tests
    bool IsShowingAd() const { return mShowing.kind != ShowKind::None; }
    // Seconds of game time since the ad on show started; 0 when none shows.
    double ShowingSeconds() const;
    // Closes the ad on show as its close control would (ignored before the control appears).
    void CloseShowingAd();
    // Taps the ad on show as a player tapping the ad itself would.
    void TapShowingAd();
    // Notifications queued and not yet delivered.
    size_t PendingNotifications() const { return mPending.size(); }

    // ---- Notifications, each with the ad unit first
    AdNotification<const std::string&> OnSdkInitialized;
    AdNotification<const std::string&, float> OnBannerLoaded;  // height in points
    AdNotification<const std::string&, const std::string&> OnBannerFailed;
    AdNotification<const std::string&> OnInterstitialLoaded;
    AdNotification<const std::string&, const std::string&> OnInterstitialFailed;
    AdNotification<const std::string&> OnInterstitialShown;
    AdNotification<const std::string&> OnInterstitialClicked;
    AdNotification<const std::string&> OnInterstitialDismissed;
    AdNotification<const std::string&> OnInterstitialExpired;
    AdNotification<const std::string&> OnRewardedVideoLoaded;
    AdNotification<const std::string&, const std::string&> OnRewardedVideoFailed;  // failed to load
    AdNotification<const std::string&, const std::string&> OnRewardedVideoFailedToPlay;
    AdNotification<const std::string&> OnRewardedVideoShown;
    AdNotification<const std::string&> OnRewardedVideoClicked;
    AdNotification<const std::string&> OnRewardedVideoClosed;
    AdNotification<const std::string&, const std::string&, float>
        OnRewardedVideoReceivedReward;  // label, amount
    AdNotification<const std::string&> OnRewardedVideoExpired;
    AdNotification<const std::string&, const ImpressionData&> OnImpressionTracked;

  private:
    enum class UnitState { Idle, Loading, Loaded, Showing };
    enum class ShowKind { None, RewardedVideo, Interstitial };
    struct Unit {
        UnitState state = UnitState::Idle;
        uint64_t loadSerial = 0;  // tells a stale expiry from the current load
    };
    struct Showing {
        ShowKind kind = ShowKind::None;
        std::string adUnitId;
        double startTime = 0;
        double seconds = 0;
        AdVideoOutcome outcome = AdVideoOutcome::Finished;
        double rewardDelay = 0;
    };
    struct Pending {
        double due = 0;
        uint64_t serial = 0;
        std::function<void()> deliver;
    };

    static bool IsLoaded(const std::map<std::string, Unit>& units, const std::string& adUnitId);
    double Now() const;
    void Queue(double delaySeconds, std::function<void()> deliver);
    // Starts a load of `unit`; `onDone` delivers Loaded (true) or the failure's reason.
    void StartLoad(std::map<std::string, Unit>& units, const std::string& adUnitId, const char* kind,
                   std::function<void(bool, const std::string&)> onDone, std::function<void()> onExpired);
    void StartShowing(ShowKind kind, const std::string& adUnitId);
    // The ad on show ends: `finishedPlaying` at the end of its time, else closed early.
    void EndShowing(bool finishedPlaying);
    std::string ImpressionJson(const std::string& adUnitId, const char* format);
    void RegisterOptions();
    void BuildOverlay();
    void RefreshOverlay();
    void BuildBanner(BannerPosition position);

    AdServiceBehaviour mBehaviour;
    AdSdkConfiguration mConfiguration;
    bool mInitializing = false;
    bool mInitialized = false;
    bool mConsentGranted = false;
    std::vector<std::string> mBannerUnits, mInterstitialUnits, mRewardedUnits;
    std::map<std::string, Unit> mRewarded, mInterstitials, mBanners;
    RewardedVideoRequest mLastRewardedRequest;
    Showing mShowing;
    // A late reward still to come for the video that closed last: delivered before the next video's Shown, so
    // it can never be taken for the next video's reward.
    uint64_t mLateRewardSerial = 0;
    std::string mLateRewardUnit;
    std::vector<Pending> mPending;
    uint64_t mNextSerial = 1;
    uint64_t mNextLoadSerial = 1;
    uint64_t mImpressions = 0;
    bool mOptionsRegistered = false;

    // The overlay's objects (children of this object).
    ObjRef mOverlay, mTitle, mCountdown, mProgressFill, mCloseButton, mCloseLabel, mBanner;
};

}  // namespace platform
