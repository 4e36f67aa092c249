/*
 * Wires the puzzle's runtime objects into an existing scene and points the game camera at the
 * board. The first run creates the physics before the rest, because the collision manager and the
 * game manager both take its solver; input, states, templates and camera follow. PuzzlePhysics on
 * the solver root marks the work as done, so a later run only hands back references and updates
 * the drawing switch. Missing managers stop the setup at once, while a template failure is
 * recorded in refs.error and the camera is still placed.
 */
#include "app/puzzle/PuzzleSetup.h"

#include <cmath>

#include "app/AppOptions.h"
#include "app/puzzle/PuzzleTemplates.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "gameplay/HoldState.h"
#include "gameplay/InputManager.h"
#include "gameplay/PlacingState.h"
#include "gameplay/SelectState.h"
#include "gameplay/StartState.h"
#include "gameplay/TargetingState.h"
#include "outcome/GameOverState.h"
#include "platform/input/Screen.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "puzzle/LevelManager.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/PuzzlePhysics.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"

using namespace platform;

// Keeps the horizontal view fixed and derives the vertical one, so a taller screen sees more above
// and below while the board keeps its width. At 1080 x 1920 the ratio is 1.778, tan(22.5 degrees)
// is 0.414, their product is 0.736, and twice its arctangent gives about 72.7 degrees.
void PlaceGameplayCamera(GameObject& camera, int screenWidth, int screenHeight) {
    const float e = glm::radians(PuzzleCameraPose::kElevation);
    const float d = PuzzleCameraPose::kDistance;
    camera.SetPosition({0, d * std::sin(e), -d * std::cos(e)});
    camera.LookAt({0, 0, 0});
    if (Camera* c = camera.GetComponent<Camera>()) {
        const float half = glm::radians(PuzzleCameraPose::kHorizontalFoV / 2);
        // Height over width, the inverse of the usual aspect ratio. The lower bound of 1 keeps a
        // zero width from dividing by zero.
        const float aspect = static_cast<float>(screenHeight) / static_cast<float>(std::max(1, screenWidth));
        c->fieldOfView = glm::degrees(2 * std::atan(std::tan(half) * aspect));
    }
}

namespace {
// The object is switched off before the state is added, so each state starts out inactive under
// the machine.
template <typename T>
T& AddState(World& world, GameObject& machine, const char* name) {
    GameObject& o = world.Create(name, &machine);
    o.SetActive(false);
    return o.AddComponent<T>();
}
}  // namespace

void SetupPuzzle(World& world, PuzzleSceneRefs& refs) {
    GameManager* gm = refs.gameManager;
    LevelManager* levels = refs.levelManager;
    if (!gm || !levels || !refs.solverRoot) {
        refs.error = "SetupPuzzle: the game manager, the level manager and the solver object are needed";
        Log::Error(refs.error);
        return;
    }
    // This check must come before anything is created, or a second call would add a second solver,
    // input manager and set of states.
    if (PuzzlePhysics* existing = refs.solverRoot->GetComponent<PuzzlePhysics>()) {
        refs.physics = existing;
        refs.collisions = gm->CollisionManager.Get();
        refs.input = gm->InputManager.Get();
        // Only the drawing switch can still change, on the templates and on the ropes already made.
        for (const ObjRef& t : levels->mRopeTemplates)
            if (Rope* rope = t ? t->GetComponent<Rope>() : nullptr) rope->DrawTube = refs.drawRopes;
        for (const Ref<Rope>& r : levels->Ropes)
            if (r) r->DrawTube = refs.drawRopes;
        return;
    }
    RegisterPuzzleCommands();

    // The board's physics and the tangle detector.
    PuzzlePhysics& physics = refs.solverRoot->AddComponent<PuzzlePhysics>();
    refs.physics = &physics;
    gm->Solver = &physics.Solver();
    GameObject& collisionsObj = world.Create("RopeCollisionManager");
    RopeCollisionManager& collisions = collisionsObj.AddComponent<RopeCollisionManager>();
    collisions.Solver = &physics.Solver();
    collisions.SolverOwner = refs.solverRoot;
    gm->CollisionManager = &collisions;
    refs.collisions = &collisions;

    // The input manager; the first reader in a frame latches the pointer, so where it stands among the
    // states' objects does not matter.
    GameObject& inputObj = world.Create("InputManager");
    InputManager& input = inputObj.AddComponent<InputManager>();
    gm->InputManager = &input;
    refs.input = &input;

    // The state machine and its six states.
    GameplayStateMachine* machine = refs.machine ? refs.machine : gm->GameplayStateMachine.Get();
    // A machine passed in refs wins, then the one the game manager already holds; only when both
    // are null is a new one made.
    if (!machine) machine = &world.Create("GameplayStateMachine").AddComponent<GameplayStateMachine>();
    GameObject& m = machine->Object();
    machine->StartState = &AddState<StartState>(world, m, "StartState");
    machine->SelectState = &AddState<SelectState>(world, m, "SelectState");
    machine->TargetingState = &AddState<TargetingState>(world, m, "TargetingState");
    machine->PlacingState = &AddState<PlacingState>(world, m, "PlacingState");
    GameOverState& gameOver = AddState<GameOverState>(world, m, "GameOverState");
    machine->GameOverState = &gameOver;
    HoldState& hold = AddState<HoldState>(world, m, "HoldState");
    hold.mSpeed = 4.0f;  // world units per second: the handle keeps up with a finger across the board
    machine->HoldState = &hold;
    gm->GameplayStateMachine = machine;
    gm->gameOverState = &gameOver;

    // Templates and the board's base.
    const std::string folder = refs.templatesDir.empty() ? AssetsDir() + "/templates" : refs.templatesDir;
    PuzzleTemplates templates;
    std::string error;
    // The base collider is tried only after both template files have loaded. If either step fails,
    // the level manager's template references stay as they were.
    if (!LoadPuzzleTemplates(world, folder, templates, error) ||
        !CreateBaseCollider(world, folder, *refs.solverRoot, error)) {
        refs.error = error;
        Log::Error(error);
    } else {
        levels->mRodTemplate = templates.rod;
        levels->mRopeTemplates.clear();
        for (GameObject* t : templates.ropes) {
            levels->mRopeTemplates.emplace_back(t);
            if (Rope* rope = t->GetComponent<Rope>()) rope->DrawTube = refs.drawRopes;
        }
    }
    levels->mSolverRoot = refs.solverRoot;

    // The camera in its gameplay pose.
    GameObject* cameraObj = refs.camera;
    // The camera passed in comes first, then the world's main camera, then a new object. A Camera
    // component already on the object is kept.
    if (!cameraObj) {
        if (Camera* main = Camera::Main(world)) cameraObj = &main->Object();
    }
    if (!cameraObj) cameraObj = &world.Create("Main Camera");
    if (!cameraObj->GetComponent<Camera>()) cameraObj->AddComponent<Camera>();
    PlaceGameplayCamera(*cameraObj, Screen::Width(), Screen::Height());
    refs.cameraComponent = cameraObj->GetComponent<Camera>();
}
