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
    host.frame = [&app](float dt) { app.Frame(dt); };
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
