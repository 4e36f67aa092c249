#include "ads/AdManager.h"
#include "app/GameApp.h"
#include "app/scene/Scenes.h"
#include "core/GameManager.h"
#include "core/VibrationsManager.h"
#include "core/gameplay/GameplayStateMachine.h"
#include "outcome/GiftController.h"
#include "platform/log/Log.h"
#include "platform/ui/Widgets.h"
#include "puzzle/LevelManager.h"
#include "puzzle/RopeController.h"
#include "store/PlayerPreferences.h"
#include "store/Store.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

namespace {
template <typename T>
T& Add(World& world, const char* name, GameObject* parent = nullptr) {
    return world.Create(name, parent).AddComponent<T>();
}

// Placeholder screen controls with the layout's names, until the screen layout is built from its file.
GameObject& Control(World& world, GameObject& parent, const char* name, bool active = true) {
    GameObject& o = world.Create(name, &parent);
    o.SetActive(active);
    return o;
}
GameObject& ButtonControl(World& world, GameObject& parent, const char* name, bool active = true) {
    GameObject& o = Control(world, parent, name, active);
    o.AddComponent<Button>();
    return o;
}
GameObject& Label(World& world, GameObject& parent, const char* name) {
    GameObject& o = Control(world, parent, name);
    o.AddComponent<Text>();
    return o;
}
}  // namespace

void BuildGameScene(World& world, GameApp& app) {
    // The game manager is made last and inactive: activating it runs the start-up order once every object
    // it reaches exists.
    GameObject& solverRoot = world.Create("Solver");
    PlayerPreferences& prefs = Add<PlayerPreferences>(world, "PlayerPreferences");
    (void)prefs;
    TutorialManager& tutorial = Add<TutorialManager>(world, "TutorialManager");
    VibrationsManager& vibrations = Add<VibrationsManager>(world, "VibrationsManager");
    AdManager& ads = Add<AdManager>(world, "AdManager");
    GameObject& storeObj = world.Create("Store");
    storeObj.SetActive(false);
    Store& store = storeObj.AddComponent<Store>();
    RopeController& ropeController = Add<RopeController>(world, "RopeController");
    GameplayStateMachine& machine = Add<GameplayStateMachine>(world, "GameplayStateMachine");
    GiftController& gift = Add<GiftController>(world, "GiftController");

    GameObject& canvas = world.Create("Canvas");
    GameObject& topBar = Control(world, canvas, "TopBar");
    GameObject& levelText = Label(world, topBar, "LevelText");
    GameObject& restart = ButtonControl(world, topBar, "RestartButton");
    GameObject& settings = ButtonControl(world, topBar, "SettingsButton");
    GameObject& storeButton = ButtonControl(world, topBar, "StoreButton");
    GameObject& exclamation = Control(world, storeButton, "OpenStoreExclamation", false);
    GameObject& unlock = ButtonControl(world, topBar, "UnlockButton", false);
    GameObject& coinText = Label(world, topBar, "CoinText");
    GameObject& levelCompleted = Control(world, canvas, "LevelCompletedPanel", false);
    GameObject& giftPanel = Control(world, canvas, "GiftPanel", false);

    GameObject& levelObj = world.Create("LevelManager");
    levelObj.SetActive(false);
    LevelManager& levels = levelObj.AddComponent<LevelManager>();
    levels.mSolverRoot = &solverRoot;
    levels.LevelText = &levelText;
    levels.mRodTemplate = &world.CreateTemplate("Rod");
    for (const LevelFile& f : app.Levels()) {
        levels.mLevels.push_back(f.level);
        levels.mLoadedLevels.push_back(f.loadedLevel);
        levels.mHasLoadedLevel.push_back(f.hasLoadedLevel);
        levels.mLevelNames.push_back(f.path);
    }
    levelObj.SetActive(true);

    GameObject& gmObj = world.Create("GameManager");
    gmObj.SetActive(false);
    GameManager& gm = gmObj.AddComponent<GameManager>();
    gm.LevelManager = &levels;
    gm.RopeController = &ropeController;
    gm.GameplayStateMachine = &machine;
    gm.TutorialManager = &tutorial;
    gm.VibrationsManager = &vibrations;
    gm.AdManager = &ads;
    gm.Store = &store;
    gm.giftController = &gift;
    gm.LevelCompletedPanel = &levelCompleted;
    gm.GiftPanel = &giftPanel;
    gm.RestartButton = &restart;
    gm.settingButton = &settings;
    gm.SolverRoot = &solverRoot;
    gm.coinText = &coinText;
    gm.storeButton = &storeButton;
    gm.OpenStoreExclamation = &exclamation;
    gm.unlockButton = &unlock;
    const nlohmann::json& s = app.Settings();
    if (s.contains("Attribution") && s["Attribution"].contains("MilestoneTokens") &&
        s["Attribution"]["MilestoneTokens"].is_array()) {
        const auto& tokens = s["Attribution"]["MilestoneTokens"];
        for (size_t i = 0; i < tokens.size() && i < gm.MilestoneTokens.size(); ++i)
            if (tokens[i].is_string()) gm.MilestoneTokens[i] = tokens[i].get<std::string>();
    }
    // The controls' tap handlers.
    auto bind = [](GameObject& o, void (GameManager::*op)()) {
        if (auto* b = o.GetComponent<Button>())
            b->AddListener([op] {
                if (GameManager* g = GameManager::Instance()) (g->*op)();
            });
    };
    bind(restart, &GameManager::Restart_OnClick);
    bind(storeButton, &GameManager::OpenCloseStore);
    bind(unlock, &GameManager::UnlockChain);
    gmObj.SetActive(true);
}
