#pragma once
// The 3D side of the game screen that is not level content: the main camera and its three poses, the light,
// the board and the environment backdrop around it. Headless-safe (components only).
//
//   GameView v = BuildGameView(world);
//   v.camera->AddComponent<CameraManager>() ... NormalPoint = v.normalPoint ...   // the game's camera logic
//
// World units: the board lies in the xz plane with its top at y = 0, rods stand on it about 0.7 apart; the
// camera sits 2.5 from the board centre (CameraOptions' default distance) looking down at about 60 degrees.

#include "platform/math/Math.h"

namespace platform {
class GameObject;
class World;
}  // namespace platform

struct GameView {
    platform::GameObject* camera = nullptr;       // "Main Camera": platform::Camera
    platform::GameObject* light = nullptr;        // "Directional Light"
    platform::GameObject* board = nullptr;        // "Board"
    platform::GameObject* environment = nullptr;  // "Environment": the backdrop pieces
    platform::GameObject* normalPoint = nullptr;  // camera poses
    platform::GameObject* storeRopePoint = nullptr;
    platform::GameObject* storeEnvironmentPoint = nullptr;
};

GameView BuildGameView(platform::World& world);

// The soft rope colours of the default environment, rope position i -> colour i (eight of them).
platform::Color DefaultRopeColor(int index);
