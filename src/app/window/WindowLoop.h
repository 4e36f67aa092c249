#pragma once
// The window front end's loop, independent of GameApp so the developer sandbox and tests run it too.
//
// Per frame:  SDL events -> Input (pointer: left mouse button or the first touch, in drawable pixels; keys K
// and F1) -> host.frame(dt) (the game's frame: Input::BeginFrame, World::Frame) -> render: scene through the
// main camera, the UI canvas, the debug panel when shown -> swap (vsync) -> pacing.
//
// Pacing: a frame that comes back from the swap well before its time (vsync does not hold: a software
// renderer, a compositor that ignores the swap interval) waits out the rest of the frame, at the lower of the
// display's refresh rate (60 when unknown) and the game's target frame rate; without the input focus, at 15
// frames a second. While the window is hidden or minimised nothing is drawn and the loop wakes only for
// events or ten times a second.
//
// Anti-aliasing (platform/render/RenderQuality.h): the still layer on software GL, samples on a graphics
// card unless its first frames measure too slow for the display; KNOTLESS_QUALITY=multisampled|still asks
// for one. The F1 panel shows the quality, why, and the GL. Screenshots are always multisampled.
//
// Screenshot mode (options.screenshotFile set): no display needed. SDL's offscreen driver (unless
// SDL_VIDEODRIVER says otherwise), a hidden 1080 x 1920 target, fixed frames of 1/60 s up to
// options.seconds, then that frame is written as PNG and the loop ends with 0 (1 when it cannot be written).
//
// No display in window mode: one line on stderr that says how to run headless, and 2.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/render/Renderer.h"

namespace platform {
class World;
}

struct WindowHost {
    platform::World* world = nullptr;
    std::function<void(float dt)> frame;           // one frame of the game, dt in seconds
    std::function<void(int w, int h)> screenSize;  // the screen the game sees, pixels
    std::function<void(bool focused)> focus;       // window focus gained or lost
    std::function<bool()> quit;                    // the game asked to stop
    std::function<int()> targetFrameRate;          // frames per second the game asks for; 0 or unset: none
    std::string dataFolder;                        // where K screenshots go (Textures/Screenshots is made)
};

struct WindowOptions {
    int width = 540, height = 960;  // window size in screen points (the drawable may be larger: high DPI)
    int msaa = 4;                   // samples; 0 for none
    std::string screenshotFile;     // screenshot mode when set
    double seconds = 2;             // screenshot mode: game time of the frame written
    int64_t maxFrames = -1;         // window mode: stop after this many frames (tests); -1 runs until closed
    int shotWidth = 1080, shotHeight = 1920;
    // Window mode, before each frame's events are read (tests push SDL events here).
    std::function<void(int64_t frame)> beforeEvents;
    bool unpaced = false;  // window mode: no frame pacing (benchmarks)
    // Every frame's render time (milliseconds of wall time, including the GPU finishing) and stats.
    std::function<void(double ms, const platform::RenderStats&)> onFrameRendered;
};

int RunWindowLoop(WindowHost& host, const WindowOptions& options);

using WallClock = std::chrono::steady_clock;
// The time one paced frame takes: the lower of the display's refresh rate (60 when not known, 0 or less) and
// the game's target (none when 0 or less).
WallClock::duration FramePeriod(int refreshRate, int targetFrameRate);
