#pragma once
// The window front end of the game: `knotless [options]` without --headless.
//
//   GameApp app;  app.Init(options, error);  return RunWindow(app, options);
//
// Opens a resizable, high-DPI portrait window of options.width x options.height (540 x 960) with vsync, or,
// with --screenshot FILE, renders off-screen (1080 x 1920, or --width x --height when given) and writes the
// frame at --seconds (2 when not given). Feeds SDL input to platform::Input, tells the app the screen size
// and focus changes, F1 shows the debug options panel and K saves a screenshot into the data folder. 4x MSAA
// unless KNOTLESS_MSAA says otherwise (0: none). Returns the process exit status.

#include <cstdint>
#include <functional>

#include "app/AppOptions.h"

class GameApp;

// `beforeEvents`, when given, runs before each window frame reads its events (tests drive the real window
// from it: they move the X pointer, press keys, look at the game and ask it to quit).
int RunWindow(GameApp& app, const AppOptions& options, std::function<void(int64_t frame)> beforeEvents = {});
