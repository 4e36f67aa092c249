#pragma once
// The two scenes, built from code and the assets: 0 is the start-up scene (telemetry service, remote
// configuration, consent), 1 the game scene.

namespace platform {
class World;
}
class GameApp;

constexpr int kStartupScene = 0;
constexpr int kGameScene = 1;

void BuildStartupScene(platform::World& world, GameApp& app);
void BuildGameScene(platform::World& world, GameApp& app);
