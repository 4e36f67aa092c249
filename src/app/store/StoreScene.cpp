#include "app/store/StoreScene.h"

#include <algorithm>

#include "ads/AdManager.h"
#include "app/AppOptions.h"
#include "app/GameApp.h"
#include "app/Script.h"
#include "app/layout/GameView.h"
#include "app/store/StoreContent.h"
#include "base/Controls.h"
#include "base/DelayedActions.h"
#include "core/GameManager.h"
#include "core/camera/CameraManager.h"
#include "gameplay/InputManager.h"
#include "outcome/GiftController.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/ui/Widgets.h"
#include "puzzle/LevelManager.h"
#include "store/EnvironmentManager.h"
#include "store/PlayerPreferences.h"
#include "store/SkinManager.h"
#include "store/Store.h"

using namespace platform;

namespace {
std::vector<InventoryItemList> gPages;  // the catalogues of the scene being built

// "equip ROPES 3", "equip ENVIRONMENTS 0": puts a cosmetic on as a tap on its owned store item would.
// "add-coins 500": a developer's gift to the wallet (shots of the store with coins to spend).
// "gift open" opens the gift screen as a full gift bar does; "gift video-finished" / "gift video-failed"
// stand in for the outcome of its rewarded video.
void RegisterStoreCommands() {
    ScriptCommands::Instance().Register(
        "gift", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
            GameManager* gm = GameManager::Instance();
            GiftController* gift = gm ? gm->giftController.Get() : nullptr;
            if (args.size() != 1 || !gift) {
                error = "gift expects open, video-finished or video-failed";
                return false;
            }
            if (args[0] == "open")
                gm->OpenGiftScreen();
            else if (args[0] == "video-finished")
                gift->OpenGift();
            else if (args[0] == "video-failed")
                gift->IsRewardedReady();
            else {
                error = "gift expects open, video-finished or video-failed";
                return false;
            }
            return true;
        });
    ScriptCommands::Instance().Register(
        "add-coins", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
            PlayerPreferences* p = PlayerPreferences::instance();
            if (args.size() != 1 || !p) {
                error = "add-coins expects a number of coins";
                return false;
            }
            p->SetCoin(static_cast<float>(std::atof(args[0].c_str())), false);
            return true;
        });
    ScriptCommands::Instance().Register(
        "equip", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
            GameManager* gm = GameManager::Instance();
            if (args.size() != 2 || (args[0] != "ROPES" && args[0] != "ENVIRONMENTS")) {
                error = "equip expects ROPES or ENVIRONMENTS and an item id";
                return false;
            }
            const PageName page = args[0] == "ROPES" ? PageName::ROPES : PageName::ENVIRONMENTS;
            const int id = std::atoi(args[1].c_str());
            // Through the store's item when there is one (owned or not: a developer's equip), else straight
            // to the skin manager.
            if (Store* store = gm ? gm->Store.Get() : nullptr)
                for (const Ref<Page>& p : store->mPages)
                    if (p && p->PageType == page)
                        if (Item* item = p->ItemById(id)) {
                            item->IsOpened = true;
                            item->ItemOnClick(false);
                            return true;
                        }
            for (const InventoryItemList& list : gPages)
                for (const InventoryItem& item : list.itemList)
                    if (list.Name == page && item.ItemID == id && gm && gm->SkinManager) {
                        for (const std::string& op : list.PageEvent) gm->SkinManager->Invoke(op, item);
                        return true;
                    }
            error = "no item " + args[1] + " on the " + args[0] + " page";
            return false;
        });
}

bool BuildStoreOverlay(World& world, StoreSceneRefs& refs);

bool Fail(StoreSceneRefs& refs, const std::string& error) {
    if (refs.error.empty()) refs.error = error;
    Log::Error(error);
    return false;
}
}  // namespace

void BuildStoreLooks(World& world, GameApp& app, StoreSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    LevelManager* levels = refs.levelManager;
    if (!gm || !levels || !refs.view) {
        Fail(refs, "Store: the game manager, the level manager and the view are needed");
        return;
    }
    RegisterStoreCommands();
    // The store's camera poses: the board seen in the top third of the screen, above the store's panel; the
    // rope page close enough to see the skin, the environment page far enough for the scene's pieces.
    auto pose = [](GameObject* point, const Vec3& at, const Vec3& lookAt) {
        if (!point) return;
        point->SetPosition(at);
        point->LookAt(lookAt);
    };
    pose(refs.view->storeRopePoint, Vec3(0, 3.0f, -2.2f), Vec3(0, 0, -1.34f));
    pose(refs.view->storeEnvironmentPoint, Vec3(0, 4.2f, -3.0f), Vec3(0, 0, -1.84f));
    SkinManager& skins = world.Create("SkinManager").AddComponent<SkinManager>();
    EnvironmentManager& envs = world.Create("EnvironmentManager").AddComponent<EnvironmentManager>();
    skins.mLevelManager = levels;
    skins.mEnvironmentManager = &envs;
    envs.mLevelManager = levels;
    if (refs.view->camera) envs.mCamera = refs.view->camera->GetComponent<Camera>();
    if (refs.view->light) envs.mLight = refs.view->light->GetComponent<Light>();
    gm->SkinManager = &skins;
    gm->EnvironmentManager = &envs;
    // The input manager comes with the puzzle, made before this.

    const std::string assets = AssetsDir();
    std::string error;
    int maxRopes = 0;
    for (const LevelFile& f : app.Levels()) maxRopes = std::max(maxRopes, f.level.RopeCount());
    if (!ReadStorePages(assets, gPages, error) || !LoadStoreLooks(world, assets, gPages[0], skins, error) ||
        !(refs.view->environment &&
          BuildEnvironments(world, assets, *refs.view->environment, gPages[1], maxRopes,
                            static_cast<int>(levels->mRopeTemplates.size()), envs, error)))
        Fail(refs, error.empty() ? "Store: no Environment object" : error);
    BuildStoreOverlay(world, refs);
}

namespace {
template <typename T>
T* ComponentAt(GameObject* root, const char* path) {
    GameObject* o = root ? root->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

void Bind(GameObject* control, std::function<void()> f) {
    if (auto* b = control ? control->GetComponent<Button>() : nullptr) b->AddListener(std::move(f));
}

// The gift screen from gift.json: the controller on GiftPanel, its prototypes and controls, the video flow.
void BuildGiftScreen(StoreSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    GiftController* gift = gm->giftController.Get();
    GameObject* root = gift ? &gift->Object() : nullptr;
    if (!root) return;
    gift->giftBox = root->Find("GiftBoxTemplate");
    gift->giftParent = root->Find("GiftParent");
    gift->giftSprite = root->Find("GiftSpriteTemplate");
    gift->openButton = root->Find("openButton");
    gift->closeButton = root->Find("closeButton");
    gift->continueButton = root->Find("continueButton");
    gift->ray = root->Find("Ray");
    gift->unlockedImage = root->Find("Caption");
    gift->mStore = gm->Store.Get();
    gift->mAds = gm->AdManager.Get();
    gift->levelNumber = [] { return GameManager::Instance() ? GameManager::Instance()->LevelNumber() : 1; };
    auto withGift = [](void (GiftController::*op)()) {
        return [op] {
            if (GameManager* g = GameManager::Instance(); g && g->giftController)
                (g->giftController.Get()->*op)();
        };
    };
    Bind(gift->openButton.Get(), withGift(&GiftController::ShowRewarded));
    Bind(gift->closeButton.Get(), withGift(&GiftController::LoseItOnClick));
    Bind(gift->continueButton.Get(), withGift(&GiftController::EquipAndContinue));
    if (AdManager* ads = gm->AdManager.Get())
        ads->SetRewardedFlow(RewardedAdsType::OPEN_GIFT, {withGift(&GiftController::OpenGift),
                                                          withGift(&GiftController::IsRewardedReady)});
}

// The overlay from store.json: the Store on its root, Page and Item on the two prototypes, the controls'
// taps. False (logged) when the layout lacks it.
bool BuildStoreOverlay(World& world, StoreSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    GameObject* root = refs.canvas ? refs.canvas->Find("Store") : nullptr;
    if (!root) {
        // No overlay: a bare, closed store that still equips the saved items.
        root = &world.Create("Store");
        Log::Error("Store: the layout has no Store (assets/layout/store.json); the store cannot be opened");
    }
    root->SetActive(false);
    Store& store = root->AddComponent<Store>();
    store.Pages = gPages;
    if (GameObject* t = root->Find("PageTemplate")) {
        Page& page = t->AddComponent<Page>();
        page.mPageNameText = t->Find("Title");
        page.mGrid = t->Find("Grid");
        page.OpenNowButton = t->Find("OpenNowButton");
        page.OpenNowText = t->Find("OpenNowButton/Price");
        page.mItemTemplate = root->Find("ItemTemplate");
        store.mPageTemplate = t;
    }
    if (GameObject* t = root->Find("ItemTemplate")) {
        Item& item = t->AddComponent<Item>();
        item.mImage = t;
        item.mButton = t;
        item.mIcon = t->Find("Icon");
    }
    for (const char* tab : {"TabRopes", "TabEnvironments"}) {
        GameObject* t = root->Find(tab);
        store.Tabs.emplace_back(t);
        store.TabExclamations.emplace_back(t ? t->Find("Mark") : nullptr);
    }
    store.CloseButton = root->Find("CloseButton");
    store.VideoRewardedButton = root->Find("VideoRewardedButton");
    store.VideoRewardedeText = root->Find("VideoRewardedButton/Amount");

    Store::Links& l = store.links;
    l.levelNumber = [] { return GameManager::Instance() ? GameManager::Instance()->LevelNumber() : 1; };
    l.storeCamera = [](PageName page) {
        if (GameManager* g = GameManager::Instance(); g && g->CameraManager)
            g->CameraManager->SetCameraState(page == PageName::ROPES ? CameraStates::StoreRope
                                                                     : CameraStates::StoreEnvironment);
    };
    l.gameplayCamera = [] {
        if (GameManager* g = GameManager::Instance(); g && g->CameraManager)
            g->CameraManager->SetCameraState(CameraStates::Gameplay);
    };
    GameObject* skip = refs.canvas ? refs.canvas->Find("SkipButton") : nullptr;
    l.skipButton = [skip = ObjRef(skip)](bool shown) {
        // Back only when the skip control had been offered in this level.
        if (!shown)
            Controls::Show(skip.Get(), false);
        else if (GameManager* g = GameManager::Instance(); g && g->AdManager && g->AdManager->SkipOpened)
            Controls::Show(skip.Get(), true);
    };
    LevelManager* levels = refs.levelManager;
    GameObject* caption = refs.canvas ? refs.canvas->Find("LevelCaption") : nullptr;
    l.levelText = [text = ObjRef(levels ? levels->LevelText.Get() : nullptr),
                   caption = ObjRef(caption)](bool shown) {
        Controls::Show(text.Get(), shown);
        Controls::Show(caption.Get(), shown);
    };
    l.coinAnimation = [](GameObject* from, int count, GameObject* parent) {
        GameManager* g = GameManager::Instance();
        if (g && from && g->coinText)
            g->CoinAnimation(Controls::CanvasPosition(from), Controls::CanvasPosition(g->coinText.Get()),
                             count, parent);
    };
    l.delayed = [](std::function<void()> action, float seconds) {
        if (GameManager* g = GameManager::Instance())
            DelayedActions::DelayedAction(*g, std::move(action), seconds);
    };
    l.skins = gm->SkinManager.Get();
    l.input = gm->InputManager.Get();
    l.ads = gm->AdManager.Get();
    l.sounds = gm->SoundManager.Get();

    // Taps: tabs show their page then send its event; close goes through the game manager, which also
    // sends "store_tapped" on opening.
    for (int i = 0; i < 2; ++i)
        Bind(store.Tabs[static_cast<size_t>(i)].Get(), [i] {
            if (GameManager* g = GameManager::Instance(); g && g->Store) {
                g->Store->SetPage(i);
                g->Store->SetPageEvents();
            }
        });
    Bind(store.CloseButton.Get(), [] {
        if (GameManager* g = GameManager::Instance()) g->OpenCloseStore();
    });
    Bind(store.VideoRewardedButton.Get(), [] {
        if (GameManager* g = GameManager::Instance(); g && g->Store) g->Store->RewardedVideoButton();
    });
    // The video's outcome: coins for a finished one; otherwise the button stays off until the store is
    // shown again.
    if (AdManager* ads = gm->AdManager.Get())
        ads->SetRewardedFlow(RewardedAdsType::STORE_COIN,
                             {[] {
                                  if (GameManager* g = GameManager::Instance(); g && g->Store)
                                      g->Store->GiveCoinRewarded();
                              },
                              [] {
                                  if (GameManager* g = GameManager::Instance(); g && g->Store)
                                      Controls::SetInteractable(g->Store->VideoRewardedButton.Get(), false);
                              }});
    gm->Store = &store;
    BuildGiftScreen(refs);
    return true;
}
}  // namespace

void StartStore(World& /*world*/, GameApp& /*app*/, StoreSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    if (!gm || !gm->Store) return;
    // Created now: the game manager, the saved progress and the first level's ropes exist.
    gm->Store->Object().SetActive(true);
}
