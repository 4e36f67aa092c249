// Saved progress through its public operations, on a real preference file in a test folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/Prefs.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "store/PlayerPreferences.h"
#include "telemetry/RemoteConfig.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A world, a preferences component and a store on a folder of its own for each test. The store
// stays open while MakePreferences replaces the world and the component, so saved values carry
// over from one component to the next within a test, as they would from one launch to the next.
class SavedProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        mFolder = fs::temp_directory_path() /
                  ("knotless-progress-" + std::to_string(getpid()) + "-" + info->name());
        // A run that was killed never reached TearDown, and a later process can get the same id.
        // Without this its file would be read as saved progress.
        fs::remove_all(mFolder);
        store.OpenInFolder(mFolder);
        // The store is open and in use, and the remote values are cleared, before MakePreferences,
        // whose first frame already reads the remote values.
        Prefs::Use(&store);
        RemoteConfig::GetInstance().Reset();
        MakePreferences();
    }
    void TearDown() override {
        // The store is a member and dies with the fixture, so Prefs must let go of the pointer
        // first.
        Prefs::Use(nullptr);
        store.Close();
        fs::remove_all(mFolder);
        RemoteConfig::GetInstance().Reset();
        Log::SetConsole(true);
    }
    // Called again by Remote, because a component reads the remote values on its first frame and
    // needs a new one to see others. The assignment to `world` destroys the old world, so `prefs`
    // has to be set again here, and a pointer kept from before the call is dangling.
    void MakePreferences() {
        world = std::make_unique<World>();
        prefs = &world->Create("PlayerPreferences").AddComponent<PlayerPreferences>();
        world->Frame(1.0f / 60);  // the first frame reads the remote values
        PlayerPreferences::Links links;
        links.updateCoin = [this](bool anim) { walletUpdates.push_back(anim); };
        // Read through `this` at each call, so a test can open and close the store simply by
        // changing the field.
        links.storeOpen = [this] { return storeOpen; };
        links.raiseStoreExclamation = [this] { ++exclamations; };
        prefs->Initialize(links);
        // The list is built at each call but points at the fixture's own pages, with prices 1000
        // for ropes and 2000 for environments.
        prefs->SetStorePages([this] {
            return std::vector<PlayerPreferences::StorePage>{{&ropes, 1000}, {&environments, 2000}};
        });
    }
    // Serves one remote value, sent as a JSON string even when it is a number. Key and value are
    // pasted in unescaped, so they must hold no quotes or backslashes. A failed assertion leaves
    // only this helper: the component is then not rebuilt, and the test goes on.
    void Remote(const std::string& key, const std::string& value) {
        ASSERT_TRUE(RemoteConfig::GetInstance().Init(R"({"tag":"t","data":{"keys":[")" + key +
                                                     R"("],"values":[")" + value + R"("]}})"));
        MakePreferences();
    }
    static InventoryItemList Page(PageName name, std::vector<int> ids) {
        InventoryItemList page;
        page.Name = name;
        for (int id : ids) {
            InventoryItem item;
            item.ItemID = id;
            item.itemName = "item" + std::to_string(id);
            item.itemIcon = "icon" + std::to_string(id) + ".png";
            page.itemList.push_back(item);
        }
        return page;
    }

    PreferenceStore store;
    std::unique_ptr<World> world;
    PlayerPreferences* prefs = nullptr;
    // Items 0 and 5 are owned by default, which leaves 1 and 2 on this page and 6 on the other to
    // be bought.
    InventoryItemList ropes = Page(PageName::ROPES, {0, 1, 2});
    InventoryItemList environments = Page(PageName::ENVIRONMENTS, {5, 6});
    // One entry for each updateCoin call, holding its animation flag.
    std::vector<bool> walletUpdates;
    bool storeOpen = false;
    int exclamations = 0;

  private:
    fs::path mFolder;
};

TEST_F(SavedProgress, AFirstLaunchReadsTheDefaultsAndStoresTheListsOnFirstRead) {
    EXPECT_EQ(prefs->GetCoin(), 0);
    EXPECT_EQ(prefs->GetCurrentByType(PageName::ROPES), 0);
    EXPECT_EQ(prefs->GetCurrentByType(PageName::ENVIRONMENTS), 5);
    EXPECT_EQ(prefs->GetGiftExp(), 0);
    EXPECT_TRUE(prefs->IsRateUsReady());
    EXPECT_TRUE(prefs->IsClaimCoinReady());
    // Must come before GetMyRopeList, since reading the list is what stores it.
    EXPECT_FALSE(store.HasKey("ROPE_LIST"));
    EXPECT_EQ(prefs->GetMyRopeList().ropeList, std::vector<int32_t>{0});
    EXPECT_EQ(store.GetString("ROPE_LIST"), R"({"ropeList":[0]})");
    EXPECT_EQ(prefs->GetMyEnvironmentList().environmentList, std::vector<int32_t>{5});
    EXPECT_EQ(store.GetString("ENVIRONMENT_LIST"), R"({"environmentList":[5]})");
    for (const char* key : {"COIN", "ROPES", "ENVIRONMENTS", "GIFT_EXPERIENCE", "RATE_US", "CLAIM_COIN"})
        EXPECT_FALSE(store.HasKey(key)) << key << " comes into being at its first write";

    prefs->SetCurrentByType(PageName::ENVIRONMENTS, 6);
    prefs->SetRateUs();
    prefs->SetClaimCoin();
    EXPECT_EQ(store.GetInt("ENVIRONMENTS"), 6);
    EXPECT_FALSE(prefs->IsRateUsReady());
    EXPECT_FALSE(prefs->IsClaimCoinReady());
}

// A second 3 changes nothing, and a new id goes to the end: 0, 3, then 1, not sorted.
TEST_F(SavedProgress, OwnedListsKeepFirstOwnedOrderAndTheirDefaults) {
    prefs->AddItemRopeList(3);
    prefs->AddItemRopeList(3);
    EXPECT_EQ(store.GetString("ROPE_LIST"), R"({"ropeList":[0,3]})");
    prefs->AddItemByType(PageName::ROPES, 1);
    EXPECT_EQ(store.GetString("ROPE_LIST"), R"({"ropeList":[0,3,1]})");

    // A rope list without 0 gets it back and stored at once; an environment list without 5 gets it in what is
    // returned, and stored only with the next addition.
    store.SetString("ROPE_LIST", R"({"ropeList":[2]})");
    EXPECT_EQ(prefs->GetMyRopeList().ropeList, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(store.GetString("ROPE_LIST"), R"({"ropeList":[2,0]})");
    store.SetString("ENVIRONMENT_LIST", R"({"environmentList":[2]})");
    EXPECT_EQ(prefs->GetMyEnvironmentList().environmentList, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(store.GetString("ENVIRONMENT_LIST"), R"({"environmentList":[2]})");
    EXPECT_TRUE(prefs->CheckItemByType(PageName::ENVIRONMENTS, 5));
    // The addition starts from the list as returned, with 5 already put back, so [2] is stored as
    // [2,5,6].
    prefs->AddItemByType(PageName::ENVIRONMENTS, 6);
    EXPECT_EQ(store.GetString("ENVIRONMENT_LIST"), R"({"environmentList":[2,5,6]})");
    EXPECT_FALSE(prefs->CheckItemByType(static_cast<PageName>(7), 0)) << "no page, nothing owned";
}

// In turn: no JSON, a string for the array, another member name, a string among the ids, a bare
// array, a fraction, and a number too large for 32 bits. Nothing is saved from a list that is
// partly good: [0,"3"] reads as [0], and 3 is not owned.
TEST_F(SavedProgress, ABrokenListReadsAsTheDefaultsAndIsKeptUntilTheNextRealChange) {
    const struct {
        const char* text;
    } cases[] = {{"not json"},
                 {R"({"ropeList":"0,3"})"},
                 {R"({"ropes":[0,3]})"},
                 {R"({"ropeList":[0,"3"]})"},
                 {R"([0,3])"},
                 {R"({"ropeList":[0,1.5]})"},
                 {R"({"ropeList":[0,99999999999]})"}};
    for (const auto& c : cases) {
        store.SetString("ROPE_LIST", c.text);
        // A new capture for each case, so an error logged for an earlier text cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(prefs->GetMyRopeList().ropeList, std::vector<int32_t>{0}) << c.text;
        EXPECT_FALSE(prefs->CheckItemByType(PageName::ROPES, 3)) << c.text;
        EXPECT_TRUE(log.ContainsError("ROPE_LIST")) << c.text;
        EXPECT_EQ(store.GetString("ROPE_LIST"), c.text) << "reading leaves the stored text alone";
        prefs->AddItemRopeList(2);
        EXPECT_EQ(store.GetString("ROPE_LIST"), R"({"ropeList":[0,2]})") << "a real change rewrites it";
    }
}

// A step is 10 by default: 95 + 10 is cut to 100, a further step stays there, and after the reset
// 0 + 10 gives 10.
TEST_F(SavedProgress, TheGiftBarStopsAtItsTotal) {
    store.SetInt("GIFT_EXPERIENCE", 95);
    EXPECT_EQ(prefs->AddGiftExp(), 100);
    EXPECT_EQ(prefs->AddGiftExp(), 100);
    EXPECT_EQ(store.GetInt("GIFT_EXPERIENCE"), 100);
    prefs->ResetGiftExperience();
    EXPECT_EQ(prefs->AddGiftExp(), 10);

    Remote("gift_experience", "-30");
    EXPECT_EQ(prefs->GiftExperience(), 10) << "a negative amount would empty the bar: the default serves";
    Remote("gift_experience", "25");
    // The saved 10 outlived both rebuilds, so 10 + 25 gives 35.
    EXPECT_EQ(prefs->AddGiftExp(), 35);
}

// Five billion is read whole and then held at the largest 32-bit value, not wrapped. Zero and
// negative rates are taken as they are, unlike the gift amount, and only text that is no number
// gives the default 5.
TEST_F(SavedProgress, TheRewardRateComesFromTheRemoteValueAsSixtyFourBits) {
    const struct {
        const char* value;
        int32_t rate;
    } cases[] = {{"7", 7}, {"0", 0}, {"-4", -4}, {"5000000000", 2147483647}, {"x", 5}};
    for (const auto& c : cases) {
        Remote("endgame_coin", c.value);
        EXPECT_EQ(prefs->coinExperience, c.rate) << c.value;
    }
}

// SetCoin adds its amount to the balance. The mark depends on the balance before and after: it
// rises when a page's price lies between them and that page still has something to sell.
TEST_F(SavedProgress, CoinsAreAddedAndShownAndTheStoreMarkRisesWhenAPriceIsCrossed) {
    prefs->SetCoin(900, false);
    EXPECT_EQ(prefs->GetCoin(), 900);
    EXPECT_EQ(walletUpdates, std::vector<bool>{false});
    EXPECT_EQ(exclamations, 0);
    prefs->SetCoin(150, true);  // 900 -> 1050 crosses the rope page's 1000
    EXPECT_EQ(exclamations, 1);
    EXPECT_EQ(walletUpdates.back(), true);
    prefs->SetCoin(150, false);  // already past it
    EXPECT_EQ(exclamations, 1);
    prefs->SetCoin(-300, false);  // spending never raises it
    EXPECT_EQ(prefs->GetCoin(), 900);
    EXPECT_EQ(exclamations, 1);
    storeOpen = true;
    // The same 900 to 1050 step that raised the mark before, so only the open store can hold it
    // back.
    prefs->SetCoin(150, false);
    EXPECT_EQ(exclamations, 1) << "not while the store is open";
    storeOpen = false;
    // Back to 900, so that the next 150 crosses 1000 again.
    prefs->SetCoin(-150, false);
    // Everything on the rope page owned: crossing its price is no news.
    prefs->AddItemRopeList(1);
    prefs->AddItemRopeList(2);
    prefs->SetCoin(150, false);
    EXPECT_EQ(exclamations, 1);
    // Item 6 is still unowned, so this page has something to sell.
    prefs->SetCoin(1000, false);  // 1050 -> 2050 crosses the environment page's 2000
    EXPECT_EQ(exclamations, 2);
}

TEST_F(SavedProgress, TheClaimPaysAndSettlesTogether) {
    prefs->SetCoin(40, false);
    // Drops the entry of the credit above, so the check below sees only the claim's single update.
    walletUpdates.clear();
    prefs->ClaimCoins(2000);
    EXPECT_EQ(prefs->GetCoin(), 2040);
    EXPECT_FALSE(prefs->IsClaimCoinReady());
    EXPECT_EQ(walletUpdates, std::vector<bool>{false});
    EXPECT_FALSE(store.InTransaction());
}

TEST_F(SavedProgress, AvailableItemsListPagesInOrderAndShrinkAsItemsAreOwned) {
    using V = std::vector<AvailableItem>;
    // Items 0 and 5 are missing because they are owned from the start.
    EXPECT_EQ(prefs->GetAvailableItems(), (V{{PageName::ROPES, 1, "icon1.png"},
                                             {PageName::ROPES, 2, "icon2.png"},
                                             {PageName::ENVIRONMENTS, 6, "icon6.png"}}));
    EXPECT_EQ(prefs->GetAvailableItems(environments), (V{{PageName::ENVIRONMENTS, 6, "icon6.png"}}));
    prefs->AddItemByType(PageName::ROPES, 2);
    prefs->AddItemByType(PageName::ENVIRONMENTS, 6);
    EXPECT_EQ(prefs->GetAvailableItems(), (V{{PageName::ROPES, 1, "icon1.png"}}));
    prefs->AddItemByType(PageName::ROPES, 1);
    EXPECT_TRUE(prefs->GetAvailableItems().empty());
}

}  // namespace
