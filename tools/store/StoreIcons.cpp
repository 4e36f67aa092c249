// Renders the store's item icons with the game's own renderer, off-screen, into the files the catalogues
// name (assets/store/icons/...): each rope skin on the ropes of a real level, close up, and each environment
// from above its board. Rerun it after changing a skin, an environment or the renderer:
//
//   SDL_VIDEODRIVER=offscreen build/tools/store/store_icons [--level N] [--size PX] [--out DIR]
//
// The game runs headless with its real scene (a throwaway data folder); every item is put on as the store
// would put it on, the ropes settle for a moment, and the main camera is moved to the icon's pose.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AppOptions.h"
#include "app/GameApp.h"
#include "core/GameManager.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/GlContext.h"
#include "platform/render/Renderer.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "store/Store.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
void Run(GameApp& app, double seconds) {
    const double end = app.World().Time().gameTime + seconds;
    while (app.World().Time().gameTime + 1e-9 < end) app.Frame(GameApp::kHeadlessFrameTime);
}

// A point 40 % along the first live rope: what a rope icon looks at (a stretch of rope with, on most
// levels, another rope close by).
Vec3 RopeFocus(const LevelManager& levels) {
    for (const Ref<Rope>& r : levels.Ropes) {
        const Rope* rope = r.Get();
        const RopeActorComponent* actor = rope ? rope->mRopeActor.Get() : nullptr;
        if (!actor || !actor->HasActor()) continue;
        const auto p = actor->Actor().Positions();
        if (!p.empty()) return p[p.size() * 2 / 5];
    }
    return Vec3(0);
}

void Pose(GameObject& camera, const Vec3& target, float distance, float pitchDegrees) {
    const float p = glm::radians(pitchDegrees);
    camera.SetPosition(target + Vec3(0, std::sin(p), -std::cos(p)) * distance);
    camera.LookAt(target);
}
}  // namespace

int main(int argc, char** argv) {
    int level = 1, size = 256;
    std::string out = AssetsDir();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--level")
            level = std::atoi(argv[i + 1]);
        else if (a == "--size")
            size = std::atoi(argv[i + 1]);
        else if (a == "--out")
            out = argv[i + 1];
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlContext gl;
    std::string error;
    if (!gl.Create(size, size, false, "store_icons", &error)) {
        std::fprintf(stderr, "store_icons: cannot render off-screen: %s\n", error.c_str());
        return 2;
    }
    Renderer renderer;
    if (!renderer.Init(&error)) {
        std::fprintf(stderr, "store_icons: %s\n", error.c_str());
        return 2;
    }

    const fs::path data = fs::temp_directory_path() / ("knotless-icons-" + std::to_string(::getpid()));
    fs::remove_all(data);
    AppOptions options;
    options.headless = true;
    options.screenshotFile = (data / "unused.png").string();  // ropes draw their tubes, as in a shot
    options.dataDir = data.string();
    GameApp app;
    if (!app.Init(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    app.SetScreenSize(1080, 1920);
    Run(app, 0.5);  // the start-up scene hands over to the game scene
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->Store || !gm->LevelManager) {
        std::fprintf(stderr, "store_icons: the game scene did not start\n");
        return 1;
    }
    if (level > 1) {
        gm->LevelManager->CurrentLevel = level - 1;
        gm->Restart();
    }
    Run(app, 2.0);  // the level is built and its ropes settle
    Camera* camera = Camera::Main(app.World());
    if (!camera) return 1;
    GameObject& cam = camera->Object();
    const float fov = camera->fieldOfView;

    int written = 0;
    for (const Ref<Page>& pageRef : gm->Store->mPages) {
        Page* page = pageRef.Get();
        if (!page) continue;
        // Environments are shown with everyone's first rope skin on.
        if (page->PageType == PageName::ENVIRONMENTS)
            if (Page* ropes = gm->Store->mPages.empty() ? nullptr : gm->Store->mPages[0].Get())
                if (Item* classic = ropes->ItemById(0)) classic->ItemOnClick(false);
        for (const Ref<Item>& itemRef : page->mItems) {
            Item* item = itemRef.Get();
            if (!item) continue;
            item->IsOpened = true;
            item->ItemOnClick(false);
            Run(app, 0.25);
            // The camera manager is told nothing: the pose holds for this one frame.
            if (page->PageType == PageName::ROPES) {
                Pose(cam, RopeFocus(*gm->LevelManager), 0.8f, 64);
                camera->fieldOfView = 40;
            } else {
                Pose(cam, Vec3(0, -0.1f, 0.45f), 4.4f, 48);
                camera->fieldOfView = 44;
            }
            renderer.BeginFrame(size, size, 8);
            camera->SetTargetSize(size, size);
            renderer.DrawScene(app.World(), *camera);
            camera->SetTargetSize(0, 0);
            renderer.EndFrame();
            const RgbImage img = renderer.ReadPixels();
            camera->fieldOfView = fov;
            const std::string rel = fs::relative(item->mItem.itemIcon, AssetsDir()).string();
            const fs::path file = fs::path(out) / rel;
            fs::create_directories(file.parent_path());
            if (!WritePng(file.string(), img, &error)) {
                std::fprintf(stderr, "store_icons: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s\n", file.string().c_str());
            ++written;
        }
    }
    fs::remove_all(data);
    return written > 0 ? 0 : 1;
}
