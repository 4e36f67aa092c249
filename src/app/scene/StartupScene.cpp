#include <fstream>
#include <sstream>

#include "app/GameApp.h"
#include "app/scene/Scenes.h"
#include "platform/log/Log.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/TamarindCore.h"

using namespace platform;

namespace {
// Switches to the game scene on its first frame, once the telemetry service is up.
class StartupLoader : public ComponentT<StartupLoader> {
public:
    static constexpr std::string_view kTypeName = "StartupLoader";
    void Start() override { GetWorld().LoadScene(kGameScene); }
};
}  // namespace

void BuildStartupScene(World& world, GameApp& app) {
    GameObject& core = world.Create("TamarindCore");
    core.SetActive(false);
    TamarindCore& tc = core.AddComponent<TamarindCore>();
    const nlohmann::json& s = app.Settings();
    if (s.contains("TamarindSettings") && s["TamarindSettings"].is_object())
        tc.BaseUrl = s["TamarindSettings"].value("BaseUrl", std::string());
    tc.RecordSink = [&app](const std::string& path, const std::string& record) {
        app.WriteTelemetryLine(path, record);
    };
    core.SetActive(true);

    // A configuration given on the command line is applied as the cached copy would be.
    if (!app.Options().configFile.empty()) {
        std::ifstream in(app.Options().configFile, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        RemoteConfig::GetInstance().Init(ss.str());
    }
    world.Create("Loader").AddComponent<StartupLoader>();
}
