#include "app/GameApp.h"
#include "app/scene/Scenes.h"
#include "telemetry/TamarindStartup.h"

using namespace platform;

void BuildStartupScene(World& world, GameApp& app) {
    TamarindStartupOptions options;
    options.gameScene = kGameScene;
    options.configOverride = app.ConfigOverride();
    options.recordSink = [&app](const std::string& path, const std::string& record) {
        app.WriteTelemetryLine(path, record);
    };
    app.Telemetry().BuildStartupScene(world, options);
}
