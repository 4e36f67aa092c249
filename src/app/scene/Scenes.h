#pragma once
// The two scenes, built from code and the assets: 0 is the start-up scene (telemetry service, remote
// configuration, consent), 1 the game scene.

namespace platform {
class GameObject;
class World;
}  // namespace platform
class GameApp;
class TutorialManager;
class VibrationsManager;
class SoundManager;

constexpr int kStartupScene = 0;
constexpr int kGameScene = 1;

void BuildStartupScene(platform::World& world, GameApp& app);
void BuildGameScene(platform::World& world, GameApp& app);
// The local ad service and the ad wrapper, both kept across scenes, configured from the "AdService" and "Ads"
// settings. Part of the game scene; made before the screens that ask for videos.
void BuildAdServices(platform::World& world, GameApp& app);
// The haptics controls, the settings panel with its two switches (haptics, sounds) and the tutorial's
// guidance, wired from the screen layout; then activates the haptics manager (made inactive so it wakes with
// its controls set).
void BuildSettingsAndLessons(platform::World& world, platform::GameObject& canvas,
                             VibrationsManager& vibrations, SoundManager& sounds, TutorialManager& tutorial);
// The rewarded-video offers' manager, with the settings' ad units and the layout's skip control.
class AdManager;
AdManager& BuildAdManager(platform::World& world, GameApp& app, platform::GameObject* skipButton);
