// The game in a real window: its own Xvfb display, the mouse and keys driven by xdotool (each click a press
// and release in one call, as a touchpad tap), the window's pixels read back from the X server.
//
// Every step waits on something the game shows (its state, its telemetry, the window's pixels) with a
// generous wall-clock limit, so a loaded machine makes the test slower, not red.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FreeXvfb.h"
#include "XScreen.h"
#include "app/puzzle/PuzzleSetup.h"
#include "app/window/RunWindow.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/Image.h"
#include "platform/ui/Ui.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "support/HeadlessGame.h"

using namespace platform;
namespace fs = std::filesystem;
using WallTime = std::chrono::steady_clock;

namespace {

// One wait of a scripted session: when `until` holds, `then` runs and the next step begins.
struct Step {
    std::string name;
    std::function<bool()> until;
    std::function<void()> then;
};

class GameWindowTest : public ::testing::Test {
  protected:
    FreeXvfb mXvfb;
    std::string mDisplay;
    std::unique_ptr<HeadlessGame> game;

    void SetUp() override {
        if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
        if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
        ASSERT_TRUE(mXvfb.Start("1280x1024x24")) << "Xvfb did not start";
        mDisplay = mXvfb.display;
        setenv("DISPLAY", mDisplay.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("KNOTLESS_MSAA", "0", 1);  // the software rasteriser is quicker without samples
        std::vector<unsigned char> probe;
        ASSERT_TRUE(CaptureXScreen(mDisplay, 0, 0, 1, 1, probe)) << "cannot read " << mDisplay;
        game = std::make_unique<HeadlessGame>("window");
        game->options.headless = false;
    }
    void TearDown() override {
        game.reset();
        mXvfb.Stop();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Input::Instance().Reset();
    }

    // Levels: fixture files copied into the test's folder, played in this order.
    void UseLevels(const std::vector<std::string>& files) {
        const fs::path dir = fs::path(game->WriteFile("levels.keep", "")).parent_path() / "levels";
        fs::create_directories(dir);
        int i = 0;
        for (const std::string& f : files)
            fs::copy_file(f, dir / ("00" + std::to_string(i++) + ".json"),
                          fs::copy_options::overwrite_existing);
        game->options.levelsDir = dir.string();
    }

    // Runs the real window until every step has passed, or one has waited `limit` seconds of wall time.
    void Play(std::vector<Step> steps, double limit = 90) {
        ASSERT_TRUE(game->Start()) << game->lastError;
        size_t at = 0;
        auto since = WallTime::now();
        std::string failure;
        const int rc = RunWindow(*game->app, game->options, [&](int64_t) {
            if (at >= steps.size() || !failure.empty()) return;
            if (steps[at].until()) {
                if (steps[at].then) steps[at].then();
                ++at;
                since = WallTime::now();
                if (at == steps.size()) game->app->RequestQuit();
            } else if (std::chrono::duration<double>(WallTime::now() - since).count() > limit) {
                failure = "waited " + std::to_string(static_cast<int>(limit)) + " s for: " + steps[at].name;
                Keep(Capture(game->options.width, game->options.height), "timed-out.png");
                game->app->RequestQuit();
            }
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(at, steps.size());
    }

    // ---- What the game shows
    static GameplayStateMachine* Machine() {
        GameManager* gm = GameManager::Instance();
        return gm ? gm->GameplayStateMachine.Get() : nullptr;
    }
    static bool Ready() {
        GameManager* gm = GameManager::Instance();
        GameplayStateMachine* m = Machine();
        return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty() &&
               m && m->Current() == m->SelectState.Get();
    }
    static bool Lifted() {
        GameplayStateMachine* m = Machine();
        return m && m->Current() == m->TargetingState.Get();
    }
    size_t Count(const std::string& event) const { return game->Events(event).size(); }

    // ---- The window on the X screen
    static void WindowOrigin(int& x, int& y) {
        x = y = 0;
        if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GetWindowPosition(w, &x, &y);
    }
    // A press and release in one xdotool call at a point of the window (pixels from its top-left corner).
    static void Click(Vec2 at) {
        int x = 0, y = 0;
        WindowOrigin(x, y);
        Run("xdotool mousemove " + std::to_string(x + static_cast<int>(at.x)) + " " +
            std::to_string(y + static_cast<int>(at.y)) + " click 1");
    }
    static void Key(const std::string& key) { Run("xdotool key " + key); }
    static void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    Vec2 Rod(int k) const {
        Vec2 p(-1);
        EXPECT_TRUE(RodScreenPoint(game->app->World(), k, p)) << "rod " << k;
        return p;
    }
    // The window's pixels as the X server holds them (what a player sees).
    RgbImage Capture(int w, int h) const {
        int x = 0, y = 0;
        WindowOrigin(x, y);
        RgbImage s;
        if (!CaptureXScreen(mDisplay, x, y, w, h, s.pixels)) return s;
        s.width = w;
        s.height = h;
        return s;
    }
    // F1 with the pointer resting on the window: a bare X server gives the keyboard to the window under it.
    static void PressF1() {
        int x = 0, y = 0;
        WindowOrigin(x, y);
        Run("xdotool mousemove " + std::to_string(x + 300) + " " + std::to_string(y + 700) + " key F1");
    }
    // Kept beside the test's data for a look at what the window showed.
    void Keep(const RgbImage& shot, const std::string& name) const {
        WritePng(game->WriteFile(name, ""), shot);
    }
};

class InstantClicks : public GameWindowTest {};

TEST_F(InstantClicks, LiftAndDropAHandleAndPassTheFirstLevel) {
    // The one-rope level: its lesson asks for rod 0 onto rod 1.
    UseLevels({std::string(KNOTLESS_TESTS_DIR) + "/fixtures/levels/000_one_rope.json"});
    Play({
        {"the board ready", [] { return Ready(); }, [&] { Click(Rod(0)); }},
        {"the handle lifted by the click on rod 0", [] { return Lifted(); }, [&] { Click(Rod(1)); }},
        {"the level passed after the click on rod 1", [&] { return Count("level_completed") == 1; }, nullptr},
    });
    EXPECT_EQ(Count("handle_moved"), 1u);
    EXPECT_EQ(game->app->Prefs().GetInt(Constants::LevelString, -1), 1);
}

class PanelThenBoard : public GameWindowTest {};

TEST_F(PanelThenBoard, AfterClickingInTheDebugPanelAndClosingItTheNextBoardClickActs) {
    UseLevels({std::string(KNOTLESS_TESTS_DIR) + "/fixtures/levels/000_one_rope.json"});
    const int w = game->options.width, h = game->options.height;
    // The panel opens at the window's top-left corner, over the sky and the top buttons: a good part of that
    // corner changes from how the board showed it.
    const Vec2 inPanel(40, 40);  // the panel's first header, over the restart button
    RgbImage board, opened;
    // The share of the corner's pixels that differ from an earlier look at it.
    auto changedFrom = [&](const RgbImage& before, const RgbImage& now) {
        if (before.pixels.empty() || now.pixels.empty()) return 0.0f;
        int changed = 0, all = 0;
        for (int y = 40; y < 250; y += 2)
            for (int x = 150; x < 330; x += 2, ++all) {
                const uint8_t *a = now.At(x, y), *b = before.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40) ++changed;
            }
        return static_cast<float>(changed) / static_cast<float>(all);
    };
    auto panelShown = [&] { return changedFrom(board, Capture(w, h)) > 0.2f; };
    Play({
        {"the board ready", [] { return Ready(); }, nullptr},
        {"the board drawn", [n = 0]() mutable { return ++n > 5; },
         [&] {
             board = Capture(w, h);
             PressF1();
         }},
        {"the debug panel drawn", panelShown, [&] { opened = Capture(w, h); }},
        // A new panel may take a frame or two to size itself: the same look twice running.
        {"the debug panel settled",
         [&] {
             const RgbImage now = Capture(w, h);
             const bool same = changedFrom(opened, now) < 0.01f;
             opened = now;
             return same;
         },
         [&] { Click(inPanel); }},
        // The click folds the header's section away: the panel redraws shorter.
        {"the panel's section folded by the click",
         [&] { return changedFrom(opened, Capture(w, h)) > 0.05f; }, [&] { PressF1(); }},
        {"the debug panel closed", [&] { return !panelShown(); }, [&] { Click(Rod(0)); }},
        {"the handle lifted by the first board click", [] { return Lifted(); }, [&] { Click(Rod(1)); }},
        {"the move made by the second", [&] { return Count("handle_moved") == 1; }, nullptr},
    });
    EXPECT_EQ(Count("restart_tapped"), 0u) << "the click on the panel reached the restart button under it";
}

class WideWindow : public GameWindowTest {};

TEST_F(WideWindow, A1200By700WindowShowsEveryRodOfTheNineRodBoard) {
    UseLevels({std::string(KNOTLESS_ASSETS_DIR) + "/levels/level_061.json"});
    game->options.width = 1200;
    game->options.height = 700;
    int frames = 0;
    std::vector<Vec2> points;
    RgbImage shot;
    Play({
        {"the board ready", [] { return Ready(); }, nullptr},
        {"the board drawn a few times", [&] { return ++frames > 5; },
         [&] {
             const Camera* cam = Camera::Main(game->app->World());
             ASSERT_NE(cam, nullptr);
             for (const auto& rod : GameManager::Instance()->LevelManager->Rods) {
                 const Vec3 foot = rod->Object().Position();
                 // Below the cap and halfway up: a rope end in a slot may hide one of them.
                 for (const float up : {0.24f, 0.13f}) {
                     const Vec3 s = cam->WorldToScreenPoint(foot + Vec3(0, up, 0));
                     points.push_back(Vec2(s.x, s.y));
                 }
             }
             shot = Capture(1200, 700);
             Keep(shot, "window-1200x700.png");
         }},
    });
    ASSERT_EQ(points.size(), 18u) << "nine rods";
    ASSERT_EQ(shot.width, 1200);
    // Every rod on screen, and the window shows the rod's wood there.
    auto wood = [&](Vec2 at) {
        int found = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) continue;
                const unsigned char* p = shot.At(x, y);
                if (p[0] >= 50 && p[0] <= 200 && p[0] > p[1] + 12 && p[1] > p[2] + 8 && p[0] > p[2] + 35)
                    ++found;
            }
        return found >= 3;
    };
    for (size_t k = 0; k < points.size(); k += 2) {
        SCOPED_TRACE("rod " + std::to_string(k / 2));
        for (const Vec2 p : {points[k], points[k + 1]}) {
            EXPECT_GT(p.x, 0);
            EXPECT_LT(p.x, 1200);
            EXPECT_GT(p.y, 0);
            EXPECT_LT(p.y, 700);
        }
        EXPECT_TRUE(wood(points[k]) || wood(points[k + 1]))
            << "no rod colour near " << points[k].x << ", " << points[k].y;
    }
}

}  // namespace
