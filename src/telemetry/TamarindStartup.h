#pragma once
// The telemetry service as the front end holds it: the settings, the HTTP client, the device facts and the
// data folder, the telemetry objects of the start-up scene, and the calls the front end makes every frame and
// on focus changes.
//
//   TamarindHost host;
//   host.Configure(settingsJson, dataFolder);            // after the settings (and --settings) are read
//   host.BuildStartupScene(world, options);              // inside the start-up scene's builder
//   each frame:   host.Poll();  [headless: host.PaceHeadlessFrame(dt);]  world.Frame(dt);
//   focus:        host.OnFocus(true / false);            // window focus events, script "focus lost/gained"
//   at exit:      host.OnQuit();                         // before the world is torn down

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/device/Device.h"
#include "platform/files/DataFiles.h"
#include "platform/net/HttpClient.h"
#include "telemetry/TamarindCore.h"

namespace platform {
class World;
}

// The "TamarindSettings" member of the game's settings, or nothing (with the reason) when it is absent or
// holds a member of the wrong type.
std::optional<TamarindSettings> ReadTamarindSettings(const nlohmann::json& settings,
                                                     std::string* error = nullptr);

// Seconds of real time for every telemetry request: to reach the server, and for the whole exchange.
constexpr double kTamarindConnectTimeoutSeconds = 5.0;
constexpr double kTamarindTotalTimeoutSeconds = 15.0;
constexpr std::size_t kTamarindMaxResponseBytes = 1024 * 1024;

struct TamarindStartupOptions {
    int gameScene = 1;
    // A configuration given on the command line, applied as the cached copy would be; empty: the cache file.
    std::string configOverride;
    // Every record the service makes (the --telemetry-out file): path and record JSON.
    std::function<void(const std::string& path, const std::string& recordJson)> recordSink;
    std::function<void(int framesPerSecond)> setTargetFrameRate;
    // Where the start-up layout (already loaded by the front end) put the two views; what is not found is
    // made bare, without looks, so the flow works without a layout too.
    std::string loaderViewPath = "Canvas/LoaderView";
    std::string consentViewPath = "Canvas/ConsentView";
};

class TamarindHost {
  public:
    TamarindHost();
    ~TamarindHost();
    TamarindHost(const TamarindHost&) = delete;
    TamarindHost& operator=(const TamarindHost&) = delete;

    // Takes the TamarindSettings from the game's settings and the folder for the queue file and the
    // configuration cache. Missing settings are not an error here: the core logs them when it starts.
    void Configure(const nlohmann::json& settings, const std::filesystem::path& dataFolder);

    // Adds the telemetry objects to the start-up scene: "TamarindCore" (kept across scenes), and
    // "TamarindUI", the start-up screen, bound to the layout's views and to its "ConsentAcceptButton".
    void BuildStartupScene(platform::World& world, const TamarindStartupOptions& options);

    // Once per frame, before the world's frame: HTTP completions and device answers, on the main thread.
    void Poll();
    // Headless only: while the start-up waits for the backend, sleeps one frame of wall-clock time, so the
    // wait of at most 5 s of real time is 5 s of the network's time too. Does nothing otherwise.
    void PaceHeadlessFrame(double frameSeconds);
    // The window's or the script's focus changes.
    void OnFocus(bool focused);
    // The process is ending: the session is closed and the queue saved, as on a focus loss.
    void OnQuit();

    const std::optional<TamarindSettings>& Settings() const { return mSettings; }
    platform::HttpClient& Http() { return *mHttp; }
    platform::Device& Device() { return mDevice; }
    platform::DataFiles& Files() { return mFiles; }

  private:
    std::optional<TamarindSettings> mSettings;
    platform::DataFiles mFiles;
    platform::Device mDevice;
    std::unique_ptr<platform::HttpClient> mHttp;
};
