#include "app/window/RunWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/GameApp.h"
#include "app/window/WindowLoop.h"
#include "core/effects/Screenshot.h"
#include "platform/audio/Audio.h"
#include "platform/audio/Speakers.h"
#include "platform/haptics/GamepadRumble.h"
#include "platform/haptics/Haptics.h"

using namespace platform;

namespace {
// The developer screenshot tool lives for the whole run, whatever scene is loaded.
void EnsureScreenshotTool(GameApp& app) {
    World& world = app.World();
    for (ObjectId id : world.Roots())
        if (GameObject* o = world.Get(id))
            if (o->GetComponentInChildren<Screenshot>(true)) return;
    GameObject& o = world.Create("Screenshot");
    o.AddComponent<Screenshot>().dataFolder = app.DataDir();
    world.DontDestroyOnLoad(o);
}
}  // namespace

int RunWindow(GameApp& app, const AppOptions& options, std::function<void(int64_t frame)> beforeEvents) {
    EnsureScreenshotTool(app);
    WindowHost host;
    host.world = &app.World();
    // Screenshot mode steps fixed frames as fast as it can: while the start-up waits for the backend, each
    // frame is paced to wall-clock time so the answer can arrive within its real-time wait.
    const bool fixedFrames = !options.screenshotFile.empty();
    host.frame = [&app, fixedFrames](float dt) {
        if (fixedFrames) app.Telemetry().PaceHeadlessFrame(dt);
        app.Frame(dt);
    };
    host.screenSize = [&app](int w, int h) { app.SetScreenSize(w, h); };
    host.focus = [&app](bool focused) { app.SetFocus(focused); };
    // --seconds ends a played window too, once that much game time has run (screenshot mode stops there anyway).
    std::optional<double> stopAt;
    if (options.seconds && options.screenshotFile.empty()) stopAt = *options.seconds;
    host.quit = [&app, stopAt] {
        return app.QuitRequested() || (stopAt && app.World().Time().gameTime >= *stopAt);
    };
    host.targetFrameRate = [&app] { return app.TargetFrameRate(); };
    host.dataFolder = app.DataDir();
    WindowOptions w;
    w.width = options.width;
    w.height = options.height;
    w.screenshotFile = options.screenshotFile;
    w.beforeEvents = std::move(beforeEvents);
    // A screenshot is of the phone's 1080 x 1920 unless a size was asked for.
    if (options.sizeGiven) {
        w.shotWidth = options.width;
        w.shotHeight = options.height;
    }
    if (options.seconds) w.seconds = *options.seconds;
    if (options.frames && options.screenshotFile.empty()) w.maxFrames = *options.frames;
    if (options.frames && !options.screenshotFile.empty()) w.seconds = *options.frames / 60.0;
    // KNOTLESS_MSAA=0 turns multisampling off on machines where the software rasteriser is too slow for it.
    if (const char* msaa = std::getenv("KNOTLESS_MSAA"); msaa && *msaa) w.msaa = std::atoi(msaa);
    // KNOTLESS_BENCH_FRAMES=N (with SDL_VIDEODRIVER=offscreen for no display): plays N window frames and
    // prints the median render time of the real game's frames, for comparing with the sandbox's bench.
    std::vector<double> times;
    int64_t benchFrames = 0;
    if (const char* n = std::getenv("KNOTLESS_BENCH_FRAMES"); n && *n) benchFrames = std::atoll(n);
    platform::RenderStats stats;
    if (benchFrames > 0) {
        w.maxFrames = benchFrames;
        w.unpaced = true;
        w.onFrameRendered = [&](double ms, const platform::RenderStats& s) {
            times.push_back(ms);
            stats = s;
        };
    }
    // A player at a window may hold a gamepad: its rumble plays the haptics that have a rumble form.
    // Screenshot runs have no player.
    // And hear the sounds, when the machine has an audio device (none: one line, and silence).
    std::unique_ptr<GamepadRumble> rumble;
    std::unique_ptr<Speakers> speakers;
    if (options.screenshotFile.empty()) {
        rumble = std::make_unique<GamepadRumble>();
        Haptics::Instance().AddBackend(rumble.get());
        speakers = std::make_unique<Speakers>();
        Audio::Instance().AddOutput(speakers.get());
    }
    const int rc = RunWindowLoop(host, w);
    if (rumble) Haptics::Instance().RemoveBackend(rumble.get());
    if (speakers) Audio::Instance().RemoveOutput(speakers.get());
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        std::printf(
            "game %dx%d msaa %d: median render %.2f ms, p90 %.2f ms over %zu frames; %d draw calls, %d "
            "triangles\n",
            w.width, w.height, w.msaa, times[times.size() / 2], times[times.size() * 9 / 10], times.size(),
            stats.drawCalls, stats.triangles);
    }
    return rc;
}
