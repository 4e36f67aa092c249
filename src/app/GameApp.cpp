/*
 * Builds one game from the command-line options and steps it frame by frame. Init loads settings,
 * levels and the script, connects process-wide services such as preferences, haptics and audio to
 * this object, and loads the start-up scene last. Frame then runs due script lines, telemetry,
 * input and the world in that order, and RunHeadless repeats it with a fixed step until a limit or
 * a quit. The destructor detaches the shared services, so games can follow one another in a
 * process but not overlap.
 */
#include "app/GameApp.h"

#include <filesystem>

#include "app/scene/Scenes.h"
#include "base/Prefs.h"
#include "platform/attribution/AttributionService.h"
#include "platform/audio/Audio.h"
#include "platform/files/DataFiles.h"
#include "platform/haptics/Haptics.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/json/ContentReader.h"
#include "platform/log/Log.h"
#include "platform/options/DebugOptions.h"
#include "platform/prefs/DataFolder.h"
#include "platform/random/Random.h"
#include "platform/ui/Ui.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/TamarindCore.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// A file whose top is a JSON object (settings, a remote configuration), as plain json; its text in `text`.
bool ReadObjectFile(const std::string& path, nlohmann::json& out, std::string& error,
                    std::string* text = nullptr) {
    // `out` and `text` are written only on success. A top value that is not an object is recorded
    // in the reader as a mismatch, so the one Ok() test covers syntax errors and the wrong type
    // alike.
    const FileRead file = ReadFile(path);
    if (!file.Ok()) {
        error = "knotless: " + path + ": cannot be read (" + file.reason + ")";
        return false;
    }
    ContentReader reader;
    if (reader.Parse(path, file.text) && !reader.Root().IsObject()) reader.Root().Mismatch("an object");
    if (!reader.Ok()) {
        error = "knotless: " + reader.Error();
        return false;
    }
    out = nlohmann::json(*reader.Document());
    if (text) *text = file.text;
    return true;
}
}  // namespace

GameApp::GameApp() = default;

// The quit is reported only if Init got as far as creating the world. The world goes before the
// preferences are detached, so its objects still have a store during teardown. The haptics and
// audio clocks capture this object, which is why both are reset here.
GameApp::~GameApp() {
    if (mWorld) mTelemetry.OnQuit();
    mWorld.reset();
    ::Prefs::Use(nullptr);
    AttributionService::Instance().SetDataFolder({});
    Haptics::Instance().Reset();
    Audio::Instance().Reset();
}

// Stops at the first failure with a one-line error. The world is created near the end, so after a
// failed Init mWorld is null and Frame must not be called.
bool GameApp::Init(const AppOptions& options, std::string& error) {
    mOptions = options;
    if (!options.logOut.empty() && !Log::SetOutputFile(options.logOut)) {
        error = "knotless: cannot write the log file " + options.logOut;
        return false;
    }
    Random::Game().Seed(options.seed);
    // The configuration is shared by the process, so values from an earlier game would otherwise
    // carry over.
    RemoteConfig::GetInstance().Reset();

    // Data folder and preferences.
    mDataDir = options.dataDir.empty() ? DefaultDataFolder().string() : options.dataDir;
    std::error_code ec;
    fs::create_directories(mDataDir, ec);
    // Tests the folder itself rather than the error code of its creation, so a folder that already
    // exists is accepted.
    if (!fs::is_directory(mDataDir, ec)) {
        error = "knotless: cannot use the data folder " + mDataDir;
        return false;
    }
    mPrefs.OpenInFolder(mDataDir);
    ::Prefs::Use(&mPrefs);
    AttributionService::Instance().SetDataFolder(mDataDir);

    // Settings: the built-in file, overlaid member by member by --settings.
    if (!ReadObjectFile(AssetsDir() + "/settings.json", mSettings, error)) return false;
    if (!options.settingsFile.empty()) {
        nlohmann::json overlay;
        if (!ReadObjectFile(options.settingsFile, overlay, error)) return false;
        // For example, {"a":{"x":1,"y":2}} overlaid with {"a":{"y":3}} keeps x at 1 and sets y to
        // 3. A null in the overlay removes the member, and arrays are replaced whole.
        mSettings.merge_patch(overlay);
    }

    mTelemetry.Configure(mSettings, mDataDir);

    // Levels.
    const std::string levelsDir = options.levelsDir.empty() ? AssetsDir() + "/levels" : options.levelsDir;
    LevelLoadResult levels = LoadLevelFolder(levelsDir);
    if (!levels.ok) {
        error = "knotless: " + levels.error;
        return false;
    }
    mLevels = std::move(levels.levels);

    if (!options.configFile.empty()) {
        nlohmann::json config;
        // Parsing here catches a bad file at start-up; what is kept is the text, not the parsed
        // object.
        if (!ReadObjectFile(options.configFile, config, error, &mConfigText)) return false;
    }
    if (!options.telemetryOut.empty()) {
        mTelemetryOut.open(options.telemetryOut, std::ios::trunc);
        if (!mTelemetryOut) {
            error = "knotless: cannot write " + options.telemetryOut;
            return false;
        }
    }
    Haptics::Instance().Reset();
    if (!Haptics::Instance().RecordTo(options.hapticsOut, &error)) {
        error = "knotless: " + error;
        return false;
    }
    // Looks at mWorld on each call, because the world does not exist yet; until it does, the time
    // is 0.
    Haptics::Instance().SetClock([this] { return mWorld ? mWorld->Time().gameTime : 0.0; });
    // Headless runs are silent: no output is attached here (the window adds its speakers).
    Audio::Instance().Reset();
    if (!Audio::Instance().RecordTo(options.audioOut, &error)) {
        error = "knotless: " + error;
        return false;
    }
    Audio::Instance().SetClock([this] {
        return mWorld ? AudioStamp{mWorld->Time().gameTime, mWorld->Time().frame} : AudioStamp{};
    });
    if (!options.scriptFile.empty()) {
        const FileRead script = ReadFile(options.scriptFile);
        if (!script.Ok()) {
            error = "knotless: " + options.scriptFile + ": cannot be read (" + script.reason + ")";
            return false;
        }
        std::string why;
        if (!ParseScript(script.text, mScript, why)) {
            error = "knotless: " + options.scriptFile + ": " + why;
            return false;
        }
    }
    RegisterBuiltInCommands();

    mWorld = std::make_unique<platform::World>();
    mWorld->RegisterScene(kStartupScene, [this](platform::World& w) { BuildStartupScene(w, *this); });
    mWorld->RegisterScene(kGameScene, [this](platform::World& w) { BuildGameScene(w, *this); });
    // Comes last because the scene builders receive this GameApp and can use what was set up
    // above.
    mWorld->LoadScene(kStartupScene);
    return true;
}

void GameApp::WriteTelemetryLine(const std::string& path, const std::string& record) {
    if (!mTelemetryOut) return;
    nlohmann::ordered_json line;
    line["path"] = path;
    std::string why;
    nlohmann::ordered_json parsed;
    // A record that parses is nested as JSON and other text is kept as a string: {"n":1} gives
    // "record":{"n":1}, while abc gives "record":"abc".
    line["record"] = ParseJsonText(record, parsed, why) ? std::move(parsed) : nlohmann::ordered_json(record);
    mTelemetryOut << line.dump() << '\n';
    mTelemetryOut.flush();
}

void GameApp::SetScreenSize(int w, int h) {
    mScreenW = w;
    mScreenH = h;
    platform::Screen::SetSize(w, h);
}

void GameApp::SetFocus(bool focused) {
    mTelemetry.OnFocus(focused);
}

// Handlers take the game as an argument instead of capturing this, since the command registry is
// shared by the process and outlasts a single GameApp. A handler that returns false with `error`
// set gets its script line number and reason logged by RunDueScript.
void GameApp::RegisterBuiltInCommands() {
    ScriptCommands& c = ScriptCommands::Instance();
    c.Register("quit", [](GameApp& app, const std::vector<std::string>&, std::string&) {
        app.RequestQuit();
        return true;
    });
    c.Register("set", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
        if (args.size() != 2) {
            error = "set expects a \"Category.Name\" and a value";
            return false;
        }
        return DebugOptions::Instance().SetFromText(args[0], args[1], &error);
    });
    c.Register("click", [](GameApp& app, const std::vector<std::string>& args, std::string& error) {
        if (args.size() != 1) {
            error = "click expects the name of a control";
            return false;
        }
        switch (UiClick(app.World(), args[0])) {
            case UiClickResult::Clicked:
                return true;
            case UiClickResult::NotFound:
                error = "no control named '" + ShownWord(args[0]) + "'";
                return false;
            case UiClickResult::NotInteractable:
                error = "'" + ShownWord(args[0]) + "' cannot be tapped now";
                return false;
        }
        return false;
    });
    // A key pressed and released: the next frame reads it down.
    c.Register("key", [](GameApp&, const std::vector<std::string>& args, std::string& error) {
        const std::pair<const char*, platform::Key> keys[] = {
            {"escape", platform::Key::Escape}, {"f1", platform::Key::F1}, {"k", platform::Key::K}};
        for (const auto& [name, key] : keys)
            if (args.size() == 1 && args[0] == name) {
                platform::Input::Instance().SetKey(key, true);
                platform::Input::Instance().SetKey(key, false);
                return true;
            }
        error = "key expects escape, f1 or k";
        return false;
    });
    c.Register("focus", [](GameApp& app, const std::vector<std::string>& args, std::string& error) {
        if (args.size() != 1 || (args[0] != "lost" && args[0] != "gained")) {
            error = "focus expects lost or gained";
            return false;
        }
        app.SetFocus(args[0] == "gained");
        return true;
    });
}

void GameApp::RunDueScript() {
    const double now = mWorld->Time().gameTime;
    // Relies on ascending times, since it stops at the first line not yet due: at 2.0 s, lines for
    // 1.5 and 2.0 run and one for 2.5 waits. `next` moves on before the command runs, so a failed
    // line is not tried again.
    while (mScript.next < mScript.lines.size() && mScript.lines[mScript.next].seconds <= now + 1e-9) {
        const ScriptLine& line = mScript.lines[mScript.next++];
        std::string error;
        if (!ScriptCommands::Instance().Run(*this, line, error))
            Log::Error("script:" + std::to_string(line.lineNumber) + ": " + error);
    }
}

// Script lines run before Input's BeginFrame, so a scripted key press counts for the frame that
// follows. A quit skips the rest of the frame. Haptics and audio are updated after the world, by
// real time rather than game time.
void GameApp::Frame(float gameDt, float realDt) {
    RunDueScript();
    if (mQuit) return;
    mTelemetry.Poll();
    platform::Input::Instance().BeginFrame();
    mWorld->Frame(gameDt, realDt);
    Haptics::Instance().Update(realDt);
    Audio::Instance().Update(realDt);
}

int GameApp::RunHeadless() {
    // Limits by rank: --frames, then --seconds, then the last script line plus 2 s (a last line at
    // 12 s ends the run at 14 s), then this default.
    double limit = 10.0;  // seconds of game time when no limit is given and no script ends the run
    if (mOptions.seconds)
        limit = *mOptions.seconds;
    else if (!mScript.lines.empty())
        limit = mScript.lines.back().seconds + 2.0;
    int64_t frames = 0;
    while (!mQuit) {
        // Tested before the frame is run, so a limit of 0 runs no frame.
        if (mOptions.frames) {
            if (frames >= *mOptions.frames) break;
        } else if (mWorld->Time().gameTime + 1e-9 >= limit) {
            break;
        }
        mTelemetry.PaceHeadlessFrame(kHeadlessFrameTime);
        Frame(kHeadlessFrameTime);
        ++frames;
    }
    return 0;
}
