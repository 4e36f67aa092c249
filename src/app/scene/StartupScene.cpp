/*
 * Loads the start-up views and hands the telemetry service its options, logging a failed layout
 * without stopping.
 */
#include "app/GameApp.h"
#include "app/layout/GameLayout.h"
#include "app/scene/Scenes.h"
#include "platform/log/Log.h"
#include "telemetry/TamarindStartup.h"

using namespace platform;

void BuildStartupScene(World& world, GameApp& app) {
    // The loader and consent views; without the file the start-up still works, with bare views.
    std::string error;
    if (!LoadLayout(world, AssetsDir() + "/layout/startup.json", &error))
        Log::Error("Start-up layout: " + error);
    TamarindStartupOptions options;
    options.gameScene = kGameScene;
    options.configOverride = app.ConfigOverride();
    // Both callbacks hold `app` by reference and may be called after this function has returned,
    // so the app must outlive whatever keeps the options.
    options.recordSink = [&app](const std::string& path, const std::string& record) {
        app.WriteTelemetryLine(path, record);
    };
    options.setTargetFrameRate = [&app](int framesPerSecond) { app.SetTargetFrameRate(framesPerSecond); };
    app.Telemetry().BuildStartupScene(world, options);
}
