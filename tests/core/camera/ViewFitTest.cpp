// The gameplay view on every window shape, through the real game scene: the 9-rod board of the shipped pack,
// a handle carried above any of its rods, the level label and the buttons.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/Script.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/render/Camera.h"
#include "platform/ui/Ui.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/RopeController.h"
#include "support/HeadlessGame.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

namespace {

class ViewFitTest : public ::testing::Test {
  protected:
    HeadlessGame game{"fit"};
    void SetUp() override {
        // The first 9-rod level of the pack as the only level.
        const auto dir = std::filesystem::path(game.WriteFile("levels.keep", "")).parent_path() / "levels";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(std::string(KNOTLESS_ASSETS_DIR) + "/levels/level_061.json",
                                   dir / "000.json");
        game.options.levelsDir = dir.string();
        ASSERT_TRUE(game.Start()) << game.lastError;
        game.app->Prefs().SetInt(Constants::TutorialString, 1);
        for (int i = 0; i < 60 * 30 && !Ready(); ++i) game.app->Frame(GameApp::kHeadlessFrameTime);
        ASSERT_TRUE(Ready());
        // Past the first level's lesson, so every rod can be played.
        if (TutorialManager* t = GameManager::Instance()->TutorialManager.Get()) t->FinishTutorial();
        ASSERT_EQ(GameManager::Instance()->LevelManager->Rods.size(), 9u);
    }
    static bool Ready() {
        GameManager* gm = GameManager::Instance();
        return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->Rods.empty() &&
               gm->GameplayStateMachine &&
               gm->GameplayStateMachine->Current() == gm->GameplayStateMachine->SelectState.Get();
    }
    void Resize(int w, int h) {
        game.app->SetScreenSize(w, h);
        game.app->Frame(GameApp::kHeadlessFrameTime);  // the camera fits itself every frame
    }
    UiRect Rect(const char* path, int w, int h) {
        UiRect r;
        GameObject* o = game.app->World().Find(path);
        EXPECT_TRUE(o && UiScreenRect(*o, w, h, r)) << path;
        return r;
    }
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{540, 960},   {1080, 1920}, {1080, 2400}, {1000, 1000}, {1200, 700},
                       {1920, 1080}, {700, 1200},  {2560, 1080}, {900, 600}};

TEST_F(ViewFitTest, EveryRodAndACarriedHandleStayOnScreenBetweenTheLabelAndTheBottomButtons) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Resize(s.w, s.h);
        const Camera* cam = Camera::Main(game.app->World());
        ASSERT_NE(cam, nullptr);
        const float labelBottom = Rect("Canvas/LevelText", s.w, s.h).max.y;
        const float buttonsTop = Rect("Canvas/UnlockButton", s.w, s.h).min.y;
        for (const auto& rodRef : GameManager::Instance()->LevelManager->Rods) {
            const Vec3 foot = rodRef->Object().Position();
            // The foot, the top of the rod, and the top of a handle lifted off it.
            for (const Vec3 p :
                 {foot, foot + Vec3(0, 0.26f, 0), Vec3(foot.x, RopeController::CarryTop, foot.z)}) {
                const Vec3 q = cam->WorldToScreenPoint(p);
                EXPECT_GT(q.z, 0) << "in front of the camera";
                EXPECT_GT(q.x, 0);
                EXPECT_LT(q.x, s.w);
                EXPECT_GT(q.y, labelBottom) << "rod " << rodRef->RodName << " at height " << p.y;
                EXPECT_LT(q.y, buttonsTop) << "rod " << rodRef->RodName << " at height " << p.y;
            }
        }
        // The carry area over the grid, corners included.
        for (const float x : {-0.7f, 0.7f})
            for (const float z : {-RopeController::CarryLimit, RopeController::CarryLimit}) {
                const Vec3 q = cam->WorldToScreenPoint(Vec3(x, RopeController::CarryTop, z));
                EXPECT_GT(q.y, labelBottom);
                EXPECT_GT(q.x, 0);
                EXPECT_LT(q.x, s.w);
            }
    }
}

TEST_F(ViewFitTest, ThePortraitKeepsTheBoardWidthAndOtherShapesNeverSeeLess) {
    // Portrait phones: the held 45 degrees across the screen, as the design's fit gives.
    Resize(1080, 1920);
    const Camera* cam = Camera::Main(game.app->World());
    EXPECT_NEAR(cam->fieldOfView, 72.73f, 0.01f);
    Resize(1080, 2400);
    EXPECT_NEAR(cam->fieldOfView, 85.26f, 0.01f);
    EXPECT_EQ(cam->lensShift, Vec2(0)) << "a tall phone has room above and below: no shift";
    // A landscape window opens the view beyond the width fit so the board's depth fits too.
    Resize(1200, 700);
    EXPECT_GT(cam->fieldOfView, 45.0f);
}

TEST_F(ViewFitTest, AHandleDraggedOverTheLabelOrOffTheBoardStaysInViewUnderTheLabel) {
    const int w = 1000, h = 1000;
    Resize(w, h);
    auto run = [&](const std::string& command) {
        bool ok = true;
        const std::vector<std::string> words = SplitScriptWords(command, ok);
        ScriptLine line;
        line.command = words[0];
        line.args.assign(words.begin() + 1, words.end());
        std::string error;
        ASSERT_TRUE(ScriptCommands::Instance().Run(*game.app, line, error)) << command << ": " << error;
    };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) game.app->Frame(GameApp::kHeadlessFrameTime);
    };
    // Hold mode on the far right rod: press, keep holding while the handle rises.
    run("press-rod 8");
    frames(40);
    RopeController& controller = *GameManager::Instance()->RopeController;
    ASSERT_TRUE(controller.MoveData) << "the press lifted a handle";
    const UiRect label = Rect("Canvas/LevelText", w, h);
    const Camera* cam = Camera::Main(game.app->World());
    // Over the label, to the window's top corners and beyond the board's side.
    for (const Vec2 to : {label.Center(), Vec2(1, 1), Vec2(w - 1, 1), Vec2(w - 1, h / 2)}) {
        SCOPED_TRACE(std::to_string(to.x) + ", " + std::to_string(to.y));
        run("move " + std::to_string(to.x) + " " + std::to_string(to.y));
        frames(90);
        GameObject* handle = controller.MoveData->HandleObject();
        ASSERT_NE(handle, nullptr);
        // The handle's look reaches a little above its centre.
        const Vec3 top = cam->WorldToScreenPoint(handle->Position() + Vec3(0, 0.05f, 0));
        EXPECT_GT(top.y, label.max.y) << "the carried handle covers the label";
        EXPECT_GT(top.x, 0);
        EXPECT_LT(top.x, w);
    }
}

TEST_F(ViewFitTest, NoButtonShrinksBelowAFingertip) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Resize(s.w, s.h);
        int buttons = 0;
        std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
            UiRect r;
            if (o.GetComponent<Button>() && UiScreenRect(o, s.w, s.h, r) && r.Size().x < s.w * 0.9f) {
                ++buttons;
                EXPECT_GE(std::min(r.Size().x, r.Size().y), 43.5f) << o.Name();
            }
            for (ObjectId id : o.Children())
                if (const GameObject* c = game.app->World().Get(id)) walk(*c);
        };
        walk(*game.app->World().Find("Canvas"));
        EXPECT_GT(buttons, 20) << "the screens' buttons were measured";
    }
}

}  // namespace
