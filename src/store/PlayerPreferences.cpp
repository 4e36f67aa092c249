/*
 * Reads and writes the player's progress in the preference store: coin balance, owned and equipped
 * cosmetics, gift bar and one-shot flags. Nothing of it is cached here, so each query sees the
 * latest stored value. Awake publishes the instance and Start takes the reward sizes from the
 * remote configuration. Changes to the balance go through CheckStoreExclamation first, which uses
 * the owned lists to decide whether the store has something new to offer.
 */
#include "store/PlayerPreferences.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/Prefs.h"
#include "platform/log/Log.h"
#include "telemetry/RemoteConfig.h"

using namespace platform;

namespace {
Ref<PlayerPreferences> gInstance;

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

int32_t ClampToInt32(int64_t v) {
    // Values outside the 32-bit range stop at its ends instead of wrapping: 3000000000 becomes
    // 2147483647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

PlayerPreferences* PlayerPreferences::instance() {
    return gInstance.Get();
}

void PlayerPreferences::Awake() {
    gInstance = this;
}

void PlayerPreferences::Start() {
    // A negative amount would take experience away each level: it falls back to the default like a missing
    // value. The reward per level number is clamped where it is paid, so any value is safe there; it is read
    // as 64 bits so a huge value means "a lot", not an overflow.
    const int gift = RemoteConfig::GetInstance().GetInt("gift_experience", 10);
    giftExperience = gift < 0 ? 10 : gift;
    coinExperience = ClampToInt32(RemoteConfig::GetInstance().GetLong("endgame_coin", 5));
}

void PlayerPreferences::OnDestroy() {
    // Clears the pointer only if it is still this object's, so destroying an older instance does
    // not unpublish a newer one.
    if (gInstance.Get() == this) gInstance = nullptr;
}

// ---- Coins ------------------------------------------------------------------------------------------------

float PlayerPreferences::GetCoin() const {
    return Prefs::Store().GetFloat(coinString, 0.0f);
}

// Adds val to the balance rather than replacing it: a balance of 30 and a val of -10 store 20. The
// display is refreshed after the write, when the new balance can be read.
void PlayerPreferences::SetCoin(float val, bool anim) {
    const float coin = GetCoin();
    CheckStoreExclamation(coin, val);
    Prefs::Store().SetFloat(coinString, coin + val);
    if (mLinks.updateCoin) mLinks.updateCoin(anim);
}

// The same change as SetCoin but without refreshing the coin display.
void PlayerPreferences::Deposit(float val) {
    const float coin = GetCoin();
    CheckStoreExclamation(coin, val);
    Prefs::Store().SetFloat(coinString, coin + val);
}

void PlayerPreferences::CheckStoreExclamation(float coin, float val) {
    // Without a page source or a receiver for the mark there is nothing to check or tell.
    if (!mStorePages || !mLinks.raiseStoreExclamation) return;
    // No mark is raised while the store is open.
    if (mLinks.storeOpen && mLinks.storeOpen()) return;
    for (const StorePage& page : mStorePages()) {
        // The balance crosses the price upwards with this change, and something on the page is still locked.
        if (!page.items || !(coin < page.openCoinValue && page.openCoinValue <= coin + val)) continue;
        if (GetAvailableItems(*page.items).empty()) continue;
        mLinks.raiseStoreExclamation();
        // One mark is enough, however many pages became affordable.
        return;
    }
}

void PlayerPreferences::ClaimCoins(float val) {
    PreferenceStore& store = Prefs::Store();
    const float coin = GetCoin();
    CheckStoreExclamation(coin, val);
    {
        // Coins and flag are stored as one unit. Written separately, an interruption between them
        // could leave the coins paid and the claim still open.
        PreferenceTransaction t(store);
        store.SetFloat(coinString, coin + val);
        store.SetInt(claimCoinString, 1);
        if (!t.Commit()) Log::Error("Preferences: the coin claim was not stored");
    }
    if (mLinks.updateCoin) mLinks.updateCoin(false);
}

// ---- Cosmetics --------------------------------------------------------------------------------------------

int32_t PlayerPreferences::GetCurrentByType(PageName type) const {
    // The fallback serves both a page with nothing equipped yet and a value that names no page.
    const int32_t fallback = type == PageName::ROPES ? kDefaultRope : kDefaultEnvironment;
    const std::string_view key = PageNameText(type);
    return key.empty() ? fallback : Prefs::Store().GetInt(key, fallback);
}

void PlayerPreferences::SetCurrentByType(PageName type, int32_t itemID) {
    const std::string_view key = PageNameText(type);
    if (!key.empty()) Prefs::Store().SetInt(key, itemID);
}

// Fills ids with the distinct numbers of a stored list and returns true, or empties ids and
// returns false. It never alters the stored text; the fallback is up to the caller.
bool PlayerPreferences::ReadList(const char* key, const char* member, std::vector<int32_t>& ids) {
    const std::string text = Prefs::Store().GetString(key);
    ids.clear();
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object and so fails the next test.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    bool ok = doc.is_object() && doc.contains(member) && doc[member].is_array();
    if (ok) {
        for (const auto& v : doc[member]) {
            // The range is checked before the cast, so no id is cut down to a different one. A
            // single bad entry rejects the whole list: [1, "x"] gives false, not 1.
            if (!v.is_number_integer() || !std::in_range<int32_t>(v.get<int64_t>())) {
                ok = false;
                break;
            }
            const auto id = static_cast<int32_t>(v.get<int64_t>());
            if (!Contains(ids, id)) ids.push_back(id);
        }
    }
    if (ok) return true;
    ids.clear();
    // Once per text and run: every cosmetic query reads the list.
    const std::string seen = std::string(key) + "=" + text;
    if (std::find(mLoggedBrokenText.begin(), mLoggedBrokenText.end(), seen) == mLoggedBrokenText.end()) {
        mLoggedBrokenText.push_back(seen);
        Log::Error(std::string("Preferences: \"") + key + "\" holds no {\"" + member +
                   "\":[...]} list; reading the defaults until the next change (" + text + ")");
    }
    return false;
}

void PlayerPreferences::WriteList(const char* key, const char* member, const std::vector<int32_t>& ids) {
    nlohmann::json doc;
    doc[member] = ids;
    Prefs::Store().SetString(key, doc.dump());
}

// May write as well as read: a missing list is stored with the default rope, and a readable list
// lacking it is completed and stored. An unreadable one is answered with the default, and its text
// stays until the next addition.
RopesModel PlayerPreferences::GetMyRopeList() {
    RopesModel m;
    if (!Prefs::Store().HasKey(ropeListString)) {
        m.ropeList = {kDefaultRope};
        WriteList(ropeListString, "ropeList", m.ropeList);
        return m;
    }
    if (!ReadList(ropeListString, "ropeList", m.ropeList)) {
        m.ropeList = {kDefaultRope};
        return m;
    }
    if (!Contains(m.ropeList, kDefaultRope)) {
        m.ropeList.push_back(kDefaultRope);
        WriteList(ropeListString, "ropeList", m.ropeList);
    }
    return m;
}

EnvironmentModel PlayerPreferences::GetMyEnvironmentList() {
    EnvironmentModel m;
    if (!Prefs::Store().HasKey(environmentListString)) {
        m.environmentList = {kDefaultEnvironment};
        WriteList(environmentListString, "environmentList", m.environmentList);
        return m;
    }
    if (!ReadList(environmentListString, "environmentList", m.environmentList)) {
        m.environmentList = {kDefaultEnvironment};
        return m;
    }
    // The default is added to what is returned only; the next addition stores it.
    if (!Contains(m.environmentList, kDefaultEnvironment)) m.environmentList.push_back(kDefaultEnvironment);
    return m;
}

// Builds on the list as read, so the default rope is kept. After an unreadable list this write
// replaces the broken text with the default plus the new item. Adding an owned item leaves no
// duplicate.
void PlayerPreferences::AddItemRopeList(int32_t itemID) {
    RopesModel m = GetMyRopeList();
    if (!Contains(m.ropeList, itemID)) m.ropeList.push_back(itemID);
    WriteList(ropeListString, "ropeList", m.ropeList);
}

void PlayerPreferences::AddItemEnvironmentList(int32_t itemID) {
    EnvironmentModel m = GetMyEnvironmentList();
    if (!Contains(m.environmentList, itemID)) m.environmentList.push_back(itemID);
    WriteList(environmentListString, "environmentList", m.environmentList);
}

void PlayerPreferences::AddItemByType(PageName type, int32_t itemID) {
    switch (type) {
        case PageName::ENVIRONMENTS:
            AddItemEnvironmentList(itemID);
            break;
        case PageName::ROPES:
            AddItemRopeList(itemID);
            break;
    }
}

// Goes through the list getters, so the defaults count as owned even on a fresh store.
bool PlayerPreferences::CheckItemByType(PageName type, int32_t itemID) {
    switch (type) {
        case PageName::ENVIRONMENTS:
            return Contains(GetMyEnvironmentList().environmentList, itemID);
        case PageName::ROPES:
            return Contains(GetMyRopeList().ropeList, itemID);
    }
    return false;
}

// The page's unowned items, in catalogue order; an empty result means everything on the page is
// owned.
std::vector<AvailableItem> PlayerPreferences::GetAvailableItems(const InventoryItemList& pageItemList) {
    std::vector<AvailableItem> out;
    for (const InventoryItem& item : pageItemList.itemList)
        if (!CheckItemByType(pageItemList.Name, item.ItemID))
            out.push_back({pageItemList.Name, item.ItemID, item.itemIcon});
    return out;
}

// Joins the unowned items of the pages in page order, skipping pages without a catalogue. Before a
// page source is set the result is empty.
std::vector<AvailableItem> PlayerPreferences::GetAvailableItems() {
    std::vector<AvailableItem> out;
    if (!mStorePages) return out;
    for (const StorePage& page : mStorePages()) {
        if (!page.items) continue;
        std::vector<AvailableItem> more = GetAvailableItems(*page.items);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// ---- Gift bar ---------------------------------------------------------------------------------------------

int32_t PlayerPreferences::GetGiftExp() const {
    return Prefs::Store().GetInt(giftExpString, 0);
}

int32_t PlayerPreferences::AddGiftExp() {
    // Summed in 64 bits so a large configured gift cannot overflow before the cap is applied. The
    // stored value stops at totalGiftExperience, and the excess is dropped rather than carried
    // over to the next gift.
    const int64_t sum = static_cast<int64_t>(GetGiftExp()) + giftExperience;
    const auto next = static_cast<int32_t>(std::min<int64_t>(sum, totalGiftExperience));
    Prefs::Store().SetInt(giftExpString, next);
    return next;
}

void PlayerPreferences::ResetGiftExperience() {
    // The bar does not empty itself when full; it stays at the cap until this is called.
    Prefs::Store().SetInt(giftExpString, 0);
}

// ---- One-shot flags ---------------------------------------------------------------------------------------

bool PlayerPreferences::IsRateUsReady() const {
    // Ready means not used yet: a missing flag reads as 0, so a new player starts out ready.
    return Prefs::Store().GetInt(rateUsString, 0) == 0;
}
void PlayerPreferences::SetRateUs() {
    Prefs::Store().SetInt(rateUsString, 1);
}
bool PlayerPreferences::IsClaimCoinReady() const {
    return Prefs::Store().GetInt(claimCoinString, 0) == 0;
}
void PlayerPreferences::SetClaimCoin() {
    // The same flag that ClaimCoins stores along with the coins; here it is set without paying
    // anything.
    Prefs::Store().SetInt(claimCoinString, 1);
}
