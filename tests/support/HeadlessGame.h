#pragma once
// A game run in-process through the headless front end, with its own data folder and telemetry file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/GameApp.h"

class HeadlessGame {
  public:
    explicit HeadlessGame(const std::string& name) {
        // One folder per test and name: ctest runs the tests side by side, each in its own process.
        std::string folder = name;
        if (const auto* t = ::testing::UnitTest::GetInstance()->current_test_info())
            folder = std::string(t->test_suite_name()) + "." + t->name() + "." + name;
        mDir = std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / folder;
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        options.dataDir = (mDir / "data").string();
        options.telemetryOut = (mDir / "telemetry.jsonl").string();
        options.headless = true;
    }
    ~HeadlessGame() { app.reset(); }

    AppOptions options;

    // Writes a file in the test's folder and returns its path.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        const auto p = mDir / name;
        std::ofstream(p) << text;
        return p.string();
    }
    bool Start() {
        app = std::make_unique<GameApp>();
        std::string error;
        const bool ok = app->Init(options, error);
        lastError = error;
        return ok;
    }
    // Ends this run (the process would exit) so the next Start is a fresh run on the same data folder.
    void Stop() { app.reset(); }
    void RunSeconds(double s) {
        const double end = app->World().Time().gameTime + s;
        while (app->World().Time().gameTime + 1e-9 < end && !app->QuitRequested())
            app->Frame(GameApp::kHeadlessFrameTime);
    }
    std::vector<nlohmann::json> Telemetry() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(options.telemetryOut);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // The records of one event type, or of transactions with one source.
    std::vector<nlohmann::json> Events(const std::string& type) const {
        std::vector<nlohmann::json> out;
        for (const auto& l : Telemetry())
            if (l["path"] == "/v2/event" && l["record"]["type"] == type) out.push_back(l["record"]);
        return out;
    }
    std::vector<nlohmann::json> Transactions(const std::string& source) const {
        std::vector<nlohmann::json> out;
        for (const auto& l : Telemetry())
            if (l["path"] == "/v2/transaction" && l["record"]["source"] == source) out.push_back(l["record"]);
        return out;
    }
    template <typename T>
    T* Find(const std::string& path) const {
        platform::GameObject* o = app->World().Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    static std::string FixtureLevels(const std::string& folder) {
        return std::string(KNOTLESS_TESTS_DIR) + "/fixtures/" + folder;
    }

    std::unique_ptr<GameApp> app;
    std::string lastError;

  private:
    std::filesystem::path mDir;
};
