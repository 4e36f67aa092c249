// The ad wrapper over the local ad service: start-up, the retry back-off, one outcome per video at its time,
// one wrapper per run, and the revenue log as the local backend receives it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "ads/AdsSettings.h"
#include "ads/QBAdvertisementManager.h"
#include "platform/ads/LocalAdService.h"
#include "platform/attribution/AttributionService.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Events fall on whole frames of about 0.017 s, which is why the load timing checks allow 0.02.
constexpr float kFrame = 1.0f / 60.0f;
const std::string kRewarded = "6f1c2a9e4b7d4e0a9c3f5b8d2e7a1c40";
const std::string kBanner = "2b9e7c4a1d6f4a3e8b5c0d9f7e2a6b13";
const std::string kInterstitial = "9d4a6e1b3c8f4d2a7e5b0c6f1a9d3e27";

nlohmann::json BuiltInSettings() {
    // Reads the settings in the assets folder, so the tests that count networks depend on that
    // file. If it cannot be opened, the parse throws and the test fails.
    std::ifstream in(std::string(KNOTLESS_ASSETS_DIR) + "/settings.json");
    return nlohmann::json::parse(in);
}

// A world with the local ad service and the wrapper, started as the game scene starts them, on the game
// clock. Every outcome is written down with its time.
class AdWrapperFixture : public ::testing::Test {
  protected:
    struct Outcome {
        QBRewardedAdResult result;
        // Game time, so it can be compared with other values of Now() but not with the wall clock.
        double at;
    };

    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override {
        // The wrapper holds plain pointers to the HTTP client and the device, so its world goes
        // before those members are destroyed. It also goes before the console is switched back on,
        // which keeps messages from its teardown quiet.
        world.reset();
        Log::SetConsole(true);
    }

    void Start(const AdServiceBehaviour& behaviour) {
        // A second call drops the former world, and `service` and `wrapper` then point into the
        // new one. `outcomes` is not cleared, so a test that starts several worlds clears it
        // itself.
        world = std::make_unique<World>();
        GameObject& s = world->Create("LocalAdService");
        // Kept inactive while it is set up, so the service becomes active with its behaviour
        // already in place. The wrapper below is handled the same way.
        s.SetActive(false);
        service = &s.AddComponent<LocalAdService>();
        service->SetBehaviour(behaviour);
        s.SetActive(true);
        GameObject& w = world->Create("QBAdvertisementManager");
        w.SetActive(false);
        wrapper = &w.AddComponent<QBAdvertisementManager>();
        AdsSettings ads;
        std::string error;
        ASSERT_TRUE(ReadAdsSettings(BuiltInSettings(), ads, &error)) << error;
        wrapper->MediatedNetworks = ads.MediatedNetworks;
        // Null in the tests that make no HTTP client; the same goes for the device on the next
        // line.
        wrapper->Http = http.get();
        wrapper->DeviceFacts = device.get();
        // Read at this point, so a test that wants a revenue address sets `revenueUrl` before it
        // calls Start.
        wrapper->TAMARIND_REVENUE_URL = revenueUrl;
        wrapper->init({kRewarded}, {kBanner}, {kInterstitial});
        wrapper->rewardedAdResultCallback = [this](QBRewardedAdResult r) { outcomes.push_back({r, Now()}); };
        w.SetActive(true);
    }
    double Now() const { return world->Time().gameTime; }
    void Frame() {
        // Network and device answers are taken in before the world steps, so the components can
        // act on them in the same frame.
        if (http) http->Poll();
        if (device) device->Poll();
        world->Frame(kFrame);
    }
    void Run(double seconds) {
        // The loop's small margin absorbs rounding: sixty steps of 1/60 s may add up to a hair
        // under 1 and would otherwise cost an extra frame.
        const double end = Now() + seconds;
        while (Now() + 1e-9 < end) Frame();
    }
    // Frames until the wrapper has a video to show, at most `seconds`.
    bool RunUntilReady(double seconds = 30) {
        const double end = Now() + seconds;
        while (!wrapper->isRewardedVideoAvailable() && Now() < end) Frame();
        // Asked again after the loop, so a video that becomes ready on the very last frame still
        // counts.
        return wrapper->isRewardedVideoAvailable();
    }

    std::unique_ptr<World> world;
    // Both pointers belong to objects in the world and are no longer valid once it is reset.
    LocalAdService* service = nullptr;
    QBAdvertisementManager* wrapper = nullptr;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Device> device;
    std::string revenueUrl;
    std::vector<Outcome> outcomes;
};

// Short, fixed times from which the tests work out when things happen. Outcome, fill and reward
// delay keep their defaults, and the tests that expect Finished without setting an outcome rely on
// those.
AdServiceBehaviour Quick() {
    AdServiceBehaviour b;
    b.InitSeconds = 0.5;
    b.LoadSeconds = 0.5;
    b.VideoSeconds = 3;
    return b;
}

TEST_F(AdWrapperFixture, StartsTheServiceWithTheTenNetworksAndLoadsAfterThreeAndFourSeconds) {
    Start(Quick());
    std::vector<std::pair<std::string, double>> loads;
    // Added after Start but before the first frame. Initialisation alone takes half a second, so
    // no event is missed.
    service->OnInterstitialLoaded.Add([&](const std::string& u) { loads.emplace_back(u, Now()); });
    service->OnRewardedVideoLoaded.Add([&](const std::string& u) { loads.emplace_back(u, Now()); });
    double initialisedAt = 0;
    service->OnSdkInitialized.Add([&](const std::string&) { initialisedAt = Now(); });
    // Initialising takes 0.5 s, the longer wait 4 s and the load 0.5 s, so both loads are in after
    // about 5 s.
    Run(6);

    const AdSdkConfiguration& c = service->Configuration();
    EXPECT_EQ(c.AdUnitId, kBanner);
    EXPECT_TRUE(c.AllowLegitimateInterest);
    ASSERT_EQ(c.MediatedNetworks.size(), 10u);
    // The length shows that the value came through from the settings whole.
    EXPECT_EQ(c.MediatedNetworks[0].NetworkConfiguration.at("appid").size(), 38u);
    EXPECT_EQ(c.MediatedNetworks[0].MediationSettings.at("npa"), "1");
    EXPECT_EQ(c.MediatedNetworks[3].NetworkConfiguration.at("applicationKey").size(), 8u);
    EXPECT_EQ(c.MediatedNetworks[6].NetworkConfiguration.at("appId").size(), 24u);
    EXPECT_EQ(c.MediatedNetworks[7].NetworkConfiguration.at("sdkKey").size(), 60u);
    EXPECT_TRUE(wrapper->isSdkInitialized);
    EXPECT_FALSE(service->ConsentGranted()) << "no consent was given through the telemetry service";

    // Requests at +3 s (interstitial) and +4 s (rewarded), each answered LoadSeconds later.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].first, kInterstitial);
    EXPECT_NEAR(loads[0].second - initialisedAt, 3.5, 0.02);
    EXPECT_EQ(loads[1].first, kRewarded);
    EXPECT_NEAR(loads[1].second - initialisedAt, 4.5, 0.02);
    EXPECT_TRUE(wrapper->isRewardedVideoAvailable());
    EXPECT_TRUE(wrapper->isInterstitialReady());
    const RewardedVideoRequest& r = service->LastRewardedVideoRequest();
    EXPECT_EQ(r.AdUnitId, kRewarded);
    EXPECT_EQ(r.Latitude, 99999.0);
    EXPECT_EQ(r.Longitude, 99999.0);
    EXPECT_TRUE(r.MediationSettings.empty() && r.Keywords.empty() && r.CustomerId.empty());
}

TEST_F(AdWrapperFixture, FailedLoadsRetryAfterTwoFourEightSixteenSecondsAndAgainFromTwo) {
    AdServiceBehaviour b = Quick();
    // Every load now fails, so the wrapper goes on retrying for as long as the test runs.
    b.Fill = false;
    Start(b);
    std::vector<double> rewardedFailures, interstitialFailures;
    service->OnRewardedVideoFailed.Add(
        [&](const std::string&, const std::string&) { rewardedFailures.push_back(Now()); });
    service->OnInterstitialFailed.Add(
        [&](const std::string&, const std::string&) { interstitialFailures.push_back(Now()); });
    // The first rewarded failure comes near 5 s: 0.5 to initialise, 4 of waiting, 0.5 to load. The
    // five gaps below add up to 34.5 s, so the sixth comes near 39.5 s and fits in the run.
    Run(45);
    // Each gap is the retry's wait plus the load's half second.
    const std::vector<double> waits = {2, 4, 8, 16, 2};
    for (const auto* failures : {&rewardedFailures, &interstitialFailures}) {
        // Five gaps need six failures.
        ASSERT_GE(failures->size(), waits.size() + 1);
        for (size_t i = 0; i < waits.size(); ++i)
            EXPECT_NEAR((*failures)[i + 1] - (*failures)[i], waits[i] + 0.5, 0.02)
                << "after failure " << i + 1;
    }

    // A success resets the wait: the next failure waits 2 s again.
    b.Fill = true;
    service->SetBehaviour(b);
    // The longest retry wait is 16 s and a load takes 0.5 s, so the default limit of 30 s is
    // enough wherever the back-off stands.
    ASSERT_TRUE(RunUntilReady());
    EXPECT_EQ(wrapper->rewardedRequestTimer, 2);
    // Affects only loads still to come; the video that is ready now can still be shown.
    b.Fill = false;
    b.Outcome = AdVideoOutcome::Failed;
    service->SetBehaviour(b);
    rewardedFailures.clear();
    wrapper->showRewardedVideo();  // fails to play; the wrapper asks for the next video at once
    // The new request fails after 0.5 s and its retry after 2 + 0.5 s more, about 3 s in all. A
    // third failure would need another 4.5 s, so exactly two are expected.
    Run(3.2);
    ASSERT_EQ(rewardedFailures.size(), 2u);
    EXPECT_NEAR(rewardedFailures[1] - rewardedFailures[0], 2.5, 0.02);
}

// One video's outcome, by what the service does, measured from the video's close.
TEST_F(AdWrapperFixture, TheOutcomeComesOneSecondAfterTheClose) {
    struct Case {
        const char* name;
        AdVideoOutcome outcome;
        // Seconds from the close to the reward. Below the one-second window it still counts, above
        // it the outcome has already been given.
        double rewardDelay;
        double closeAt;  // the player closes then; 0: the video plays to its end
        QBRewardedAdResult expected;
    };
    const Case cases[] = {
        {"reward before the close", AdVideoOutcome::Finished, 0, 0, QBRewardedAdResult::Finished},
        {"reward 0.5 s after the close", AdVideoOutcome::Finished, 0.5, 0, QBRewardedAdResult::Finished},
        {"no reward", AdVideoOutcome::Skipped, 0, 0, QBRewardedAdResult::Skipped},
        {"closed early", AdVideoOutcome::Finished, 0, 2.5, QBRewardedAdResult::Skipped},
        {"reward after the window", AdVideoOutcome::Finished, 1.5, 0, QBRewardedAdResult::Skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdServiceBehaviour b = Quick();
        b.Outcome = c.outcome;
        b.RewardDelaySeconds = c.rewardDelay;
        // Each case gets a world of its own, so a late reward or a pending load cannot reach the
        // next case.
        Start(b);
        // Stays at -1 if the video never closes, which makes the time check below fail.
        double closedAt = -1;
        service->OnRewardedVideoClosed.Add([&](const std::string&) { closedAt = Now(); });
        outcomes.clear();
        ASSERT_TRUE(RunUntilReady());
        wrapper->showRewardedVideo();
        if (c.closeAt > 0) {
            // 2.5 s into a 3 s video, so the close comes before the video would end by itself.
            Run(c.closeAt);
            service->CloseShowingAd();
        }
        // Long enough for the slowest case: 3 s of video and a reward 1.5 s after it. The count
        // below is therefore taken after the late reward too, and shows that it adds no second
        // outcome.
        Run(6);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, c.expected);
        // The window is sixty whole frames, so only rounding is allowed for here and not a frame's
        // length.
        EXPECT_NEAR(outcomes[0].at - closedAt, 1.0, 1e-6);
        EXPECT_FALSE(wrapper->isRewardAvailable) << "the flag goes with its video";
        EXPECT_FALSE(wrapper->IsRewardedVideoUnderWay());
    }
}

TEST_F(AdWrapperFixture, ALateRewardIsPaidToNoOneAndTheNextVideoStartsClean) {
    AdServiceBehaviour b = Quick();
    // Half a second past the window: the outcome goes out 1 s after the close and the reward
    // follows at 1.5 s.
    b.RewardDelaySeconds = 1.5;
    Start(b);
    LogCapture log;
    ASSERT_TRUE(RunUntilReady());
    wrapper->showRewardedVideo();
    Run(6);
    EXPECT_TRUE(log.Contains("a reward came after its video's outcome was reported; it is not paid"));
    // The next video, closed without a reward, is Skipped: the late reward did not carry over.
    b.Outcome = AdVideoOutcome::Skipped;
    // Set before the next video is shown, which therefore closes without a reward of its own.
    service->SetBehaviour(b);
    ASSERT_TRUE(RunUntilReady());
    wrapper->showRewardedVideo();
    Run(6);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, QBRewardedAdResult::Skipped);
    EXPECT_EQ(outcomes[1].result, QBRewardedAdResult::Skipped);
}

TEST_F(AdWrapperFixture, OneVideoAtATimeAndAFailureToPlayIsReportedAtOnce) {
    Start(Quick());
    ASSERT_TRUE(RunUntilReady());
    wrapper->showRewardedVideo();
    Run(0.5);
    wrapper->showRewardedVideo();  // while the first is on show: ignored, no outcome of its own
    // Covers the rest of the 3 s video and the one-second window, with time left for a second
    // outcome to show up if the ignored call had caused one.
    Run(5);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, QBRewardedAdResult::Finished);

    AdServiceBehaviour b = Quick();
    b.Outcome = AdVideoOutcome::Failed;
    service->SetBehaviour(b);
    ASSERT_TRUE(RunUntilReady());
    const double askedAt = Now();
    wrapper->showRewardedVideo();
    Run(0.1);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].result, QBRewardedAdResult::Failed);
    // Three frames at most: a video that fails to play has no close, so there is no one-second
    // window to wait out.
    EXPECT_LT(outcomes[1].at - askedAt, 0.05);
}

TEST_F(AdWrapperFixture, ASecondWrapperDestroysItselfAndTheFirstKeepsWorking) {
    Start(Quick());
    Run(0.1);
    EXPECT_EQ(QBAdvertisementManager::Instance(), wrapper);
    GameObject& second = world->Create("AnotherWrapper");
    // Kept because `second` refers to an object that is about to be destroyed; the id can still be
    // looked up afterwards and then gives null.
    const ObjectId secondId = second.Id();
    second.AddComponent<QBAdvertisementManager>();  // outside a frame its object goes when the call returns
    Run(0.1);
    EXPECT_EQ(world->Get(secondId), nullptr);
    EXPECT_EQ(QBAdvertisementManager::Instance(), wrapper);
    // The registered one still answers, once per video.
    ASSERT_TRUE(RunUntilReady());
    wrapper->showRewardedVideo();
    Run(5);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, QBRewardedAdResult::Finished);
    // The test adds no listener of its own, so the one handler is the first wrapper's and the
    // second left none behind.
    EXPECT_EQ(service->OnRewardedVideoClosed.Count(), 1u);

    // Without any wrapper, Instance makes one under its own name.
    world->Destroy(&wrapper->Object());
    // Carries out the destruction before Instance is asked, so the old wrapper cannot be handed
    // back. `wrapper` must not be used from here on.
    world->FlushDestroys();
    QBAdvertisementManager* made = QBAdvertisementManager::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Object().Name(), "QBAdvertisementManager");
    EXPECT_EQ(QBAdvertisementManager::Instance(), made);
}

// The revenue log over HTTPS to the local backend, with certificates made for the test.
class RevenueLogTest : public AdWrapperFixture {
  protected:
    void SetUp() override {
        AdWrapperFixture::SetUp();
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked.
        char pattern[] = "/tmp/knotless-revenue-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mFolder = pattern;
        std::string error;
        ASSERT_TRUE(tools::GenerateTestCertificates(mFolder, "revenue", &mCerts, &error)) << error;
        tools::BackendOptions o;
        o.certificate = mCerts.certificate;
        o.privateKey = mCerts.privateKey;
        backend = std::make_unique<tools::TelemetryBackend>(o);
        ASSERT_TRUE(backend->Start(&error)) << error;
        HttpSettings h;
        // The backend's certificate is made for this test, so the client has to be given its
        // authority or the HTTPS connection would be refused.
        h.caFile = mCerts.authority.string();
        http = std::make_unique<HttpClient>(h);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the device is created. A fixed machine id makes the user id in the log predictable.
        std::ofstream(mFolder / "machine-id") << "revenue-test-machine\n";
        DeviceSources sources;
        sources.machineIdFiles = {mFolder / "machine-id"};
        sources.appIdentifier = "com.knotless.test";
        sources.appVersion = "9.9.9";
        device = std::make_unique<Device>(sources);
    }
    void TearDown() override {
        // The backend goes first and the folder with its certificates last, once nothing here
        // needs them any more.
        backend.reset();
        AdWrapperFixture::TearDown();
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(mFolder, ec);
    }
    // Frames (at the network's pace) until `done` or 10 s of wall time pass.
    void RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Running out of time is not reported here; the caller's own checks notice what is
        // missing. Each turn steps the game by 1/60 s but may sleep only a millisecond, so game
        // time can run well ahead of the wall clock.
        while (!done() && std::chrono::steady_clock::now() < end) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Until the backend has `n` revenue logs and the game has logged the answer to the last: the backend
    // holds a request before its answer is back (a loaded machine took longer than a tenth of a second).
    void RunUntilLogged(size_t n, const LogCapture& log) {
        RunUntil([&] { return backend->RecordsAt("/revenue_log").size() >= n; });
        RunUntil([&] { return log.Contains("Status Code: "); });
    }

    std::unique_ptr<tools::TelemetryBackend> backend;
    tools::CertificateFiles mCerts;
    fs::path mFolder;
};

TEST_F(RevenueLogTest, AnImpressionArrivesAsTheExactRevenueLogBytes) {
    revenueUrl = RevenueLogUrl(backend->BaseUrl());
    Start(Quick());
    LogCapture log;
    // The attribution service is shared by the whole process, so other tests may have counted
    // already; only the difference is checked.
    const int adRevenueBefore = AttributionService::Instance().AdRevenueCount();
    ASSERT_TRUE(RunUntilReady());
    wrapper->showRewardedVideo();
    RunUntilLogged(1, log);

    const auto logs = backend->RecordsAt("/revenue_log");
    ASSERT_EQ(logs.size(), 1u);
    // Worked out from the same text as the machine-id file, without the line break at its end.
    const std::string userId = "nt:" + Device::IdentifierFromMachineId("revenue-test-machine");
    // Compared byte by byte, so the order of members and the number format count as well. `data`
    // is JSON text inside a JSON string, which is why its inner quotes carry backslashes.
    const std::string expected =
        R"({"user_id":")" + userId +
        R"(","bundle":"com.knotless.test","version":"9.9.9","platform":"android","data":"{\"adunit\":\")" +
        kRewarded +
        R"(\",\"adunit_name\":\"simulated Rewarded Video\",\"adunit_format\":\"Rewarded Video\",\"id\":\"local-1\",)"
        R"(\"currency\":\"USD\",\"publisher_revenue\":0.0,\"network_name\":\"local (simulated)\",)"
        R"(\"network_placement_id\":\"\",\"adgroup_id\":\"\",\"adgroup_name\":\"simulated\",)"
        R"(\"adgroup_type\":\"simulated\",\"adgroup_priority\":0,\"country\":\"\",\"precision\":\"simulated\"}"})";
    EXPECT_EQ(logs[0].body, expected);
    EXPECT_TRUE(backend->Refusals().empty());
    EXPECT_TRUE(log.Contains("advertisingId  False no advertising identifier on this platform"));
    EXPECT_TRUE(log.Contains(expected)) << "the JSON text is logged as sent";
    EXPECT_TRUE(log.Contains("Status Code: 200"));
    EXPECT_EQ(AttributionService::Instance().AdRevenueCount(), adRevenueBefore + 1);
}

TEST_F(RevenueLogTest, WithoutAnAddressNothingIsSentAndTheLogSaysSo) {
    // No address was set beforehand, so the wrapper starts with an empty one.
    Start(Quick());
    LogCapture log;
    wrapper->LogRevenueData(R"({"adunit":"x"})");
    Run(0.5);
    EXPECT_TRUE(log.Contains("Revenue log: no revenue-log address is set; not sent"));
    // Together with the next check this rules out both a request that arrived and one still on its
    // way.
    EXPECT_EQ(backend->RequestCount(), 0);
    EXPECT_EQ(http->InFlight(), 0u);
}

TEST_F(RevenueLogTest, TheBackendRefusesWhatIsNotARevenueLog) {
    struct Case {
        const char* body;
        const char* contentType;
        int status;
    };
    // Each refused body differs from the accepted last one in a single way: the content type, a
    // missing `data`, the order of the members, `data` as an object, and `data` as text that is
    // not JSON.
    const Case cases[] = {
        {R"({"user_id":"u","bundle":"b","version":"v","platform":"p","data":"{}"})", "text/plain", 415},
        {R"({"user_id":"u","bundle":"b","version":"v","platform":"p"})", "application/json", 400},
        {R"({"bundle":"b","user_id":"u","version":"v","platform":"p","data":"{}"})", "application/json", 400},
        {R"({"user_id":"u","bundle":"b","version":"v","platform":"p","data":{}})", "application/json", 400},
        {R"({"user_id":"u","bundle":"b","version":"v","platform":"p","data":"not json"})", "application/json",
         400},
        {R"({"user_id":"u","bundle":"b","version":"v","platform":"p","data":"{}"})", "application/json", 200},
    };
    std::vector<long> statuses;
    // The requests go out together without waiting for one another, and the callbacks run from
    // Poll in the loop below.
    for (const Case& c : cases)
        http->Post(backend->BaseUrl() + "/revenue_log", c.body, {{"Content-Type", c.contentType}},
                   [&](const HttpResponse& r) { statuses.push_back(r.status); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (statuses.size() < std::size(cases) && std::chrono::steady_clock::now() < end) {
        http->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(statuses.size(), std::size(cases));
    std::vector<long> expected;
    for (const Case& c : cases) expected.push_back(c.status);
    // Answers may come back in any order, so both lists are sorted first: 200, four times 400,
    // then 415.
    std::sort(statuses.begin(), statuses.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(statuses, expected);
    // Only the accepted body is recorded; the five refused ones leave nothing behind.
    EXPECT_EQ(backend->RecordsAt("/revenue_log").size(), 1u);
}

// The "Ads" settings: the ad units and the host are checked where they are read.
TEST(AdsSettingsTest, RefusesAdUnitsAndHostsThatCannotBeUsed) {
    struct Case {
        const char* ads;
        const char* error;  // empty: read
    };
    // The first case is read. The others fail on capital letters, on length, on a scheme other
    // than https, and on a number where a network setting has to be text.
    const Case cases[] = {
        {R"({"RewardedVideoAdUnits": ["6f1c2a9e4b7d4e0a9c3f5b8d2e7a1c40"], "RevenueLogHost": "https://h:1/"})",
         ""},
        {R"({"RewardedVideoAdUnits": ["6F1C2A9E4B7D4E0A9C3F5B8D2E7A1C40"]})",
         "Ads: RewardedVideoAdUnits[0]: expected 32 lowercase hexadecimal digits"},
        {R"({"BannerAdUnits": ["abc"]})", "Ads: BannerAdUnits[0]: expected 32 lowercase hexadecimal digits"},
        {R"({"RevenueLogHost": "http://h:1"})", "Ads: RevenueLogHost: expected an https:// address"},
        {R"({"MediatedNetworks": [{"NetworkConfiguration": {"appid": 5}}]})", "Ads: MediatedNetworks[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ads);
        AdsSettings read;
        std::string error;
        // The reader expects the whole settings object, so each case is wrapped in an "Ads" member
        // first.
        const bool ok = ReadAdsSettings(nlohmann::json{{"Ads", nlohmann::json::parse(c.ads)}}, read, &error);
        EXPECT_EQ(ok, std::string(c.error).empty());
        // Only the start of the message is compared, so it may go on with further detail. For the
        // case that is read the expected text is empty, and `ok` decides alone.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
        if (ok) {
            // The host was given with a slash at its end, and the address still has just one
            // before the path.
            EXPECT_EQ(RevenueLogUrl(read.RevenueLogHost), "https://h:1/revenue_log");
        }
    }
}

}  // namespace
