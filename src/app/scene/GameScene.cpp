#include "ads/AdManager.h"
#include "app/GameApp.h"
#include "app/layout/GameLayout.h"
#include "app/layout/GameView.h"
#include "app/puzzle/PuzzleSetup.h"
#include "app/scene/LevelEndScene.h"
#include "app/scene/Scenes.h"
#include "app/store/StoreScene.h"
#include "base/QuenbyButton.h"
#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "base/looks/EffectLooks.h"
#include "core/GameManager.h"
#include "core/camera/CameraManager.h"
#include "core/effects/EffectManager.h"
#include "gameplay/GameplayStateMachine.h"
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
}  // namespace

void BuildGameScene(World& world, GameApp& app) {
    // The 3D view: camera and its poses, light, board, backdrop.
    GameView view = BuildGameView(world);

    // The screen layout from its data file; placeholders for what a layout leaves out.
    std::string layoutError;
    // The game's buttons animate only while they can be pressed.
    SetLayoutButtonMaker([](GameObject& o) -> Button& { return o.AddComponent<QuenbyButton>(); });
    GameObject* canvas = BuildGameLayout(world, &layoutError);
    SetLayoutButtonMaker({});
    if (!canvas) canvas = &world.Create("Canvas");
    auto find = [&](const char* path, bool isButton, bool active = true,
                    bool expected = true) -> GameObject& {
        if (GameObject* o = canvas->Find(path)) return *o;
        if (expected) Log::Error(std::string("Game layout: no ") + path + "; using a bare placeholder");
        const std::string p(path);
        const size_t slash = p.rfind('/');
        GameObject* parent = slash == std::string::npos ? canvas : canvas->Find(p.substr(0, slash));
        GameObject& o =
            isButton ? ButtonControl(world, parent ? *parent : *canvas, p.c_str() + (slash + 1), active)
                     : Control(world, parent ? *parent : *canvas, p.c_str() + (slash + 1), active);
        return o;
    };
    GameObject& levelText = find("LevelText", false);
    GameObject& restart = find("TopBar/RestartButton", true);
    GameObject& settings = find("TopBar/SettingsButton", true);
    GameObject& storeButton = find("TopBar/StoreButton", true);
    GameObject& exclamation = find("TopBar/StoreButton/OpenStoreExclamation", false, false);
    GameObject& coinText = find("TopBar/CoinPanel/CoinText", false);
    GameObject& unlock = find("UnlockButton", true, false);
    GameObject& giftPanel = find("GiftPanel", false, false, false);

    BuildAdServices(world, app);

    // Managers. The game manager is made last and inactive: activating it runs the start-up order once
    // every object it reaches exists.
    GameObject& solverRoot = world.Create("Solver");
    Add<PlayerPreferences>(world, "PlayerPreferences");
    TutorialManager& tutorial = Add<TutorialManager>(world, "TutorialManager");
    GameObject& vibrationsObj = world.Create("VibrationsManager");
    vibrationsObj.SetActive(false);  // woken once its controls are wired
    VibrationsManager& vibrations = vibrationsObj.AddComponent<VibrationsManager>();
    SoundManager& sounds = Add<SoundManager>(world, "SoundManager");
    AdManager& ads = BuildAdManager(world, app, canvas->Find("SkipButton"));
    RopeController& ropeController = Add<RopeController>(world, "RopeController");
    // The gift screen's root carries its controller (wired with the store, see StoreScene).
    GiftController& gift = giftPanel.AddComponent<GiftController>();

    CameraManager& cameraManager = view.camera->AddComponent<CameraManager>();
    cameraManager.NormalPoint = view.normalPoint;
    cameraManager.StoreRopePoint = view.storeRopePoint;
    cameraManager.StoreEnvironmentPoint = view.storeEnvironmentPoint;
    // Every rod of the grid and a handle carried anywhere over it stay in view, under the level label:
    // across, the outer rods' centres; in depth, as far as a handle is carried.
    const float gridX = StickData(2, 2).Position().x;
    cameraManager.KeepInViewMin = Vec3(-gridX, 0, -RopeController::CarryLimit);
    cameraManager.KeepInViewMax = Vec3(gridX, RopeController::CarryTop, RopeController::CarryLimit);
    cameraManager.TopLimit = canvas->Find("LevelText");
    cameraManager.BottomLimit = canvas->Find("UnlockButton");

    GameObject& puff = world.CreateTemplate("Puff");
    ParticleEffect& puffFx = puff.AddComponent<ParticleEffect>(looks::Puff());
    puffFx.playOnEnable = true;
    puff.AddComponent<EffectAutoDestruct>();
    GameObject& effectsObj = world.Create("EffectManager");
    EffectManager& effects = effectsObj.AddComponent<EffectManager>();
    effects.mPufEffect = &puff;

    GameObject& levelObj = world.Create("LevelManager");
    levelObj.SetActive(false);
    LevelManager& levels = levelObj.AddComponent<LevelManager>();
    levels.mSolverRoot = &solverRoot;
    levels.LevelText = &levelText;
    for (const LevelFile& f : app.Levels()) {
        levels.mLevels.push_back(f.level);
        levels.mLoadedLevels.push_back(f.loadedLevel);
        levels.mHasLoadedLevel.push_back(f.hasLoadedLevel);
        levels.mLevelNames.push_back(f.path);
    }

    GameObject& gmObj = world.Create("GameManager");
    gmObj.SetActive(false);
    GameManager& gm = gmObj.AddComponent<GameManager>();
    gm.LevelManager = &levels;
    gm.RopeController = &ropeController;
    gm.TutorialManager = &tutorial;
    gm.VibrationsManager = &vibrations;
    gm.SoundManager = &sounds;
    gm.AdManager = &ads;
    gm.giftController = &gift;
    gm.GiftPanel = &giftPanel;
    gm.CameraManager = &cameraManager;
    gm.EffectManager = &effects;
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

    // The puzzle: solver, tangle detector, state machine and its states, input, rod and rope templates.
    PuzzleSceneRefs puzzle;
    puzzle.gameManager = &gm;
    puzzle.levelManager = &levels;
    puzzle.solverRoot = &solverRoot;
    puzzle.camera = view.camera;
    // Headless runs draw nothing: the ropes' tube meshes are only built where a frame is rendered.
    puzzle.drawRopes = !app.Options().headless || !app.Options().screenshotFile.empty();
    SetupPuzzle(world, puzzle);
    // The level's end: the level-complete screen, coin claim, star prompt, coin flight.
    SetupLevelEnd(world, *canvas, gm, app.Settings());
    // The gameplay pose the puzzle gave the camera is the one the camera returns to when the store closes.
    if (view.normalPoint) {
        view.normalPoint->SetPosition(view.camera->Position());
        view.normalPoint->SetRotation(view.camera->Rotation());
    }
    levelObj.SetActive(true);

    // Rope skins and environments, with their content.
    StoreSceneRefs storeRefs;
    storeRefs.gameManager = &gm;
    storeRefs.levelManager = &levels;
    storeRefs.view = &view;
    storeRefs.canvas = canvas;
    BuildStoreLooks(world, app, storeRefs);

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
    if (GameObject* skip = canvas->Find("SkipButton")) bind(*skip, &GameManager::SkipLevel);
    BuildSettingsAndLessons(world, *canvas, vibrations, sounds, tutorial);
    gmObj.SetActive(true);
    StartStore(world, app, storeRefs);
}
