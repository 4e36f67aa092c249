#pragma once
// The game's one point of contact with the ad mediation service. It starts the service with the mediated
// networks, keeps one rewarded video (and one interstitial) loaded with retries on a doubling back-off, shows
// a rewarded video on request, turns the service's notifications about a shown video into one outcome for the
// game, forwards the player's consent, and reports impression revenue. One wrapper per run: it survives scene
// changes, and a second one destroys itself.
//
// Call flow:
//   Awake   registers itself as the instance (or destroys a second wrapper) and keeps itself across scenes
//   Start   subscribes to the service's notifications, initialises it, registers the ad units
//   SDK initialised -> consent forwarded -> +3 s interstitial request -> +1 s rewarded request
//   rewarded: loaded (back-off reset) | failed to load -> wait 2, 4, 8, 16, 2 ... s -> request again
//             shown (reward flag cleared) -> reward granted (flag set) -> closed -> next request at once,
//             and 1 s later the outcome: Finished when the flag is set, else Skipped
//             failed to play -> Failed at once, next request
//   impression tracked -> the attribution service's ad-revenue report and the revenue log
//
// What the wrapper guarantees the game: exactly one outcome for each video it was asked to show, and none for
// a request it ignored (one is already under way). The reward flag belongs to the video on show: it is
// cleared when the video shows and once its outcome is reported, so a reward that arrives after its video's
// outcome was reported is logged and paid to no one (the requesting screen has been reset by then). Each ad
// kind has at most one retry waiting.
//
// Everything runs on the main thread: the service's notifications, the frame tasks (game time) and the HTTP
// and advertising-identifier answers, which the front end's polls deliver.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ads/LocalAdService.h"
#include "platform/scene/World.h"

namespace platform {
class Device;
class HttpClient;
}  // namespace platform

enum class QBRewardedAdResult : int32_t { Failed = 0, Skipped = 1, Finished = 2 };
enum class QBBannerPosition : int32_t { TOP = 0, BOTTOM = 1 };

class QBAdvertisementManager : public ::platform::ComponentT<QBAdvertisementManager> {
  public:
    static constexpr std::string_view kTypeName = "QBAdvertisementManager";
    // The path of the revenue-log endpoint below the revenue-log host.
    static constexpr const char* RevenueLogPath = "/revenue_log";
    // Seconds of game time after the service's initialisation before the first interstitial request, and
    // then before the first rewarded request.
    static constexpr double FirstInterstitialDelay = 3.0;
    static constexpr double FirstRewardedDelay = 1.0;
    // Seconds of game time after a video closed before its outcome is reported.
    static constexpr double RewardCheckDelay = 1.0;
    // The first retry delay of each ad kind, in seconds; it doubles up to 16 and then starts again.
    static constexpr int FirstRetryDelay = 2;
    static constexpr const char* platform = "android";

    // The registered wrapper; if none: one found in the scene, or else a new object "QBAdvertisementManager"
    // with a wrapper on it. Null only when there is no world.
    static QBAdvertisementManager* Instance();
    // The retry delay after `delay`: doubled, and 32 becomes 2.
    static int NextRetryDelay(int delay) { return delay * 2 == 32 ? FirstRetryDelay : delay * 2; }

    // ---- Set by the scene before the first frame (settings)
    std::vector<::platform::MediatedNetwork> MediatedNetworks;
    std::string RewardedShownEventToken;      // attribution event for a rewarded video on show
    std::string InterstitialShownEventToken;  // attribution event for an interstitial on show
    ::platform::HttpClient* Http = nullptr;   // owned and polled by the front end
    ::platform::Device* DeviceFacts = nullptr;
    // "https://host/revenue_log"; empty: the revenue log is not sent.
    std::string TAMARIND_REVENUE_URL;

    // ---- State
    bool isRewardAvailable = false;
    bool isSdkInitialized = false;
    int64_t sdkInitializeTime = 0;  // milliseconds since 1970
    std::function<void(QBRewardedAdResult)> rewardedAdResultCallback;
    std::function<void()> onInterstitialAdClosedEvent;
    std::function<void()> onInterstitialAdOpenedEvent;
    std::vector<std::string> _interstitialAdUnits;
    std::vector<std::string> _rewardedVideoAdUnits;
    std::vector<std::string> _bannerAdUnits;
    bool _isInterstitialReady = false;
    int bannerRequestTimer = FirstRetryDelay;
    int interstitialRequestTimer = FirstRetryDelay;
    int rewardedRequestTimer = FirstRetryDelay;

    // ---- Offered to the game
    void init(std::vector<std::string> rewardedVideoAdUnits, std::vector<std::string> bannerAdUnits,
              std::vector<std::string> interstitialAdUnits);
    bool isRewardedVideoAvailable() const;
    // Ignored (logged, no outcome) while an earlier video has not had its outcome yet.
    void showRewardedVideo();
    void showRewardedVideo(const std::string& adUnitId);
    // True from a show request until its outcome has been reported.
    bool IsRewardedVideoUnderWay() const { return mVideo != VideoPhase::None; }
    // Sends one impression's revenue data to the revenue-log endpoint; skipped, with a log line, when no
    // address is set.
    void LogRevenueData(const std::string& impressionJson);
    void loadBanner();
    void showBanner();
    void hideBanner();
    void destroyBanner();
    void loadInterstitial();
    void showInterstitial();
    bool isInterstitialReady() const { return _isInterstitialReady; }
    void ChangeButtonAvailability(bool) {}

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    enum class VideoPhase { None, Requested, Showing, Closing };
    using AdService = ::platform::LocalAdService;

    ::platform::LocalAdService* Service() const;
    void RequestRewardedVideo();
    // Subscribes `handler` to one of the service's notifications for as long as this wrapper lives.
    template <typename Notification, typename... Args>
    void Subscribe(Notification AdService::*notification, void (QBAdvertisementManager::*handler)(Args...));
    void Unsubscribe();
    void ReportOutcome(QBRewardedAdResult result);

    // Notification handlers.
    void SdkInitialized(const std::string& adUnitId);
    void BannerLoaded(const std::string& adUnitId, float height);
    void BannerFailed(const std::string& adUnitId, const std::string& error);
    void InterstitialLoaded(const std::string& adUnitId);
    void InterstitialFailed(const std::string& adUnitId, const std::string& error);
    void InterstitialDismissed(const std::string& adUnitId);
    void InterstitialShown(const std::string& adUnitId);
    void InterstitialClicked(const std::string& adUnitId);
    void InterstitialExpired(const std::string& adUnitId);
    void RewardedVideoLoaded(const std::string& adUnitId);
    void RewardedVideoFailed(const std::string& adUnitId, const std::string& error);
    void RewardedVideoFailedToPlay(const std::string& adUnitId, const std::string& error);
    void RewardedVideoClosed(const std::string& adUnitId);
    void RewardedVideoReceivedReward(const std::string& adUnitId, const std::string& label, float amount);
    void RewardedVideoShown(const std::string& adUnitId);
    void ImpressionTracked(const std::string& adUnitId, const ::platform::ImpressionData& impression);
    void RewardedVideoExpired(const std::string& adUnitId);

    // Frame tasks.
    ::platform::Task LoadAdsAfterInitialization();
    // The retries of one ad kind ("RequestRewardedAgain", "RequestInterstitialAgain", "RequestBannerAgain"):
    // wait the kind's delay, move the delay on, request again.
    void RetryAfterBackOff(int& timer, ::platform::TaskHandle& pending,
                           void (QBAdvertisementManager::*request)(), const char* name);
    ::platform::Task RequestAgain(int* timer, ::platform::TaskHandle* pending,
                                  void (QBAdvertisementManager::*request)());
    ::platform::Task CheckReward();
    ::platform::Task loadBannerAsync();
    ::platform::Task Post(std::string url, std::string bodyJsonString);
    void SendRevenueLog(const std::string& userId, const std::string& bundle, const std::string& version,
                        const std::string& impressionJson);

    VideoPhase mVideo = VideoPhase::None;
    ::platform::TaskHandle mRewardedRetry, mInterstitialRetry, mBannerRetry;
    // The service and the ids of this wrapper's subscriptions.
    ::platform::Ref<::platform::LocalAdService> mService;
    std::vector<std::function<void()>> mUnsubscribe;
};
