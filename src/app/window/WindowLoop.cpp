/*
 * Runs a host's game world either in a live window or as a fixed run of off-screen frames that
 * ends in one picture file. Both ways share a small drawing helper that puts scene and UI through
 * the renderer, and both install a capture callback that borrows their local renderer, so it has
 * to be removed before they return. In the window each turn goes in a fixed order: measure the
 * drawable, drain the events into the input, advance the host, draw and present, then sleep off
 * what is left of the frame's period. The anti-aliasing is chosen from the timings of the first
 * drawn frames unless the environment names one.
 */
#include "app/window/WindowLoop.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/debugpanel/DebugPanel.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameCapture.h"
#include "platform/render/GlContext.h"
#include "platform/scene/World.h"
#include "platform/ui/Ui.h"

using namespace platform;

namespace {

// Borrows the renderer and the draw list, so it must not outlive either. The window, the picture
// and the capture callbacks all draw through it, which keeps their passes in the same order:
// BeginFrame, scene, UI, EndFrame.
struct Frame {
    Renderer& renderer;
    UiDrawList& ui;
    int msaa;

    // Scene and UI into the renderer's own target; returns the render statistics.
    void Render(World& world, int w, int h, bool withUi) {
        renderer.BeginFrame(w, h, msaa);
        // Without a main camera the scene is skipped, but the frame is still opened and closed and
        // the UI still drawn.
        if (Camera* cam = Camera::Main(world)) {
            cam->SetTargetSize(w, h);
            renderer.DrawScene(world, *cam);
            // The size is cleared right after the draw, so the w and h of one picture do not stay
            // on the camera while the host runs its next frame.
            cam->SetTargetSize(0, 0);
        }
        if (withUi) {
            BuildUiDrawList(world, w, h, ui);
            renderer.DrawUi(ui);
        }
        renderer.EndFrame();
    }
};

// Key::Count is a filler for keys with no mapping; the caller has to test known before using the
// result.
Key KeyOf(SDL_Keycode k, bool& known) {
    known = true;
    switch (k) {
        case SDLK_k:
            return Key::K;
        case SDLK_F1:
            return Key::F1;
        case SDLK_ESCAPE:
            return Key::Escape;
        default:
            known = false;
            return Key::Count;
    }
}

constexpr int kUnfocusedFrameRate = 15;

// KNOTLESS_QUALITY=multisampled|still: the anti-aliasing asked for by name, over the renderer's own choice.
bool AskedQuality(RenderQuality& q) {
    const char* asked = std::getenv("KNOTLESS_QUALITY");
    // An unset and an empty variable are the same: q stays as the caller filled it and nothing is
    // logged.
    if (!asked || !*asked) return false;
    if (ParseQuality(asked, q)) return true;
    Log::Error(std::string("KNOTLESS_QUALITY: unknown quality ") + asked + " (multisampled, still)");
    return false;
}

// The display's refresh rate in frames per second, 60 when SDL does not know it.
int DisplayRefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

}  // namespace

// The time one frame may take: the display's rate, lowered by a positive target but not raised by
// it. At 60 Hz a target of 30 gives 33.3 ms, while a target of 120 or 0 leaves 16.7 ms. A refresh
// rate of 0 or less counts as 60, which also keeps the division below from meeting a zero.
WallClock::duration FramePeriod(int refreshRate, int targetFrameRate) {
    int rate = refreshRate > 0 ? refreshRate : 60;
    if (targetFrameRate > 0) rate = std::min(rate, targetFrameRate);
    return std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(1.0 / rate));
}

namespace {

int RunScreenshot(WindowHost& host, const WindowOptions& o) {
    // The last argument 0 keeps a driver already named in the environment; off-screen is just the
    // default.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlContext gl;
    std::string error;
    if (!gl.Create(o.shotWidth, o.shotHeight, false, "knotless", &error)) {
        std::fprintf(stderr,
                     "knotless: cannot render off-screen (%s); run with --headless for no rendering\n",
                     error.c_str());
        return 2;
    }
    Renderer renderer;
    if (!renderer.Init(&error)) {
        std::fprintf(stderr, "knotless: %s\n", error.c_str());
        return 2;
    }
    // A picture is drawn once: with samples, whatever the GL.
    RenderQuality quality = RenderQuality::Multisampled;
    // The result is not needed here: with the variable unset, the multisampled default set above
    // stands.
    AskedQuality(quality);
    renderer.SetQuality(quality);
    UiDrawList ui;
    Frame frame{renderer, ui, o.msaa};
    Screen::SetSize(o.shotWidth, o.shotHeight);
    if (host.screenSize) host.screenSize(o.shotWidth, o.shotHeight);
    // The host's frames run between this function's own Render calls, so a capture made during one
    // can open and close a renderer frame of its own. It draws without the UI.
    FrameCapture::Install([&](RgbImage& img) {
        frame.Render(*host.world, Screen::Width(), Screen::Height(), false);
        img = renderer.ReadPixels();
        return true;
    });
    // Fixed frames, as headless runs use, up to the requested game time.
    const float dt = 1.0f / 60;
    // Rounded to the nearest frame and at least one: 2 seconds give 120 frames, 0.01 seconds give
    // int(1.1) = 1, and 0 also gives 1, so the world has been advanced before it is drawn.
    const int64_t frames = std::max<int64_t>(1, static_cast<int64_t>(o.seconds * 60 + 0.5));
    for (int64_t i = 0; i < frames; ++i) {
        // Quitting early ends the run but not the job: the picture is still drawn and written from
        // the state reached so far.
        if (host.quit && host.quit()) break;
        host.frame(dt);
    }
    // The host's frames do not draw by themselves here; this is the one full draw, UI included,
    // and the pixels and the draw call count logged below come from it.
    frame.Render(*host.world, o.shotWidth, o.shotHeight, true);
    const RgbImage img = renderer.ReadPixels();
    // The callback holds references to the locals frame and renderer, so it must be gone before
    // this function returns.
    FrameCapture::Install(nullptr);
    if (!WritePng(o.screenshotFile, img, &error)) {
        std::fprintf(stderr, "knotless: %s\n", error.c_str());
        // 1 means the picture could not be written; 2, above, means that rendering could not
        // start.
        return 1;
    }
    Log::Info("Wrote " + o.screenshotFile + " (" + std::to_string(img.width) + "x" +
              std::to_string(img.height) + ", " + std::to_string(renderer.Stats().drawCalls) +
              " draw calls)");
    return 0;
}

}  // namespace

int RunWindowLoop(WindowHost& host, const WindowOptions& o) {
    if (!o.screenshotFile.empty()) return RunScreenshot(host, o);

    // Declared before the renderer and the panel, so it is destroyed after them and the GL context
    // is still there while they clean up.
    GlContext gl;
    std::string error;
    const char* askedDriver = std::getenv("SDL_VIDEODRIVER");
    const bool named = askedDriver && *askedDriver;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool ok = false;
    // With no driver named and no display variable set, creation is not even tried; naming a
    // driver skips this check.
    if (!named && !(x11 && *x11) && !(wayland && *wayland))
        error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
        ok = gl.Create(o.width, o.height, true, "Knotless", &error);
    // Without a display SDL falls back to its invisible drivers; a window nobody sees is no window, unless
    // that driver was asked for by name.
    const char* driver = ok ? SDL_GetCurrentVideoDriver() : nullptr;
    if (ok && driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !named) {
        ok = false;
        error = std::string("only the ") + driver + " video driver";
    }
    if (!ok) {
        std::fprintf(stderr,
                     "knotless: no display available (%s); run with --headless, or render a picture "
                     "with --screenshot FILE\n",
                     error.c_str());
        return 2;
    }
    SDL_GL_SetSwapInterval(1);
    Renderer renderer;
    if (!renderer.Init(&error)) {
        std::fprintf(stderr, "knotless: %s\n", error.c_str());
        return 2;
    }
    renderer.RenderToWindow(true);  // every frame below is the drawable's size
    // The anti-aliasing: the still layer on software GL; a graphics card keeps its samples unless its first
    // frames, timed to the end of its work, prove too slow for the display. Later frames are not held up.
    QualityChooser chooser(IsSoftwareRenderer(renderer.GlRendererName()));
    RenderQuality forcedQuality{};
    const bool qualityForced = AskedQuality(forcedQuality);
    renderer.SetQuality(qualityForced ? forcedQuality : chooser.Quality());
    size_t judgedFrames = 0;
    DebugPanel panel;
    // A panel that fails to start is only logged; the game goes on.
    if (!panel.Init(gl.Window(), gl.Context())) Log::Error("Debug panel: cannot start Dear ImGui");
    UiDrawList ui;
    Frame frame{renderer, ui, o.msaa};
    if (!host.dataFolder.empty()) {
        // The error code overload keeps a failure from throwing, and the result is ignored: a
        // folder that cannot be made does not stop the game.
        std::error_code ec;
        std::filesystem::create_directories(
            std::filesystem::path(host.dataFolder) / "Textures" / "Screenshots", ec);
    }
    FrameCapture::Install([&](RgbImage& img) {
        // The main camera alone, at the screen's size, into the off-screen target.
        frame.Render(*host.world, Screen::Width(), Screen::Height(), false);
        img = renderer.ReadPixels();
        return true;
    });

    Input& input = Input::Instance();
    // One finger at a time acts as the pointer. Until the finger with this id lifts, presses,
    // moves and releases of others are ignored, so a second touch cannot drag or drop what the
    // first one holds.
    SDL_FingerID finger = 0;
    bool fingerDown = false, mouseDown = false;
    Vec2 mouseAt(0, 0);
    auto last = WallClock::now();
    int64_t frames = 0;
    bool running = true;
    while (running) {
        const auto frameStart = WallClock::now();
        // Read once, before the events, so a change of focus handled below affects the pacing from
        // the next turn on.
        const Uint32 flags = SDL_GetWindowFlags(gl.Window());
        const bool hidden = (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
        // Nobody sees a hidden window: sleep until something happens, at most a tenth of a second, so the
        // game's clock and its network still move.
        if (hidden) SDL_WaitEventTimeout(nullptr, 100);
        int dw = 0, dh = 0, ww = 0, wh = 0;
        gl.DrawableSize(dw, dh);
        SDL_GetWindowSize(gl.Window(), &ww, &wh);
        // SDL reports the mouse in window units, while the game works in drawable pixels. With an
        // 800 wide window over a 1600 pixel drawable sx is 2, and a click at x 100 becomes 200. A
        // zero window size falls back to 1 instead of dividing by zero.
        const float sx = ww > 0 ? static_cast<float>(dw) / ww : 1,
                    sy = wh > 0 ? static_cast<float>(dh) / wh : 1;
        // Called before the queue is drained, so events it pushes are handled in this same frame.
        // The count starts at 0.
        if (o.beforeEvents) o.beforeEvents(frames);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
                panel.Toggle();
                // The press that toggles the panel is used up here and does not reach the game's
                // input.
                continue;
            }
            // The panel sees each remaining event first; what it takes for itself is kept from the
            // game.
            if (panel.ProcessEvent(e)) continue;
            switch (e.type) {
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && host.focus) host.focus(true);
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                        // The release of a button held while the focus went elsewhere may never come.
                        if (mouseDown) input.SetPointer(mouseAt.x, mouseAt.y, false);
                        mouseDown = false;
                        if (host.focus) host.focus(false);
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // Touches arrive as fingers below; SDL's mouse copies of them are skipped.
                    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                    mouseDown = e.type == SDL_MOUSEBUTTONDOWN;
                    mouseAt = Vec2(e.button.x * sx, e.button.y * sy);
                    input.SetPointer(mouseAt.x, mouseAt.y, mouseDown);
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                    mouseAt = Vec2(e.motion.x * sx, e.motion.y * sy);
                    input.MovePointer(mouseAt.x, mouseAt.y);
                    break;
                case SDL_FINGERDOWN:
                    // A touch on the debug panel is the panel's (it sees it as SDL's mouse copy).
                    if (!fingerDown && !panel.WantsPressAt(e.tfinger.x * ww, e.tfinger.y * wh)) {
                        fingerDown = true;
                        finger = e.tfinger.fingerId;
                        input.SetPointer(e.tfinger.x * dw, e.tfinger.y * dh, true);
                    }
                    break;
                case SDL_FINGERMOTION:
                    if (fingerDown && e.tfinger.fingerId == finger)
                        input.MovePointer(e.tfinger.x * dw, e.tfinger.y * dh);
                    break;
                case SDL_FINGERUP:
                    if (fingerDown && e.tfinger.fingerId == finger) {
                        fingerDown = false;
                        input.SetPointer(e.tfinger.x * dw, e.tfinger.y * dh, false);
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    bool known = false;
                    const Key k = KeyOf(e.key.keysym.sym, known);
                    // Repeats are dropped, so a held key is one press and one release to the game.
                    if (known && !e.key.repeat) input.SetKey(k, e.type == SDL_KEYDOWN);
                    break;
                }
                default:
                    break;
            }
        }
        if (!running) break;

        // Set before the host's frame, so its logic and the drawing after it use the same size.
        Screen::SetSize(dw, dh);
        if (host.screenSize) host.screenSize(dw, dh);
        const auto now = WallClock::now();
        // Capped at a tenth of a second: after a stall of 2 seconds the game moves on by 0.1, not
        // by one huge step.
        const float dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, 0.1f);
        last = now;
        host.frame(dt);
        if (host.quit && host.quit()) break;

        if (!hidden) {
            const auto renderStart = WallClock::now();
            frame.Render(*host.world, dw, dh, true);
            renderer.Present(dw, dh);
            panel.Draw();
            // Judging stops after two windows' worth of drawn frames, and with it the glFinish
            // below unless a frame callback wants timings.
            const bool judge = !qualityForced && judgedFrames < 2 * QualityChooser::kWindow;
            if (o.onFrameRendered || judge) {
                // GL calls can return before their work is done; without waiting, ms would miss
                // part of it. The time covers the drawing, the present and the panel, but neither
                // the host's frame nor the swap.
                glFinish();
                const double ms =
                    std::chrono::duration<double, std::milli>(WallClock::now() - renderStart).count();
                if (o.onFrameRendered) o.onFrameRendered(ms, renderer.Stats());
                if (judge) {
                    ++judgedFrames;
                    const double periodMs =
                        std::chrono::duration<double, std::milli>(
                            FramePeriod(DisplayRefreshRate(gl.Window()),
                                        host.targetFrameRate ? host.targetFrameRate() : 0))
                            .count();
                    // A new choice applies from the next Render, as this frame is already drawn.
                    if (chooser.AddFrame(ms, periodMs)) {
                        renderer.SetQuality(chooser.Quality());
                        Log::Info(std::string("Rendering: ") + QualityName(chooser.Quality()) + ", " +
                                  chooser.Reason());
                    }
                }
            }
            // Filled after the panel was drawn, so these lines can show in the next frame at the
            // earliest.
            if (panel.Visible()) {
                char line[160];
                std::snprintf(line, sizeof line, "Quality: %s (%s)", QualityName(renderer.Quality()),
                              qualityForced ? "KNOTLESS_QUALITY" : chooser.Reason().c_str());
                std::vector<std::string> status{line, "GL: " + renderer.GlRendererName()};
                std::snprintf(line, sizeof line,
                              "Render median %.1f ms (first frames); still layer drawn %d times",
                              chooser.MedianMs(), renderer.StillLayerBuilds());
                status.emplace_back(line);
                panel.SetStatus(std::move(status));
            }
            gl.SwapBuffers();
        }
        ++frames;
        // A negative limit means none. The count is raised first, so a limit of 1 stops after one
        // frame; hidden frames count too.
        if (o.maxFrames >= 0 && frames >= o.maxFrames) break;
        // A hidden window is already held back by the event wait at the top of the loop.
        if (!hidden && !o.unpaced) {
            int target = host.targetFrameRate ? host.targetFrameRate() : 0;
            // Nobody plays a window without the focus: it is kept up to date, slowly.
            if ((flags & SDL_WINDOW_INPUT_FOCUS) == 0) target = kUnfocusedFrameRate;
            const auto period = FramePeriod(DisplayRefreshRate(gl.Window()), target);
            // Vsync held when the swap took the frame to its time; a frame far ahead of it waits.
            const auto end = frameStart + period;
            // Sleeps only when more than a fifth of the period is left. At 60 Hz that is about 3.3
            // ms: a frame done after 5 ms waits for its end, one done after 15 ms starts the next
            // turn at once, so the sleep does not add to a wait the swap has already made.
            if (end - WallClock::now() > period / 5) std::this_thread::sleep_until(end);
        }
    }
    // Every way out of the loop is a break that leads here, so the callback is removed while the
    // renderer it refers to still exists.
    FrameCapture::Install(nullptr);
    return 0;
}
