/*
 * Reads the backend settings from the game's JSON and wires the telemetry service into the
 * start-up scene. Configure has to run before BuildStartupScene, which copies the settings into
 * the core and hands it pointers to this host's HTTP client and device facts, so the host must
 * outlive the core's use of them. After that Poll drives those two objects, while focus changes
 * and the exit go to the current TamarindCore::Instance(), or nowhere when there is none.
 */
#include "telemetry/TamarindStartup.h"

#include <chrono>
#include <thread>

#include "platform/json/JsonRecord.h"
#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "platform/ui/Widgets.h"
#include "telemetry/TamarindUI.h"
#include "telemetry/Utils.h"

KNOTLESS_JSON_RECORD(TamarindSettings, GameID, GameSecret, BaseUrl, CaFile)

std::optional<TamarindSettings> ReadTamarindSettings(const nlohmann::json& settings, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<TamarindSettings> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // This test has to come before the [] below: on a const json, [] with a missing key is
    // undefined behaviour.
    if (!settings.is_object() || !settings.contains("TamarindSettings")) return fail("no TamarindSettings");
    platform::JsonResult<TamarindSettings> read =
        platform::FromJson<TamarindSettings>(settings["TamarindSettings"]);
    if (!read.ok) {
        // The reader says what it found; for settings that may be the secret itself, so that part goes.
        std::string why = read.error;
        if (const size_t found = why.find(", found "); found != std::string::npos) why.resize(found);
        return fail("TamarindSettings: " + why);
    }
    // Signed records and the secret's signatures in the clear: plain http only where nothing leaves the
    // machine.
    const std::string& url = read.value.BaseUrl;
    if (url.rfind("http://", 0) == 0) {
        std::string_view host = std::string_view(url).substr(7);
        host =
            host.substr(0, !host.empty() && host[0] == '[' ? host.find(']') + 1 : host.find_first_of(":/"));
        // The digits-and-dots test keeps out names that merely begin like a loopback address:
        // "127.example.com" starts with "127." but holds letters, so it is refused.
        const bool loopback =
            host == "localhost" || host == "[::1]" ||
            (host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string_view::npos);
        if (!loopback)
            return fail("TamarindSettings: BaseUrl: plain http is only for loopback addresses; use https");
    }
    return std::move(read.value);
}

TamarindHost::TamarindHost() : mHttp(std::make_unique<platform::HttpClient>()) {}

TamarindHost::~TamarindHost() {
    // Clears the shared pointer only while it still points at this host's files, so a host
    // configured later keeps its own.
    if (Utils::DataFiles() == &mFiles) Utils::UseDataFiles(nullptr);
}

void TamarindHost::Configure(const nlohmann::json& settings, const std::filesystem::path& dataFolder) {
    std::string why;
    mSettings = ReadTamarindSettings(settings, &why);
    // Logs only settings that are present but unusable; when they are absent, the core reports it
    // at its start.
    if (!mSettings && settings.is_object() && settings.contains("TamarindSettings"))
        platform::Log::Error(why);
    platform::HttpSettings http;
    http.connectTimeoutSeconds = kTamarindConnectTimeoutSeconds;
    http.totalTimeoutSeconds = kTamarindTotalTimeoutSeconds;
    http.maxResponseBytes = kTamarindMaxResponseBytes;
    // One request at a time: records reach the backend in the order they are sent.
    http.maxConcurrentRequests = 1;
    if (mSettings) http.caFile = mSettings->CaFile;
    mHttp->SetSettings(http);
    mFiles.SetFolder(dataFolder);
    // Registered last, so that whoever reads through Utils finds the data folder already set.
    Utils::UseDataFiles(&mFiles);
}

void TamarindHost::BuildStartupScene(platform::World& world, const TamarindStartupOptions& options) {
    // Configured while inactive, so Awake sees the fields.
    platform::GameObject& coreObject = world.Create("TamarindCore");
    coreObject.SetActive(false);
    TamarindCore& core = coreObject.AddComponent<TamarindCore>();
    core.SettingsAsset = mSettings;
    core.BaseUrl = mSettings ? mSettings->BaseUrl : std::string();
    core.Http = mHttp.get();
    core.DeviceFacts = &mDevice;
    core.ConfigOverride = options.configOverride;
    core.RecordSink = options.recordSink;
    coreObject.SetActive(true);

    platform::GameObject& screen = world.Create("TamarindUI");
    screen.SetActive(false);
    TamarindUI& ui = screen.AddComponent<TamarindUI>();
    // Finds a view of the layout by its path, or makes a bare one under the screen object, named
    // after the last part: "Canvas/LoaderView" gives "LoaderView".
    auto view = [&](const std::string& path) -> platform::GameObject& {
        if (platform::GameObject* found = world.Find(path)) return *found;
        std::string name = path.substr(path.rfind('/') + 1);
        return world.Create(name, &screen);
    };
    platform::GameObject& loader = view(options.loaderViewPath);
    platform::GameObject& consent = view(options.consentViewPath);
    platform::GameObject* accept = consent.Find(TamarindUI::ConsentAcceptButtonName);
    if (!accept) accept = &world.Create(TamarindUI::ConsentAcceptButtonName, &consent);
    platform::Button* button = accept->GetComponent<platform::Button>();
    if (!button) button = &accept->AddComponent<platform::Button>();
    // The button may belong to the layout and not to the screen, so its listener looks the screen
    // up through a Ref at each click instead of keeping a raw pointer.
    platform::Ref<TamarindUI> screenRef(&ui);
    button->AddListener([screenRef] {
        if (TamarindUI* u = screenRef.Get()) u->OnClickAcceptConsent();
    });
    consent.SetActive(false);
    ui.LoaderView = &loader;
    ui.ConsentView = &consent;
    ui.GameScene = options.gameScene;
    ui.SetTargetFrameRate = options.setTargetFrameRate;
    // Activated after its fields are set and after the core, because the screen's Start uses the
    // views and looks for TamarindCore::Instance().
    screen.SetActive(true);
}

void TamarindHost::Poll() {
    mDevice.Poll();
    mHttp->Poll();
}

void TamarindHost::PaceHeadlessFrame(double frameSeconds) {
    TamarindCore* core = TamarindCore::Instance();
    if (core && core->WaitingForBackend())
        std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds));
}

void TamarindHost::OnFocus(bool focused) {
    if (TamarindCore* core = TamarindCore::Instance()) core->OnApplicationFocus(focused);
}

void TamarindHost::OnQuit() {
    if (TamarindCore* core = TamarindCore::Instance()) core->OnApplicationQuit();
}
