#include "app/store/StoreScene.h"

#include <algorithm>

#include "app/AppOptions.h"
#include "app/GameApp.h"
#include "app/Script.h"
#include "app/layout/GameView.h"
#include "app/store/StoreContent.h"
#include "core/GameManager.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "puzzle/LevelManager.h"
#include "store/EnvironmentManager.h"
#include "store/SkinManager.h"

using namespace platform;

namespace {
std::vector<InventoryItemList> gPages;  // the catalogues of the scene being built

// "equip ROPES 3", "equip ENVIRONMENTS 0": puts a cosmetic on as a tap on its owned store item would.
void RegisterStoreCommands() {
    ScriptCommands::Instance().Register(
        "equip", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
            GameManager* gm = GameManager::Instance();
            if (args.size() != 2 || (args[0] != "ROPES" && args[0] != "ENVIRONMENTS")) {
                error = "equip expects ROPES or ENVIRONMENTS and an item id";
                return false;
            }
            const PageName page = args[0] == "ROPES" ? PageName::ROPES : PageName::ENVIRONMENTS;
            const int id = std::atoi(args[1].c_str());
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
    SkinManager& skins = world.Create("SkinManager").AddComponent<SkinManager>();
    EnvironmentManager& envs = world.Create("EnvironmentManager").AddComponent<EnvironmentManager>();
    skins.mLevelManager = levels;
    skins.mEnvironmentManager = &envs;
    envs.mLevelManager = levels;
    if (refs.view->camera) envs.mCamera = refs.view->camera->GetComponent<Camera>();
    if (refs.view->light) envs.mLight = refs.view->light->GetComponent<Light>();
    gm->SkinManager = &skins;
    gm->EnvironmentManager = &envs;

    const std::string assets = AssetsDir();
    std::string error;
    int maxRopes = 0;
    for (const LevelFile& f : app.Levels()) maxRopes = std::max(maxRopes, f.level.RopeCount());
    if (!ReadStorePages(assets, gPages, error) || !LoadStoreLooks(world, assets, gPages[0], skins, error) ||
        !(refs.view->environment &&
          BuildEnvironments(world, assets, *refs.view->environment, gPages[1], maxRopes,
                            static_cast<int>(levels->mRopeTemplates.size()), envs, error)))
        Fail(refs, error.empty() ? "Store: no Environment object" : error);
}

void StartStore(World& /*world*/, GameApp& /*app*/, StoreSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    if (!gm || !gm->SkinManager || gPages.size() < 2) return;
    // Until the store overlay equips the saved items: everyone's first skin and environment.
    for (const InventoryItemList& page : gPages)
        for (const InventoryItem& item : page.itemList)
            if ((page.Name == PageName::ROPES && item.ItemID == 0) ||
                (page.Name == PageName::ENVIRONMENTS && item.ItemID == 5))
                for (const std::string& op : page.PageEvent) gm->SkinManager->Invoke(op, item);
}
