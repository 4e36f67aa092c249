// The window front end's loop: screenshot mode off-screen, and the message when there is no display.

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "app/layout/GameLayout.h"
#include "app/layout/GameView.h"
#include "app/window/WindowLoop.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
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
    rod.AddComponent<MeshRenderer>(MeshKind::Rod, MakeMaterial({0.9f, 0.1f, 0.1f, 1}));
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

TEST(WindowLoopTest, NoDisplayTellsHowToRunHeadless) {
    // A display driver with no display to talk to.
    setenv("SDL_VIDEODRIVER", "x11", 1);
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
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

}  // namespace
