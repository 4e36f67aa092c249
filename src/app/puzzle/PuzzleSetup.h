#pragma once
// Puts the puzzle into the game scene: the board's physics (rope solver and ray casts) on the solver object,
// the tangle detector, the rope controller's partners, the input manager, the gameplay state machine's six
// states, the rod and rope templates and the base collider from assets/templates/, and the camera in its
// gameplay pose. Fills the game manager's and level manager's references.
//
// Call it while the game scene is built, after the level manager and the game manager exist and before the
// game manager is activated (its activation builds the first level, and hands the managers this fills to
// the puzzle and the gameplay states). A second call does nothing.

#include <string>

#include "platform/scene/World.h"

class GameManager;
class LevelManager;
class GameplayStateMachine;
class RopeCollisionManager;
class InputManager;
class PuzzlePhysics;
namespace platform {
class Camera;
}

struct PuzzleSceneRefs {
    // ---- In
    GameManager* gameManager = nullptr;
    LevelManager* levelManager = nullptr;
    platform::GameObject* solverRoot = nullptr;  // rods and ropes are made under it
    GameplayStateMachine* machine = nullptr;     // null: one is made
    platform::GameObject* camera = nullptr;      // null: "Main Camera" is made
    std::string templatesDir;                    // empty: assets/templates
    bool drawRopes = true;  // false: ropes build no tube meshes (headless, no screenshot)

    // ---- Out
    PuzzlePhysics* physics = nullptr;
    RopeCollisionManager* collisions = nullptr;
    InputManager* input = nullptr;
    platform::Camera* cameraComponent = nullptr;
    std::string error;  // set (and logged) when the templates cannot be built
};

void SetupPuzzle(platform::World& world, PuzzleSceneRefs& refs);

// The gameplay pose of the camera: distance from the board centre and height angle, looking at the centre.
struct PuzzleCameraPose {
    static constexpr float kDistance = 2.5f;     // world units, the camera options' default offset
    static constexpr float kElevation = 62.0f;   // degrees above the board
    static constexpr float kHorizontalFoV = 45;  // degrees kept across the screen's width
};
// Puts the camera in the gameplay pose and fits its vertical field of view to the screen.
void PlaceGameplayCamera(platform::GameObject& camera, int screenWidth, int screenHeight);

// The pointer commands of scenario scripts: press, move, release, tap (screen pixels) and press-rod,
// release-rod, tap-rod (rod N of the level, aimed at its collider through the camera).
void RegisterPuzzleCommands();
// Screen point of rod N's collider centre; false when the level has no rod N or there is no camera.
bool RodScreenPoint(platform::World& world, int rod, platform::Vec2& out);
