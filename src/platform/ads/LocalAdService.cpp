/*
 * Simulates an ad network inside the game: ad units go through timed loads, shows and closes, and
 * the results reach subscribers as events. Queue stores each event with a due time and Update
 * delivers it, so a caller gets its answer after its request has returned. A unit must be
 * registered and the start-up delay over before a load can succeed; a loaded video or interstitial
 * is spent by one showing and then needs a new load. The behaviour settings, read from JSON or
 * changed through debug options, decide delays, fill, outcome and expiry.
 */
#include "platform/ads/LocalAdService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/json/JsonRecord.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

// [SECTION] settings
// [SECTION] lifecycle and the notification queue
// [SECTION] start-up, ad units, loads
// [SECTION] showing an ad
// [SECTION] banners
// [SECTION] the overlay
// [SECTION] debug options

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] settings
// ---------------------------------------------------------------------------------------------------------

const char* OutcomeName(AdVideoOutcome outcome) {
    switch (outcome) {
        case AdVideoOutcome::Finished:
            return "finished";
        case AdVideoOutcome::Skipped:
            return "skipped";
        case AdVideoOutcome::Failed:
            return "failed";
    }
    // Reached by a value outside the cases above, which then reads as finished.
    return "finished";
}

// The match is exact, case included: "skipped" parses, "Skipped" does not. On no match out keeps
// its old value.
bool ParseOutcome(const std::string& text, AdVideoOutcome& out) {
    for (AdVideoOutcome o : {AdVideoOutcome::Finished, AdVideoOutcome::Skipped, AdVideoOutcome::Failed})
        if (text == OutcomeName(o)) {
            out = o;
            return true;
        }
    return false;
}

namespace {

// The settings' JSON form: the outcome as its name.
struct AdServiceSettingsRecord {
    double InitSeconds = 0;
    double LoadSeconds = 0;
    bool Fill = true;
    double VideoSeconds = 0;
    std::string Outcome;
    double RewardDelaySeconds = 0;
    double ExpireSeconds = 0;
};
KNOTLESS_JSON_RECORD(AdServiceSettingsRecord, InitSeconds, LoadSeconds, Fill, VideoSeconds, Outcome,
                     RewardDelaySeconds, ExpireSeconds)

}  // namespace

// All or nothing: values are read into a record and checked there, and out is written only after
// every check has passed. On failure out is unchanged and error, if given, receives the reader's
// message.
bool ReadAdServiceBehaviour(const nlohmann::json& member, AdServiceBehaviour& out, std::string* error) {
    AdServiceSettingsRecord r;
    // The record starts from the current settings, so a member the reader leaves alone keeps the
    // value it had.
    r.InitSeconds = out.InitSeconds;
    r.LoadSeconds = out.LoadSeconds;
    r.Fill = out.Fill;
    r.VideoSeconds = out.VideoSeconds;
    r.Outcome = OutcomeName(out.Outcome);
    r.RewardDelaySeconds = out.RewardDelaySeconds;
    r.ExpireSeconds = out.ExpireSeconds;
    ContentReader reader;
    reader.Use("AdService", member);
    const ContentNode root = reader.Root();
    if (!root.Required().Read(r)) {
        if (error) *error = reader.Error();
        return false;
    }
    const std::pair<const char*, double> times[] = {{"InitSeconds", r.InitSeconds},
                                                    {"LoadSeconds", r.LoadSeconds},
                                                    {"VideoSeconds", r.VideoSeconds},
                                                    {"RewardDelaySeconds", r.RewardDelaySeconds},
                                                    {"ExpireSeconds", r.ExpireSeconds}};
    // isfinite is needed beside the sign test because a NaN compares false with everything and
    // would pass value < 0.
    for (const auto& [name, value] : times)
        if (!std::isfinite(value) || value < 0) root[name].Fail("expected seconds, zero or more");
    AdVideoOutcome outcome;
    // The outcome is parsed only while there is no earlier error. If this step is skipped or
    // fails, outcome stays unset, and the return below keeps it from being read.
    if (reader.Ok() && !ParseOutcome(r.Outcome, outcome))
        root["Outcome"].Fail("expected \"finished\", \"skipped\" or \"failed\", found \"" + r.Outcome + "\"");
    if (!reader.Ok()) {
        if (error) *error = reader.Error();
        return false;
    }
    out.InitSeconds = r.InitSeconds;
    out.LoadSeconds = r.LoadSeconds;
    out.Fill = r.Fill;
    out.VideoSeconds = r.VideoSeconds;
    out.Outcome = outcome;
    out.RewardDelaySeconds = r.RewardDelaySeconds;
    out.ExpireSeconds = r.ExpireSeconds;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] lifecycle and the notification queue
// ---------------------------------------------------------------------------------------------------------

namespace {
Ref<LocalAdService> gCurrent;
// A notification due within this much of now is due now (the game clock sums frame times).
constexpr double kTimeSlack = 1e-5;

// %g drops trailing zeros: 30.0 gives "30 s" and 2.5 gives "2.5 s".
std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}
}  // namespace

LocalAdService* LocalAdService::Current() {
    return gCurrent.Get();
}

// The first service to wake holds gCurrent. A later one destroys its own game object and returns
// before it registers options, so the debug options keep pointing at the first.
void LocalAdService::Awake() {
    if (LocalAdService* existing = gCurrent.Get(); existing && existing != this) {
        Log::Error("LocalAdService: a second ad service removes itself; the first one stays");
        GetWorld().Destroy(&Object());
        return;
    }
    gCurrent = this;
    RegisterOptions();
}

// The option getters and setters capture this, so they must be gone before the object is. The
// gCurrent test keeps a duplicate that removes itself from clearing the first service's place.
void LocalAdService::OnDestroy() {
    if (mOptionsRegistered) DebugOptions::Instance().Unregister(this);
    mOptionsRegistered = false;
    if (gCurrent.Get() == this) gCurrent = Ref<LocalAdService>();
}

// Loads, showings, reward delays and expiry all run on this one clock, so their times can be
// compared directly.
double LocalAdService::Now() const {
    return GetWorld().Time().gameTime;
}

// Nothing is delivered from here, even with a delay of 0; Update does that. A negative delay
// counts as 0, and the serial keeps entries with the same due time in the order they were queued.
void LocalAdService::Queue(double delaySeconds, std::function<void()> deliver) {
    mPending.push_back({Now() + std::max(0.0, delaySeconds), mNextSerial++, std::move(deliver)});
}

void LocalAdService::Update() {
    const double now = Now();
    // The showing is ended before limit is taken below, so the close and reward events that
    // EndShowing queues with no delay go out in this same pass.
    if (IsShowingAd()) {
        if (now - mShowing.startTime + kTimeSlack >= mShowing.seconds)
            EndShowing(true);
        else
            RefreshOverlay();
    }
    // Only what was queued before this pass: an answer queued by a subscriber waits for the next frame.
    const uint64_t limit = mNextSerial;
    // Each round picks the entry with the earliest due time, and the lowest serial on a tie. The
    // search restarts after every delivery because a subscriber may queue more entries or change a
    // due time, which would make a kept iterator or order stale.
    for (;;) {
        auto due = mPending.end();
        for (auto it = mPending.begin(); it != mPending.end(); ++it) {
            if (it->serial >= limit || it->due > now + kTimeSlack) continue;
            if (due == mPending.end() || it->due < due->due ||
                (it->due == due->due && it->serial < due->serial))
                due = it;
        }
        if (due == mPending.end()) break;
        // The callback is moved out and its entry erased before the call: the callback may itself
        // call Queue, which can reallocate mPending under a reference into it.
        std::function<void()> deliver = std::move(due->deliver);
        mPending.erase(due);
        if (deliver) deliver();
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] start-up, ad units, loads
// ---------------------------------------------------------------------------------------------------------

void LocalAdService::InitializeSdk(const AdSdkConfiguration& configuration) {
    if (mInitializing || mInitialized) {
        Log::Error("LocalAdService: already initialised; the new configuration is ignored");
        return;
    }
    mConfiguration = configuration;
    // Set at once, so a second call during the start-up delay is refused too, not just one after
    // it.
    mInitializing = true;
    Log::Info("LocalAdService: initialising with " + std::to_string(configuration.MediatedNetworks.size()) +
              " mediated networks (all simulated)");
    Queue(mBehaviour.InitSeconds, [this, unit = configuration.AdUnitId] {
        // Both flags change before the event, so a subscriber can request its first ads from
        // inside the handler.
        mInitializing = false;
        mInitialized = true;
        OnSdkInitialized.Invoke(unit);
    });
}

// The three Register methods append, so repeated calls add up. StartLoad only asks whether a unit
// is in the list, so listing it twice changes nothing.
void LocalAdService::RegisterBannerAdUnits(const std::vector<std::string>& units) {
    mBannerUnits.insert(mBannerUnits.end(), units.begin(), units.end());
}
void LocalAdService::RegisterInterstitialAdUnits(const std::vector<std::string>& units) {
    mInterstitialUnits.insert(mInterstitialUnits.end(), units.begin(), units.end());
}
void LocalAdService::RegisterRewardedVideoAdUnits(const std::vector<std::string>& units) {
    mRewardedUnits.insert(mRewardedUnits.end(), units.begin(), units.end());
}

// The load path shared by all three ad kinds. The unit moves from Idle to Loading to Loaded, or
// back to Idle without fill; onDone tells the result and onExpired tells that a loaded ad lapsed
// unused. Both run from Update, never inside this call.
void LocalAdService::StartLoad(std::map<std::string, Unit>& units, const std::string& adUnitId,
                               const char* kind, std::function<void(bool, const std::string&)> onDone,
                               std::function<void()> onExpired) {
    // The caller passes one of the service's own maps, and its address tells which list of
    // registered units applies. A new ad kind needs its own branch here, or it falls through to
    // the banner list.
    const std::vector<std::string>& registered = &units == &mRewarded        ? mRewardedUnits
                                                 : &units == &mInterstitials ? mInterstitialUnits
                                                                             : mBannerUnits;
    std::string refusal;
    if (!mInitialized)
        refusal = "the ad service is not initialised";
    else if (std::find(registered.begin(), registered.end(), adUnitId) == registered.end())
        refusal = std::string("the ") + kind + " ad unit '" + adUnitId + "' is not registered";
    if (!refusal.empty()) {
        // A refusal goes through the queue as well, so a caller that retries from its failure
        // handler does not recurse into this method.
        Queue(0, [onDone, refusal] { onDone(false, refusal); });
        return;
    }
    Unit& unit = units[adUnitId];
    // One load per unit: a loaded ad stays loaded, a load under way goes on.
    if (unit.state != UnitState::Idle) return;
    unit.state = UnitState::Loading;
    // The serial ties the delayed callbacks to this one load, so that those of an older load can
    // tell they are out of date.
    const uint64_t serial = mNextLoadSerial++;
    unit.loadSerial = serial;
    // Fill and expiry are fixed when the load starts; changing the options during the load affects
    // later loads only.
    const bool fill = mBehaviour.Fill;
    const double expire = mBehaviour.ExpireSeconds;
    Queue(mBehaviour.LoadSeconds, [this, &units, adUnitId, serial, fill, expire, onDone, onExpired] {
        Unit& u = units[adUnitId];
        // DestroyBanner cancels a load by moving the serial on and setting the unit to Idle; the
        // load then ends here without an event.
        if (u.loadSerial != serial || u.state != UnitState::Loading) return;
        if (!fill) {
            u.state = UnitState::Idle;
            onDone(false, "no fill (the local ad service is set to fill nothing)");
            return;
        }
        // The state changes before onDone, so a subscriber may show the ad straight from the
        // loaded event.
        u.state = UnitState::Loaded;
        onDone(true, {});
        // The expiry time starts when the load finishes, not when it was requested; 0 means the ad
        // never expires. With LoadSeconds 2 and ExpireSeconds 60, an unused ad lapses about 62 s
        // after the request.
        if (expire > 0)
            Queue(expire, [&units, adUnitId, serial, onExpired] {
                Unit& e = units[adUnitId];
                // Example: load 7 is shown and the unit is loaded again as load 8. The timer of
                // load 7 then finds serial 8 and leaves the new ad alone. An ad on show does not
                // expire either.
                if (e.loadSerial != serial || e.state != UnitState::Loaded) return;
                e.state = UnitState::Idle;
                onExpired();
            });
    });
}

void LocalAdService::RequestRewardedVideo(const RewardedVideoRequest& request) {
    mLastRewardedRequest = request;
    const std::string unit = request.AdUnitId;
    StartLoad(
        mRewarded, unit, "rewarded video",
        [this, unit](bool loaded, const std::string& why) {
            if (loaded)
                OnRewardedVideoLoaded.Invoke(unit);
            else
                OnRewardedVideoFailed.Invoke(unit, why);
        },
        [this, unit] { OnRewardedVideoExpired.Invoke(unit); });
}

// Uses find rather than operator[], so asking about an unknown unit adds no entry and simply
// answers false.
bool LocalAdService::IsLoaded(const std::map<std::string, Unit>& units, const std::string& adUnitId) {
    auto it = units.find(adUnitId);
    return it != units.end() && it->second.state == UnitState::Loaded;
}

bool LocalAdService::HasRewardedVideo(const std::string& adUnitId) const {
    return IsLoaded(mRewarded, adUnitId);
}

void LocalAdService::RequestInterstitialAd(const std::string& adUnitId, const std::string&,
                                           const std::string&) {
    StartLoad(
        mInterstitials, adUnitId, "interstitial",
        [this, adUnitId](bool loaded, const std::string& why) {
            if (loaded)
                OnInterstitialLoaded.Invoke(adUnitId);
            else
                OnInterstitialFailed.Invoke(adUnitId, why);
        },
        [this, adUnitId] { OnInterstitialExpired.Invoke(adUnitId); });
}

bool LocalAdService::IsInterstitialReady(const std::string& adUnitId) const {
    return IsLoaded(mInterstitials, adUnitId);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] showing an ad
// ---------------------------------------------------------------------------------------------------------

void LocalAdService::ShowRewardedVideo(const std::string& adUnitId, const std::string&) {
    // Every refusal is reported by the failed-to-play event on a later delivery, so callers need
    // to handle only that one path.
    auto failToPlay = [this, adUnitId](const std::string& why) {
        Queue(0, [this, adUnitId, why] { OnRewardedVideoFailedToPlay.Invoke(adUnitId, why); });
    };
    if (IsShowingAd()) return failToPlay("another ad is on show");
    if (!HasRewardedVideo(adUnitId)) return failToPlay("no rewarded video is loaded for '" + adUnitId + "'");
    // Playback failure is decided here, before anything is shown. The skipped outcome does play
    // the video and only withholds the reward in EndShowing.
    if (mBehaviour.Outcome == AdVideoOutcome::Failed) {
        mRewarded[adUnitId].state = UnitState::Idle;  // the loaded video is spent
        return failToPlay("the local ad service is set to fail playback");
    }
    StartShowing(ShowKind::RewardedVideo, adUnitId);
}

void LocalAdService::ShowInterstitialAd(const std::string& adUnitId) {
    // A refusal to show uses the same event as a failed load, so a subscriber cannot tell the two
    // apart by the event, only by its text.
    if (IsShowingAd() || !IsInterstitialReady(adUnitId)) {
        Queue(0, [this, adUnitId] {
            OnInterstitialFailed.Invoke(adUnitId, "no interstitial is ready to show");
        });
        return;
    }
    StartShowing(ShowKind::Interstitial, adUnitId);
}

void LocalAdService::StartShowing(ShowKind kind, const std::string& adUnitId) {
    const bool rewarded = kind == ShowKind::RewardedVideo;
    (rewarded ? mRewarded : mInterstitials)[adUnitId].state = UnitState::Showing;
    // A late reward of the previous video comes first, so nobody takes it for this video's reward.
    if (mLateRewardSerial)
        for (Pending& p : mPending)
            if (p.serial == mLateRewardSerial) p.due = std::min(p.due, Now());
    // Length, outcome and reward delay are copied at the start, so changing the options during a
    // video does not alter the one on screen.
    mShowing = {kind,
                adUnitId,
                Now(),
                std::max(mBehaviour.VideoSeconds, 0.0),
                mBehaviour.Outcome,
                mBehaviour.RewardDelaySeconds};
    const std::string impression = ImpressionJson(adUnitId, rewarded ? "Rewarded Video" : "Interstitial");
    // Shown and impression travel in one queue entry, which keeps them together and in this order.
    Queue(0, [this, rewarded, adUnitId, impression] {
        if (rewarded)
            OnRewardedVideoShown.Invoke(adUnitId);
        else
            OnInterstitialShown.Invoke(adUnitId);
        OnImpressionTracked.Invoke(adUnitId, ImpressionData{adUnitId, impression});
    });
    BuildOverlay();
    if (GameObject* o = mOverlay.Get()) o->SetActive(true);
    RefreshOverlay();
    Log::Info(std::string("LocalAdService: showing a simulated ") +
              (rewarded ? "rewarded video" : "interstitial") + " of " + FormatSeconds(mShowing.seconds));
}

double LocalAdService::ShowingSeconds() const {
    return IsShowingAd() ? Now() - mShowing.startTime : 0;
}

// Does nothing until kCloseAfterSeconds have passed, the same test that reveals the close button.
// A close at the full length, within the slack, still counts as finished; closing a 30 s video at
// 20 s does not and earns nothing.
void LocalAdService::CloseShowingAd() {
    if (!IsShowingAd() || ShowingSeconds() + kTimeSlack < kCloseAfterSeconds) return;
    EndShowing(ShowingSeconds() + kTimeSlack >= mShowing.seconds);
}

// A tap only reports a click; the ad plays on and its timing is unaffected.
void LocalAdService::TapShowingAd() {
    if (!IsShowingAd()) return;
    const std::string unit = mShowing.adUnitId;
    if (mShowing.kind == ShowKind::RewardedVideo)
        Queue(0, [this, unit] { OnRewardedVideoClicked.Invoke(unit); });
    else
        Queue(0, [this, unit] { OnInterstitialClicked.Invoke(unit); });
}

// Ends the ad for both ways out, the full length reached in Update or the player's close. The unit
// is Idle before any event goes out, so a subscriber to the close event can request the next ad at
// once.
void LocalAdService::EndShowing(bool finishedPlaying) {
    // Copied because the reset on the next line wipes the values still needed below.
    const Showing shown = mShowing;
    mShowing = {};
    if (GameObject* o = mOverlay.Get()) o->SetActive(false);
    const std::string unit = shown.adUnitId;
    if (shown.kind == ShowKind::Interstitial) {
        mInterstitials[unit].state = UnitState::Idle;
        Queue(0, [this, unit] { OnInterstitialDismissed.Invoke(unit); });
        return;
    }
    mRewarded[unit].state = UnitState::Idle;
    // Two conditions must hold: the video ran its length and the outcome in force when it started
    // was finished.
    const bool rewarded = finishedPlaying && shown.outcome == AdVideoOutcome::Finished;
    auto reward = [this, unit] {
        mLateRewardSerial = 0;
        OnRewardedVideoReceivedReward.Invoke(unit, "coins", 1.0f);
    };
    // Without a delay the reward is queued before the close event, so subscribers hear of the
    // reward first. With a delay the order is reversed: the close comes first and the reward
    // follows rewardDelay seconds later.
    if (rewarded && shown.rewardDelay <= 0) Queue(0, reward);
    Queue(0, [this, unit] { OnRewardedVideoClosed.Invoke(unit); });
    if (rewarded && shown.rewardDelay > 0) {
        // This is the serial the next Queue call will hand out, so no other Queue call may come
        // between this line and that one. StartShowing uses it to find the late reward and bring
        // it forward.
        mLateRewardSerial = mNextSerial;
        mLateRewardUnit = unit;
        Queue(shown.rewardDelay, reward);
    }
}

std::string LocalAdService::ImpressionJson(const std::string& adUnitId, const char* format) {
    // The members an impression's revenue data has on phones; every value says it is simulated.
    OrderedJson j;
    j["adunit"] = adUnitId;
    j["adunit_name"] = std::string("simulated ") + format;
    j["adunit_format"] = format;
    // The counter goes up before use, giving each impression of this service its own id.
    j["id"] = "local-" + std::to_string(++mImpressions);
    j["currency"] = "USD";
    // Zero, so adding up impression revenue is not changed by simulated ads.
    j["publisher_revenue"] = 0.0;
    j["network_name"] = "local (simulated)";
    j["network_placement_id"] = "";
    j["adgroup_id"] = "";
    j["adgroup_name"] = "simulated";
    j["adgroup_type"] = "simulated";
    j["adgroup_priority"] = 0;
    j["country"] = "";
    j["precision"] = "simulated";
    return j.dump();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] banners
// ---------------------------------------------------------------------------------------------------------

void LocalAdService::RequestBanner(const std::string& adUnitId, BannerPosition position, BannerMaxSize) {
    StartLoad(
        mBanners, adUnitId, "banner",
        [this, adUnitId, position](bool loaded, const std::string& why) {
            if (!loaded) return OnBannerFailed.Invoke(adUnitId, why);
            // The banner object is made on the first successful load and reused after that, so a
            // refused or unfilled request creates nothing.
            BuildBanner(position);
            if (GameObject* b = mBanner.Get()) b->SetActive(true);
            OnBannerLoaded.Invoke(adUnitId, 50.0f);
        },
        [] {});
}

void LocalAdService::ShowBanner(const std::string& adUnitId, bool shown) {
    auto it = mBanners.find(adUnitId);
    // A unit that is unknown, still loading or destroyed is ignored, so a call made before the
    // load has finished has no lasting effect.
    if (it == mBanners.end() || it->second.state != UnitState::Loaded) return;
    if (GameObject* b = mBanner.Get()) b->SetActive(shown);
}

void LocalAdService::DestroyBanner(const std::string& adUnitId) {
    auto it = mBanners.find(adUnitId);
    if (it == mBanners.end()) return;
    it->second.state = UnitState::Idle;
    // Makes the callbacks of the current load stale, both a load under way and a running expiry
    // timer. The banner object is only hidden and serves the next load.
    ++it->second.loadSerial;
    if (GameObject* b = mBanner.Get()) b->SetActive(false);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] the overlay
// ---------------------------------------------------------------------------------------------------------

namespace {

// Size is relative to the span of the anchors. With equal anchors it is the element's own size;
// with stretched anchors it is added to the parent's, so {0, 0} fills the parent and a width of
// -120 leaves it 120 units narrower.
GameObject& Element(World& world, GameObject& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax,
                    Vec2 position, Vec2 size) {
    GameObject& o = world.Create(name, &parent);
    RectTransform& r = o.AddComponent<RectTransform>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return o;
}

Text& Label(GameObject& o, const std::string& text, float size, Color color, bool bold = false) {
    Text& t = o.AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.bold = bold;
    t.wrap = true;
    return t;
}

Image& Panel(GameObject& o, Color color, float radius = 0) {
    Image& i = o.AddComponent<Image>();
    i.color = color;
    i.cornerRadius = radius;
    return i;
}

}  // namespace

void LocalAdService::BuildOverlay() {
    // Built once and kept for later ads; StartShowing and EndShowing only switch it on and off.
    if (mOverlay.Get()) return;
    World& world = GetWorld();
    GameObject& root = world.Create(kOverlayName, &Object());
    // Kept inactive while the children are added; StartShowing activates it once it is complete.
    root.SetActive(false);
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.sortingOrder = kOverlaySortingOrder;
    const Vec2 full0(0, 0), full1(1, 1), mid(0.5f, 0.5f);

    // The backdrop covers the screen and takes every tap that misses the controls above it.
    GameObject& backdrop = Element(world, root, "AdBackdrop", full0, full1, {0, 0}, {0, 0});
    Panel(backdrop, Color{0.08f, 0.09f, 0.12f, 0.96f});

    GameObject& title = Element(world, root, "AdTitle", {0, 1}, {1, 1}, {0, -260}, {-120, 120});
    Label(title, "SIMULATED VIDEO", 84, Color{1, 0.82f, 0.3f, 1}, true);
    GameObject& note = Element(world, root, "AdNote", {0, 1}, {1, 1}, {0, -380}, {-160, 110});
    Label(note, "Local ad service: this is not a real ad and earns no revenue.", 40,
          Color{0.85f, 0.87f, 0.92f, 1});

    GameObject& area = Element(world, root, kVideoAreaName, mid, mid, {0, 60}, {860, 860});
    Panel(area, Color{0.2f, 0.23f, 0.3f, 1}, 36);
    // The button captures this; the overlay is a child of the service's own object.
    area.AddComponent<Button>().AddListener([this] { TapShowingAd(); });
    GameObject& areaLabel = Element(world, area, "AdVideoAreaLabel", full0, full1, {0, 0}, {-80, -80});
    // The label covers most of the button, so it must let taps through to the area behind it.
    Label(areaLabel, "Tap here to simulate a tap on the ad", 44, Color{0.7f, 0.74f, 0.82f, 1}).raycastTarget =
        false;

    GameObject& countdown = Element(world, root, "AdCountdown", {0, 0}, {1, 0}, {0, 430}, {-160, 100});
    Label(countdown, "", 60, Color{1, 1, 1, 1}, true);

    GameObject& bar = Element(world, root, "AdProgressBar", {0, 0}, {1, 0}, {0, 340}, {-200, 36});
    Panel(bar, Color{1, 1, 1, 0.18f}, 18).raycastTarget = false;
    GameObject& fill = Element(world, bar, "AdProgressFill", full0, full1, {0, 0}, {0, 0});
    Image& fillImage = Panel(fill, Color{1, 0.82f, 0.3f, 1}, 18);
    // The bar's progress is drawn through fillAmount, from 0 to 1, so RefreshOverlay never has to
    // resize the element.
    fillImage.fillMethod = FillMethod::Horizontal;
    fillImage.fillAmount = 0;
    fillImage.raycastTarget = false;

    GameObject& close = Element(world, root, kCloseButtonName, {1, 1}, {1, 1}, {-226, -110}, {380, 104});
    Panel(close, Color{1, 1, 1, 0.92f}, 52);
    close.AddComponent<Button>().AddListener([this] { CloseShowingAd(); });
    GameObject& closeLabel = Element(world, close, "AdCloseLabel", full0, full1, {0, 0}, {-24, -8});
    Label(closeLabel, "Close", 38, Color{0.16f, 0.18f, 0.24f, 1}, true).wrap =
        false;  // one line, shrunk to fit
    // Hidden until RefreshOverlay finds that kCloseAfterSeconds have passed.
    close.SetActive(false);

    mOverlay = &root;
    mTitle = &title;
    mCountdown = &countdown;
    mProgressFill = &fill;
    mCloseButton = &close;
    mCloseLabel = &closeLabel;
}

// Runs when an ad starts and then on each Update while it plays. It rewrites title and close label
// every time because one overlay serves both ad kinds.
void LocalAdService::RefreshOverlay() {
    if (!IsShowingAd() || !mOverlay.Get()) return;
    const bool rewarded = mShowing.kind == ShowKind::RewardedVideo;
    const double elapsed = ShowingSeconds();
    const double left = std::max(0.0, mShowing.seconds - elapsed);
    if (GameObject* t = mTitle.Get())
        t->GetComponent<Text>()->text = rewarded ? "SIMULATED VIDEO" : "SIMULATED INTERSTITIAL";
    if (GameObject* c = mCountdown.Get()) {
        char text[64];
        // Rounds up, so 4.2 s left reads 5 and 0 appears only at the end. Subtracting the slack
        // keeps a tiny clock error from adding a second: 5.000005 s left still reads 5, not 6.
        std::snprintf(text, sizeof text, rewarded ? "Reward in %d s" : "Ends in %d s",
                      static_cast<int>(std::ceil(left - kTimeSlack)));
        c->GetComponent<Text>()->text = text;
    }
    // A video of zero length shows a full bar, which also avoids dividing by zero.
    if (GameObject* f = mProgressFill.Get())
        f->GetComponent<Image>()->fillAmount =
            mShowing.seconds > 0 ? static_cast<float>(std::clamp(elapsed / mShowing.seconds, 0.0, 1.0))
                                 : 1.0f;
    if (GameObject* b = mCloseButton.Get()) b->SetActive(elapsed + kTimeSlack >= kCloseAfterSeconds);
    if (GameObject* l = mCloseLabel.Get())
        l->GetComponent<Text>()->text = rewarded ? "Close (no reward)" : "Close";
}

void LocalAdService::BuildBanner(BannerPosition position) {
    if (mBanner.Get()) return;
    World& world = GetWorld();
    GameObject& root = world.Create(kBannerName, &Object());
    root.SetActive(false);
    // One below the overlay, so a video or interstitial covers the banner.
    root.AddComponent<Canvas>().sortingOrder = kOverlaySortingOrder - 1;
    // The canvas has 1080 / 360 = 3 units per point, so 320 x 50 points become 960 x 150. The
    // offset of 75 is half the height, which puts a strip with a centred pivot flush against its
    // edge.
    const bool top = position == BannerPosition::TopCenter;
    // 320 x 50 points on a phone of 360 points' width: the same share of the canvas's 1080 units.
    GameObject& strip = Element(world, root, "AdBannerStrip", {0.5f, top ? 1.0f : 0.0f},
                                {0.5f, top ? 1.0f : 0.0f}, {0, top ? -75.0f : 75.0f}, {960, 150});
    Panel(strip, Color{0.16f, 0.18f, 0.24f, 0.95f}, 12);
    GameObject& label = Element(world, strip, "AdBannerLabel", {0, 0}, {1, 1}, {0, 0}, {-24, -12});
    Label(label, "Simulated banner: not a real ad", 40, Color{1, 0.82f, 0.3f, 1}, true);
    mBanner = &root;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] debug options
// ---------------------------------------------------------------------------------------------------------

void LocalAdService::RegisterOptions() {
    DebugOptions& d = DebugOptions::Instance();
    // The pointer to member lets one helper serve every duration. Getter and setter work on the
    // live settings, so a change counts from the next start-up, load or showing that reads them.
    // The setter itself enforces only the lower bound of 0; max is passed on with the option.
    auto seconds = [&](const char* name, double AdServiceBehaviour::*field, float max) {
        OptionProperty p;
        p.category = kOptionsCategory;
        p.name = name;
        p.kind = OptionKind::Float;
        p.min = 0;
        p.max = max;
        p.get = [this, field] { return mBehaviour.*field; };
        p.set = [this, field](double v) { mBehaviour.*field = std::max(0.0, v); };
        p.owner = this;
        d.Add(std::move(p));
    };
    seconds("InitSeconds", &AdServiceBehaviour::InitSeconds, 30);
    seconds("LoadSeconds", &AdServiceBehaviour::LoadSeconds, 30);
    OptionProperty fill;
    fill.category = kOptionsCategory;
    fill.name = "Fill";
    fill.kind = OptionKind::Bool;
    fill.get = [this] { return mBehaviour.Fill ? 1.0 : 0.0; };
    // Options carry their values as doubles, so any value other than 0 switches fill on.
    fill.set = [this](double v) { mBehaviour.Fill = v != 0; };
    fill.owner = this;
    d.Add(std::move(fill));
    seconds("VideoSeconds", &AdServiceBehaviour::VideoSeconds, 60);
    OptionProperty outcome;
    outcome.category = kOptionsCategory;
    outcome.name = "Outcome";  // 0 finished, 1 skipped, 2 failed
    outcome.kind = OptionKind::Int;
    outcome.min = 0;
    outcome.max = 2;
    outcome.get = [this] { return static_cast<double>(static_cast<int>(mBehaviour.Outcome)); };
    // The cast drops the fraction before the clamp: 1.9 gives 1 and 7 gives 2. The clamp keeps the
    // number within the outcomes listed above, so min, max and this range must change together if
    // one is added.
    outcome.set = [this](double v) {
        mBehaviour.Outcome = static_cast<AdVideoOutcome>(std::clamp(static_cast<int>(v), 0, 2));
    };
    outcome.owner = this;
    d.Add(std::move(outcome));
    seconds("RewardDelaySeconds", &AdServiceBehaviour::RewardDelaySeconds, 10);
    seconds("ExpireSeconds", &AdServiceBehaviour::ExpireSeconds, 600);
    // Tells OnDestroy that there are options to unregister.
    mOptionsRegistered = true;
}

}  // namespace platform
