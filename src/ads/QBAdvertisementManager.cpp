/*
 * Stands between the game and the ad service: loads, shows and retries rewarded videos,
 * interstitials and banners. init has to store the ad units before Start, which subscribes to the
 * service's notifications, initialises its SDK and registers the units; SdkInitialized then
 * schedules the first loads. mVideo follows a rewarded video from request to outcome and, together
 * with isRewardAvailable, decides what rewardedAdResultCallback is told. Tracked impressions go to
 * the attribution service and, when an address is set, to the revenue log.
 */
#include "ads/QBAdvertisementManager.h"

#include <memory>
#include <optional>

#include "ads/RevenueLog.h"
#include "platform/attribution/AttributionService.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "telemetry/Tamarind.h"
#include "telemetry/Utils.h"

// [SECTION] instance and start-up
// [SECTION] rewarded videos
// [SECTION] impressions and the revenue log
// [SECTION] interstitials and banners

using namespace platform;

namespace {
// Set by the first wrapper to run Awake and cleared in that wrapper's OnDestroy.
Ref<QBAdvertisementManager> gInstance;

// Requests and shows use the first unit of a list; the others are only registered in Start. The
// result is a reference, so an empty list needs a static string that outlives the call.
const std::string& First(const std::vector<std::string>& units) {
    static const std::string none;
    return units.empty() ? none : units.front();
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] instance and start-up
// ---------------------------------------------------------------------------------------------------------

QBAdvertisementManager* QBAdvertisementManager::Instance() {
    if (QBAdvertisementManager* registered = gInstance.Get()) return registered;
    World* world = World::Current();
    if (!world) return nullptr;
    // A wrapper in the scene is registered only once its Awake has run. Without this search, a
    // caller that comes earlier would make a second wrapper, and one of the two would destroy
    // itself.
    for (ObjectId id : world->Roots())
        if (GameObject* root = world->Get(id))
            if (auto* found = root->GetComponentInChildren<QBAdvertisementManager>(true)) return found;
    QBAdvertisementManager& made =
        world->Create("QBAdvertisementManager").AddComponent<QBAdvertisementManager>();
    return &made;
}

void QBAdvertisementManager::Awake() {
    // A duplicate takes its whole object with it, including other components on that object.
    if (QBAdvertisementManager* registered = gInstance.Get(); registered && registered != this) {
        GetWorld().Destroy(&Object());
        return;
    }
    gInstance = this;
    GetWorld().DontDestroyOnLoad(Object());
}

void QBAdvertisementManager::OnDestroy() {
    Unsubscribe();
    // A duplicate is destroyed as well, and must not clear the registration of the wrapper that
    // stays.
    if (gInstance.Get() == this) gInstance = Ref<QBAdvertisementManager>();
}

// Only stores the lists. After Start, a call would change which unit is requested without
// registering it with the service.
void QBAdvertisementManager::init(std::vector<std::string> rewardedVideoAdUnits,
                                  std::vector<std::string> bannerAdUnits,
                                  std::vector<std::string> interstitialAdUnits) {
    _rewardedVideoAdUnits = std::move(rewardedVideoAdUnits);
    _bannerAdUnits = std::move(bannerAdUnits);
    _interstitialAdUnits = std::move(interstitialAdUnits);
}

LocalAdService* QBAdvertisementManager::Service() const {
    return mService.Get();
}

// Ties a service notification to a member function and keeps the matching undo in mUnsubscribe.
// Args is deduced from the handler, so the handler's parameters have to fit what the notification
// passes.
template <typename Notification, typename... Args>
void QBAdvertisementManager::Subscribe(Notification AdService::*notification,
                                       void (QBAdvertisementManager::*handler)(Args...)) {
    LocalAdService* service = mService.Get();
    if (!service) return;
    Ref<QBAdvertisementManager> self = this;
    // The Ref turns a notification that arrives after the wrapper's destruction into a no-op.
    const int id = (service->*notification).Add([self, handler](Args... args) {
        if (QBAdvertisementManager* w = self.Get()) (w->*handler)(args...);
    });
    Ref<LocalAdService> serviceRef = mService;
    mUnsubscribe.push_back([serviceRef, notification, id] {
        if (LocalAdService* s = serviceRef.Get()) (s->*notification).Remove(id);
    });
}

// Clearing the list makes a second call harmless, since no handler is removed twice.
void QBAdvertisementManager::Unsubscribe() {
    for (auto& undo : mUnsubscribe) undo();
    mUnsubscribe.clear();
}

void QBAdvertisementManager::Start() {
    // A second wrapper destroys itself in Awake; the destroy is carried out at the end of the frame.
    if (gInstance.Get() != this) return;
    isSdkInitialized = false;
    mService = LocalAdService::Current();
    LocalAdService* service = mService.Get();
    // With mService null, the load and show methods do nothing and isRewardedVideoAvailable
    // answers false. A loadBanner task keeps waiting, because isSdkInitialized stays false.
    if (!service) {
        Log::Error("QBAdvertisementManager: no ad service in the scene; no ads this run");
        return;
    }
    using S = LocalAdService;
    using W = QBAdvertisementManager;
    // The handlers are added before InitializeSdk, so a notification raised during that call is
    // not lost.
    Subscribe(&S::OnSdkInitialized, &W::SdkInitialized);
    Subscribe(&S::OnBannerLoaded, &W::BannerLoaded);
    Subscribe(&S::OnBannerFailed, &W::BannerFailed);
    Subscribe(&S::OnInterstitialLoaded, &W::InterstitialLoaded);
    Subscribe(&S::OnInterstitialFailed, &W::InterstitialFailed);
    Subscribe(&S::OnInterstitialDismissed, &W::InterstitialDismissed);
    Subscribe(&S::OnInterstitialShown, &W::InterstitialShown);
    Subscribe(&S::OnInterstitialClicked, &W::InterstitialClicked);
    Subscribe(&S::OnInterstitialExpired, &W::InterstitialExpired);
    Subscribe(&S::OnRewardedVideoLoaded, &W::RewardedVideoLoaded);
    Subscribe(&S::OnRewardedVideoFailed, &W::RewardedVideoFailed);
    Subscribe(&S::OnRewardedVideoFailedToPlay, &W::RewardedVideoFailedToPlay);
    Subscribe(&S::OnRewardedVideoClosed, &W::RewardedVideoClosed);
    Subscribe(&S::OnRewardedVideoReceivedReward, &W::RewardedVideoReceivedReward);
    Subscribe(&S::OnRewardedVideoShown, &W::RewardedVideoShown);
    Subscribe(&S::OnImpressionTracked, &W::ImpressionTracked);
    Subscribe(&S::OnRewardedVideoExpired, &W::RewardedVideoExpired);

    AdSdkConfiguration configuration;
    configuration.AdUnitId = First(_bannerAdUnits);
    configuration.AllowLegitimateInterest = true;
    configuration.MediatedNetworks = MediatedNetworks;
    service->InitializeSdk(configuration);
    service->RegisterBannerAdUnits(_bannerAdUnits);
    service->RegisterInterstitialAdUnits(_interstitialAdUnits);
    service->RegisterRewardedVideoAdUnits(_rewardedVideoAdUnits);
}

void QBAdvertisementManager::SdkInitialized(const std::string&) {
    Log::Info("QBAdvertisementManager: the ad service is initialised");
    // Consent is passed on before the first load is scheduled, so it precedes the ad requests that
    // follow.
    if (Tamarind::UserGDPRConsent())
        if (LocalAdService* service = Service()) service->GrantConsentToPartners();
    StartTask(*this, LoadAdsAfterInitialization(), "LoadAdsAfterInitialization");
    // Set together with the time below: loadBannerAsync waits for the flag and then measures from
    // that time.
    isSdkInitialized = true;
    sdkInitializeTime = Utils::Timestamp();
}

// The first loads are staggered: the interstitial after FirstInterstitialDelay, the rewarded video
// after the sum of both delays. Banners are not loaded here but when loadBanner is called.
Task QBAdvertisementManager::LoadAdsAfterInitialization() {
    co_await WaitSeconds(FirstInterstitialDelay);
    loadInterstitial();
    co_await WaitSeconds(FirstRewardedDelay);
    RequestRewardedVideo();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] rewarded videos
// ---------------------------------------------------------------------------------------------------------

void QBAdvertisementManager::RequestRewardedVideo() {
    LocalAdService* service = Service();
    if (!service) return;
    RewardedVideoRequest request;  // no mediation settings, keywords or customer id; no location
    request.AdUnitId = First(_rewardedVideoAdUnits);
    // Latitude ends at 90 degrees and longitude at 180, so 99999 can't be taken for a real
    // position.
    request.Latitude = 99999.0;
    request.Longitude = 99999.0;
    service->RequestRewardedVideo(request);
}

// Asks the service alone and ignores mVideo. A caller about to show a video has to check
// separately that none is under way.
bool QBAdvertisementManager::isRewardedVideoAvailable() const {
    const LocalAdService* service = Service();
    return service && service->HasRewardedVideo(First(_rewardedVideoAdUnits));
}

void QBAdvertisementManager::showRewardedVideo() {
    showRewardedVideo(First(_rewardedVideoAdUnits));
}

void QBAdvertisementManager::showRewardedVideo(const std::string& adUnitId) {
    LocalAdService* service = Service();
    if (!service) return;
    // From the request until ReportOutcome the phase is not None, so two videos can't share one
    // outcome.
    if (mVideo != VideoPhase::None) {
        Log::Info("QBAdvertisementManager: a rewarded video is already under way; the request is ignored");
        return;
    }
    // Set before the call: a failure reported from within it is passed on only if the phase is
    // already Requested.
    mVideo = VideoPhase::Requested;
    service->ShowRewardedVideo(adUnitId, {});
}

// The state is reset before the callback runs, so the callback can start the next video. Left set,
// mVideo would make showRewardedVideo ignore it.
void QBAdvertisementManager::ReportOutcome(QBRewardedAdResult result) {
    mVideo = VideoPhase::None;
    isRewardAvailable = false;
    if (rewardedAdResultCallback) rewardedAdResultCallback(result);
}

// A successful load puts the retry delay back to its first step, so the next failure doesn't
// inherit the delay of earlier ones.
void QBAdvertisementManager::RewardedVideoLoaded(const std::string&) {
    rewardedRequestTimer = FirstRetryDelay;
}

void QBAdvertisementManager::RewardedVideoFailed(const std::string&, const std::string& error) {
    Log::Info("QBAdvertisementManager: no rewarded video loaded (" + error + "); trying again in " +
              std::to_string(rewardedRequestTimer) + " s");
    RetryAfterBackOff(rewardedRequestTimer, mRewardedRetry, &QBAdvertisementManager::RequestRewardedVideo,
                      "RequestRewardedAgain");
}

// Both timer and pending must be members of this object, because RequestAgain keeps their
// addresses across its wait.
void QBAdvertisementManager::RetryAfterBackOff(int& timer, TaskHandle& pending,
                                               void (QBAdvertisementManager::*request)(), const char* name) {
    // One retry waits at a time: a failure while one waits changes nothing.
    if (!GetWorld().IsTaskRunning(pending))
        pending = StartTask(*this, RequestAgain(&timer, &pending, request), name);
}

Task QBAdvertisementManager::RequestAgain(int* timer, TaskHandle* pending,
                                          void (QBAdvertisementManager::*request)()) {
    // The current delay is waited out first and only then advanced for the next failure. The
    // handle is cleared before the request: if the request failed at once while the handle still
    // named this running task, RetryAfterBackOff would schedule nothing and the retries would end.
    co_await WaitSeconds(*timer);
    *timer = NextRetryDelay(*timer);
    *pending = {};
    (this->*request)();
}

// Expiry is not a load failure, so a replacement is requested at once, without the back-off.
void QBAdvertisementManager::RewardedVideoExpired(const std::string&) {
    RequestRewardedVideo();
}

void QBAdvertisementManager::RewardedVideoShown(const std::string&) {
    // Each show starts without a reward, so only one received from here on counts for this video.
    isRewardAvailable = false;
    mVideo = VideoPhase::Showing;
    AttributionService::Instance().TrackEvent(RewardedShownEventToken);
}

void QBAdvertisementManager::RewardedVideoReceivedReward(const std::string&, const std::string&, float) {
    // The reward may come before the close or shortly after it; Closing covers the second case. In
    // any other phase no outcome is open that it could belong to.
    if (mVideo == VideoPhase::Showing || mVideo == VideoPhase::Closing) {
        isRewardAvailable = true;
        return;
    }
    Log::Info("QBAdvertisementManager: a reward came after its video's outcome was reported; it is not paid");
}

void QBAdvertisementManager::RewardedVideoClosed(const std::string&) {
    // Requested at once, so the next video can load while the outcome of this one is still being
    // decided.
    RequestRewardedVideo();
    if (mVideo != VideoPhase::Showing) return;  // a close without a show has no outcome of its own
    // Closing still counts as under way, so no new video can start before CheckReward has
    // reported.
    mVideo = VideoPhase::Closing;
    StartTask(*this, CheckReward(), "CheckReward");
}

// Leaves a late reward time to arrive. One that comes after the close but within RewardCheckDelay
// still gives Finished; without one the outcome is Skipped, and a later reward is only logged.
Task QBAdvertisementManager::CheckReward() {
    co_await WaitSeconds(RewardCheckDelay);
    ReportOutcome(isRewardAvailable ? QBRewardedAdResult::Finished : QBRewardedAdResult::Skipped);
}

void QBAdvertisementManager::RewardedVideoFailedToPlay(const std::string&, const std::string& error) {
    Log::Info("QBAdvertisementManager: the rewarded video failed to play (" + error + ")");
    // In Closing, CheckReward already owes the outcome, and in None there is nothing to answer, so
    // a failure is reported only in these two phases. ReportOutcome sets None, so a close that
    // follows reports nothing more.
    if (mVideo == VideoPhase::Requested || mVideo == VideoPhase::Showing)
        ReportOutcome(QBRewardedAdResult::Failed);
    RequestRewardedVideo();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] impressions and the revenue log
// ---------------------------------------------------------------------------------------------------------

void QBAdvertisementManager::ImpressionTracked(const std::string&, const ImpressionData& impression) {
    // The impression's JSON goes to both receivers unchanged, as the service supplied it.
    AttributionService::Instance().TrackAdRevenue(AttributionService::kAdRevenueSourceLocalAdService,
                                                  impression.JsonRepresentation);
    LogRevenueData(impression.JsonRepresentation);
}

void QBAdvertisementManager::LogRevenueData(const std::string& impressionJson) {
    if (TAMARIND_REVENUE_URL.empty()) {
        Log::Info("Revenue log: no revenue-log address is set; not sent");
        return;
    }
    if (!DeviceFacts || !Http) {
        Log::Error("Revenue log: no device facts or HTTP client; not sent");
        return;
    }
    // Read now and captured by value, since the advertising identifier may be answered after this
    // method has returned.
    const std::string version = DeviceFacts->AppVersion();
    const std::string bundle = DeviceFacts->AppIdentifier();
    const std::string deviceId = DeviceFacts->DeviceIdentifier();
    Ref<QBAdvertisementManager> self = this;
    DeviceFacts->RequestAdvertisingIdentifier(
        [self, version, bundle, deviceId, impressionJson](const AdvertisingIdAnswer& answer) {
            Log::Info("advertisingId " + answer.advertisingId + " " +
                      (answer.trackingEnabled ? "True" : "False") + " " + answer.error);
            // Without tracking, the device identifier stands in, and its prefix keeps the two
            // kinds of id apart: device "abc" is sent as "nt:abc".
            const std::string userId = answer.trackingEnabled ? answer.advertisingId : "nt:" + deviceId;
            // If the wrapper is gone by the time the answer comes, the entry is dropped.
            if (QBAdvertisementManager* w = self.Get())
                w->SendRevenueLog(userId, bundle, version, impressionJson);
        });
}

void QBAdvertisementManager::SendRevenueLog(const std::string& userId, const std::string& bundle,
                                            const std::string& version, const std::string& impressionJson) {
    // The members are filled by position, so this order has to follow the declaration of
    // RevenueLog.
    RevenueLog log{userId, bundle, version, platform, impressionJson};
    // The serialiser escapes the impression's JSON as one string member.
    const std::string json = ToJsonText(log);
    Log::Info(json);
    StartTask(*this, Post(TAMARIND_REVENUE_URL, json), "Post");
}

// Both strings are taken by value so that they live in the coroutine's frame. The caller's JSON
// text is a local that is gone once SendRevenueLog returns, while this task still waits.
Task QBAdvertisementManager::Post(std::string url, std::string bodyJsonString) {
    // The answer lands in the task's own frame; the HTTP callback keeps the state alive if the task is
    // stopped.
    auto status = std::make_shared<std::optional<long>>();
    Http->Post(url, bodyJsonString, {{"Content-Type", "application/json"}},
               [status](const HttpResponse& response) { *status = response.status; });
    const std::optional<long>* answer = status.get();
    // Any status ends the wait. It is only logged, so an error status causes no second attempt.
    co_await WaitUntil([answer] { return answer->has_value(); });
    Log::Info("Status Code: " + std::to_string(**answer));
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] interstitials and banners
// ---------------------------------------------------------------------------------------------------------

void QBAdvertisementManager::loadInterstitial() {
    if (LocalAdService* service = Service())
        service->RequestInterstitialAd(First(_interstitialAdUnits), "", "");
}

void QBAdvertisementManager::showInterstitial() {
    if (LocalAdService* service = Service()) service->ShowInterstitialAd(First(_interstitialAdUnits));
}

void QBAdvertisementManager::InterstitialLoaded(const std::string&) {
    // The flag follows the service's notifications: set by a load, cleared by a failure, show,
    // dismissal or expiry.
    _isInterstitialReady = true;
    interstitialRequestTimer = FirstRetryDelay;
}

// Uses its own timer and handle, so interstitial failures don't delay the retries of rewarded
// videos or banners.
void QBAdvertisementManager::InterstitialFailed(const std::string&, const std::string&) {
    _isInterstitialReady = false;
    RetryAfterBackOff(interstitialRequestTimer, mInterstitialRetry, &QBAdvertisementManager::loadInterstitial,
                      "RequestInterstitialAgain");
}

void QBAdvertisementManager::InterstitialShown(const std::string&) {
    // The ad on show is used up, so the flag drops and the next one is requested while this one is
    // still open.
    _isInterstitialReady = false;
    if (onInterstitialAdOpenedEvent) onInterstitialAdOpenedEvent();
    loadInterstitial();
    AttributionService::Instance().TrackEvent(InterstitialShownEventToken);
}

void QBAdvertisementManager::InterstitialDismissed(const std::string&) {
    _isInterstitialReady = false;
    loadInterstitial();
    if (onInterstitialAdClosedEvent) onInterstitialAdClosedEvent();
}

// Subscribed like the others, but a click changes no state here.
void QBAdvertisementManager::InterstitialClicked(const std::string&) {}

void QBAdvertisementManager::InterstitialExpired(const std::string&) {
    // Cleared before the new request, so that a load reported from within it leaves the flag set.
    _isInterstitialReady = false;
    loadInterstitial();
}

// A plain void method around the coroutine, which lets RetryAfterBackOff take it as its request.
void QBAdvertisementManager::loadBanner() {
    StartTask(*this, loadBannerAsync(), "loadBannerAsync");
}

// Can be called before the SDK is up, as it waits for the flag first. With the SDK started at
// 10000, a call at 11500 is 1500 after it and waits 2 s more; a call at 12500 requests the banner
// at once.
Task QBAdvertisementManager::loadBannerAsync() {
    const bool* initialized = &isSdkInitialized;
    co_await WaitUntil([initialized] { return *initialized; });
    // The service needs a moment after its start before a banner's first request.
    if (Utils::Timestamp() - sdkInitializeTime <= 2000) co_await WaitSeconds(2.0);
    if (LocalAdService* service = Service())
        service->RequestBanner(First(_bannerAdUnits), BannerPosition::BottomCenter,
                               BannerMaxSize::Width320Height50);
}

void QBAdvertisementManager::showBanner() {
    if (LocalAdService* service = Service()) service->ShowBanner(First(_bannerAdUnits), true);
}

// The same service call as showBanner with false; giving the banner up altogether is left to
// destroyBanner.
void QBAdvertisementManager::hideBanner() {
    if (LocalAdService* service = Service()) service->ShowBanner(First(_bannerAdUnits), false);
}

void QBAdvertisementManager::destroyBanner() {
    if (LocalAdService* service = Service()) service->DestroyBanner(First(_bannerAdUnits));
}

void QBAdvertisementManager::BannerLoaded(const std::string&, float) {
    bannerRequestTimer = FirstRetryDelay;
}

// The retry goes through loadBanner, so it passes the initialisation check again, which costs no
// wait once the SDK has been up for a while.
void QBAdvertisementManager::BannerFailed(const std::string&, const std::string&) {
    RetryAfterBackOff(bannerRequestTimer, mBannerRetry, &QBAdvertisementManager::loadBanner,
                      "RequestBannerAgain");
}
