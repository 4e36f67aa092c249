// The level's end played through the headless game: pass a one-move level by taps, then the level-complete
// screen, the wallet, the gift bar, the coin claim and the star prompt, as a player meets them. The levels
// are tests/fixtures/one_move_levels: one rope whose two ends sit on two rods; moving rod 1's top handle onto
// rod 0 passes.

#include <gtest/gtest.h>

#include <map>

#include "app/Script.h"
#include "base/Constants.h"
#include "base/Controls.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "gameplay/InputManager.h"
#include "outcome/GameOverState.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/ui/Ui.h"
#include "platform/url/UrlOpener.h"
#include "puzzle/LevelManager.h"
#include "store/PlayerPreferences.h"
#include "support/HeadlessGame.h"

using namespace platform;

namespace {

using Config = std::map<std::string, std::string>;
using Stored = std::map<std::string, int>;

class LevelEnd : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }

    // A game on the one-move levels with these remote values and stored ints (written before the run).
    HeadlessGame& Game(const std::string& name, const Config& config = {}, const Stored& stored = {}) {
        game = std::make_unique<HeadlessGame>(name);
        game->options.levelsDir = HeadlessGame::FixtureLevels("one_move_levels");
        if (!config.empty()) {
            nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
            for (const auto& [k, v] : config) {
                keys.push_back(k);
                values.push_back(v);
            }
            nlohmann::json doc = {{"tag", "t"}, {"data", {{"keys", keys}, {"values", values}}}};
            game->options.configFile = game->WriteFile("config.json", doc.dump());
        }
        Store(stored);
        return *game;
    }
    void Store(const Stored& stored) {
        PreferenceStore prefs;
        prefs.OpenInFolder(game->options.dataDir);
        for (const auto& [k, v] : stored) prefs.SetInt(k, v);
    }
    bool Start() {
        Input::Instance().Reset();
        return game->Start();
    }
    GameManager& Manager() { return *GameManager::Instance(); }
    GameOverState& Screen() { return *Manager().gameOverState; }
    PlayerPreferences& Progress() { return *PlayerPreferences::instance(); }
    GameObject* Panel() { return Manager().LevelCompletedPanel.Get(); }
    double Now() { return game->app->World().Time().gameTime; }

    void Do(const std::string& command) {
        bool ok = true;
        std::vector<std::string> words = SplitScriptWords(command, ok);
        ScriptLine line;
        line.command = words[0];
        line.args.assign(words.begin() + 1, words.end());
        std::string error;
        EXPECT_TRUE(ScriptCommands::Instance().Run(*game->app, line, error)) << command << ": " << error;
    }
    UiClickResult Click(const std::string& name) { return UiClick(game->app->World(), name); }
    // Runs frames until `done` holds (at most `limit` seconds); false if it never did.
    template <typename F>
    bool RunUntil(F done, double limit = 30) {
        const double end = Now() + limit;
        while (!done() && Now() < end) game->app->Frame(GameApp::kHeadlessFrameTime);
        return done();
    }
    bool BoardReady() {
        GameManager* gm = GameManager::Instance();
        return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty() &&
               gm->GameplayStateMachine->Current() == gm->GameplayStateMachine->SelectState.Get();
    }
    // Passes the level on the board by taps and waits for the panel to open; the time it opened.
    double PassAndOpen() {
        EXPECT_TRUE(RunUntil([this] { return BoardReady(); }));
        Do("tap-rod 0");
        game->RunSeconds(0.6);
        Do("tap-rod 1");
        EXPECT_TRUE(RunUntil([this] { return Controls::IsShown(Panel()); }, 10));
        return Now();
    }
    // The layout has been revealed (1.6 s, or 2.6 s with the gift bar).
    void WaitForReveal() {
        EXPECT_TRUE(RunUntil(
            [this] {
                return Controls::IsShown(Screen().rewardContent.Get()) ||
                       Controls::IsShown(Screen().ABRewardContent.Get()) ||
                       Controls::IsShown(Screen().AB2RewardContent.Get());
            },
            5));
    }
    static bool Interactable(const ObjRef& r) {
        const GameObject* o = r.Get();
        const Button* b = o ? o->GetComponent<Button>() : nullptr;
        return b && b->interactable;
    }
    std::string Text(const ObjRef& r) { return Controls::GetText(r.Get()); }

    // A catalogue of one rope page: the default skin and one more, not owned.
    InventoryItemList ropes = [] {
        InventoryItemList page;
        page.Name = PageName::ROPES;
        for (int id : {0, 1}) {
            InventoryItem item;
            item.ItemID = id;
            page.itemList.push_back(item);
        }
        return page;
    }();
    void UseCatalogue() {
        ASSERT_TRUE(RunUntil([] { return PlayerPreferences::instance() != nullptr; }));
        Progress().SetStorePages([this] {
            return std::vector<PlayerPreferences::StorePage>{{&ropes, 1000}};
        });
    }

    std::unique_ptr<HeadlessGame> game;
};

// A player's run, as a script would play it: pass level 1, take the plain reward (tapping more than once), go
// on to level 2; the next run starts at level 2 with the coins.
TEST_F(LevelEnd, APassPaysOnceMovesOnAndIsKeptForTheNextRun) {
    const struct {
        const char* variant;
        const char* control;
    } cases[] = {{"no_claimx3", "TapToContinue"}, {"coinx3", "coinButton"}, {"getx3", "TapToContinue"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        HeadlessGame& g = Game(std::string("run_") + c.variant, {{"claimx3_type", c.variant}});
        const std::string click = std::string(" click ") + c.control + "\n";
        g.options.scriptFile = g.WriteFile("play.txt", "1.0 tap-rod 0\n1.6 tap-rod 1\n9.0" + click + "9.1" +
                                                           click + "9.4" + click + "12.0" + click);
        ASSERT_TRUE(Start()) << g.lastError;
        g.RunSeconds(15);
        const auto paid = g.Transactions("level_completed");
        ASSERT_EQ(paid.size(), 1u);
        EXPECT_EQ(paid[0]["level"], 1);
        EXPECT_EQ(paid[0]["amount"], 5);
        EXPECT_EQ(paid[0]["final_amount"], 5);
        const auto started = g.Events("level_started");
        ASSERT_EQ(started.size(), 2u);
        EXPECT_EQ(started[1]["level"], 2);
        EXPECT_EQ(Controls::GetText(Manager().coinText.Get()), "5");
        EXPECT_FALSE(Controls::IsShown(Panel()));

        g.Stop();
        ASSERT_TRUE(Start()) << g.lastError;
        g.RunSeconds(1);
        const auto initial = g.Transactions("initial");  // the telemetry file starts afresh with each run
        ASSERT_EQ(initial.size(), 1u);
        EXPECT_EQ(initial[0]["amount"], 0);
        EXPECT_EQ(initial[0]["final_amount"], 5) << "the balance it starts with";
        EXPECT_EQ(initial[0]["level"], 2);
        EXPECT_EQ(g.Events("level_started").back()["level"], 2);
        EXPECT_EQ(Controls::GetText(Manager().coinText.Get()), "5");
    }
}

TEST_F(LevelEnd, TheRewardGrowsWithTheLevelUpToItsCapWhateverTheRemoteRate) {
    const struct {
        int level;
        const char* rate;  // remote "endgame_coin"; null for none
        int plain, tripled;
    } cases[] = {{1, nullptr, 5, 15},           {10, nullptr, 50, 150}, {80, nullptr, 400, 1200},
                 {81, nullptr, 400, 1200},      {10, "0", 0, 0},        {10, "-7", 0, 0},
                 {10, "5000000000", 400, 1200}, {2, "250", 400, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " rate " + (c.rate ? c.rate : "default"));
        Config config;
        if (c.rate) config["endgame_coin"] = c.rate;
        Game("reward", config, {{"LastLevel", c.level - 1}, {"RATE_US", 1}});
        ASSERT_TRUE(Start()) << game->lastError;
        PassAndOpen();
        EXPECT_EQ(Text(Screen().coinText), std::to_string(c.plain));
        EXPECT_EQ(Text(Screen().AbCoinText), std::to_string(c.plain));
        EXPECT_EQ(Text(Screen().Ab2CoinText), std::to_string(c.plain));
        EXPECT_EQ(Text(Screen().adsCoinText), std::to_string(c.tripled));
        WaitForReveal();
        EXPECT_EQ(Click("coinButton"), UiClickResult::Clicked);
        const auto paid = game->Transactions("level_completed");
        ASSERT_EQ(paid.size(), 1u);
        EXPECT_EQ(paid[0]["amount"], c.plain);
        EXPECT_EQ(paid[0]["level"], c.level);
        EXPECT_EQ(Progress().GetCoin(), c.plain);
    }
}

// The screen's timeline, measured from the panel's opening, and the payment: stored at the tap, counted up in
// the wallet a second later, the next level 0.6 s after that.
TEST_F(LevelEnd, TheScreenFollowsItsTimelineAndATapPaysOnce) {
    Game("timeline", {}, {{"RATE_US", 1}, {"COIN", 0}});
    Store({});
    {
        PreferenceStore prefs;
        prefs.OpenInFolder(game->options.dataDir);
        prefs.SetFloat("COIN", 20);
    }
    ASSERT_TRUE(Start()) << game->lastError;
    UseCatalogue();
    Progress().AddItemRopeList(1);  // nothing left to win: no gift bar
    const double opened = PassAndOpen();
    EXPECT_EQ(Screen().Entries(), 1);
    EXPECT_TRUE(Interactable(Screen().coinButton));
    EXPECT_FALSE(Interactable(Screen().adsCoinButton)) << "no video is ever ready yet";
    EXPECT_FALSE(Controls::IsShown(Screen().TapToContinue.Get()));
    EXPECT_FALSE(Controls::IsShown(Screen().rewardContent.Get()));
    game->RunSeconds(1.55);
    EXPECT_FALSE(Controls::IsShown(Screen().rewardContent.Get()));
    game->RunSeconds(0.1);
    EXPECT_TRUE(Controls::IsShown(Screen().rewardContent.Get())) << "no cosmetic to win: the layout at 1.6 s";
    EXPECT_FALSE(Controls::IsShown(Screen().progressContent.Get()));
    EXPECT_NEAR(Now() - opened, 1.65, 0.02);

    EXPECT_EQ(Click("rewardContent/coinButton"), UiClickResult::Clicked);
    EXPECT_EQ(Click("coinButton"), UiClickResult::NotInteractable) << "the first tap turns every control off";
    Screen().OnClickCoinButton();
    Screen().GiveCoinReward();
    EXPECT_EQ(game->Transactions("level_completed").size(), 1u);
    EXPECT_EQ(game->Transactions("level_completed_claimx3").size(), 0u);
    EXPECT_EQ(game->app->Prefs().GetFloat("COIN"), 25) << "stored at the tap";
    EXPECT_EQ(game->Transactions("level_completed")[0]["final_amount"], 25);
    EXPECT_EQ(Controls::GetText(Manager().coinText.Get()), "20") << "the wallet counts later";
    game->RunSeconds(1.1);
    const std::string counting = Controls::GetText(Manager().coinText.Get());
    EXPECT_NE(counting, "20");
    EXPECT_TRUE(Controls::IsShown(Panel()));
    game->RunSeconds(0.6);
    EXPECT_FALSE(Controls::IsShown(Panel())) << "closed 1.6 s after the tap";
    EXPECT_FALSE(Controls::IsShown(Screen().rewardContent.Get())) << "closing the panel hides its layouts";
    EXPECT_EQ(game->Events("level_started").back()["level"], 2);
    game->RunSeconds(1);
    EXPECT_EQ(Controls::GetText(Manager().coinText.Get()), "25");
    EXPECT_EQ(Manager().ShownCoin(), 25);
}

// The tripled reward: the x3 control comes on once a video is ready, and a finished video pays three times
// the plain amount once; the plain control is off meanwhile.
TEST_F(LevelEnd, AWatchedVideoPaysTheTripledRewardOnce) {
    Game("tripled", {{"claimx3_type", "getx3"}}, {{"RATE_US", 1}, {"LastLevel", 3}});
    ASSERT_TRUE(Start()) << game->lastError;
    PassAndOpen();
    WaitForReveal();
    ASSERT_TRUE(RunUntil([this] { return Interactable(Screen().Ab2RewardButton); }, 10))
        << "the local ad service has a video ready";
    EXPECT_EQ(Click("Ab2RewardButton"), UiClickResult::Clicked);
    EXPECT_FALSE(Interactable(Screen().Ab2RewardButton));
    EXPECT_FALSE(Interactable(Screen().coinButton));
    EXPECT_EQ(game->Events("level_completed_claimx3_tapped").size(), 1u);
    ASSERT_TRUE(RunUntil([this] { return !game->Transactions("level_completed_claimx3").empty(); }, 15));
    const auto paid = game->Transactions("level_completed_claimx3");
    EXPECT_EQ(paid[0]["amount"], 60);
    EXPECT_EQ(paid[0]["level"], 4);
    EXPECT_EQ(Progress().GetCoin(), 60);
    EXPECT_EQ(Click("TapToContinue"), UiClickResult::NotFound) << "no second payment";
    game->RunSeconds(2);
    EXPECT_EQ(game->Events("level_started").back()["level"], 5);
    EXPECT_TRUE(game->Transactions("level_completed").empty());
}

// A quit in the second between the tap and the wallet's count keeps the coins the report said were paid.
TEST_F(LevelEnd, AQuitRightAfterTheTapKeepsTheCoins) {
    Game("quit", {{"claimx3_type", "no_claimx3"}}, {{"RATE_US", 1}});
    ASSERT_TRUE(Start()) << game->lastError;
    PassAndOpen();
    WaitForReveal();
    EXPECT_EQ(Click("TapToContinue"), UiClickResult::Clicked);
    game->RunSeconds(0.3);
    game->Stop();
    ASSERT_TRUE(Start()) << game->lastError;
    game->RunSeconds(0.5);
    EXPECT_EQ(game->Transactions("initial").back()["final_amount"], 5);
    EXPECT_EQ(game->Events("level_started").back()["level"], 2);
}

TEST_F(LevelEnd, AnUnknownLayoutNameShowsTheTwoButtonsAndSaysSoOnce) {
    Game("unknown", {{"claimx3_type", "coinX3"}}, {{"RATE_US", 1}});
    LogCapture log;
    ASSERT_TRUE(Start()) << game->lastError;
    PassAndOpen();
    WaitForReveal();
    EXPECT_TRUE(Controls::IsShown(Screen().rewardContent.Get()));
    EXPECT_EQ(Screen().Variant(), GameOverState::claimx3AB::coinx3);
    EXPECT_EQ(Click("coinButton"), UiClickResult::Clicked);
    game->RunSeconds(2);
    PassAndOpen();
    WaitForReveal();
    int mentions = 0;
    for (const LogLine& l : log.Lines()) mentions += l.text.find("coinX3") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

// The gift bar from 90 to 100: it fills from 0.9 to 1.0 in the second after 1.6 s, the number counts up, and
// the gift screen opens once when it is full; the layout follows.
TEST_F(LevelEnd, AFullGiftBarOpensTheGiftScreenOnce) {
    Game("gift", {}, {{"RATE_US", 1}, {"GIFT_EXPERIENCE", 90}});
    ASSERT_TRUE(Start()) << game->lastError;
    UseCatalogue();
    const double opened = PassAndOpen();
    GameObject* gift = Manager().GiftPanel.Get();
    ASSERT_NE(gift, nullptr);
    Image* fill = Screen().progressFillImage->GetComponent<Image>();
    ASSERT_TRUE(RunUntil([this] { return Controls::IsShown(Screen().progressContent.Get()); }, 3));
    EXPECT_NEAR(Now() - opened, 1.6, 0.02);
    EXPECT_NEAR(fill->fillAmount, 0.9f, 0.01f);
    EXPECT_EQ(game->app->Prefs().GetInt("GIFT_EXPERIENCE"), 100);
    EXPECT_FALSE(Controls::IsShown(gift));
    EXPECT_FALSE(Controls::IsShown(Screen().rewardContent.Get()));
    game->RunSeconds(0.9);
    EXPECT_FALSE(Controls::IsShown(gift));
    ASSERT_TRUE(RunUntil([gift] { return Controls::IsShown(gift); }, 0.3));
    EXPECT_NEAR(Now() - opened, 2.6, 0.03);
    EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
    EXPECT_TRUE(Controls::IsShown(Screen().rewardContent.Get()))
        << "the layout is shown under the gift screen";
    Controls::Show(gift, false);  // however the gift screen's own flow ends
    game->RunSeconds(1);
    EXPECT_FALSE(Controls::IsShown(gift)) << "opened once";
    EXPECT_EQ(Text(Screen().progressText), "100");

    // Everything owned: no experience, no bar, no gift screen.
    EXPECT_EQ(Click("coinButton"), UiClickResult::Clicked);
    game->RunSeconds(2);
    Progress().AddItemRopeList(1);
    game->app->Prefs().SetInt("GIFT_EXPERIENCE", 40);
    PassAndOpen();
    WaitForReveal();
    EXPECT_FALSE(Controls::IsShown(Screen().progressContent.Get()));
    EXPECT_FALSE(Controls::IsShown(gift));
    EXPECT_EQ(game->app->Prefs().GetInt("GIFT_EXPERIENCE"), 40);
}

TEST_F(LevelEnd, TheCoinClaimIsOfferedFarIntoTheGameUntilItIsTaken) {
    const struct {
        int level;
        const char* base;  // remote "opennow_environment"; null for none
        int amount;
    } cases[] = {{50, nullptr, 0},     {51, nullptr, 2000},  {100, nullptr, 2000},
                 {101, nullptr, 4000}, {199, nullptr, 4000}, {200, nullptr, 6000},
                 {120, "1500", 3000},  {120, "0", 4000},     {120, "-300", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " base " + (c.base ? c.base : "default"));
        Config config;
        if (c.base) config["opennow_environment"] = c.base;
        Game("claim", config, {{"LastLevel", c.level - 1}});
        ASSERT_TRUE(Start()) << game->lastError;
        game->RunSeconds(0.5);
        GameObject* panel = Manager().claimCoinPanel.Get();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Controls::IsShown(panel), c.amount > 0);
        if (c.amount == 0) {
            EXPECT_EQ(game->app->Prefs().GetInt("CLAIM_COIN"), 1) << "settled at once";
            continue;
        }
        EXPECT_EQ(Controls::GetText(panel->Find("Card/coinText")), std::to_string(c.amount));
        EXPECT_EQ(Controls::GetText(panel->Find("Card/levelText")), "LEVEL " + std::to_string(c.level));
        EXPECT_FALSE(game->app->Prefs().HasKey("CLAIM_COIN"));
        // Closed without claiming: offered again at the next start.
        game->Stop();
        ASSERT_TRUE(Start()) << game->lastError;
        game->RunSeconds(0.5);
        panel = Manager().claimCoinPanel.Get();
        ASSERT_TRUE(Controls::IsShown(panel));
        EXPECT_EQ(Click("ClaimCoinButton"), UiClickResult::Clicked);
        EXPECT_FALSE(Controls::IsShown(panel));
        EXPECT_EQ(Progress().GetCoin(), c.amount);
        EXPECT_EQ(Controls::GetText(Manager().coinText.Get()), std::to_string(c.amount)) << "shown at once";
        EXPECT_EQ(game->app->Prefs().GetInt("CLAIM_COIN"), 1);
        game->Stop();
        ASSERT_TRUE(Start()) << game->lastError;
        game->RunSeconds(0.5);
        EXPECT_FALSE(Controls::IsShown(Manager().claimCoinPanel.Get())) << "taken for good";
        EXPECT_EQ(Progress().GetCoin(), c.amount);
    }
}

// The star prompt opens on the panels of level numbers 1 and 30 until four or five stars are given.
TEST_F(LevelEnd, TheStarPromptAsksAtLevelsOneAndThirtyUntilRatedWell) {
    UrlOpener::Instance().ClearOpened();
    const struct {
        int level;
        int stars;   // given when the prompt shows
        bool rated;  // "RATE_US" before the run
        bool asked;
    } cases[] = {{1, 3, false, true},   {2, 0, false, false}, {29, 0, false, false}, {30, 4, false, true},
                 {31, 0, false, false}, {1, 5, false, true},  {30, 0, true, false},  {1, 0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " stars " + std::to_string(c.stars));
        Stored stored = {{"LastLevel", c.level - 1}};
        if (c.rated) stored["RATE_US"] = 1;
        Game("rate", {}, stored);
        ASSERT_TRUE(Start()) << game->lastError;
        PassAndOpen();
        GameObject* prompt = Manager().rateUsContent.Get();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(Controls::IsShown(prompt), c.asked);
        EXPECT_EQ(Manager().InputManager->InputEnabled(), !c.asked) << "the puzzle ignores touches under it";
        if (!c.asked) continue;
        UrlOpener::Instance().ClearOpened();
        EXPECT_EQ(Click("RateButton"), UiClickResult::NotInteractable) << "no star chosen yet";
        EXPECT_EQ(Click("Star2"), UiClickResult::Clicked);
        EXPECT_EQ(Click("Star" + std::to_string(c.stars)), UiClickResult::Clicked);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(Controls::IsShown(prompt->Find("Card/Stars/Star" + std::to_string(i) + "/Filled")),
                      i <= c.stars);
        EXPECT_EQ(Click("RateButton"), UiClickResult::Clicked);
        EXPECT_FALSE(Controls::IsShown(prompt));
        EXPECT_TRUE(Manager().InputManager->InputEnabled());
        const bool good = c.stars > 3;
        EXPECT_EQ(game->app->Prefs().GetInt("RATE_US"), good ? 1 : 0);
        ASSERT_EQ(UrlOpener::Instance().Opened().size(), good ? 1u : 0u);
        if (good) {
            EXPECT_EQ(UrlOpener::Instance().Opened()[0], Manager().StorePageUrl);
        }
    }
}

// Closing the prompt over an open store leaves the puzzle deaf until the store closes too.
TEST_F(LevelEnd, ClosingThePromptKeepsAnotherOverlaysBlock) {
    Game("overlays");
    ASSERT_TRUE(Start()) << game->lastError;
    PassAndOpen();
    InputManager& input = *Manager().InputManager;
    input.BlockInput("store");
    ASSERT_TRUE(Controls::IsShown(Manager().rateUsContent.Get()));
    EXPECT_EQ(Click("Star1"), UiClickResult::Clicked);
    EXPECT_EQ(Click("RateButton"), UiClickResult::Clicked);
    EXPECT_FALSE(input.InputEnabled());
    input.UnblockInput("store");
    EXPECT_TRUE(input.InputEnabled());
}

TEST_F(LevelEnd, TheWalletCountsAndTheCoinsFlyFromThePool) {
    Game("wallet", {}, {{"RATE_US", 1}});
    ASSERT_TRUE(Start()) << game->lastError;
    game->RunSeconds(0.2);
    GameManager& gm = Manager();
    PlayerPreferences& p = Progress();
    p.SetCoin(1250, false);
    EXPECT_EQ(Controls::GetText(gm.coinText.Get()), "1250");
    p.SetCoin(250, true);
    game->RunSeconds(0.5);
    const float midway = gm.ShownCoin();
    EXPECT_GT(midway, 1250);
    EXPECT_LT(midway, 1500);
    EXPECT_EQ(Controls::GetText(gm.coinText.Get()), std::to_string(static_cast<int>(std::lround(midway))));
    // The label is no source: a count goes from the number on show, whatever the label says.
    Controls::SetText(gm.coinText.Get(), "garbage");
    p.SetCoin(100, true);
    game->RunSeconds(1.1);
    EXPECT_EQ(Controls::GetText(gm.coinText.Get()), "1600");

    // Two flights of 10 a moment apart share the 10 pooled icons; every icon is back in the pool at the end.
    BasicPool& pool = gm.CoinPool();
    auto flying = [&pool] {
        int n = 0;
        for (const ObjRef& o : pool.Objects())
            if (o.Get() && o->ActiveSelf()) ++n;
        return n;
    };
    GameObject* parent = gm.coinPoolParent.Get();
    gm.CoinAnimation(Vec3(540, 800, 0), Controls::CanvasPosition(gm.coinText.Get()), 10, parent);
    game->RunSeconds(0.1);
    const int first = flying();
    EXPECT_GT(first, 0);
    gm.CoinAnimation(Vec3(540, 800, 0), Controls::CanvasPosition(gm.coinText.Get()), 10, parent);
    game->RunSeconds(0.5);
    EXPECT_EQ(flying(), 10) << "the second flight took only what was free";
    game->RunSeconds(2.5);
    EXPECT_EQ(flying(), 0);
}

}  // namespace
