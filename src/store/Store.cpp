/*
 * Builds the store overlay from its catalogues, one page per list and one cell per item, and
 * handles equipping, random unlocks for coins and the rewarded coin grant. Store::Awake creates
 * and fills the pages, then hides the overlay; SetPage shows one page at a time. A click goes from
 * the cell to its page, which saves the equipped id and has the cell run its catalogue operations
 * on the skin manager. Ownership and balance come from PlayerPreferences, and a page reads them
 * again when it is enabled. Camera, input blocking and ads are reached through links.
 */
#include "store/Store.h"

#include <algorithm>

#include "ads/AdManager.h"
#include "base/Controls.h"
#include "base/Prefs.h"
#include "base/SoundManager.h"
#include "gameplay/InputManager.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "store/PlayerPreferences.h"
#include "store/SkinManager.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"

using namespace platform;

namespace {
PlayerPreferences* Player() {
    return PlayerPreferences::instance();
}

// A remote price or reward: a value that is zero or negative is a mistake of the configuration, and the
// default stands (a price of -5 must not pay the player for opening).
int PositiveRemoteInt(const char* key, int fallback) {
    const int v = RemoteConfig::GetInstance().GetInt(key, fallback);
    if (v > 0) return v;
    Log::Error(std::string("Store: remote \"") + key + "\" is " + std::to_string(v) + "; using " +
               std::to_string(fallback));
    return fallback;
}

void SetImageColor(const ObjRef& r, const Color& c) {
    if (GameObject* o = r.Get())
        if (auto* img = o->GetComponent<Image>()) img->color = c;
}
}  // namespace

// ---- Item -------------------------------------------------------------------------------------------------

void Item::SetData(Page* page, const InventoryItem& item, PageName type,
                   const std::vector<std::string>& pageEvent) {
    itemType = type;
    mPage = page;
    mEvent = pageEvent;
    mItem = item;
    ID = item.ItemID;
    if (GameObject* b = mButton.Get())
        if (auto* button = b->GetComponent<Button>()) {
            // Old listeners go first, so filling the same cell twice still gives one call per
            // click.
            button->RemoveAllListeners();
            // The listener keeps the object's id instead of a pointer and looks it up at click
            // time, so a click after the cell is gone finds nothing and does nothing.
            const ObjectId self = Object().Id();
            button->AddListener([self] {
                GameObject* o = World::Current() ? World::Current()->Get(self) : nullptr;
                if (Item* it = o ? o->GetComponent<Item>() : nullptr) it->ItemOnClick(true);
            });
        }
}

// Sets the opened state from the list of owned ids. A cell that is not owned keeps its placeholder
// and lock, because SetButtonData returns early for it.
void Item::SetActive(const std::vector<int32_t>& items) {
    IsOpened = std::find(items.begin(), items.end(), mItem.ItemID) != items.end();
    SetButtonData();
}

// Swaps the placeholder for the real icon and hides the lock. It only goes from locked to opened
// and sets fixed values, so repeated calls are harmless; nothing here restores the locked look.
void Item::SetButtonData() {
    if (!IsOpened) return;
    if (GameObject* icon = mIcon.Get()) {
        if (auto* img = icon->GetComponent<Image>()) {
            img->sprite = mItem.itemIcon;
            img->color = Color{1, 1, 1, 1};
            img->cornerRadius = 0;
        }
        if (auto* rt = icon->GetComponent<RectTransform>()) {
            // Anchors at both corners make the icon fill its parent, and the offsets leave a
            // margin of 11 units on each side.
            rt->anchorMin = Vec2(0);
            rt->anchorMax = Vec2(1);
            rt->SetOffsetMin(Vec2(11, 11));
            rt->SetOffsetMax(Vec2(-11, -11));
        }
        // The placeholder's mark goes with it.
        for (ObjectId c : icon->Children())
            if (GameObject* child = icon->GetWorld().Get(c)) child->SetActive(false);
    }
    Controls::Show(mLock.Get(), false);
}

void Item::SetSelect(bool selected) {
    mSelected = selected;
    SetImageColor(mImage, selected ? Selected : Normal);
}

// Runs the page's operations in catalogue order with this cell's item. The skin manager is reached
// through page and store, so a cell without either changes nothing.
void Item::ActivateAction() {
    Page* page = mPage.Get();
    Store* store = page ? page->mStore.Get() : nullptr;
    SkinManager* skins = store ? store->links.skins.Get() : nullptr;
    if (!skins) return;
    for (const std::string& op : mEvent) skins->Invoke(op, mItem);
}

// Records ownership at once. With setButtonData false the cell still looks locked afterwards,
// which lets the unlock animation hold back the reveal until ItemOnClick.
void Item::ItemBuyed(bool setButtonData) {
    IsOpened = true;
    if (PlayerPreferences* p = Player()) p->AddItemByType(itemType, ID);
    if (setButtonData) SetButtonData();
}

// Equips an opened cell; a locked one ignores the click. SetButtonData comes first because a cell
// just won is opened but still shows its placeholder. The inStore flag decides only whether the
// telemetry event is sent.
void Item::ItemOnClick(bool inStore) {
    if (!IsOpened) return;
    SetButtonData();
    Page* page = mPage.Get();
    if (page) page->SelectItem(*this);
    if (inStore) {
        Store* store = page ? page->mStore.Get() : nullptr;
        Tamarind::Event(itemType == PageName::ROPES ? "store_rope_equipped" : "store_environment_equipped",
                        store ? store->LevelNumber() : 1, Params::New().Set("item", mItem.itemName));
    }
}

void Item::OnCloned(const CloneMap& map) {
    mImage.Remap(map);
    mIcon.Remap(map);
    mButton.Remap(map);
    mLock.Remap(map);
}

// ---- Page -------------------------------------------------------------------------------------------------

void Page::SetAvailableItems(const InventoryItemList& pageItems) {
    // Loads the owned ids of this page's type into myItems, not the ones still for sale. Without a
    // player, or for another page type, the list is emptied so no old ownership remains.
    PlayerPreferences* p = Player();
    if (!p)
        myItems.clear();
    else if (pageItems.Name == PageName::ENVIRONMENTS)
        myItems = p->GetMyEnvironmentList().environmentList;
    else if (pageItems.Name == PageName::ROPES)
        myItems = p->GetMyRopeList().ropeList;
    else
        myItems.clear();
}

void Page::SetData(const InventoryItemList& pageItems) {
    mPageItems = pageItems;
    PageType = pageItems.Name;
    SetAvailableItems(pageItems);
    Controls::SetText(mPageNameText.Get(), std::string(PageNameText(pageItems.Name)));
    GameObject* tmpl = mItemTemplate.Get();
    GameObject* grid = mGrid.Get();
    // Without a template or a grid the loop makes no cells, and the page still gets its title and
    // price.
    for (size_t i = 0; tmpl && grid && i < pageItems.itemList.size(); ++i) {
        GameObject& obj = GetWorld().Instantiate(*tmpl, grid);
        obj.SetName("Item" + std::to_string(pageItems.itemList[i].ItemID));
        // Rows from the top of the grid, GridColumns to a row, centred.
        if (auto* rt = obj.GetComponent<RectTransform>()) {
            // With three columns, item 4 lands in column 1, row 1: x is (1 - 1) cells, the centre,
            // and y is one and a half cells below the top edge.
            const int col = static_cast<int>(i) % GridColumns, row = static_cast<int>(i) / GridColumns;
            rt->anchorMin = rt->anchorMax = Vec2(0.5f, 1);
            rt->anchoredPosition =
                Vec2((col - (GridColumns - 1) * 0.5f) * GridCell.x, -(row + 0.5f) * GridCell.y);
        }
        obj.SetActive(true);
        Item* item = obj.GetComponent<Item>();
        if (!item) continue;
        item->SetData(this, pageItems.itemList[i], pageItems.Name, pageItems.PageEvent);
        item->SetActive(myItems);
        mItems.emplace_back(item);
    }
    // SelectedID holds an item id for the lookup here; SelectItem then replaces it with the cell's
    // position in mItems.
    SelectedID = Player() ? Player()->GetCurrentByType(pageItems.Name) : 0;
    Item* selected = ItemById(SelectedID);
    // The fallback goes through SelectItem like a normal choice, so it is also saved as the
    // equipped item. If the default is not on the page either, nothing is selected.
    if (!selected) {
        const int32_t fallback = pageItems.Name == PageName::ROPES ? PlayerPreferences::kDefaultRope
                                                                   : PlayerPreferences::kDefaultEnvironment;
        Log::Error("Store: the equipped " + std::string(PageNameText(pageItems.Name)) + " item " +
                   std::to_string(SelectedID) + " is not on the page; using " + std::to_string(fallback));
        selected = ItemById(fallback);
    }
    if (selected) SelectItem(*selected);
    // Every page type other than ROPES takes the environment price. A remote value of 0 for the
    // rope price gives 1000.
    OpenCoinValue = pageItems.Name == PageName::ROPES ? PositiveRemoteInt("opennow_rope", 1000)
                                                      : PositiveRemoteInt("opennow_environment", 2000);
    Controls::SetText(OpenNowText.Get(), std::to_string(OpenCoinValue));
}

void Page::OnEnable() {
    // A page can be enabled before SetData has given it a catalogue, and then there is nothing to
    // refresh.
    if (!mPageItems) return;
    UnSelectAll();
    CheckOpenNowButton();
    SelectedID = Player() ? Player()->GetCurrentByType(mPageItems->Name) : 0;
    // Showing a page saves its equipped item again and puts the look on again, since SelectItem
    // does both.
    if (Item* item = ItemById(SelectedID)) SelectItem(*item);
    SetAvailableItems(*mPageItems);
    for (const Ref<Item>& r : mItems)
        if (Item* item = r.Get()) item->SetActive(myItems);
}

Item* Page::ItemById(int32_t id) const {
    for (const Ref<Item>& r : mItems)
        if (Item* item = r.Get(); item && item->ID == id) return item;
    return nullptr;
}

void Page::UnSelectAll() {
    for (const Ref<Item>& r : mItems)
        if (Item* item = r.Get()) item->SetSelect(false);
}

// Makes one cell the page's selection: clears every highlight, saves the item's id as equipped,
// runs its operations, then highlights it. Clearing first keeps a single cell highlighted.
void Page::SelectItem(Item& item) {
    UnSelectAll();
    SelectedID = 0;
    // This is the position in mItems, not the ItemID: if environment 5 is the first cell,
    // SelectedID becomes 0. The lookup below uses it as an index.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].Get() == &item) SelectedID = static_cast<int>(i);
    if (PlayerPreferences* p = Player(); p && mPageItems) p->SetCurrentByType(mPageItems->Name, item.ID);
    if (Item* it = mItems.empty() ? nullptr : mItems[static_cast<size_t>(SelectedID)].Get())
        it->ActivateAction();
    item.SetSelect(true);
}

// The button needs a balance of at least the price and something left to unlock. With a price of
// 1000, exactly 1000 coins are enough, but not once the whole page is owned.
void Page::CheckOpenNowButton() {
    PlayerPreferences* p = Player();
    const bool can = p && mPageItems && p->GetCoin() >= static_cast<float>(OpenCoinValue) &&
                     !p->GetAvailableItems(*mPageItems).empty();
    Controls::SetInteractable(OpenNowButton.Get(), can);
}

bool Page::IsUnlocking() const {
    return GetWorld().IsTaskRunning(mUnlockRoutine);
}

void Page::OpenNow() {
    PlayerPreferences* p = Player();
    // The balance is checked again at the press, because the button's state may be older than the
    // last coin change.
    if (!p || !mPageItems || p->GetCoin() < static_cast<float>(OpenCoinValue)) return;
    const std::vector<AvailableItem> available = p->GetAvailableItems(*mPageItems);
    if (!available.empty()) {
        const int r = Random::Game().Range(0, static_cast<int>(available.size()));
        if (available.size() == 1) Controls::SetInteractable(OpenNowButton.Get(), false);
        // The drawn entry is an item id from the catalogue, so it has to be matched to a cell; -1
        // means no cell carries that id.
        int itemIndex = -1;
        for (size_t i = 0; i < mItems.size(); ++i)
            if (Item* it = mItems[i].Get(); it && it->ID == available[static_cast<size_t>(r)].id)
                itemIndex = static_cast<int>(i);
        if (itemIndex >= 0) {
            // The prize is stored as owned before the animation starts, so leaving in the middle
            // of it does not lose the item. The animation also relies on this order to leave the
            // prize out of its blinking.
            mItems[static_cast<size_t>(itemIndex)]->ItemBuyed(false);
            mUnlockRoutine = StartTask(*this, UnlockRandomAnimation(itemIndex), "UnlockRandomAnimation");
        }
        p->SetCoin(-static_cast<float>(OpenCoinValue), false);
        Store* store = mStore.Get();
        const int level = store ? store->LevelNumber() : 1;
        const bool ropes = mPageItems->Name == PageName::ROPES;
        Tamarind::Event(ropes ? "rope_open_now_tapped" : "environment_open_now_tapped", level);
        // The balance is read after the coins were taken: from 2500 at a price of 1000, this
        // reports a change of -1000 and a total of 1500.
        Tamarind::Transaction("coin", level, -OpenCoinValue, Tamarind::Amount(p->GetCoin()),
                              ropes ? "rope_store_unlock_random" : "environment_store_unlock_random");
    }
    if (p->GetCoin() < static_cast<float>(OpenCoinValue))
        Controls::SetInteractable(OpenNowButton.Get(), false);
}

// Blinks through cells that are still locked, stops on the prize, then reveals and equips it. The
// prize was chosen and stored by OpenNow, so the random draws here are only for show.
Task Page::UnlockRandomAnimation(int itemIndex) {
    Controls::SetInteractable(OpenNowButton.Get(), false);
    std::vector<int> indexes;
    // The prize is already owned and so is not in this list. With three locked items before the
    // purchase, two are left to blink; with two before, only one is left and the blinking is
    // skipped.
    if (PlayerPreferences* p = Player(); p && mPageItems)
        for (const AvailableItem& a : p->GetAvailableItems(*mPageItems))
            for (size_t i = 0; i < mItems.size(); ++i)
                if (Item* it = mItems[i].Get(); it && it->ID == a.id) indexes.push_back(static_cast<int>(i));
    auto item = [this](int i) { return mItems[static_cast<size_t>(i)].Get(); };
    if (indexes.size() >= 2) {
        int last = -1;
        // Eight draws, not eight blinks: drawing the same cell twice in a row neither lights it
        // nor waits. The blinking therefore lasts at most 4 seconds.
        for (int step = 0; step < 8; ++step) {
            if (last >= 0)
                if (Item* it = item(indexes[static_cast<size_t>(last)])) it->SetSelect(false);
            const int r = Random::Game().Range(0, static_cast<int>(indexes.size()));
            if (r != last) {
                last = r;
                if (Item* it = item(indexes[static_cast<size_t>(r)])) it->SetSelect(true);
                co_await WaitSeconds(0.5);
            }
        }
        // The first draw always differs from -1, so last is a valid index by now.
        if (Item* it = item(indexes[static_cast<size_t>(last)])) it->SetSelect(false);
    }
    if (Item* prize = item(itemIndex)) prize->SetSelect(true);
    if (const Store* store = mStore.Get(); store && store->links.sounds)
        store->links.sounds->Play(Sound::OpenNow);
    co_await WaitSeconds(0.5);
    // The cell drops its placeholder only now, and is equipped and reported like a tapped one.
    if (Item* prize = item(itemIndex)) prize->ItemOnClick(true);
    // Must follow the purchase and the reveal: the button was turned off for the animation, and
    // this decides from the new balance and the remaining items whether it comes back.
    CheckOpenNowButton();
    mUnlockRoutine = {};
}

// References into the copied object are moved to the clone's own parts. The item list and the
// running unlock belong to the source, so the clone starts without them and SetData fills its
// list.
void Page::OnCloned(const CloneMap& map) {
    mPageNameText.Remap(map);
    mItemTemplate.Remap(map);
    mGrid.Remap(map);
    OpenNowText.Remap(map);
    OpenNowButton.Remap(map);
    mItems.clear();
    mUnlockRoutine = {};
}

// ---- Store ------------------------------------------------------------------------------------------------

std::vector<const InventoryItemList*> Store::PageItems() const {
    // The pointers lead into the pages themselves, so they hold only while those pages live and
    // keep their catalogues. Pages without data are left out.
    std::vector<const InventoryItemList*> out;
    for (const Ref<Page>& r : mPages)
        if (Page* p = r.Get(); p && p->mPageItems) out.push_back(&*p->mPageItems);
    return out;
}

void Store::Awake() {
    RewardedCointValue = PositiveRemoteInt("rewarded_coin", 200);
    mPages.clear();
    GameObject* tmpl = mPageTemplate.Get();
    for (size_t i = 0; tmpl && i < Pages.size(); ++i) {
        GameObject& obj = GetWorld().Instantiate(*tmpl, &Object());
        obj.SetName(std::string(PageNameText(Pages[i].Name)) + "Page");
        Page* page = obj.GetComponent<Page>();
        // Added even when the page component is missing, so that positions in mPages keep matching
        // Pages and the tabs.
        mPages.emplace_back(page);
        obj.SetActive(false);
        if (!page) continue;
        // Must come before SetData, which selects the equipped item: the cell reaches the skin
        // manager through mStore, and without it the saved look would not be put on at startup.
        page->mStore = this;
        page->SetData(Pages[i]);
        if (GameObject* b = page->OpenNowButton.Get())
            if (auto* button = b->GetComponent<Button>()) {
                const ObjectId pageObj = obj.Id();
                button->RemoveAllListeners();
                button->AddListener([pageObj] {
                    GameObject* o = World::Current() ? World::Current()->Get(pageObj) : nullptr;
                    if (Page* pg = o ? o->GetComponent<Page>() : nullptr) pg->OpenNow();
                });
            }
    }
    CurrentPageIndex = 0;
    Controls::SetText(VideoRewardedeText.Get(), std::to_string(RewardedCointValue));
    // The pages were added as children after the close button, so it is moved to the end to stay
    // on top of them.
    if (GameObject* close = CloseButton.Get()) close->SetAsLastSibling();
    Object().SetActive(false);
}

void Store::OnEnable() {
    // Marks a real opening, so that OnDisable undoes only what was done here.
    mShown = true;
    if (links.skipButton) links.skipButton(false);
    if (links.levelText) links.levelText(false);
    SetPage(CurrentPageIndex);
    if (InputManager* input = links.input.Get()) input->BlockInput(InputBlockName);
    AdManager* ads = links.ads.Get();
    // The button is usable only if a rewarded video is ready at the moment of opening.
    Controls::SetInteractable(VideoRewardedButton.Get(), ads && ads->IsRewardedReady());
}

void Store::OnDisable() {
    // Awake hides the store at its end. Without this check that first hide would show the skip
    // button and level text and release an input block that was never taken.
    if (!mShown) return;  // hidden while being created: it was never open
    mShown = false;
    if (links.skipButton) links.skipButton(true);
    if (links.levelText) links.levelText(true);
    if (links.gameplayCamera) links.gameplayCamera();
    if (InputManager* input = links.input.Get()) input->UnblockInput(InputBlockName);
}

// Switches to tab i and ignores an index outside the pages. The old page and tab are reset before
// CurrentPageIndex changes, and the new ones set after it, so calling it with the current index
// leaves that page shown, as OnEnable needs.
void Store::SetPage(int i) {
    if (i < 0 || i >= static_cast<int>(mPages.size())) return;
    const size_t cur = static_cast<size_t>(CurrentPageIndex);
    if (cur < mPages.size())
        if (Page* p = mPages[cur].Get()) p->Object().SetActive(false);
    if (cur < Tabs.size()) SetImageColor(Tabs[cur], TabNormal);
    CurrentPageIndex = i;
    const size_t idx = static_cast<size_t>(i);
    if (Page* p = mPages[idx].Get()) p->Object().SetActive(true);
    if (idx < Tabs.size()) SetImageColor(Tabs[idx], TabSelected);
    // Opening a tab counts as having seen its mark. Tabs and marks are bounds-checked separately,
    // as the scene may supply fewer of them than there are pages.
    if (idx < TabExclamations.size()) Controls::Show(TabExclamations[idx].Get(), false);
    if (links.storeCamera && idx < Pages.size()) links.storeCamera(Pages[idx].Name);
}

// Reports whichever page is current at the time of the call, so a tab change has to come first for
// the new page to be the one reported.
void Store::SetPageEvents() {
    if (CurrentPageIndex < 0 || static_cast<size_t>(CurrentPageIndex) >= Pages.size()) return;
    Tamarind::Event(Pages[static_cast<size_t>(CurrentPageIndex)].Name == PageName::ROPES
                        ? "rope_store_tapped"
                        : "environment_store_tapped",
                    LevelNumber());
}

// Only reports the tap and asks for the video; the coins are added by GiveCoinRewarded.
void Store::RewardedVideoButton() {
    const bool ropes = CurrentPageIndex >= 0 && static_cast<size_t>(CurrentPageIndex) < Pages.size() &&
                       Pages[static_cast<size_t>(CurrentPageIndex)].Name == PageName::ROPES;
    Tamarind::Event(ropes ? "rope_rw_pluscoin_tapped" : "environment_rw_pluscoin_tapped", LevelNumber());
    if (AdManager* ads = links.ads.Get()) ads->ShowRewarded(RewardedAdsType::STORE_COIN);
}

void Store::GiveCoinRewarded() {
    PlayerPreferences* p = Player();
    if (!p) return;
    // The coins are the player's the moment the video ends, so a quit cannot lose them; the wallet counts
    // them up 2 s later, when the flying coins arrive. (The store is open: no store mark to raise.)
    const float before = p->GetCoin();
    ::Prefs::Store().SetFloat(PlayerPreferences::coinString, before + static_cast<float>(RewardedCointValue));
    if (links.delayed)
        links.delayed(
            [] {
                // Adding 0 leaves the stored balance alone and only makes the wallet count up to
                // it. The player is looked up when the delay ends, so the callback holds no
                // pointer to this store.
                if (PlayerPreferences* prefs = PlayerPreferences::instance()) prefs->SetCoin(0, true);
            },
            2.0f);
    // The total is worked out from the balance read before the grant: 150 coins and a reward of
    // 200 report 350.
    Tamarind::Transaction("coin", LevelNumber(), RewardedCointValue,
                          Tamarind::Amount(before + static_cast<float>(RewardedCointValue)),
                          "store_get300_button");
    Controls::SetInteractable(VideoRewardedButton.Get(), false);
    PlayCoinAnimation();
    // The new balance can reach one page's price and not another's: 900 plus 200 is enough for a
    // price of 1000 but not for 2000, so each page checks for itself.
    for (const Ref<Page>& r : mPages)
        if (Page* page = r.Get()) page->CheckOpenNowButton();
}

void Store::PlayCoinAnimation() {
    if (links.coinAnimation) links.coinAnimation(VideoRewardedButton.Get(), 10, &Object());
}

void Store::OnCloned(const CloneMap& map) {
    mPageTemplate.Remap(map);
    for (auto* list : {&Tabs, &TabExclamations})
        for (ObjRef& r : *list) r.Remap(map);
    CloseButton.Remap(map);
    VideoRewardedButton.Remap(map);
    VideoRewardedeText.Remap(map);
    // These pages belong to the source store; the clone's Awake builds its own.
    mPages.clear();
}
