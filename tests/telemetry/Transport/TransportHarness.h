#pragma once
// One run of the game's telemetry as the front end drives it: a TamarindHost, a World with the start-up scene
// (its layout file, then the telemetry objects) and a small game scene that reports what the game manager
// reports when it starts ("level_started" and the "initial" transaction). A second TransportRun on the same
// data folder is the next start of the game.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/layout/GameLayout.h"
#include "platform/scene/World.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"
#include "telemetry/TamarindCore.h"
#include "telemetry/TamarindStartup.h"
#include "telemetry/TamarindUI.h"

namespace transport_test {

namespace fs = std::filesystem;

// What the game manager reports on its first frame.
class GameProbe : public platform::ComponentT<GameProbe> {
  public:
    static constexpr std::string_view kTypeName = "GameProbe";
    void Start() override {
        Tamarind::LevelStarted(1);
        Tamarind::Transaction("coin", 1, 0, 100, "initial");
    }
};

inline nlohmann::json Settings(const std::string& baseUrl, const std::string& caFile,
                               const std::string& gameId = "knotless-test",
                               const std::string& secret = "s3cret!") {
    return {{"TamarindSettings",
             {{"GameID", gameId}, {"GameSecret", secret}, {"BaseUrl", baseUrl}, {"CaFile", caFile}}}};
}

class TransportRun {
  public:
    static constexpr float kFrame = 1.0f / 60.0f;

    // `pace`: keep frames at the wall clock's pace while the start-up waits, as the headless front end does.
    TransportRun(const fs::path& dataFolder, const nlohmann::json& settings, bool pace = true,
                 std::string configOverride = {})
        : mPace(pace) {
        RemoteConfig::GetInstance().Reset();
        host.Configure(settings, dataFolder);
        world = std::make_unique<platform::World>();
        world->RegisterScene(0, [this, configOverride](platform::World& w) {
            LoadLayout(w, std::string(KNOTLESS_ASSETS_DIR) + "/layout/startup.json");
            TamarindStartupOptions o;
            o.configOverride = configOverride;
            o.recordSink = [this](const std::string& path, const std::string& json) {
                sunk.emplace_back(path, json);
            };
            o.setTargetFrameRate = [this](int fps) { targetFrameRate = fps; };
            host.BuildStartupScene(w, o);
        });
        world->RegisterScene(1, [](platform::World& w) { w.Create("Game").AddComponent<GameProbe>(); });
        world->LoadScene(0);
    }
    ~TransportRun() { world.reset(); }

    void Frame() {
        host.Poll();
        if (mPace) host.PaceHeadlessFrame(kFrame);
        world->Frame(kFrame);
        // Lets the loopback server answer between frames without making every test crawl.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Frames until `done` holds or `wallSeconds` of wall-clock time pass; returns whether it held.
    bool RunUntil(const std::function<bool()>& done, double wallSeconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
        }
        return true;
    }
    bool RunUntilInGame(double wallSeconds = 10) {
        return RunUntil([this] { return world->CurrentScene() == 1; }, wallSeconds);
    }
    // Until the game has run its first frames and the core has nothing queued or in flight (failed requests
    // may wait for retry).
    bool RunUntilSent(double wallSeconds = 10) {
        if (!RunUntilInGame(wallSeconds)) return false;
        Frames(2);
        return RunUntil([this] { return Core() && Core()->Queue().empty() && Core()->InFlightCount() == 0; },
                        wallSeconds);
    }

    TamarindCore* Core() const { return TamarindCore::Instance(); }
    TamarindUI* Screen() const {
        platform::GameObject* o = world->Find("TamarindUI");
        return o ? o->GetComponent<TamarindUI>() : nullptr;
    }

    TamarindHost host;
    std::unique_ptr<platform::World> world;
    std::vector<std::pair<std::string, std::string>> sunk;
    int targetFrameRate = 0;

  private:
    bool mPace;
};

// A temporary folder, removed at the end of the test.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "knotless-transport-XXXXXX").string();
        if (::mkdtemp(pattern.data())) mPath = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(mPath, ec);
    }
    const fs::path& Path() const { return mPath; }

  private:
    fs::path mPath;
};

}  // namespace transport_test
