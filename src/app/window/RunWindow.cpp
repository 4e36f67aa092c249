#include "app/window/RunWindow.h"

#include <cstdlib>

#include "app/GameApp.h"
#include "app/window/WindowLoop.h"
#include "core/effects/Screenshot.h"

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

int RunWindow(GameApp& app, const AppOptions& options) {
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
    host.quit = [&app] { return app.QuitRequested(); };
    host.dataFolder = app.DataDir();
    WindowOptions w;
    w.width = options.width;
    w.height = options.height;
    w.screenshotFile = options.screenshotFile;
    if (options.seconds) w.seconds = *options.seconds;
    if (options.frames && options.screenshotFile.empty()) w.maxFrames = *options.frames;
    if (options.frames && !options.screenshotFile.empty()) w.seconds = *options.frames / 60.0;
    // KNOTLESS_MSAA=0 turns multisampling off on machines where the software rasteriser is too slow for it.
    if (const char* msaa = std::getenv("KNOTLESS_MSAA"); msaa && *msaa) w.msaa = std::atoi(msaa);
    return RunWindowLoop(host, w);
}
