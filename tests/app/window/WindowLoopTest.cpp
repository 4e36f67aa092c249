// The window front end's loop: screenshot mode off-screen, and the message when there is no display.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FreeXvfb.h"
#include "app/layout/GameLayout.h"
#include "app/layout/GameView.h"
#include "app/window/WindowLoop.h"
#include "base/looks/PieceMeshes.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameCapture.h"
#include "platform/render/GlLeakSuppressions.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/World.h"
#include "platform/ui/Ui.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

TEST(WindowLoopTest, ScreenshotModeWritesThePhoneFrameAtTheGivenTime) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    World world;
    GameView view = BuildGameView(world);
    GameObject& rod = world.Create("Rod");
    rod.SetLocalEulerAngles(Vec3(-90, 0, 0));
    rod.SetLocalScale(Vec3(0.08f, 0.08f, 0.35f));
    rod.AddComponent<MeshRenderer>(looks::RodMesh(), MakeMaterial({0.9f, 0.1f, 0.1f, 1}));
    ASSERT_NE(BuildGameLayout(world), nullptr);
    int frames = 0;
    WindowHost host;
    host.world = &world;
    host.frame = [&](float dt) {
        ++frames;
        Input::Instance().BeginFrame();
        world.Frame(dt);
    };
    WindowOptions o;
    o.screenshotFile = (fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "window-shot.png").string();
    fs::create_directories(fs::path(o.screenshotFile).parent_path());
    fs::remove(o.screenshotFile);
    o.seconds = 0.5;
    ASSERT_EQ(RunWindowLoop(host, o), 0);
    EXPECT_EQ(frames, 30);
    EXPECT_NEAR(world.Time().gameTime, 0.5, 1e-4);

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(o.screenshotFile.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    auto at = [&](Vec2 p) { return px + (static_cast<int>(p.y) * w + static_cast<int>(p.x)) * 3; };
    // The rod, where the camera projects its middle.
    const Vec3 s = view.camera->GetComponent<Camera>()->WorldToScreenPoint(Vec3(0, 0.17f, 0));
    const unsigned char* r = at(Vec2(s.x, s.y));
    EXPECT_GT(r[0], 120);
    EXPECT_GT(r[0], r[1] * 2);
    // The level label: dark ink somewhere in its box, over a light backdrop.
    UiRect box;
    ASSERT_TRUE(UiScreenRect(*world.Find("Canvas/LevelText"), 1080, 1920, box));
    int dark = 0;
    for (int y = static_cast<int>(box.min.y); y < box.max.y; y += 2)
        for (int x = static_cast<int>(box.min.x); x < box.max.x; x += 2)
            if (at(Vec2(x, y))[0] < 90) ++dark;
    EXPECT_GT(dark, 200) << "no label drawn";
    // The settings button: a white disc at its centre.
    ASSERT_TRUE(UiScreenRect(*world.Find("Canvas/TopBar/SettingsButton"), 1080, 1920, box));
    const unsigned char* b = at(box.Center() + Vec2(40, 0));
    EXPECT_GT(b[0] + b[1] + b[2], 3 * 235);
    stbi_image_free(px);
}

// Window mode needs an X server: the test starts its own Xvfb, and skips when there is none.
class XvfbWindowTest : public ::testing::Test {
  protected:
    // A display of its own: ctest runs the cases side by side, and other checkouts' tests run beside them.
    FreeXvfb mXvfb;
    void SetUp() override {
        if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(mXvfb.Start("800x1100x24")) << "Xvfb did not start";
        setenv("DISPLAY", mXvfb.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        mXvfb.Stop();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Input::Instance().Reset();
    }
};

TEST_F(XvfbWindowTest, EventsReachInputAndKCanCaptureTheFrame) {
    World world;
    BuildGameView(world);
    bool sawK = false, sawDown = false;
    Vec2 downAt(0);
    RgbImage captured;
    WindowHost host;
    host.world = &world;
    host.frame = [&](float dt) {
        Input& in = Input::Instance();
        in.BeginFrame();
        if (in.KeyDown(Key::K)) {
            sawK = true;
            FrameCapture::Capture(captured);
        }
        if (in.PointerDown()) {
            sawDown = true;
            downAt = in.PointerPosition();
        }
        world.Frame(dt);
    };
    WindowOptions o;
    o.maxFrames = 8;
    o.beforeEvents = [](int64_t frame) {
        SDL_Event e{};
        if (frame == 2) {
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_k;
            SDL_PushEvent(&e);
        } else if (frame == 3) {
            e.type = SDL_KEYUP;
            e.key.keysym.sym = SDLK_k;
            SDL_PushEvent(&e);
        } else if (frame == 4) {
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.which = 0;
            e.button.x = 100;
            e.button.y = 200;
            SDL_PushEvent(&e);
        }
    };
    ASSERT_EQ(RunWindowLoop(host, o), 0);
    EXPECT_TRUE(sawK);
    EXPECT_EQ(captured.width, 540);
    EXPECT_EQ(captured.height, 960);
    EXPECT_TRUE(sawDown);
    EXPECT_EQ(downAt, Vec2(100, 200));  // no high-DPI scaling on Xvfb
}

// Events pushed before given frames; the game's pointer as each frame saw it.
struct PushedEvent {
    int64_t frame;
    Uint32 type;
    int x, y;  // the pointer, or for keys: x is the key
};

void PushEvents(const std::vector<PushedEvent>& events, int64_t frame) {
    for (const PushedEvent& p : events) {
        if (p.frame != frame) continue;
        SDL_Event e{};
        e.type = p.type;
        if (p.type == SDL_KEYDOWN || p.type == SDL_KEYUP) {
            e.key.keysym.sym = p.x;
        } else if (p.type == SDL_MOUSEMOTION) {
            e.motion.x = p.x;
            e.motion.y = p.y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = p.x;
            e.button.y = p.y;
        }
        SDL_PushEvent(&e);
    }
}

// The debug panel sits at the top left; (300, 700) is board. Frame by frame the game must see: nothing of
// the clicks on the panel, every instant click on the board as Down then Up, and the release of a board
// press that ends over the panel.
class XvfbPanelTest : public XvfbWindowTest {};

TEST_F(XvfbPanelTest, ThePanelTakesOnlyItsOwnPressesAndInstantClicksLoseNothing) {
    World world;
    BuildGameView(world);
    std::string seen;  // per frame: 'd' Down, 'u' Up, 'h' held, '.' nothing
    WindowHost host;
    host.world = &world;
    host.frame = [&](float dt) {
        Input& in = Input::Instance();
        in.BeginFrame();
        seen += in.PointerDown() ? 'd' : in.PointerUp() ? 'u' : in.PointerHeld() ? 'h' : '.';
        world.Frame(dt);
    };
    const std::vector<PushedEvent> events{
        {1, SDL_MOUSEBUTTONDOWN, 300, 700},  {1, SDL_MOUSEBUTTONUP, 300, 700},  // an instant click, no panel
        {3, SDL_KEYDOWN, SDLK_F1, 0},        {3, SDL_KEYUP, SDLK_F1, 0},        // the panel opens
        {5, SDL_MOUSEBUTTONDOWN, 40, 40},    {6, SDL_MOUSEMOTION, 300, 700},    // a drag from the panel
        {7, SDL_MOUSEBUTTONUP, 300, 700},    {8, SDL_MOUSEBUTTONDOWN, 300, 700},  // a board press ...
        {9, SDL_MOUSEMOTION, 40, 40},        {10, SDL_MOUSEBUTTONUP, 40, 40},     // ... released on the panel
        {11, SDL_MOUSEBUTTONDOWN, 40, 40},   {12, SDL_KEYDOWN, SDLK_F1, 0},    // a panel press, panel closed
        {12, SDL_KEYUP, SDLK_F1, 0},         {13, SDL_MOUSEBUTTONUP, 40, 40},  // ... and released
        {14, SDL_MOUSEBUTTONDOWN, 300, 700}, {14, SDL_MOUSEBUTTONUP, 300, 700},  // the next click acts
    };
    WindowOptions o;
    o.maxFrames = 17;
    o.beforeEvents = [&](int64_t frame) { PushEvents(events, frame); };
    ASSERT_EQ(RunWindowLoop(host, o), 0);
    EXPECT_EQ(seen, ".du.....dhu...du.");
}

TEST(WindowLoopTest, FramesArePacedAtTheLowerOfRefreshAndTarget) {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const struct {
        int refresh, target;
        long micros;
    } cases[] = {
        {0, 0, 16666}, {60, 0, 16666}, {144, 0, 6944}, {144, 60, 16666}, {50, 60, 20000}, {-1, 30, 33333},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(duration_cast<microseconds>(FramePeriod(c.refresh, c.target)).count(), c.micros, 1)
            << c.refresh << " Hz, target " << c.target;
}

TEST(WindowLoopTest, NoDisplayTellsHowToRunHeadless) {
    // No display: a named display driver that cannot connect, and no driver named at all (SDL then falls back
    // to its invisible offscreen driver, which is no window either).
    for (const char* driver : {"x11", ""}) {
        SCOPED_TRACE(driver);
        if (*driver)
            setenv("SDL_VIDEODRIVER", driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        World world;
        WindowHost host;
        host.world = &world;
        host.frame = [&](float dt) { world.Frame(dt); };
        WindowOptions o;
        o.maxFrames = 1;
        testing::internal::CaptureStderr();
        const int rc = RunWindowLoop(host, o);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 2);
        EXPECT_NE(err.find("--headless"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";
        EXPECT_EQ(world.Time().frame, 0) << "no frame ran";
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace
