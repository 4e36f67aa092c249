#pragma once
// The store overlay: one page per cosmetic category (rope skins, environments), each a grid of item buttons
// built from the page's catalogue. Owned items show their icon and are equipped with a tap; locked ones keep
// the placeholder and ignore taps; the equipped one is framed. A page's open-now button spends its price to
// unlock one random locked item, flickering over the locked items before the prize is shown and equipped;
// the video button pays coins for a rewarded video. The store's object is active exactly while it is open.
//
// Call flow:
//   created (its object first active, once the game manager and the first level exist): pages built from
//     the page template, each SetData (which equips the saved item), then the store hides itself
//   shown:  skip control and level number hidden, SetPage(CurrentPageIndex), the puzzle's input blocked,
//           the video button interactable when a video is ready
//   SetPage(i): the page's camera pose; the page, when shown, re-reads what is owned and re-equips
//   hidden: skip control back if it was offered, level number back, gameplay camera, input unblocked

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/World.h"
#include "store/InventoryItem.h"

class Page;
class SkinManager;
class InputManager;
class AdManager;
class SoundManager;

// One item button of a page.
class Item : public platform::ComponentT<Item> {
  public:
    static constexpr std::string_view kTypeName = "Item";

    // ---- Set in the template
    platform::ObjRef mImage;  // the frame: Selected or Normal colour
    platform::ObjRef mIcon;   // the icon area; keeps the template's placeholder until the item is owned
    platform::ObjRef mButton;
    platform::ObjRef mLock;  // the padlock shown over a locked item
    platform::Color Selected{1, 0.78f, 0.29f, 1};
    platform::Color Normal{1, 1, 1, 1};

    // ---- Set by SetData
    platform::Ref<Page> mPage;
    std::vector<std::string> mEvent;
    InventoryItem mItem;
    int32_t ID = 0;
    bool IsOpened = false;
    PageName itemType = PageName::ROPES;

    void SetData(Page* page, const InventoryItem& item, PageName type,
                 const std::vector<std::string>& pageEvent);
    // Owned now, and stored at once; the icon is shown when setButtonData.
    void ItemBuyed(bool setButtonData);
    // Locked: nothing. Owned: the icon, selected and equipped on the page; the equip event when inStore.
    void ItemOnClick(bool inStore);
    void SetButtonData();
    void SetActive(const std::vector<int32_t>& myItems);
    void SetSelect(bool selected);
    bool IsSelected() const { return mSelected; }
    void ActivateAction();

    void OnCloned(const platform::CloneMap& map) override;

  private:
    bool mSelected = false;
};

class Page : public platform::ComponentT<Page> {
  public:
    static constexpr std::string_view kTypeName = "Page";

    // ---- Set in the template
    platform::ObjRef mPageNameText;
    platform::ObjRef mItemTemplate;
    platform::ObjRef mGrid;
    platform::ObjRef OpenNowText;
    platform::ObjRef OpenNowButton;
    int GridColumns = 4;
    platform::Vec2 GridCell{236, 236};  // canvas units between item centres

    // ---- State
    PageName PageType = PageName::ROPES;
    int OpenCoinValue = 0;
    int SelectedID = 0;
    std::optional<InventoryItemList> mPageItems;
    std::vector<platform::Ref<Item>> mItems;
    std::vector<int32_t> myItems;
    platform::Ref<class Store> mStore;

    void SetData(const InventoryItemList& pageItems);
    void SetAvailableItems(const InventoryItemList& pageItems);
    void OpenNow();
    platform::Task UnlockRandomAnimation(int itemIndex);
    void CheckOpenNowButton();
    void SelectItem(Item& item);
    void UnSelectAll();
    // The item button with this id, or null.
    Item* ItemById(int32_t id) const;
    bool IsUnlocking() const;

    void OnEnable() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    platform::TaskHandle mUnlockRoutine;
};

class Store : public platform::ComponentT<Store> {
  public:
    static constexpr std::string_view kTypeName = "Store";

    // What the store reaches above it, handed over by the scene before the store is created.
    struct Links {
        std::function<int()> levelNumber;            // the player's level number (CurrentLevel + 1)
        std::function<void(PageName)> storeCamera;   // the camera to the page's store pose
        std::function<void()> gameplayCamera;        // and back
        std::function<void(bool shown)> skipButton;  // hide the skip control; show it again if offered
        std::function<void(bool shown)> levelText;   // the level number
        // Coins flying from a control to the wallet, `count` of them, under `parent`.
        std::function<void(platform::GameObject* from, int count, platform::GameObject* parent)>
            coinAnimation;
        // Runs `action` after `seconds` on an object that outlives the store's closing.
        std::function<void(std::function<void()> action, float seconds)> delayed;
        platform::Ref<::SkinManager> skins;
        platform::Ref<::InputManager> input;
        platform::Ref<::AdManager> ads;
        platform::Ref<::SoundManager> sounds;  // the open-now's prize
    };
    static constexpr const char* InputBlockName = "store";

    // ---- Set in the scene
    std::vector<InventoryItemList> Pages;  // tab order: ropes, then environments
    platform::ObjRef mPageTemplate;
    std::vector<platform::ObjRef> Tabs;
    platform::Color TabSelected{1, 1, 1, 1}, TabNormal{0.86f, 0.88f, 0.94f, 1};
    std::vector<platform::ObjRef> TabExclamations;
    platform::ObjRef CloseButton;
    platform::ObjRef VideoRewardedButton;
    platform::ObjRef VideoRewardedeText;
    Links links;

    // ---- State
    std::vector<platform::Ref<Page>> mPages;
    int CurrentPageIndex = 0;
    int RewardedCointValue = 200;
    bool NextPageAvailable() const { return CurrentPageIndex + 1 < static_cast<int>(mPages.size()); }
    bool PreviousPageAvailable() const { return CurrentPageIndex - 1 >= 0; }

    void SetPage(int i);
    void SetPageEvents();
    void RewardedVideoButton();
    void GiveCoinRewarded();
    void PlayCoinAnimation();
    // Each built page's catalogue and price, for the saved progress (available items, the store mark).
    std::vector<const InventoryItemList*> PageItems() const;
    int LevelNumber() const { return links.levelNumber ? links.levelNumber() : 1; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    bool mShown = false;
};
