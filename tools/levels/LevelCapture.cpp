// level_capture IN.json [OUT.json] [--settle SECONDS]
//
// Replays the action form of one level file in the headless game (the animated build), lets the ropes settle
// and writes the file again with its stored-state form captured from the solver: every rope's eleven particle
// arrays and handle poses, every rod's position and slots. OUT defaults to IN. Also prints the tangle check
// of the settled board, so a designer sees which ropes the game will call tangled.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "app/puzzle/PuzzleSetup.h"
#include "core/GameManager.h"
#include "platform/log/Log.h"
#include "puzzle/Extensions.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeCollisionManager.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

LoadedLevel Capture(const LevelManager& levels, const Level& level) {
    LoadedLevel out;
    for (const Ref<Rope>& r : levels.Ropes) {
        RopeData d;
        if (Rope* rope = r.Get()) {
            if (const RopeActorComponent* actor = rope->mRopeActor.Get())
                d.RopeSolverData = Extensions::GetRopeSolverValues(*actor);
            for (const ObjRef& h : rope->Handles) {
                d.RopeHandlePositions.push_back(h.Get() ? h->Position() : Vec3(0));
                d.RopeHandleRotations.push_back(h.Get() ? h->Rotation() : QuatIdentity());
            }
            d.RopeIndex = rope->RopeIndex;
        }
        out.Ropes.push_back(std::move(d));
    }
    for (size_t k = 0; k < levels.Rods.size(); ++k) {
        RodData d;
        if (const Rod* rod = levels.Rods[k].Get()) {
            d.RodPosition = rod->Object().Position();
            d.RodName = rod->RodName;
            for (const PathPtr& p : rod->Paths) {
                RodPathData pd;
                const Rope* owner = Rod::RopeOf(*p);
                pd.IsFull = p->IsFull() && owner;
                pd.RopeIndex = pd.IsFull ? owner->RopeIndex : 0;
                d.Paths.push_back(pd);
            }
        }
        d.IsLocked = k < level.StickDatas.size() && level.StickDatas[k].IsLocked;
        out.Rods.push_back(std::move(d));
    }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    double settle = 3.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--settle" && i + 1 < argc)
            settle = std::stod(argv[++i]);
        else if (in.empty())
            in = a;
        else
            out = a;
    }
    if (in.empty()) {
        std::fprintf(stderr, "usage: level_capture IN.json [OUT.json] [--settle SECONDS]\n");
        return 2;
    }
    if (out.empty()) out = in;
    std::string text, error;
    LevelFile file;
    if (!ReadText(in, text) || !ParseLevelFile(text, in, file, error)) {
        std::fprintf(stderr, "level_capture: %s\n",
                     error.empty() ? ("cannot read " + in).c_str() : error.c_str());
        return 1;
    }

    // A scratch run: the one level, the animated build, its own data folder.
    const fs::path dir = fs::temp_directory_path() / ("level_capture_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "levels");
    std::ofstream(dir / "levels" / "000.json") << WriteLevelFile(file.level, nullptr);
    std::ofstream(dir / "config.json")
        << R"({"tag":"capture","data":{"keys":["animation"],"values":["true"]}})";
    AppOptions options;
    options.headless = true;
    options.dataDir = (dir / "data").string();
    options.levelsDir = (dir / "levels").string();
    options.configFile = (dir / "config.json").string();
    Log::SetConsole(false);
    GameApp app;
    if (!app.Init(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Until the build has ended, then the settle time.
    double builtAt = -1;
    for (int frame = 0; frame < 60 * 120; ++frame) {
        app.Frame(GameApp::kHeadlessFrameTime);
        GameManager* gm = GameManager::Instance();
        LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
        if (builtAt < 0 && levels && levels->LevelCreated && !levels->IsBuilding() && !levels->Rods.empty())
            builtAt = app.World().Time().gameTime;
        if (builtAt >= 0 && app.World().Time().gameTime >= builtAt + settle) break;
    }
    GameManager* gm = GameManager::Instance();
    LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
    if (builtAt < 0 || !levels) {
        std::fprintf(stderr, "level_capture: the level was not built within two minutes\n");
        return 1;
    }
    const LoadedLevel loaded = Capture(*levels, file.level);
    std::ofstream(out) << WriteLevelFile(file.level, &loaded);
    std::string tangled;
    if (RopeCollisionManager* c = gm->CollisionManager.Get())
        for (int r : c->CollidingActors()) tangled += " " + std::to_string(r);
    std::printf("%s: %zu ropes, %zu rods, built at %.2f s; tangled:%s\n", out.c_str(), loaded.Ropes.size(),
                loaded.Rods.size(), builtAt, tangled.empty() ? " none" : tangled.c_str());
    fs::remove_all(dir);
    return 0;
}
