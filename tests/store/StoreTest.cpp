// The store, the rope skins, the environments and the gift box, played through the headless game: taps on
// the named controls, the saved progress, telemetry and the scene's objects.

#include <algorithm>
#include <set>

#include "ads/AdManager.h"
#include "app/store/StoreContent.h"
#include "gameplay/InputManager.h"
#include "outcome/GiftController.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TubeRenderer.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Widgets.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/PuzzleGame.h"
#include "store/EnvironmentManager.h"
#include "store/PlayerPreferences.h"
#include "store/SkinManager.h"
#include "store/Store.h"

using namespace platform;

namespace {

// A headless game on fixture levels whose saved progress can be set before the game scene is built.
class StoreGame : public PuzzleGame {
  public:
    // `config` is the remote configuration as JSON text. It is written to a file and named in the
    // options here because the game has to know it before Start. When empty, the options keep what
    // they had.
    StoreGame(const std::string& name,
              std::initializer_list<std::string> levels = {"001_crossing.json", "000_one_rope.json"},
              const std::string& config = "")
        : PuzzleGame(name, levels) {
        if (!config.empty()) game.options.configFile = game.WriteFile("config.json", config);
    }
    // Starts the run with `seed(prefs)` applied before the store reads the saved progress.
    template <typename F>
    bool StartWith(F seed) {
        // The input object is shared by the whole process, so touches left by an earlier game are
        // cleared first.
        Input::Instance().Reset();
        if (!game.Start()) return false;
        game.app->Prefs().SetInt(Constants::TutorialString, 1);
        // Runs after the tutorial value is written, so a seed may replace it, and before the
        // frames that bring up the game scene.
        seed(game.app->Prefs());
        // At most 1800 frames. A game that is not ready by then makes the start return false
        // instead of hanging the test.
        for (int i = 0; i < 60 * 30 && !Ready(); ++i) game.app->Frame(GameApp::kHeadlessFrameTime);
        if (Ready() && Manager().TutorialManager) Manager().TutorialManager->FinishTutorial();
        return Ready();
    }
    bool Start() {
        return StartWith([](PreferenceStore&) {});
    }

    Store& TheStore() const { return *Manager().Store; }
    // The store's pages are told apart by position: ropes first, environments second. With a page
    // missing, `at` throws.
    Page& RopePage() const { return *TheStore().mPages.at(0); }
    Page& EnvironmentPage() const { return *TheStore().mPages.at(1); }
    PlayerPreferences& Player() const { return *PlayerPreferences::instance(); }
    EnvironmentManager& Environments() const { return *Manager().EnvironmentManager; }
    GiftController& Gift() const { return *Manager().giftController; }
    std::vector<int32_t> OwnedRopes() const { return Player().GetMyRopeList().ropeList; }
    std::vector<int32_t> OwnedEnvironments() const { return Player().GetMyEnvironmentList().environmentList; }
    // An object that is not found counts as not shown, just like one that is inactive itself or
    // through a parent.
    bool Shown(const std::string& path) const {
        GameObject* o = game.app->World().Find(path);
        return o && o->ActiveInHierarchy();
    }
    // False as well when the object or its Button is missing.
    bool Interactable(const std::string& path) const {
        GameObject* o = game.app->World().Find(path);
        Button* b = o ? o->GetComponent<Button>() : nullptr;
        return b && b->CanBeTapped();
    }
    // Empty when the object or its text is missing. The type is written with its namespace because
    // this method's name hides it inside the class.
    std::string Text(const std::string& path) const {
        GameObject* o = game.app->World().Find(path);
        platform::Text* t = o ? o->GetComponent<platform::Text>() : nullptr;
        return t ? t->text : "";
    }
    // Runs frame by frame until `done` holds or `seconds` pass; the game time it took.
    template <typename F>
    double RunUntil(F done, double seconds) {
        const double start = game.app->World().Time().gameTime;
        // `done` is asked before each frame, so a condition that already holds costs no time. The
        // loop also ends quietly at the time limit, so a caller has to check the condition or the
        // time returned.
        while (!done() && game.app->World().Time().gameTime - start < seconds)
            game.app->Frame(GameApp::kHeadlessFrameTime);
        return game.app->World().Time().gameTime - start;
    }
    // Owns every rope skin but the ids given, for a page with exactly those locked.
    static void OwnRopesBut(PreferenceStore& prefs, std::vector<int32_t> locked) {
        // Written straight into the store as JSON, for use in a seed. Skin 0 is put in whatever
        // `locked` says, so {4, 7} gives 0, 1, 2, 3, 5, 6, 8, 9, 10.
        std::string list = "{\"ropeList\":[0";
        for (int id = 1; id <= 10; ++id)
            if (std::find(locked.begin(), locked.end(), id) == locked.end()) list += "," + std::to_string(id);
        prefs.SetString("ROPE_LIST", list + "]}");
    }
    // Environment 5 is the default and comes first, whatever `locked` says; {2} gives 5, 0, 1, 3,
    // 4, 6.
    static void OwnEnvironmentsBut(PreferenceStore& prefs, std::vector<int32_t> locked) {
        std::string list = "{\"environmentList\":[5";
        for (int id : {0, 1, 2, 3, 4, 6})
            if (std::find(locked.begin(), locked.end(), id) == locked.end()) list += "," + std::to_string(id);
        prefs.SetString("ENVIRONMENT_LIST", list + "]}");
    }
};

// Keys and values go into two arrays matched by position: {{"opennow_rope", "5"}} gives keys
// ["opennow_rope"] and values ["5"]. Nothing is escaped, so neither may hold quotes.
std::string Config(std::initializer_list<std::pair<const char*, const char*>> kv) {
    std::string keys, values;
    for (const auto& [k, v] : kv) {
        keys += (keys.empty() ? "\"" : ",\"") + std::string(k) + "\"";
        values += (values.empty() ? "\"" : ",\"") + std::string(v) + "\"";
    }
    return R"({"tag":"t","data":{"keys":[)" + keys + R"(],"values":[)" + values + "]}}";
}

// Only quiets the console. Each test builds its own StoreGame, because the seed, configuration and
// levels must be settled before the start.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::SetConsole(false); }
    void TearDown() override { Log::SetConsole(true); }
};

// ---- Open-now ---------------------------------------------------------------------------------------------

TEST_F(StoreTest, OpenNowSpendsThePriceOwnsOneLockedSkinAtOnceAndEquipsItAfterTheFlicker) {
    // With a price of 5, the 5 coins given below pay for exactly one skin and leave 0.
    StoreGame g("open_now", {"001_crossing.json"}, Config({{"opennow_rope", "5"}}));
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Player().SetCoin(5, false);
    g.Do("click StoreButton");
    g.Run(0.1);
    ASSERT_TRUE(g.Shown("Canvas/Store"));
    // The open store covers most of the screen.
    UiRect panel;
    ASSERT_TRUE(UiScreenRect(*g.game.app->World().Find("Canvas/Store/Panel"), 1080, 1920, panel));
    EXPECT_GT(panel.Size().x * panel.Size().y, 0.6f * 1080 * 1920);
    EXPECT_FALSE(g.Manager().InputManager->InputEnabled()) << "the puzzle ignores touches under the store";
    EXPECT_FALSE(g.Shown("Canvas/SkipButton"));
    g.Do("click OpenNowButton");

    // At once: paid, one more skin owned and stored, the event and the transaction; not yet equipped.
    EXPECT_FLOAT_EQ(g.Player().GetCoin(), 0);
    const std::vector<int32_t> owned = g.OwnedRopes();
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0], 0);
    // The prize is drawn at random, so it is read from the list: the default skin comes first and
    // a new one is added at the end.
    const int32_t prize = owned[1];
    EXPECT_EQ(g.game.app->Prefs().GetString("ROPE_LIST", ""),
              "{\"ropeList\":[0," + std::to_string(prize) + "]}");
    EXPECT_EQ(g.game.app->Prefs().GetInt("ROPES", -1), 0);
    ASSERT_EQ(g.game.Events("rope_open_now_tapped").size(), 1u);
    const auto tx = g.game.Transactions("rope_store_unlock_random");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0]["amount"], -5);
    EXPECT_EQ(tx[0]["final_amount"], 0);
    EXPECT_FALSE(g.Interactable("Canvas/Store/ROPESPage/OpenNowButton")) << "no second unlock while it runs";

    // The flicker lasts at most 8 x 0.5 s and the prize's 0.5 s; then the prize is on.
    const double took = g.RunUntil([&] { return g.game.app->Prefs().GetInt("ROPES", 0) == prize; }, 6);
    // 8 x 0.5 + 0.5 is 4.5 s, with 0.1 s spare for whole frames. RunUntil was given 6 s, so a
    // prize that is never equipped fails here.
    EXPECT_LE(took, 4.6);
    EXPECT_GE(took, 0.5);
    const auto equipped = g.game.Events("store_rope_equipped");
    ASSERT_EQ(equipped.size(), 1u);
    Item* item = g.RopePage().ItemById(prize);
    ASSERT_TRUE(item);
    EXPECT_EQ(equipped[0]["key_string1"], "item");
    EXPECT_EQ(equipped[0]["value_string1"], item->mItem.itemName);
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(item->mIcon->GetComponent<Image>()->sprite, item->mItem.itemIcon) << "the prize shows its icon";
    // The skin is on the live ropes.
    const bool chain = !item->mItem.RopeLinks.empty();
    // The drawn skin may be a chain or a tube, so the ropes are compared with the item's own data,
    // not with a fixed kind.
    for (const Ref<Rope>& r : g.Levels().Ropes) EXPECT_EQ(r->IsChain(), chain);
}

// The whole way: level 1 pays its 5 coins, and a store whose rope page costs 5 sells a skin for them.
TEST_F(StoreTest, CoinsEarnedOnTheFirstLevelOpenARopeSkin) {
    // The one-rope level comes first here, so that it is level 1 and a single move passes it.
    StoreGame g("earn_and_open", {"000_one_rope.json", "001_crossing.json"}, Config({{"opennow_rope", "5"}}));
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.TapMove(1, 0);  // both handles on one rod: level 1 is passed
    // The coin button can be tapped only some time after the level is passed; a click sent earlier
    // would be lost.
    g.RunUntil([&] { return g.Interactable("Canvas/LevelCompletedPanel/Card/rewardContent/coinButton"); }, 8);
    g.Do("click coinButton");
    g.RunUntil([&] { return g.Player().GetCoin() >= 5; }, 5);
    // The wait above accepts 5 or more, so the exact reward is checked separately.
    ASSERT_FLOAT_EQ(g.Player().GetCoin(), 5);
    // The next level has to be ready before the store is opened.
    g.RunUntil([&] { return g.Ready(); }, 5);
    g.Do("click StoreButton");
    g.Run(0.2);
    g.Do("click OpenNowButton");
    // Longer than the 4.5 s that the longest flicker and the prize's frame take together.
    g.Run(5);
    EXPECT_EQ(g.game.Events("rope_open_now_tapped").size(), 1u);
    const auto tx = g.game.Transactions("rope_store_unlock_random");
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0]["amount"], -5);
    const std::vector<int32_t> owned = g.OwnedRopes();
    ASSERT_EQ(owned.size(), 2u);
    EXPECT_EQ(owned[0], 0);
    EXPECT_EQ(g.game.app->Prefs().GetInt("ROPES", -1), owned[1]);
    const auto equipped = g.game.Events("store_rope_equipped");
    ASSERT_EQ(equipped.size(), 1u);
    EXPECT_EQ(equipped[0]["value_string1"], g.RopePage().ItemById(owned[1])->mItem.itemName);
}

// The purchase is stored at the tap and the equipping comes at the end of the flicker, so closing
// in between must keep the first and drop the second.
TEST_F(StoreTest, ClosingTheStoreMidFlickerLeavesThePrizeOwnedButNotEquipped) {
    StoreGame g("open_now_closed", {"001_crossing.json"}, Config({{"opennow_rope", "5"}}));
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Player().SetCoin(5, false);
    g.Do("click StoreButton");
    g.Run(0.1);
    g.Do("click OpenNowButton");
    // Past the first half-second step but before the end: with this many skins locked a flicker
    // runs, and the whole then takes at least 1 s.
    g.Run(0.6);
    g.Do("click CloseButton");
    // Longer than the longest flicker, so a sequence that kept running behind the closed store
    // would have equipped the prize by now.
    g.Run(6);
    EXPECT_TRUE(g.game.Events("store_rope_equipped").empty());
    EXPECT_EQ(g.game.app->Prefs().GetInt("ROPES", -1), 0);
    ASSERT_EQ(g.OwnedRopes().size(), 2u);
    EXPECT_TRUE(g.Manager().InputManager->InputEnabled()) << "closing gives the puzzle its input back";
    const int32_t prize = g.OwnedRopes()[1];
    // Shown again, the page finds the prize owned: icon on, the old skin still framed.
    g.Do("click StoreButton");
    g.Run(0.1);
    Item* item = g.RopePage().ItemById(prize);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->IsOpened);
    EXPECT_EQ(item->mIcon->GetComponent<Image>()->sprite, item->mItem.itemIcon);
    EXPECT_TRUE(g.RopePage().ItemById(0)->IsSelected());
}

// With one or two locked items no flicker runs (the prize is framed for 0.5 s); with three it moves between
// the two that stay locked, and never frames the prize early.
TEST_F(StoreTest, TheFlickerRunsOnlyOverTheItemsThatStayLocked) {
    struct Case {
        std::vector<int32_t> locked;
        bool flicker;
    };
    // One locked item is won at the tap, which leaves none, one or two others. A flicker needs two
    // to move between, so only the last case has one.
    for (const Case& c : {Case{{4}, false}, Case{{4, 7}, false}, Case{{4, 7, 9}, true}}) {
        SCOPED_TRACE(std::to_string(c.locked.size()) + " locked");
        StoreGame g("flicker" + std::to_string(c.locked.size()), {"001_crossing.json"});
        ASSERT_TRUE(g.StartWith([&](PreferenceStore& p) { StoreGame::OwnRopesBut(p, c.locked); }));
        // Exactly the default price of the rope page, so the unlock leaves nothing for a second
        // one; the last check of the loop relies on that.
        g.Player().SetCoin(1000, false);
        g.Do("click StoreButton");
        g.Run(0.1);
        ASSERT_TRUE(g.Interactable("Canvas/Store/ROPESPage/OpenNowButton"));
        g.Do("click OpenNowButton");
        const std::vector<int32_t> owned = g.OwnedRopes();
        // Found as the one id that was locked before the tap and is owned after it; -1 means
        // nothing was granted.
        int32_t prize = -1;
        for (int32_t id : c.locked)
            if (std::find(owned.begin(), owned.end(), id) != owned.end()) prize = id;
        ASSERT_NE(prize, -1);
        std::set<int32_t> framedOthers;
        double prizeFramedAt = -1;
        const double start = g.game.app->World().Time().gameTime;
        // The condition doubles as a probe. On each frame it notes which other items are framed
        // and when the prize is first framed, and only then asks whether the prize is on, so the
        // last frame is looked at too.
        const double took = g.RunUntil(
            [&] {
                for (int32_t id : c.locked)
                    if (id != prize && g.RopePage().ItemById(id)->IsSelected()) framedOthers.insert(id);
                if (prizeFramedAt < 0 && g.RopePage().ItemById(prize)->IsSelected())
                    prizeFramedAt = g.game.app->World().Time().gameTime - start;
                return g.game.app->Prefs().GetInt("ROPES", 0) == prize;
            },
            6);
        EXPECT_EQ(!framedOthers.empty(), c.flicker);
        // If the prize is framed 2.0 s in and equipped at 2.5 s, the difference is 0.5. A prize
        // framed early, during the flicker, would make it larger.
        EXPECT_NEAR(took - prizeFramedAt, 0.5, 0.05) << "the prize is framed only for the last half second";
        if (c.flicker) {
            // At least one half-second step of flicker, and then the prize's own half second.
            EXPECT_GE(took, 1.0);
        } else {
            EXPECT_NEAR(took, 0.5, 0.05);
        }
        EXPECT_FALSE(g.Interactable("Canvas/Store/ROPESPage/OpenNowButton")) << "the balance is spent";
    }
}

// ---- Video coins and remote prices ------------------------------------------------------------------------

TEST_F(StoreTest, StoreVideoCoinsAreTheBalanceAtOnceCountedIntoTheWalletLaterAndOpenNowIsRechecked) {
    // No configuration is given, so the defaults hold: a price of 1000 and 200 coins for a video.
    StoreGame g("video_coins", {"001_crossing.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Player().SetCoin(900, false);
    // The store looks for a video when it is shown.
    g.RunUntil([&] { return g.Manager().AdManager->IsRewardedReady(); }, 20);
    g.Do("click StoreButton");
    g.Run(0.1);
    ASSERT_TRUE(g.Interactable("Canvas/Store/VideoRewardedButton"));
    // 900 coins are short of the 1000 a skin costs; the 200 from the video will lift the balance
    // over it.
    EXPECT_FALSE(g.Interactable("Canvas/Store/ROPESPage/OpenNowButton"));
    g.Do("click VideoRewardedButton");
    ASSERT_EQ(g.game.Events("rope_rw_pluscoin_tapped").size(), 1u);
    // The simulated video plays to its end; its reward runs the store's flow.
    g.RunUntil([&] { return !g.game.Transactions("store_get300_button").empty(); }, 12);
    ASSERT_EQ(g.game.Transactions("store_get300_button").size(), 1u);
    EXPECT_FLOAT_EQ(g.Player().GetCoin(), 1100) << "stored the moment the video paid";
    EXPECT_EQ(g.game.Transactions("store_get300_button")[0]["amount"], 200);
    EXPECT_EQ(g.game.Transactions("store_get300_button")[0]["final_amount"], 1100);
    EXPECT_EQ(g.Text("Canvas/TopBar/CoinPanel/CoinText"), "900") << "the wallet waits for the flying coins";
    EXPECT_TRUE(g.Interactable("Canvas/Store/ROPESPage/OpenNowButton")) << "re-checked after the credit";
    EXPECT_FALSE(g.Interactable("Canvas/Store/VideoRewardedButton"));
    // Long enough for the flying coins to land, after which the wallet's text has caught up with
    // the balance.
    g.Run(3.5);
    EXPECT_EQ(g.Text("Canvas/TopBar/CoinPanel/CoinText"), "1100");
}

TEST_F(StoreTest, ARemotePriceOrRewardThatIsNotPositiveTakesItsDefault) {
    // Covers a negative price, a zero price and a negative reward. Each is replaced by its own
    // default and none is merely raised to zero.
    StoreGame g("bad_prices", {"001_crossing.json"},
                Config({{"opennow_rope", "-5"}, {"opennow_environment", "0"}, {"rewarded_coin", "-200"}}));
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    EXPECT_EQ(g.RopePage().OpenCoinValue, 1000);
    EXPECT_EQ(g.EnvironmentPage().OpenCoinValue, 2000);
    EXPECT_EQ(g.TheStore().RewardedCointValue, 200);
    g.Player().SetCoin(10, false);
    // Called directly, not by a tap, so that the method itself has to refuse: 10 coins do not
    // cover 1000. Had the -5 been taken as the price, the unlock would have gone through and left
    // 15.
    g.RopePage().OpenNow();
    EXPECT_FLOAT_EQ(g.Player().GetCoin(), 10) << "a negative price must not pay the player";
    EXPECT_EQ(g.OwnedRopes().size(), 1u);
}

// ---- Saved cosmetics that do not fit
// ------------------------------------------------------------------------

TEST_F(StoreTest, AnEquippedIdMissingFromItsPageFallsBackToTheFirstItemAndIsStored) {
    struct Case {
        const char* key;
        int saved, expected;
    };
    // Ids beyond the page and a negative one. The fallback is the page's own default, which is 0
    // for ropes but 5 for environments.
    for (const Case& c : {Case{"ROPES", 99, 0}, Case{"ENVIRONMENTS", 42, 5}, Case{"ENVIRONMENTS", -1, 5}}) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.saved));
        StoreGame g(std::string("bad_id_") + c.key + std::to_string(c.saved), {"001_crossing.json"});
        ASSERT_TRUE(g.StartWith([&](PreferenceStore& p) { p.SetInt(c.key, c.saved); }));
        // The fallback -7 is expected by no case, so a missing key cannot pass for a stored one.
        EXPECT_EQ(g.game.app->Prefs().GetInt(c.key, -7), c.expected);
        // The environment shown has to agree with the corrected value, not just the saved number.
        if (std::string(c.key) == "ENVIRONMENTS") {
            EXPECT_EQ(g.Environments().CurrentIndex(), 5);
        }
    }
}

TEST_F(StoreTest, AnEnvironmentOutsideTheListTakesTheDefaultAndAnUnknownEquipActionChangesNothing) {
    StoreGame g("env_index", {"001_crossing.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Moves away from the default first; otherwise the return to 5 could not be told from no
    // change at all.
    g.Environments().SetEnvoriment(3);
    g.Environments().SetEnvoriment(42);
    EXPECT_EQ(g.Environments().CurrentIndex(), 5);
    const Color before = g.Levels().Ropes[0]->MyColor;
    InventoryItem item;
    // Item 2 exists on both pages, so it is the unknown action, and not the id, that makes Invoke
    // return false.
    item.ItemID = 2;
    EXPECT_FALSE(g.Manager().SkinManager->Invoke("SetHatActive", item));
    EXPECT_EQ(g.Environments().CurrentIndex(), 5);
    EXPECT_EQ(g.Levels().Ropes[0]->MyColor.r, before.r);
}

// ---- Skins on ropes and templates
// ---------------------------------------------------------------------------

TEST_F(StoreTest, SkinsReachTheLiveRopesAndTheRopesOfLaterLevels) {
    StoreGame g("later_levels", {"001_crossing.json", "000_one_rope.json", "001_crossing.json"});
    ASSERT_TRUE(g.StartWith([](PreferenceStore& p) { StoreGame::OwnRopesBut(p, {}); }));
    // A chain skin: live ropes lose the tube and get links in their own colour; templates only keep it.
    g.Do("equip ROPES 3");
    for (const Ref<Rope>& r : g.Levels().Ropes) {
        ASSERT_TRUE(r->IsChain());
        EXPECT_FALSE(r->mExtrudedRenderer->Enabled());
        const auto& links = r->mChainRenderer->LinkInstances();
        // Also guards the access to the first link below.
        ASSERT_GT(links.size(), 10u);
        EXPECT_EQ(links[0]->GetComponentInChildren<MeshRenderer>(true)->material->color.r, r->MyColor.r);
    }
    // Compares the material objects and not their colours. With one material shared by both ropes,
    // tinting the second would recolour the first.
    EXPECT_NE(g.Levels()
                  .Ropes[0]
                  ->mChainRenderer->LinkInstances()[0]
                  ->GetComponentInChildren<MeshRenderer>(true)
                  ->material,
              g.Levels()
                  .Ropes[1]
                  ->mChainRenderer->LinkInstances()[0]
                  ->GetComponentInChildren<MeshRenderer>(true)
                  ->material)
        << "each rope tints its own links";
    Rope* tmpl = g.Levels().mRopeTemplates[0]->GetComponent<Rope>();
    EXPECT_TRUE(tmpl->IsChain());
    EXPECT_TRUE(tmpl->mChainRenderer->LinkInstances().empty()) << "a template only stores the skin";
    g.Manager().NextLevel();
    g.Run(1);
    // The list is read again after each change of level, since it now holds the new level's ropes.
    for (const Ref<Rope>& r : g.Levels().Ropes) {
        EXPECT_TRUE(r->IsChain());
        EXPECT_GT(r->mChainRenderer->LinkInstances().size(), 10u);
    }
    // A patterned tube skin: the tube again, with the pattern, on this level and the next.
    g.Do("equip ROPES 2");
    g.Manager().NextLevel();
    g.Run(1);
    const std::string stripes = g.Manager().SkinManager->RopeMaterials.at("RopeStripes")->texture;
    for (const Ref<Rope>& r : g.Levels().Ropes) {
        EXPECT_FALSE(r->IsChain());
        // The chain skin had switched the tube's renderer off, so going back to a tube has to
        // switch it on again.
        EXPECT_TRUE(r->mExtrudedRenderer->Enabled());
        // Textures are compared instead of materials because each rope's material carries that
        // rope's own colour.
        EXPECT_EQ(r->mExtrudedRenderer->material->texture, stripes);
        EXPECT_EQ(r->mExtrudedRenderer->material->color.g, r->MyColor.g)
            << "the pattern takes the rope's colour";
    }
}

// ---- Environments
// -------------------------------------------------------------------------------------------

TEST_F(StoreTest, SwitchingEnvironmentsKeepsOneClonePerPieceAndShowingAPageAgainKeepsClonesAndLinks) {
    StoreGame g("clones", {"001_crossing.json"});
    ASSERT_TRUE(g.StartWith([](PreferenceStore& p) {
        StoreGame::OwnRopesBut(p, {});
        StoreGame::OwnEnvironmentsBut(p, {});
    }));
    auto clones = [&] {
        // Destroyed objects stay in the world until this flush, and without it a clone just
        // removed would still be counted.
        g.game.app->World().FlushDestroys();
        int n = 0;
        for (ObjectId id : g.game.app->World().Roots())
            if (GameObject* o = g.game.app->World().Get(id); o && o->Name() == "Fireflies (clone)") ++n;
        return n;
    };
    g.Do("equip ENVIRONMENTS 2");  // night: its fireflies are cloned
    EXPECT_EQ(clones(), 1);
    // Leaving the night must remove its clone, and coming back must make one again, not two.
    g.Do("equip ENVIRONMENTS 3");
    EXPECT_EQ(clones(), 0);
    g.Do("equip ENVIRONMENTS 2");
    EXPECT_EQ(clones(), 1);
    // The manager's own count has to agree with what is really in the world.
    EXPECT_EQ(g.Environments().CloneCount(), 1);

    // Each page show re-applies what is on: the same clone and the same chain links stay.
    g.Do("equip ROPES 6");
    // Ids are kept instead of pointers: an object made anew gets another id, and looking up the
    // old one finds nothing, so the last two checks tell a kept object from an equal new one.
    const ObjectId link = g.Levels().Ropes[0]->mChainRenderer->LinkInstances()[0].Id();
    ObjectId clone;
    // Only a piece that has been cloned holds an object here, and the count above showed there is
    // just one.
    for (const auto& piece : g.Environments().EnvorimentInfo[2].Envoriments)
        if (piece.InsObj) clone = piece.InsObj.Id();
    // Each round shows both pages, and the second round shows them again after a full close.
    for (int i = 0; i < 2; ++i) {
        g.Do("click StoreButton");
        g.Run(0.1);
        g.Do("click TabEnvironments");
        g.Run(0.1);
        g.Do("click CloseButton");
        g.Run(0.1);
    }
    EXPECT_EQ(clones(), 1);
    EXPECT_TRUE(g.game.app->World().Get(clone)) << "the clone was not made anew";
    EXPECT_TRUE(g.game.app->World().Get(link)) << "the links were not made anew";
}

TEST_F(StoreTest, AnEnvironmentRecoloursTheRopesItHasColoursFor) {
    StoreGame g("recolour", {"001_crossing.json"});
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    g.Do("equip ENVIRONMENTS 0");
    const CompleteEnvoriment& meadow = g.Environments().EnvorimentInfo[0];
    // Colours go by position: rope i takes the colour of material i.
    for (size_t i = 0; i < g.Levels().Ropes.size(); ++i)
        EXPECT_EQ(g.Levels().Ropes[i]->MyColor.b, meadow.RopeMaterials[i]->color.b) << "rope " << i;
    // The templates are recoloured as well as the live ropes.
    for (size_t i = 0; i < g.Levels().mRopeTemplates.size(); ++i)
        EXPECT_EQ(g.Levels().mRopeTemplates[i]->GetComponent<Rope>()->MyColor.b,
                  meadow.RopeMaterials[i]->color.b);
    // One colour short: the live rope that has none keeps its own.
    CompleteEnvoriment shortOne = meadow;
    // Cut in a copy, so the environment that is on keeps its full set. What remains is the colour
    // for rope 0 alone.
    shortOne.RopeMaterials.resize(1);
    const Color second = g.Levels().Ropes[1]->MyColor;
    // Adding to the list may move its elements, so `meadow` must not be used after this.
    g.Environments().EnvorimentInfo.push_back(shortOne);
    // The index of the environment just added, which is the last.
    g.Environments().SetEnvoriment(static_cast<int>(g.Environments().EnvorimentInfo.size()) - 1);
    EXPECT_EQ(g.Levels().Ropes[1]->MyColor.r, second.r);
}

// ---- The gift box -----------------------------------------------------------------------------------------

TEST_F(StoreTest, TheGiftGrantsExactlyOneUnownedCosmeticTheMomentTheVideoEnds) {
    // The gift is drawn at random, so several seeds are played to vary the draw between the two
    // pages.
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        StoreGame g("gift" + std::to_string(seed), {"001_crossing.json"});
        // Has to be set before StartWith starts the game.
        g.game.options.seed = seed;
        ASSERT_TRUE(g.StartWith([](PreferenceStore& p) {
            StoreGame::OwnRopesBut(p, {3, 8});
            StoreGame::OwnEnvironmentsBut(p, {2});
            // A full bar, so that the reset to 0 can be seen once the box is opened.
            p.SetInt("GIFT_EXPERIENCE", 100);
        }));
        g.Manager().OpenGiftScreen();
        g.Run(0.1);
        EXPECT_EQ(g.Player().GetGiftExp(), 0) << "a new box resets the bar";
        EXPECT_TRUE(g.Shown("Canvas/GiftPanel/openButton"));
        g.Gift().OpenGift();  // the rewarded video finished
        const size_t owned = g.OwnedRopes().size() + g.OwnedEnvironments().size();
        // The seed left 9 ropes and 6 environments owned, 15 in all, with three still locked. One
        // granted makes 16, which is 11 + 7 - 2. The 11 and 7 are the ids OwnRopesBut and
        // OwnEnvironmentsBut know.
        EXPECT_EQ(owned, 11u + 7u - 2u) << "one of the three stored before any animation";
        // Leaves time for the opening animation, after which the continue control and the ray are
        // shown.
        g.Run(5);
        EXPECT_TRUE(g.Shown("Canvas/GiftPanel/continueButton"));
        EXPECT_TRUE(g.Shown("Canvas/GiftPanel/Ray"));
        g.Do("click continueButton");
        g.Run(0.1);
        EXPECT_FALSE(g.Shown("Canvas/GiftPanel"));
        const auto events = g.game.Events("equip_continue_tapped");
        ASSERT_EQ(events.size(), 1u);
        // The granted one is the one now equipped on its page.
        const int rope = g.game.app->Prefs().GetInt("ROPES", 0),
                  env = g.game.app->Prefs().GetInt("ENVIRONMENTS", 5);
        // No other rope can have been granted, since 3 and 8 were the only ones locked.
        const bool ropeGranted = rope == 3 || rope == 8;
        // Exactly one of the two must hold: a rope was equipped or environment 2 was, never both
        // and never neither.
        EXPECT_NE(ropeGranted, env == 2);
        EXPECT_EQ(events[0]["value_string1"], ropeGranted
                                                  ? g.RopePage().ItemById(rope)->mItem.itemName
                                                  : g.EnvironmentPage().ItemById(env)->mItem.itemName);
        EXPECT_TRUE(g.game.Events("store_rope_equipped").empty()) << "no store telemetry from the gift";
    }
}

TEST_F(StoreTest, GivingTheGiftUpGrantsNothingAndTheGiveUpControlComesAfterItsDelay) {
    // A delay of 1 s puts the first look, at 0.5 s, before it and the second, at 1.5 s, after it.
    StoreGame g("gift_give_up", {"001_crossing.json"}, Config({{"gift_skiptext_interval", "1"}}));
    ASSERT_TRUE(g.Start()) << g.game.lastError;
    // Taken before the screen opens, to compare the whole list afterwards and not just its length.
    const auto ropes = g.OwnedRopes();
    g.Manager().OpenGiftScreen();
    g.Run(0.5);
    EXPECT_FALSE(g.Shown("Canvas/GiftPanel/closeButton"));
    g.Run(1.0);
    EXPECT_TRUE(g.Shown("Canvas/GiftPanel/closeButton"));
    g.Do("click closeButton");
    g.Run(0.1);
    EXPECT_EQ(g.game.Events("rw_giftbox_skipped").size(), 1u);
    EXPECT_FALSE(g.Shown("Canvas/GiftPanel"));
    EXPECT_EQ(g.OwnedRopes(), ropes);
    // Just the default environment.
    EXPECT_EQ(g.OwnedEnvironments().size(), 1u);
}

TEST_F(StoreTest, TheGiftScreenAlwaysKeepsAWayOut) {
    // Nothing left to give: the continue control still closes the screen.
    {
        StoreGame g("gift_empty", {"001_crossing.json"});
        ASSERT_TRUE(g.StartWith([](PreferenceStore& p) {
            StoreGame::OwnRopesBut(p, {});
            StoreGame::OwnEnvironmentsBut(p, {});
        }));
        g.Manager().OpenGiftScreen();
        g.Run(0.1);
        // With every rope and environment owned there is nothing to draw, and the screen must
        // still move on to its continue control.
        g.Gift().OpenGift();
        g.Run(0.1);
        ASSERT_TRUE(g.Shown("Canvas/GiftPanel/continueButton"));
        g.Do("click continueButton");
        g.Run(0.1);
        EXPECT_FALSE(g.Shown("Canvas/GiftPanel"));
    }
    // Pressed while no video is ready, the open control comes back once one is.
    {
        StoreGame g("gift_no_video", {"001_crossing.json"});
        // With filling switched off in the settings the ad service offers no video, so the open
        // control starts out disabled. The file must be in place before the start.
        g.game.options.settingsFile = g.game.WriteFile("settings.json", R"({"AdService": {"Fill": false}})");
        ASSERT_TRUE(g.Start()) << g.game.lastError;
        g.Manager().OpenGiftScreen();
        g.Run(0.5);
        EXPECT_FALSE(g.Interactable("Canvas/GiftPanel/openButton"));
        // Called directly because the disabled control cannot be tapped.
        g.Gift().ShowRewarded();
        // Videos can be had from here on, and the wait below gives the service up to 40 s to get
        // one ready.
        g.Do("set \"Ad Service.Fill\" true");
        g.RunUntil([&] { return g.Interactable("Canvas/GiftPanel/openButton"); }, 40);
        // The wait ends at its limit too, so the control is checked once more.
        EXPECT_TRUE(g.Interactable("Canvas/GiftPanel/openButton"));
    }
}

// ---- Catalogues
// ---------------------------------------------------------------------------------------------

TEST_F(StoreTest, TheCataloguesHoldTheSkinsAndEnvironmentsTheStoreSells) {
    std::vector<InventoryItemList> pages;
    std::string error;
    // Reads the real catalogues from the assets folder, not fixtures, so removing a skin or an
    // icon there can fail this test.
    ASSERT_TRUE(ReadStorePages(KNOTLESS_ASSETS_DIR, pages, error)) << error;
    int chains = 0;
    for (const InventoryItem& i : pages[0].itemList) {
        // A skin with links is a chain; the others are tubes.
        chains += i.RopeLinks.empty() ? 0 : 1;
        // Checks the path just as the reader returned it, so it must lead to the file from where
        // the test runs.
        EXPECT_TRUE(std::filesystem::exists(i.itemIcon)) << i.itemIcon;
    }
    // Lower bounds, so the catalogues can grow without a change here.
    EXPECT_GE(pages[0].itemList.size(), 10u);
    EXPECT_GE(chains, 3);
    EXPECT_GE(pages[1].itemList.size(), 6u);
    for (const InventoryItem& i : pages[1].itemList)
        EXPECT_TRUE(std::filesystem::exists(i.itemIcon)) << i.itemIcon;
}

TEST_F(StoreTest, ABrokenCatalogueNamesItsFileAndMember) {
    struct Case {
        const char* text;
        const char* says;
    };
    // Each expected text names the member, with its index inside the list, and what was wrong. The
    // second item lacks its icon and material as well, yet the id's type is what gets reported, so
    // the order of the reader's checks matters here.
    const Case cases[] = {
        {R"({"Name": "HATS", "PageEvent": [], "itemList": [{"ItemID": 0, "itemName": "a", "itemIcon": "x.png"}]})",
         "Name: expected one of ROPES, ENVIRONMENTS, found \"HATS\""},
        {R"({"Name": "ROPES", "PageEvent": ["SetRopeActive"], "itemList": [{"ItemID": "0", "itemName": "a"}]})",
         "itemList[0].ItemID: expected an integer, found a string"},
        {R"({"Name": "ROPES", "PageEvent": ["SetRopeActive"], "itemList": [{"ItemID": 1, "itemName": "a", "itemIcon": "x.png", "RopeMaterial": "M"}]})",
         "itemList: the page must hold item 0, everyone's first"},
        {R"({"Name": "ROPES", "PageEvent": ["SetRopeActive"], "itemList": [{"ItemID": 0, "itemName": "a", "itemIcon": "x.png", "RopeMaterial": "M"}, {"ItemID": 0, "itemName": "b", "itemIcon": "y.png", "RopeMaterial": "M"}]})",
         "itemList[1].ItemID: the id 0 appears twice"},
        {R"({"Name": "ROPES", "PageEvent": ["SetRopeActive"], "itemList": [{"ItemID": 0, "itemName": "a", "itemIcon": "x.png"}]})",
         "itemList[0].RopeMaterial: a rope skin needs a RopeMaterial or RopeLinks"},
    };
    // Used only for its folder and WriteFile; this game is never started.
    HeadlessGame files("catalogues");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string file = files.WriteFile("page" + std::to_string(i) + ".json", cases[i].text);
        InventoryItemList list;
        std::string error;
        EXPECT_FALSE(ReadInventoryItemList(file, KNOTLESS_ASSETS_DIR, list, error));
        // The whole message is compared, file name included, so a second complaint added to it
        // would fail as well.
        EXPECT_EQ(error, file + ": " + cases[i].says);
    }
}

}  // namespace
