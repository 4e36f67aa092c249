#pragma once
// The game as both front ends run it: owns the World, the preference store and the settings, builds the
// start-up scene (0) and the game scene (1), runs the scenario script and steps one frame at a time.
//
// The front ends stay thin: the window feeds SDL input and draws; the headless front end feeds script
// input with a fixed frame time. Tests drive a GameApp directly.

#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/AppOptions.h"
#include "app/Script.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/scene/World.h"
#include "puzzle/LevelData.h"
#include "telemetry/TamarindStartup.h"

class GameApp {
  public:
    static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;
    static constexpr int kVirtualWidth = 1080;
    static constexpr int kVirtualHeight = 1920;

    GameApp();
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // Opens the data folder and preferences, loads settings, levels, the configuration and the script, and
    // builds the start-up scene. False with a one-line message when something given cannot be used.
    bool Init(const AppOptions& options, std::string& error);

    // Runs due script lines, then one frame.
    void Frame(float dt) { Frame(dt, dt); }
    void Frame(float gameDt, float realDt);
    // Headless: frames of kHeadlessFrameTime until the options' seconds or frames, or a quit.
    int RunHeadless();

    platform::World& World() { return *mWorld; }
    platform::PreferenceStore& Prefs() { return mPrefs; }
    const AppOptions& Options() const { return mOptions; }
    const std::string& DataDir() const { return mDataDir; }
    const nlohmann::json& Settings() const { return mSettings; }
    const std::vector<LevelFile>& Levels() const { return mLevels; }
    // The telemetry service's host: HTTP client, device facts, queue and configuration files.
    TamarindHost& Telemetry() { return mTelemetry; }
    const std::string& ConfigOverride() const { return mConfigText; }
    bool QuitRequested() const { return mQuit; }
    void RequestQuit() { mQuit = true; }
    // The screen the game sees (window pixels, or the virtual 1080 x 1920 headless).
    int ScreenWidth() const { return mScreenW; }
    int ScreenHeight() const { return mScreenH; }
    void SetScreenSize(int w, int h);
    // Focus changes from the window or the script's "focus lost" / "focus gained".
    void SetFocus(bool focused);
    // The frame rate the start-up asked for; 0 until it asks. The window paces its frames to it.
    int TargetFrameRate() const { return mTargetFrameRate; }
    void SetTargetFrameRate(int framesPerSecond) {
        mTargetFrameRate = framesPerSecond > 0 ? framesPerSecond : 0;
    }

    // One line of the --telemetry-out file: {"path": "/v2/event", "record": {...}}.
    void WriteTelemetryLine(const std::string& path, const std::string& record);

  private:
    void RegisterBuiltInCommands();
    void RunDueScript();

    AppOptions mOptions;
    TamarindHost mTelemetry;
    std::unique_ptr<platform::World> mWorld;
    platform::PreferenceStore mPrefs;
    std::string mDataDir;
    nlohmann::json mSettings;
    std::vector<LevelFile> mLevels;
    std::string mConfigText;
    Script mScript;
    std::ofstream mTelemetryOut;
    bool mQuit = false;
    int mTargetFrameRate = 0;
    int mScreenW = kVirtualWidth, mScreenH = kVirtualHeight;
};
