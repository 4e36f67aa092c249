#pragma once
// The player's saved progress: the coin balance, the owned cosmetics of each store page and the one equipped
// on each, the gift-bar experience, and the two one-shot flags (rated, coin claim taken). Everything lives in
// the preference store and is written the moment it changes; nothing is cached here, every query reads the
// store anew.
//
// Keys (all written lazily; the defaults apply until the first write):
//   "COIN"              float   0        the balance (whole numbers; no lower bound here)
//   "ROPE_LIST"         string  {"ropeList":[0]} once first read        owned rope skins, first-owned order
//   "ENVIRONMENT_LIST"  string  {"environmentList":[5]} once first read owned environments
//   "ROPES"             int     0        equipped rope skin
//   "ENVIRONMENTS"      int     5        equipped environment
//   "GIFT_EXPERIENCE"   int     0        gift-bar progress, 0 .. totalGiftExperience
//   "RATE_US"           int     0        1 once the player gave four or five stars
//   "CLAIM_COIN"        int     0        1 once the one-time coin claim was taken or found not due
//   "LastLevel"         int     0        zero-based index of the level to play next (the game manager)
//   "VodezTutorial"     int     0        1 once the hard-knot lesson is done (the tutorial)
//   "Vibrations"        int     1        haptics on (1) or off (0) (the settings panel)
//   "Sounds"            int     1        sounds on (1) or off (0) (the settings panel, the sound manager)
// Rope skin 0 and environment 5 are always owned. A list text that does not parse is logged and reads as the
// defaults; it is left as it is until the player's next real change rewrites it.
//
// What it needs from above (the wallet, the store) it is handed at Initialize; until then those steps do
// nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/World.h"
#include "store/InventoryItem.h"

struct RopesModel {
    std::vector<int32_t> ropeList;
};

struct EnvironmentModel {
    std::vector<int32_t> environmentList;
};

class PlayerPreferences : public platform::ComponentT<PlayerPreferences> {
  public:
    static constexpr std::string_view kTypeName = "PlayerPreferences";

    static constexpr const char* ropeListString = "ROPE_LIST";
    static constexpr const char* environmentListString = "ENVIRONMENT_LIST";
    static constexpr const char* giftExpString = "GIFT_EXPERIENCE";
    static constexpr const char* rateUsString = "RATE_US";
    static constexpr const char* coinString = "COIN";
    static constexpr const char* claimCoinString = "CLAIM_COIN";
    static constexpr int32_t kDefaultRope = 0;
    static constexpr int32_t kDefaultEnvironment = 5;

    static PlayerPreferences* instance();

    // One store page as the exclamation test sees it: its catalogue and its open-now price.
    struct StorePage {
        const InventoryItemList* items = nullptr;
        float openCoinValue = 0;
    };
    using StorePages = std::function<std::vector<StorePage>()>;
    // From the game manager.
    struct Links {
        std::function<void(bool anim)> updateCoin;    // shows the new balance (the wallet)
        std::function<bool()> storeOpen;              // the store overlay is showing
        std::function<void()> raiseStoreExclamation;  // shows the mark on the store button
    };
    void Initialize(Links links) { mLinks = std::move(links); }
    // From the store once its pages are built: the pages in tab order. Until then no page is known, so the
    // store mark never rises and nothing is available.
    void SetStorePages(StorePages pages) { mStorePages = std::move(pages); }

    // ---- Tuning, set on the first frame from the remote configuration
    int32_t totalGiftExperience = 100;  // experience that fills the gift bar
    int32_t coinExperience = 5;  // coins per level number of the level-complete reward ("endgame_coin")
    int32_t GiftExperience() const { return giftExperience; }  // per passed level ("gift_experience")

    // ---- Coins
    float GetCoin() const;
    // Adds `val` (negative to spend) and shows the new balance, counting when `anim`.
    void SetCoin(float val, bool anim);
    // Adds `val` to the stored balance without showing it: the caller has the wallet count up later.
    void Deposit(float val);
    // Raises the store button's mark when this change lifts the balance across a page's price while that
    // page still has something locked.
    void CheckStoreExclamation(float coin, float val);
    // The one-time coin claim: the coins and the taken flag in one transaction, so a crash between them can
    // neither pay twice nor lose the claim. Then the wallet shows the balance at once.
    void ClaimCoins(float val);

    // ---- Cosmetics
    int32_t GetCurrentByType(PageName type) const;
    void SetCurrentByType(PageName type, int32_t itemID);
    RopesModel GetMyRopeList();
    void AddItemRopeList(int32_t itemID);
    EnvironmentModel GetMyEnvironmentList();
    void AddItemEnvironmentList(int32_t itemID);
    void AddItemByType(PageName type, int32_t itemID);
    bool CheckItemByType(PageName type, int32_t itemID);
    // Unowned items of every store page (pages in tab order, items in catalogue order), or of one page.
    std::vector<AvailableItem> GetAvailableItems();
    std::vector<AvailableItem> GetAvailableItems(const InventoryItemList& pageItemList);

    // ---- Gift bar
    int32_t GetGiftExp() const;
    // Adds one level's experience, capped at totalGiftExperience; returns the new value.
    int32_t AddGiftExp();
    void ResetGiftExperience();

    // ---- One-shot flags
    bool IsRateUsReady() const;
    void SetRateUs();
    bool IsClaimCoinReady() const;
    void SetClaimCoin();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    // The ids stored under `key` in {"<member>":[...]}; false when the text is not that form.
    bool ReadList(const char* key, const char* member, std::vector<int32_t>& ids);
    void WriteList(const char* key, const char* member, const std::vector<int32_t>& ids);

    int32_t giftExperience = 10;
    Links mLinks;
    StorePages mStorePages;
    std::vector<std::string> mLoggedBrokenText;  // broken list texts already logged this run
};
