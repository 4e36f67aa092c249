// The rewarded offers in the running game, on the local ad service with short times: each offer gets its own
// outcome, one request at a time, the skip and unlock offers end to end, and the skip control's timing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "ads/AdManager.h"
#include "core/GameManager.h"
#include "gameplay/InputManager.h"
#include "outcome/GiftController.h"
#include "platform/ads/LocalAdService.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"
#include "platform/ui/Widgets.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "store/PlayerPreferences.h"
#include "store/Store.h"
#include "support/HeadlessGame.h"

using namespace platform;

namespace {

// Videos of one second; the first is ready about 4.3 s into the game.
const char* const kQuickAds =
    R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 0.2, "VideoSeconds": 1, "Outcome": "finished"}})";

// Fixture that owns at most one headless game at a time. Manager(), Ads() and Service()
// dereference the running game's singletons with no null check, so a test calls them only after
// Start() and at least a few frames; the backend test polls GameManager::Instance() first for that
// reason.
class RewardedOffers : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    // The game is destroyed here rather than with the fixture's members, because those go after
    // TearDown, when console logging is already back on and the shutdown would print into the test
    // output.
    void TearDown() override {
        game.reset();
        Log::SetConsole(true);
    }

    // Builds a game but does not start it, so a test can still change options before Start(), as
    // the gift bar test does with configFile. A second call replaces the game: the new one is
    // constructed first, then the old one is destroyed, and references from the earlier call
    // dangle. The script file is written only for a non-empty script.
    HeadlessGame& Game(const std::string& name, const std::string& settings = kQuickAds,
                       const std::string& script = {}) {
        game = std::make_unique<HeadlessGame>(name);
        game->options.levelsDir = HeadlessGame::FixtureLevels("levels");
        game->options.settingsFile = game->WriteFile("settings.json", settings);
        if (!script.empty()) game->options.scriptFile = game->WriteFile("script.txt", script);
        return *game;
    }
    GameManager& Manager() { return *GameManager::Instance(); }
    AdManager& Ads() { return *Manager().AdManager; }
    LocalAdService& Service() { return *LocalAdService::Current(); }
    // Counts from zero, while JumpTo(), the scripts and the "level" field of events count from
    // one: after JumpTo(2) this gives 1.
    int Level() { return Manager().LevelManager->CurrentLevel; }
    // Jumps through the debug option, by the one-based number. A failed ASSERT in this helper
    // returns from the helper alone, so the test is marked failed but carries on.
    void JumpTo(int levelNumber) {
        std::string error;
        ASSERT_TRUE(
            DebugOptions::Instance().SetFromText("Level Options.Level", std::to_string(levelNumber), &error))
            << error;
    }
    // Reads the whole behaviour, changes one field and writes it back, so the load and video times
    // from the settings stay in force.
    void SetOutcome(AdVideoOutcome outcome) {
        AdServiceBehaviour b = Service().Behaviour();
        b.Outcome = outcome;
        Service().SetBehaviour(b);
    }
    // Advances one frame at a time and stops on the first frame that has a video, which keeps the
    // timings measured afterwards tight. Gives up after the given game seconds and returns false,
    // so callers wrap it in ASSERT_TRUE.
    bool RunUntilReady(double seconds = 30) {
        for (double t = 0; t < seconds && !Ads().IsRewardedReady(); t += GameApp::kHeadlessFrameTime)
            game->RunSeconds(GameApp::kHeadlessFrameTime);
        return Ads().IsRewardedReady();
    }
    // The total for the game so far, not since the last call; a test that plays several videos
    // takes a count before each and compares the difference.
    size_t Count(const std::string& event) { return game->Events(event).size(); }
    // A missing button counts as not shown. This is separate from SkipOpened, which says that the
    // control came due even when something covers it.
    bool SkipShown() {
        GameObject* b = Ads().SkipButton.Get();
        return b && b->ActiveSelf();
    }

    std::unique_ptr<HeadlessGame> game;
};

// Plays fifteen videos in a single game, five offers for each of three outcomes, so a result left
// over from one video would show up in the next.
TEST_F(RewardedOffers, EachOfferGetsTheOutcomeOfItsOwnVideo) {
    HeadlessGame& g = Game("table");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    // Every offer's flow writes down what it was told.
    std::vector<std::string> told;
    const std::pair<RewardedAdsType, const char*> offers[] = {{RewardedAdsType::LEVEL_PASS, "skip"},
                                                              {RewardedAdsType::GET_3X_COIN, "x3"},
                                                              {RewardedAdsType::STORE_COIN, "store"},
                                                              {RewardedAdsType::OPEN_GIFT, "gift"},
                                                              {RewardedAdsType::UNLOCK, "unlock"}};
    for (const auto& [type, name] : offers) {
        // A structured binding cannot be captured by a lambda before C++20, so the name goes into
        // an ordinary string that each callback copies. The list of what was told is captured by
        // reference, and all ten callbacks write to the same one.
        const std::string n = name;
        Ads().SetRewardedFlow(type, {[&told, n] { told.push_back(n + " paid"); },
                                     [&told, n] { told.push_back(n + " reset"); }});
    }
    struct Column {
        AdVideoOutcome outcome;
        const char* told;    // what the offer hears
        const char* event;   // the outcome's event, or none
        size_t impressions;  // "rw_ad_impression" events
    };
    const Column columns[] = {{AdVideoOutcome::Finished, "paid", "rw_ad_completed", 1},
                              {AdVideoOutcome::Skipped, "reset", "rw_ad_skipped", 1},
                              {AdVideoOutcome::Failed, "reset", nullptr, 0}};
    for (const Column& c : columns) {
        for (const auto& [type, name] : offers) {
            SCOPED_TRACE(std::string(name) + " " + OutcomeName(c.outcome));
            // Set before the wait and the request, so the video about to be shown ends this way.
            SetOutcome(c.outcome);
            ASSERT_TRUE(RunUntilReady());
            // Baselines for this video alone: by the last pass the game already holds the events
            // of the fourteen before it.
            const size_t completed = Count("rw_ad_completed"), skipped = Count("rw_ad_skipped");
            const size_t impressions = Count("rw_ad_impression");
            told.clear();
            Ads().ShowRewarded(type);
            EXPECT_EQ(Ads().rewardedAdsType, type);
            // Half a second is the middle of a one-second video, when input must be blocked. A
            // failed video is left out, as there is no playing time in which to look.
            if (c.outcome != AdVideoOutcome::Failed) {
                g.RunSeconds(0.5);
                EXPECT_TRUE(Manager().InputManager->IsBlockedBy(AdManager::InputBlockName))
                    << "the puzzle hears nothing while the video is under way";
            }
            g.RunSeconds(3);
            // Comparing the whole list catches a missing callback, a doubled one and one that went
            // to another offer. For the store's finished video it must be exactly "store paid".
            EXPECT_EQ(told, std::vector<std::string>{std::string(name) + " " + c.told});
            EXPECT_FALSE(Manager().InputManager->IsBlockedBy(AdManager::InputBlockName));
            // The right side is a bool that compares as 1 or 0. The null test comes first because
            // the failed row has no event, and building a std::string from a null pointer is
            // undefined; that row expects 0 here and on the next check.
            EXPECT_EQ(Count("rw_ad_completed") - completed,
                      c.event && std::string(c.event) == "rw_ad_completed");
            EXPECT_EQ(Count("rw_ad_skipped") - skipped, c.event && std::string(c.event) == "rw_ad_skipped");
            EXPECT_EQ(Count("rw_ad_impression") - impressions, c.impressions);
        }
    }
    EXPECT_EQ(Level(), 0) << "no flow of the game ran: the test's flows stood in for them";
}

// Checks both states of a request: without a video, the type is recorded and nothing becomes
// pending; with one pending, a further request must not even change the type, since the type
// decides whose callbacks run.
TEST_F(RewardedOffers, ASecondRequestWhileOneIsUnderWayNeitherPaysNorResetsTheWrongOffer) {
    HeadlessGame& g = Game("one at a time");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    std::vector<std::string> told;
    Ads().SetRewardedFlow(RewardedAdsType::GET_3X_COIN,
                          {[&] { told.push_back("x3 paid"); }, [&] { told.push_back("x3 reset"); }});
    Ads().SetRewardedFlow(RewardedAdsType::STORE_COIN,
                          {[&] { told.push_back("store paid"); }, [&] { told.push_back("store reset"); }});
    // No video yet: the request is written down and nothing else happens.
    Ads().ShowRewarded(RewardedAdsType::STORE_COIN);
    EXPECT_EQ(Ads().rewardedAdsType, RewardedAdsType::STORE_COIN);
    EXPECT_FALSE(Ads().IsRewardedRequestPending());

    ASSERT_TRUE(RunUntilReady());
    Ads().ShowRewarded(RewardedAdsType::GET_3X_COIN);
    // The video takes 1 s and a load 0.2 s, so 1.6 s leaves time for the next video to load. The
    // false from IsRewardedReady() below therefore comes from the pending request and not from a
    // lack of video.
    g.RunSeconds(1.6);  // closed; the next video loads while the outcome is still a moment away
    EXPECT_TRUE(Ads().IsRewardedRequestPending());
    EXPECT_FALSE(Ads().IsRewardedReady()) << "no other offer is told a video is ready";
    Ads().ShowRewarded(RewardedAdsType::STORE_COIN);
    EXPECT_EQ(Ads().rewardedAdsType, RewardedAdsType::GET_3X_COIN);
    g.RunSeconds(2);
    // One entry proves both halves: the second request brought the store neither payment nor
    // reset, and it did not cost the first offer its own payment.
    EXPECT_EQ(told, std::vector<std::string>{"x3 paid"});
    EXPECT_TRUE(Ads().IsRewardedReady());
    EXPECT_EQ(Count("rw_ad_completed"), 1u);
}

TEST_F(RewardedOffers, SkipAfterTwentySecondsPassesTheLevelWithoutThePanel) {
    // Level 2 starts at 0.5 s; its skip control shows at 20.5 s.
    HeadlessGame& g = Game("skip", kQuickAds, "0.5 set \"Level Options.Level\" 2\n21 click SkipButton\n");
    ASSERT_TRUE(g.Start()) << g.lastError;
    // Stops 0.1 s short of the 20.5 s mark; the next 0.2 s crosses it, which pins the moment from
    // both sides.
    g.RunSeconds(20.4);
    EXPECT_EQ(Level(), 1);
    EXPECT_FALSE(SkipShown());
    g.RunSeconds(0.2);
    EXPECT_TRUE(SkipShown());
    EXPECT_TRUE(Ads().SkipOpened);
    // Runs to 24.1 s, which leaves 3.1 s after the click at 21 s for the one-second video and the
    // payment.
    g.RunSeconds(3.5);
    ASSERT_EQ(g.Events("skip_tapped").size(), 1u);
    EXPECT_EQ(g.Events("skip_tapped")[0]["level"], 2);
    ASSERT_EQ(g.Events("rw_ad_completed").size(), 1u);
    EXPECT_EQ(g.Events("rw_ad_completed")[0]["level"], 2);
    // Zero-based, so this is level 3, in agreement with the level_started event below. The skip
    // and video events carry 2, the level they were asked on.
    EXPECT_EQ(Level(), 2);
    const auto started = g.Events("level_started");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back()["level"], 3);
    // A skipped level is still reported as completed, once, although its panel stays closed.
    ASSERT_EQ(g.Events("level_completed").size(), 1u);
    EXPECT_FALSE(Manager().LevelCompletedPanel->ActiveSelf());
    EXPECT_TRUE(SkipShown()) << "the control stays into the next level";
}

// The video lasts 3 s here so that the level can end in the middle of it: the skip is asked for,
// the level is passed 1 s later, and the video ends about 2 s after that with its reward no longer
// due.
TEST_F(RewardedOffers, ASkipVideoThatEndsAfterItsLevelIsOverDoesNotSkipTheNext) {
    HeadlessGame& g =
        Game("late skip", R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 0.2, "VideoSeconds": 3}})");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    JumpTo(2);
    ASSERT_TRUE(RunUntilReady());
    // Capture starts before the request, so it covers the refusal logged when the video ends.
    LogCapture log;
    Manager().SkipLevel();
    g.RunSeconds(1);
    Manager().LevelPassed(true, 1.5f);  // the level ends while the video plays
    g.RunSeconds(4);
    // The video counts as completed even though its reward is refused: the event follows the
    // video, the payment follows the level.
    EXPECT_EQ(g.Events("rw_ad_completed").size(), 1u);
    EXPECT_TRUE(log.Contains("no longer in play; the reward is not paid"));
    EXPECT_EQ(g.Events("level_completed").size(), 1u) << "passed once, by the player";
    EXPECT_EQ(Level(), 1) << "the panel's level, not skipped past";
    EXPECT_TRUE(Manager().LevelCompletedPanel->ActiveSelf());
}

TEST_F(RewardedOffers, UnlockRemovesTheLocksOfTheLevelForAVideo) {
    // Level 4 of the fixtures has a locked rod.
    HeadlessGame& g = Game("unlock", kQuickAds, "0.5 set \"Level Options.Level\" 4\n6 click UnlockButton\n");
    ASSERT_TRUE(g.Start()) << g.lastError;
    // Stops just before the scripted click at 6 s, so the locks and the button can be checked in
    // their state before the unlock.
    g.RunSeconds(5.9);
    ASSERT_TRUE(Manager().LevelManager->IsLevelLocked());
    GameObject* unlock = Manager().unlockButton.Get();
    ASSERT_TRUE(unlock && unlock->ActiveSelf()) << "offered once a video is ready";
    // Counts locked paths over all rods of the level, passing over null rods and null paths. It
    // goes through the manager on each call, so the same lambda serves before and after the
    // unlock.
    auto lockedSlots = [&] {
        int n = 0;
        for (const Ref<Rod>& r : Manager().LevelManager->Rods)
            if (r)
                for (const PathPtr& p : r->Paths) n += p && p->Locked;
        return n;
    };
    EXPECT_GT(lockedSlots(), 0);
    g.RunSeconds(3);
    ASSERT_EQ(g.Events("remove_locks_tapped").size(), 1u);
    EXPECT_EQ(g.Events("rw_ad_completed").size(), 1u);
    EXPECT_EQ(lockedSlots(), 0);
    EXPECT_FALSE(unlock->ActiveSelf());
    // Still level 4, counted from zero: the video removes the locks and does not pass the level.
    EXPECT_EQ(Level(), 3);
}

// When the skip control shows, by level and by how soon a video is ready. Seconds after the level started.
TEST_F(RewardedOffers, TheSkipControlWaitsTwentySecondsAndAReadyVideoAndNeverShowsOnTheTutorialLevels) {
    struct Case {
        const char* name;
        int levelNumber;
        const char* settings;
        double shownAt;  // 0: never within 40 s
    };
    // In the second case the video is the later condition. With quick settings, 0.1 s and 0.2 s of
    // waiting give a video at about 4.3 s, so some 4 s are fixed; 0.1 + 31.4 + 4 is 35.5 s into
    // the game, or 35 s after a level that starts at 0.5 s.
    const Case cases[] = {
        {"level 2", 2, kQuickAds, 20},
        {"a video ready at 35 s", 2,
         R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 31.4, "VideoSeconds": 1}})", 35},
        {"level 1, the first tutorial", 1, kQuickAds, 0},
        {"level 7, the knot lesson", 7, kQuickAds, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessGame& g = Game(c.name, c.settings);
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.RunSeconds(0.5);
        // A new game already begins on level 1, so that case needs no jump.
        if (c.levelNumber != 1) JumpTo(c.levelNumber);
        // The offset is taken after the half second already run, so start is about 0 and shownAt
        // is measured from the game's beginning. The level jumped to began 0.5 s later, which is
        // why the expectation below adds 0.5: a control due at 20 s reads as 20.5.
        const double start = g.app->World().Time().gameTime - 0.5;  // the run's first level began at 0
        double shownAt = 0;
        // Zero doubles as "not shown yet", so the loop ends on the first frame with the control
        // visible, or after 2400 frames, which are 40 s at sixty a second.
        for (int frame = 0; frame < 40 * 60 && shownAt == 0; ++frame) {
            g.RunSeconds(GameApp::kHeadlessFrameTime);
            if (SkipShown()) shownAt = g.app->World().Time().gameTime - start;
        }
        if (c.shownAt == 0) {
            EXPECT_EQ(shownAt, 0);
            EXPECT_FALSE(Ads().SkipOpened);
        } else {
            EXPECT_NEAR(shownAt, c.shownAt + 0.5, 0.1);
        }
    }
}

TEST_F(RewardedOffers, TheSkipControlComesDueUnderTheStoreAndGoesWithTheLevelCompletePanel) {
    HeadlessGame& g = Game("covered");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    JumpTo(2);
    g.RunSeconds(10);
    Manager().OpenCloseStore();
    ASSERT_TRUE(Manager().Store->Object().ActiveSelf());
    // With the 10 s before the store opened this makes 21 s on the level, past the 20 s wait, so
    // the timer has to keep running under the store.
    g.RunSeconds(11);
    EXPECT_TRUE(Ads().SkipOpened) << "it came due";
    EXPECT_FALSE(SkipShown()) << "but not over the store";
    Manager().OpenCloseStore();
    g.RunSeconds(0.1);
    EXPECT_TRUE(SkipShown()) << "closing the store shows the control that came due";
    Manager().LevelPassed(true, 1.5f);
    // The panel opens some time after the level is passed, and the checks below need it on screen.
    g.RunSeconds(3.1);
    ASSERT_TRUE(Manager().LevelCompletedPanel->ActiveSelf());
    EXPECT_FALSE(Ads().SkipOpened);
    EXPECT_FALSE(SkipShown());
    // A timer left running could bring the control back over the panel, so the routine itself must
    // be gone, besides the flag and the button.
    EXPECT_FALSE(g.app->World().IsTaskRunning(Ads().SkipRoutine())) << "the panel stops the timer";
}

// The level-complete screen's x3: level 1 is passed with one move, its reward shows by 8 s and the x3
// video is asked for at 9 s.
TEST_F(RewardedOffers, TheTripledRewardIsPaidForAFinishedVideoAndThePlainOneAfterASkippedVideo) {
    struct Case {
        const char* outcome;
        const char* script;  // after the pass and the x3 tap
        const char* source;  // the one reward transaction
        int amount;
        const char* event;
    };
    // The plain reward is 5 coins and the tripled one 15. After a skipped video the player must
    // still collect, hence the extra tap on coinButton at 12 s; the finished video pays with no
    // further tap.
    const Case cases[] = {
        {"finished", "", "level_completed_claimx3", 15, "rw_ad_completed"},
        {"skipped", "12 click coinButton\n", "level_completed", 5, "rw_ad_skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        // The outcome is spliced between raw string pieces, which for the first case ends in
        // "Outcome": "finished"}}.
        const std::string settings =
            std::string(R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 0.2, )") +
            R"("VideoSeconds": 1, "Outcome": ")" + c.outcome + R"("}})";
        HeadlessGame& g = Game(std::string("x3 ") + c.outcome, settings,
                               std::string("1 tap-rod 0\n1.5 tap-rod 1\n9 click adsCoinButton\n") + c.script);
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.RunSeconds(19);
        EXPECT_EQ(g.Events("level_completed_claimx3_tapped").size(), 1u);
        EXPECT_EQ(g.Events(c.event).size(), 1u);
        // Rewards from both sources go into one list, so a plain reward paid on top of the tripled
        // one makes two entries and fails the size check.
        std::vector<nlohmann::json> rewards;
        for (const char* source : {"level_completed", "level_completed_claimx3"})
            for (const auto& t : g.Transactions(source)) rewards.push_back(t);
        ASSERT_EQ(rewards.size(), 1u) << "one reward, and only the one the video earned";
        EXPECT_EQ(rewards[0]["source"], c.source);
        EXPECT_EQ(rewards[0]["amount"], c.amount);
        // The balance equals the reward itself, so it also shows that no other coins were credited
        // during the run.
        EXPECT_EQ(PlayerPreferences::instance()->GetCoin(), static_cast<float>(c.amount));
        const auto started = g.Events("level_started");
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.back()["level"], 2);
    }
}

// The store's video button, by the video's outcome: coins credited for a finished video, the button off
// until the store is shown again otherwise.
TEST_F(RewardedOffers, TheStoresVideoPaysItsCoinsOnlyForAFinishedVideo) {
    struct Case {
        const char* outcome;
        const char* event;  // the outcome's event, or none
        bool paid;
    };
    const Case cases[] = {{"finished", "rw_ad_completed", true},
                          {"skipped", "rw_ad_skipped", false},
                          {"failed", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        const std::string settings =
            std::string(R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 0.2, )") +
            R"("VideoSeconds": 1, "Outcome": ")" + c.outcome + R"("}})";
        // The store opens at 5 s, after the first video is ready at about 4.3 s, and the video is
        // asked for at 6 s. Running to 10 s leaves room for it to end and pay.
        HeadlessGame& g = Game(c.outcome, settings, "5 click StoreButton\n6 click VideoRewardedButton\n");
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.RunSeconds(10);
        EXPECT_EQ(g.Events("rope_rw_pluscoin_tapped").size(), 1u);
        // Both events are checked in every case, so a skipped video that also reported completion
        // would fail. A failed video expects neither.
        for (const char* e : {"rw_ad_completed", "rw_ad_skipped"})
            EXPECT_EQ(g.Events(e).size(), c.event && std::string(c.event) == e ? 1u : 0u) << e;
        const auto paid = g.Transactions("store_get300_button");
        ASSERT_EQ(paid.size(), c.paid ? 1u : 0u);
        EXPECT_EQ(PlayerPreferences::instance()->GetCoin(), c.paid ? 200.0f : 0.0f);
        if (c.paid) {
            EXPECT_EQ(paid[0]["amount"], 200);
            EXPECT_EQ(paid[0]["final_amount"], 200);
        } else {
            const Button* button = Manager().Store->VideoRewardedButton->GetComponent<Button>();
            EXPECT_FALSE(button->interactable);
        }
    }
}

// The gift box's video, by the video's outcome: a finished video opens the box and one more cosmetic is
// owned; otherwise nothing is given and the open button comes back with the next ready video.
TEST_F(RewardedOffers, TheGiftBoxOpensForAFinishedVideoOnly) {
    struct Case {
        const char* outcome;
        bool opened;
    };
    for (const Case& c : {Case{"finished", true}, Case{"skipped", false}, Case{"failed", false}}) {
        SCOPED_TRACE(c.outcome);
        const std::string settings =
            std::string(R"({"AdService": {"InitSeconds": 0.1, "LoadSeconds": 0.2, )") +
            R"("VideoSeconds": 1, "Outcome": ")" + c.outcome + R"("}})";
        // The click on continueButton at 16 s is scripted for all outcomes, but counts only when
        // the box has opened: the other two expect no equip_continue_tapped event.
        HeadlessGame& g = Game(std::string("gift ") + c.outcome, settings,
                               "1 gift open\n6 click openButton\n16 click continueButton\n");
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.RunSeconds(5.9);
        // Baseline just before the click at 6 s. It must be above zero, both to leave something to
        // give and because the later subtraction of 1 is unsigned and would wrap.
        const size_t unowned = PlayerPreferences::instance()->GetAvailableItems().size();
        ASSERT_GT(unowned, 0u);
        g.RunSeconds(12);
        EXPECT_EQ(g.Events("rw_giftbox_tapped").size(), 1u);
        EXPECT_EQ(g.Events("rw_ad_completed").size(), c.opened ? 1u : 0u);
        EXPECT_EQ(g.Events("equip_continue_tapped").size(), c.opened ? 1u : 0u);
        EXPECT_EQ(PlayerPreferences::instance()->GetAvailableItems().size(), unowned - (c.opened ? 1 : 0));
        if (!c.opened) {
            const Button* open = Manager().giftController->openButtonB.Get();
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(open->interactable) << "offered again once a video is ready";
        }
    }
}

// A full gift bar after level 1 (remote "gift_experience" 100) opens the gift screen from the level-complete
// screen; its video opens the box and continuing keeps exactly one new cosmetic.
TEST_F(RewardedOffers, AFullGiftBarLeadsToTheGiftBoxVideoAndOneNewCosmetic) {
    HeadlessGame& g = Game("gift bar", kQuickAds,
                           "1 tap-rod 0\n1.5 tap-rod 1\n12 click openButton\n22 click continueButton\n");
    // Set between Game() and Start(), so that the configuration is in place when the game starts.
    g.options.configFile = g.WriteFile(
        "config.json", R"({"tag": "t", "data": {"keys": ["gift_experience"], "values": ["100"]}})");
    ASSERT_TRUE(g.Start()) << g.lastError;
    g.RunSeconds(0.5);
    // Taken before the first scripted tap at 1 s, while nothing has been earned.
    const size_t unowned = PlayerPreferences::instance()->GetAvailableItems().size();
    g.RunSeconds(24);
    EXPECT_EQ(g.Events("rw_giftbox_tapped").size(), 1u);
    EXPECT_EQ(g.Events("rw_ad_completed").size(), 1u);
    EXPECT_EQ(g.Events("equip_continue_tapped").size(), 1u);
    EXPECT_EQ(PlayerPreferences::instance()->GetAvailableItems().size(), unowned - 1);
    // Stops and restarts the same HeadlessGame instead of building another, so the second run
    // reads what the first saved. Its 0.5 s ends before the script's first tap at 1 s, so no
    // second gift can change the count.
    g.Stop();
    ASSERT_TRUE(g.Start()) << g.lastError;  // saved: the next run owns it too
    g.RunSeconds(0.5);
    EXPECT_EQ(PlayerPreferences::instance()->GetAvailableItems().size(), unowned - 1);
}

// The whole game against the local backend: the player's consent reaches the ad service, and each
// impression's revenue log arrives.
TEST_F(RewardedOffers, AGameWithABackendForwardsConsentAndSendsTheRevenueLog) {
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place; the path is therefore copied from it only after the call.
    char pattern[] = "/tmp/knotless-offers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path certs = pattern;
    tools::CertificateFiles files;
    std::string error;
    ASSERT_TRUE(tools::GenerateTestCertificates(certs, "offers", &files, &error)) << error;
    tools::BackendOptions o;
    o.gameId = "knotless-test";
    o.gameSecret = "s3cret!";
    o.certificate = files.certificate;
    o.privateKey = files.privateKey;
    tools::TelemetryBackend backend(o);  // its open answer says the player consented
    ASSERT_TRUE(backend.Start(&error)) << error;
    // Starts from the quick settings and adds the backend's blocks, so the ad timings stay the
    // same while the game and the backend share one identity and the generated certificate
    // authority.
    nlohmann::json settings = nlohmann::json::parse(kQuickAds);
    settings["TamarindSettings"] = {{"GameID", o.gameId},
                                    {"GameSecret", o.gameSecret},
                                    {"BaseUrl", backend.BaseUrl()},
                                    {"CaFile", files.authority.string()}};
    settings["Ads"] = {{"RevenueLogHost", backend.BaseUrl()}};
    HeadlessGame& g = Game("backend", settings.dump());
    ASSERT_TRUE(g.Start()) << g.lastError;
    // Frames at the network's pace, until `done` or 20 s of wall time.
    auto runUntil = [&](const std::function<bool()>& done) {
        // Network answers take real time while frames are simulated, so the limit is on the steady
        // clock, and the short sleep in each turn lets the backend work between frames.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            g.app->Frame(GameApp::kHeadlessFrameTime);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // Asks once more, so a condition met by the very last frame still counts; the predicates
        // must therefore be harmless to repeat.
        return done();
    };
    // The manager may not exist during the first frames, and Ads() would dereference null, so the
    // order of the two tests matters.
    ASSERT_TRUE(runUntil([&] { return GameManager::Instance() && Ads().IsRewardedReady(); }));
    EXPECT_TRUE(Service().ConsentGranted());
    Ads().ShowRewarded(RewardedAdsType::STORE_COIN);
    ASSERT_TRUE(runUntil([&] { return !backend.RecordsAt("/revenue_log").empty(); }));
    const nlohmann::json log = nlohmann::json::parse(backend.RecordsAt("/revenue_log")[0].body);
    EXPECT_EQ(log["user_id"].get<std::string>().substr(0, 3), "nt:")
        << "no advertising identifier on a desktop";
    EXPECT_EQ(log["bundle"], "com.knotless.game");
    EXPECT_EQ(log["platform"], "android");
    // The "data" field is itself JSON held in a string, so it needs a second parse before its
    // members can be read.
    const nlohmann::json impression = nlohmann::json::parse(log["data"].get<std::string>());
    EXPECT_EQ(impression["publisher_revenue"], 0.0);
    EXPECT_EQ(impression["adunit"], "6f1c2a9e4b7d4e0a9c3f5b8d2e7a1c40");
    // The game stops while the backend is still up, then the backend, and the certificate files
    // both were given go last.
    g.Stop();
    backend.Stop();
    std::error_code ec;
    std::filesystem::remove_all(certs, ec);
}

}  // namespace
