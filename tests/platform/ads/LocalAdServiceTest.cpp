// The local ad service on the game clock: what it answers, when, and what its overlay lets through.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/LocalAdService.h"
#include "platform/json/JsonRecord.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"
#include "platform/ui/Ui.h"

namespace {

using namespace platform;

// Drives a simulated ad service inside a small game world and checks what it reports and at what
// game time. The fixture builds the world, subscribes to the service's events and keeps them as
// text; a test then requests or shows an ad, runs frames and compares the notes. Time passes only
// in Run, so an answer that is due arrives only once frames have run. The tests that show a video
// begin with Ready, which leaves one loaded video and empty notes at 1.7 s. The last test needs no
// world and reads the service's settings from JSON.
constexpr float kFrame = 1.0f / 60.0f;
const std::string kUnit = "0123456789abcdef0123456789abcdef";
const std::string kOtherUnit = "fedcba9876543210fedcba9876543210";

RewardedVideoRequest Request(const std::string& unit) {
    RewardedVideoRequest r;
    r.AdUnitId = unit;
    return r;
}
AdSdkConfiguration Configuration() {
    AdSdkConfiguration c;
    c.AdUnitId = kUnit;
    return c;
}

// A world holding the service, with every notification written down as "Name@seconds" (seconds of game time
// since the fixture began, rounded to a hundredth).
class AdServiceFixture : public ::testing::Test {
  protected:
    // Also called by AVideoAnswersByItsOutcome for each of its cases. Only the three durations
    // below are set again: Outcome, RewardDelaySeconds and the other members of behaviour keep
    // what the test last gave them, and the notes stay until Ready clears them.
    void SetUp() override {
        Log::SetConsole(false);
        world = std::make_unique<World>();
        GameObject& o = world->Create("LocalAdService");
        // The object stays inactive until the component has its behaviour, so the service first
        // becomes active with these short times and not with its defaults.
        o.SetActive(false);
        service = &o.AddComponent<LocalAdService>();
        behaviour.InitSeconds = 0.5;
        behaviour.LoadSeconds = 1;
        behaviour.VideoSeconds = 5;
        service->SetBehaviour(behaviour);
        o.SetActive(true);
        Listen();
    }
    void TearDown() override {
        world.reset();
        Log::SetConsole(true);
    }

    void Note(const std::string& name) {
        // One frame is 0.0167 s and is noted as 0.02. With %g trailing zeros go too, so 1.60 is
        // written "@1.6", and the expected strings have to follow that form.
        const double t = std::round(world->Time().gameTime * 100) / 100;
        char at[32];
        std::snprintf(at, sizeof at, "@%g", t);
        notes.push_back(name + at);
    }
    void Listen() {
        LocalAdService& s = *service;
        s.OnSdkInitialized.Add([this](const std::string&) { Note("SdkInitialized"); });
        s.OnRewardedVideoLoaded.Add([this](const std::string&) { Note("Loaded"); });
        s.OnRewardedVideoFailed.Add([this](const std::string&, const std::string& e) {
            Note("FailedToLoad");
            why = e;
        });
        s.OnRewardedVideoFailedToPlay.Add([this](const std::string&, const std::string& e) {
            Note("FailedToPlay");
            why = e;
        });
        s.OnRewardedVideoShown.Add([this](const std::string&) { Note("Shown"); });
        s.OnRewardedVideoClicked.Add([this](const std::string&) { Note("Tapped"); });
        s.OnRewardedVideoClosed.Add([this](const std::string&) { Note("Closed"); });
        s.OnRewardedVideoReceivedReward.Add(
            [this](const std::string&, const std::string&, float) { Note("Reward"); });
        s.OnRewardedVideoExpired.Add([this](const std::string&) { Note("Expired"); });
        s.OnImpressionTracked.Add([this](const std::string&, const ImpressionData& d) {
            Note("Impression");
            impressions.push_back(d);
        });
        s.OnInterstitialShown.Add([this](const std::string&) { Note("InterstitialShown"); });
        s.OnInterstitialDismissed.Add([this](const std::string&) { Note("InterstitialDismissed"); });
    }
    // Steps whole frames, so it may stop up to a frame past the asked time. The 1e-9 keeps a sum
    // that rounding left a hair short of the end from costing one more frame, which would shift
    // the notes that follow.
    void Run(double seconds) {
        const double end = world->Time().gameTime + seconds;
        while (world->Time().gameTime + 1e-9 < end) world->Frame(kFrame);
    }
    // Initialised, the unit registered and a video loaded; the notes start afresh at the given time.
    void Ready() {
        service->InitializeSdk(Configuration());
        service->RegisterRewardedVideoAdUnits({kUnit});
        service->RegisterInterstitialAdUnits({kOtherUnit});
        Run(0.6);
        service->RequestRewardedVideo(Request(kUnit));
        Run(1.1);
        ASSERT_TRUE(service->HasRewardedVideo(kUnit));
        notes.clear();
    }
    void SetBehaviour(const AdServiceBehaviour& b) { service->SetBehaviour(b); }
    double Now() const { return world->Time().gameTime; }

    std::unique_ptr<World> world;
    LocalAdService* service = nullptr;
    AdServiceBehaviour behaviour;
    std::vector<std::string> notes;
    std::vector<ImpressionData> impressions;
    std::string why;
};

TEST_F(AdServiceFixture, LoadsAnswerAfterTheirTimeAndOnlyOnceTheServiceIsUp) {
    service->RegisterRewardedVideoAdUnits({kUnit});
    service->RequestRewardedVideo(
        Request(kUnit));  // before initialising: refused, answered on the next frame
    Run(0.1);
    EXPECT_EQ(notes, std::vector<std::string>{"FailedToLoad@0.02"});
    EXPECT_NE(why.find("not initialised"), std::string::npos) << why;

    service->InitializeSdk(Configuration());
    Run(0.5);
    EXPECT_TRUE(service->IsSdkInitialized());
    notes.clear();

    service->RequestRewardedVideo(Request(kOtherUnit));  // not registered
    service->RequestRewardedVideo(Request(kUnit));
    service->RequestRewardedVideo(Request(kUnit));  // a load under way goes on; no second answer
    // Asked at 0.6 s: the unregistered unit is refused a frame later, at 0.62, while the
    // registered one takes its full second and answers at 1.6. The wait runs on to 2.1 s, so a
    // second "Loaded" would have time to appear.
    Run(1.5);
    EXPECT_EQ(notes, (std::vector<std::string>{"FailedToLoad@0.62", "Loaded@1.6"}));
    EXPECT_TRUE(service->HasRewardedVideo(kUnit));
    EXPECT_FALSE(service->HasRewardedVideo(kOtherUnit));

    // No fill: the load fails after its time, and nothing is loaded.
    behaviour.Fill = false;
    behaviour.ExpireSeconds = 0;
    SetBehaviour(behaviour);
    service->RegisterRewardedVideoAdUnits({kOtherUnit});
    notes.clear();
    // Asked at 2.1 s. Unlike a refusal, which comes on the next frame, no fill uses up the whole
    // load time: 2.1 + 1 = 3.1.
    service->RequestRewardedVideo(Request(kOtherUnit));
    Run(1.1);
    EXPECT_EQ(notes, std::vector<std::string>{"FailedToLoad@3.1"});
    EXPECT_FALSE(service->HasRewardedVideo(kOtherUnit));
}

TEST_F(AdServiceFixture, ALoadedVideoExpiresAfterItsTime) {
    behaviour.ExpireSeconds = 3;
    SetBehaviour(behaviour);
    Ready();
    const double loadedAt = Now();
    // Ready returns 0.1 s after the load, so the video is already that old at loadedAt. This wait
    // brings it to 2.6 s, short of the limit of 3, and the next half second to 3.1, past it.
    Run(2.5);
    EXPECT_TRUE(service->HasRewardedVideo(kUnit));
    Run(0.5);
    EXPECT_FALSE(service->HasRewardedVideo(kUnit));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].substr(0, 8), "Expired@");
    EXPECT_LT(Now() - loadedAt, 3.1);
}

// What a rewarded video answers, by the service's outcome and the player's close. Times are seconds after the
// show.
struct VideoCase {
    const char* name;
    AdVideoOutcome outcome;
    double rewardDelay;
    double closeAt;  // the player taps the close control then; 0: never
    std::vector<std::string> expected;
};

TEST_F(AdServiceFixture, AVideoAnswersByItsOutcome) {
    // A close at 1 s is ignored because the control is offered only after 2 s, and the video goes
    // on to its reward; a close at 3 s ends it without one. With a delay of 1.5 s the reward
    // follows the close, at 5 + 1.5 = 6.5.
    const VideoCase cases[] = {
        {"finished", AdVideoOutcome::Finished, 0, 0, {"Shown@0", "Impression@0", "Reward@5", "Closed@5"}},
        {"late reward",
         AdVideoOutcome::Finished,
         1.5,
         0,
         {"Shown@0", "Impression@0", "Closed@5", "Reward@6.5"}},
        {"skipped", AdVideoOutcome::Skipped, 0, 0, {"Shown@0", "Impression@0", "Closed@5"}},
        {"closed early", AdVideoOutcome::Finished, 0, 3, {"Shown@0", "Impression@0", "Closed@3"}},
        {"close before the control shows",
         AdVideoOutcome::Finished,
         0,
         1,
         {"Shown@0", "Impression@0", "Reward@5", "Closed@5"}},
        {"failed", AdVideoOutcome::Failed, 0, 0, {"FailedToPlay@0"}},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        behaviour.Outcome = c.outcome;
        behaviour.RewardDelaySeconds = c.rewardDelay;
        SetBehaviour(behaviour);
        Ready();
        const double shownAt = Now();
        service->ShowRewardedVideo(kUnit);
        if (c.closeAt > 0) {
            Run(c.closeAt);
            service->CloseShowingAd();
        }
        // Longer than the latest answer, 6.5 s, so one that should not come would have had time to
        // show up.
        Run(8);
        // Rebase the notes on the show's time.
        std::vector<std::string> rebased;
        for (const std::string& n : notes) {
            const size_t at = n.find('@');
            double t = std::stod(n.substr(at + 1)) - std::round(shownAt * 100) / 100;
            // The answer lands on the next frame after its due time.
            t = std::round(t * 10) / 10;
            char text[32];
            std::snprintf(text, sizeof text, "@%g", t);
            rebased.push_back(n.substr(0, at) + text);
        }
        EXPECT_EQ(rebased, c.expected);
        EXPECT_FALSE(service->IsShowingAd());
        EXPECT_FALSE(service->HasRewardedVideo(kUnit)) << "a shown or failed video is spent";
    }
}

TEST_F(AdServiceFixture, ALateRewardComesBeforeTheNextVideoShows) {
    // The first reward is not due until some 30 s after its video closes, so one seen right after
    // the second show was brought forward by that show.
    behaviour.RewardDelaySeconds = 30;
    behaviour.VideoSeconds = 3;
    SetBehaviour(behaviour);
    Ready();
    service->ShowRewardedVideo(kUnit);
    Run(3.5);
    ASSERT_EQ(notes.back().substr(0, 7), "Closed@");
    service->RequestRewardedVideo(Request(kUnit));
    Run(1.1);
    notes.clear();
    service->ShowRewardedVideo(kUnit);
    Run(0.1);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].substr(0, 7), "Reward@");
    EXPECT_EQ(notes[1].substr(0, 6), "Shown@");
    // The second video closes about 3 s on and its reward comes 30 s after that, so 40 s covers
    // it. A first reward paid again at its old time would make the count 3.
    Run(40);
    int rewards = 0;
    for (const std::string& n : notes) rewards += n.rfind("Reward@", 0) == 0;
    EXPECT_EQ(rewards, 2) << "the first video's reward, early; the second's, late";
}

TEST_F(AdServiceFixture, TheOverlayTakesEveryTapAndOffersItsCloseAfterTwoSeconds) {
    // A game screen below with a button in the middle of the screen.
    GameObject& gameCanvas = world->Create("Canvas");
    gameCanvas.AddComponent<Canvas>();
    GameObject& below = world->Create("BelowButton", &gameCanvas);
    below.AddComponent<RectTransform>().sizeDelta = {1080, 1920};
    below.AddComponent<Image>();
    below.AddComponent<Button>();
    const Vec2 centre(540, 960);
    ASSERT_EQ(UiButtonAt(*world, centre, 1080, 1920), below.GetComponent<Button>());

    behaviour.VideoSeconds = 6;
    SetBehaviour(behaviour);
    Ready();
    service->ShowRewardedVideo(kUnit);
    Run(0.5);
    EXPECT_TRUE(service->IsShowingAd());
    GameObject* overlay = world->Find("LocalAdService/AdOverlay");
    ASSERT_NE(overlay, nullptr);
    // Nothing of the game takes a tap anywhere on the screen.
    for (Vec2 p : {Vec2(5, 5), centre, Vec2(1075, 1915), Vec2(540, 1800)}) {
        GameObject* hit = UiRaycast(*world, p, 1080, 1920);
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->IsChildOf(*overlay)) << hit->Name();
    }
    // It says what it is, and counts down.
    std::string texts;
    for (const Text* t : overlay->GetComponentsInChildren<Text>()) texts += t->text + "\n";
    EXPECT_NE(texts.find("SIMULATED VIDEO"), std::string::npos) << texts;
    EXPECT_NE(texts.find("not a real ad"), std::string::npos) << texts;
    // Half a second in, about 5.5 s remain and the label still says 6.
    EXPECT_NE(texts.find("Reward in 6 s"), std::string::npos) << texts;

    EXPECT_EQ(UiClick(*world, LocalAdService::kCloseButtonName), UiClickResult::NotFound);
    EXPECT_EQ(UiClick(*world, LocalAdService::kVideoAreaName), UiClickResult::Clicked);
    Run(1.0);
    const Image* fill =
        world->Find("LocalAdService/AdOverlay/AdProgressBar/AdProgressFill")->GetComponent<Image>();
    EXPECT_NEAR(fill->fillAmount, 1.5f / 6, 0.01f);
    EXPECT_EQ(UiClick(*world, LocalAdService::kCloseButtonName), UiClickResult::NotFound);
    Run(0.55);  // 2.05 s into the video
    EXPECT_EQ(UiClick(*world, LocalAdService::kCloseButtonName), UiClickResult::Clicked);
    Run(0.1);
    EXPECT_FALSE(service->IsShowingAd());
    // The overlay is read through the same pointer after the close, so it has to be switched off
    // and not destroyed.
    EXPECT_FALSE(overlay->ActiveSelf());
    EXPECT_EQ(UiButtonAt(*world, centre, 1080, 1920), below.GetComponent<Button>());
    EXPECT_EQ(notes,
              (std::vector<std::string>{"Shown@1.72", "Impression@1.72", "Tapped@2.22", "Closed@3.77"}));
}

TEST_F(AdServiceFixture, ImpressionsReportZeroRevenueAndSayTheyAreSimulated) {
    Ready();
    service->ShowRewardedVideo(kUnit);
    service->RequestInterstitialAd(kOtherUnit);
    Run(5.5);
    service->ShowInterstitialAd(kOtherUnit);
    Run(5.5);
    ASSERT_EQ(impressions.size(), 2u);
    const char* formats[] = {"Rewarded Video", "Interstitial"};
    for (size_t i = 0; i < 2; ++i) {
        JsonResult<OrderedJson> j = ParseJson(impressions[i].JsonRepresentation);
        ASSERT_TRUE(j.ok) << impressions[i].JsonRepresentation;
        EXPECT_EQ(j.value["publisher_revenue"], 0.0);
        EXPECT_EQ(j.value["precision"], "simulated");
        EXPECT_EQ(j.value["adunit_format"], formats[i]);
        EXPECT_EQ(j.value["adunit"], i == 0 ? kUnit : kOtherUnit);
    }
    // The interstitial plays its time and is dismissed with no reward.
    std::vector<std::string> interstitial;
    // The "Reward" prefix is let in to prove that just one came: at 1.7 + 5 = 6.7, for the video,
    // and none for the interstitial, shown at 7.2 and dismissed 5 s later.
    for (const std::string& n : notes)
        if (n.rfind("Interstitial", 0) == 0 || n.rfind("Reward", 0) == 0) interstitial.push_back(n);
    EXPECT_EQ(interstitial, (std::vector<std::string>{"Reward@6.7", "InterstitialShown@7.22",
                                                      "InterstitialDismissed@12.2"}));
}

TEST_F(AdServiceFixture, TheOptionsPanelChangesTheServiceAsItRuns) {
    Ready();
    DebugOptions& d = DebugOptions::Instance();
    std::string error;
    // The video loaded earlier stays loaded, but its outcome is looked up when it is shown, so
    // these changes still reach it. The outcome is given as a number, here 2 for Failed.
    ASSERT_TRUE(d.SetFromText("Ad Service.Fill", "false", &error)) << error;
    ASSERT_TRUE(d.SetFromText("Ad Service.Outcome", "2", &error)) << error;
    ASSERT_TRUE(d.SetFromText("Ad Service.LoadSeconds", "0.25", &error)) << error;
    EXPECT_FALSE(service->Behaviour().Fill);
    EXPECT_EQ(service->Behaviour().Outcome, AdVideoOutcome::Failed);
    service->ShowRewardedVideo(kUnit);  // the loaded video fails to play now
    Run(0.1);
    service->RequestRewardedVideo(Request(kUnit));
    // Asked at 1.8 s with the new load time: 1.8 + 0.25 = 2.05, where the old one second would
    // give 2.8.
    Run(0.3);
    EXPECT_EQ(notes, (std::vector<std::string>{"FailedToPlay@1.72", "FailedToLoad@2.05"}));
    // A second service leaves the first in charge; the options go with the service that made them.
    GameObject& second = world->Create("Second");
    const ObjectId secondId = second.Id();
    second.AddComponent<LocalAdService>();  // outside a frame its object goes when the call returns
    Run(0.1);
    EXPECT_EQ(world->Get(secondId), nullptr) << "a second service removes itself";
    EXPECT_EQ(LocalAdService::Current(), service);
    EXPECT_NE(d.Find("Ad Service.Fill"), nullptr);
    world->Destroy(&service->Object());
    // Carries out what Destroy asked for, so the check that follows sees the options gone. From
    // here on service points at a destroyed component; TearDown does not touch it.
    world->FlushDestroys();
    EXPECT_EQ(d.Find("Ad Service.Fill"), nullptr);
}

// The "AdService" settings: what is read, and what is refused with the member named.
TEST(AdServiceSettings, ReadsTheMemberOverTheDefaultsAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* json;
        const char* error;  // empty: read
    };
    // No value is converted to fit: the string "2" is not taken as a number, nor 1 as true. Each
    // refusal names the member, or just the section when the whole value is not an object.
    const Case cases[] = {
        {R"({"InitSeconds": 0.2, "LoadSeconds": 0.3, "Fill": false, "VideoSeconds": 3, "Outcome": "skipped",
             "RewardDelaySeconds": 1.5})",
         ""},
        {R"({})", ""},
        {R"({"Outcome": "maybe"})", "AdService: Outcome: expected \"finished\", \"skipped\" or \"failed\""},
        {R"({"LoadSeconds": "2"})", "AdService: LoadSeconds: expected a number, found a string"},
        {R"({"Fill": 1})", "AdService: Fill: expected true or false"},
        {R"({"VideoSeconds": -1})", "AdService: VideoSeconds: expected seconds, zero or more"},
        {R"([1])", "AdService: expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        AdServiceBehaviour b;
        std::string error;
        const bool ok = ReadAdServiceBehaviour(nlohmann::json::parse(c.json), b, &error);
        EXPECT_EQ(ok, std::string(c.error).empty());
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
        // Looks in the JSON, not in the message, so the refused "maybe" case, whose message also
        // has the word, does not land here.
        if (std::string(c.json).find("skipped") != std::string::npos) {
            EXPECT_DOUBLE_EQ(b.InitSeconds, 0.2);
            EXPECT_DOUBLE_EQ(b.LoadSeconds, 0.3);
            EXPECT_FALSE(b.Fill);
            EXPECT_DOUBLE_EQ(b.VideoSeconds, 3);
            EXPECT_EQ(b.Outcome, AdVideoOutcome::Skipped);
            EXPECT_DOUBLE_EQ(b.RewardDelaySeconds, 1.5);
        } else if (ok) {
            EXPECT_DOUBLE_EQ(b.LoadSeconds, AdServiceBehaviour{}.LoadSeconds);
        }
    }
}

}  // namespace
