// The developer sandbox: a full-looking game screen without the game logic (nine rods, handles in their
// normal and locked looks, eight tube ropes and one chain rope, confetti and puffs, the screen layout), in a
// window or off-screen. Used to judge the look and to measure frame times.
//
//   knotless_sandbox                                   a window (F1: debug panel)
//   knotless_sandbox --screenshot shot.png --seconds 2 off-screen picture
//   knotless_sandbox --bench 300 --msaa 4 --size 540x960   median frame time off-screen, and its ratio to an
//                                                      empty frame's (last line: "frame_vs_empty: X")
//   --quality multisampled|still                       instead of the quality the GL gets by default

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/layout/GameLayout.h"
#include "app/layout/GameView.h"
#include "app/window/WindowLoop.h"
#include "base/looks/EffectLooks.h"
#include "base/looks/PieceMeshes.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/GlContext.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/Renderer.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"
#include "platform/ui/Ui.h"

using namespace platform;

namespace {

constexpr float kRodHeight = 0.34f;
constexpr float kSlotStep = 0.062f;
constexpr float kSlotBase = 0.045f;

// Keeps the sandbox's ropes moving a little so tubes are rebuilt every frame, as the solver's are.
class SandboxRopes : public ComponentT<SandboxRopes> {
  public:
    static constexpr std::string_view kTypeName = "SandboxRopes";
    struct Rope {
        Ref<TubeRenderer> tube;
        std::vector<Ref<MeshRenderer>> links;  // chain skin when not empty
        Vec3 a, b;
        float sag, phase;
    };
    std::vector<Rope> ropes;
    std::vector<Vec3> points;  // scratch

    void Update() override {
        const float t = static_cast<float>(GetWorld().Time().gameTime);
        for (Rope& r : ropes) {
            points.clear();
            const int n = 32;
            for (int i = 0; i <= n; ++i) {
                const float u = static_cast<float>(i) / n;
                Vec3 p = glm::mix(r.a, r.b, u);
                const float dip = std::sin(u * 3.14159f);
                p.y -= r.sag * std::pow(dip, 0.6f);
                p.y = std::max(p.y, 0.024f);
                // A slow sideways sway.
                const Vec3 side = glm::normalize(glm::cross(r.b - r.a, Vec3(0, 1, 0)));
                p += side * (0.03f * dip * std::sin(t * 1.3f + r.phase));
                points.push_back(p);
            }
            if (TubeRenderer* tube = r.tube.Get()) tube->SetCentreLine(points, 0.024f);
            for (size_t k = 0; k < r.links.size(); ++k) {
                MeshRenderer* link = r.links[k].Get();
                if (!link) continue;
                const float u = (k + 0.5f) / r.links.size();
                const float f = u * n;
                const int i = std::min(static_cast<int>(f), n - 1);
                const Vec3 p = glm::mix(points[i], points[i + 1], f - i);
                const Vec3 dir = points[i + 1] - points[i];
                GameObject& o = link->Object();
                o.SetPosition(p);
                o.SetRotation(LookRotation(dir) * AngleAxisDegrees(k % 2 ? 90.0f : 0.0f, Vec3(0, 0, 1)));
            }
        }
    }
};

Vec3 RodPosition(int i) {
    return Vec3((i % 3 - 1) * 0.7f, 0, (i / 3 - 1) * 0.7f);
}
Vec3 SlotPosition(int rod, int slot) {
    return RodPosition(rod) + Vec3(0, kSlotBase + slot * kSlotStep, 0);
}

void BuildSandboxScene(World& world) {
    BuildGameView(world);
    GameObject& solver = world.Create("Solver");
    const MaterialPtr rodMat = MakeMaterial({0.86f, 0.72f, 0.58f, 1}, "Rod");
    rodMat->smoothness = 0.6f;
    const MaterialPtr ringMat = MakeMaterial({0.74f, 0.60f, 0.48f, 1}, "SlotRing");
    const MaterialPtr lockMat = MakeMaterial({0.55f, 0.58f, 0.66f, 1}, "Lock");
    lockMat->smoothness = 0.8f;
    for (int i = 0; i < 9; ++i) {
        GameObject& rod = world.Create("Rod" + std::to_string(i), &solver);
        rod.SetPosition(RodPosition(i));
        rod.SetLocalEulerAngles(Vec3(-90, 0, 0));
        GameObject& post = world.Create("Post", &rod);
        post.SetLocalScale(Vec3(0.065f, 0.065f, kRodHeight));
        post.AddComponent<MeshRenderer>(looks::RodMesh(), rodMat);
        for (int s = 0; s < 4; ++s) {
            GameObject& ring = world.Create("Ring", &rod);
            ring.SetLocalPosition(Vec3(0, 0, kSlotBase + s * kSlotStep - 0.026f));
            ring.SetLocalScale(Vec3(0.1f, 0.1f, 0.035f));
            ring.AddComponent<MeshRenderer>(looks::SlotRingMesh(), ringMat);
        }
        GameObject& confetti = world.Create("Confetti", &rod);
        confetti.SetLocalPosition(Vec3(0, 0, kRodHeight));
        auto& fx = confetti.AddComponent<ParticleEffect>(looks::Confetti());
        fx.seed = 11 + i;
    }
    // Eight ropes between slots of different rods; each end is a handle in the rope's colour.
    struct RopeDef {
        int rodA, slotA, rodB, slotB;
        bool chain;
    };
    const RopeDef defs[] = {{0, 0, 4, 1, false}, {1, 0, 3, 0, false}, {2, 0, 4, 0, false},
                            {5, 0, 8, 1, false}, {6, 0, 7, 1, false}, {8, 0, 4, 2, false},
                            {3, 1, 7, 0, true},  {5, 1, 1, 1, false}};
    auto& ropes = world.Create("Ropes").AddComponent<SandboxRopes>();
    const MaterialPtr handleLook = MakeMaterial({1, 1, 1, 1});
    int ropeIndex = 0;
    for (const RopeDef& d : defs) {
        const Color color = DefaultRopeColor(ropeIndex);
        const MaterialPtr mat = MakeMaterial(color, "Rope" + std::to_string(ropeIndex));
        mat->emission = color * 0.5f;
        mat->smoothness = 0.5f;
        GameObject& ropeObj = world.Create("Rope" + std::to_string(ropeIndex + 1), &solver);
        SandboxRopes::Rope r;
        r.a = SlotPosition(d.rodA, d.slotA);
        r.b = SlotPosition(d.rodB, d.slotB);
        r.sag = 0.05f + 0.02f * (ropeIndex % 3);
        r.phase = ropeIndex * 1.7f;
        if (d.chain) {
            const MaterialPtr linkMat = MakeMaterial(color);
            linkMat->emission = color * 0.5f;
            for (int k = 0; k < 14; ++k) {
                GameObject& link = world.Create("Link", &ropeObj);
                link.SetLocalScale(Vec3(0.07f, 0.07f, 0.085f));
                r.links.push_back(&link.AddComponent<MeshRenderer>(looks::LinkMesh(), linkMat));
            }
        } else {
            auto& tube = ropeObj.AddComponent<TubeRenderer>();
            tube.subdivisions = 1;  // the line is already dense, as the solver's is
            tube.material = mat;
            r.tube = &tube;
        }
        ropes.ropes.push_back(r);
        const int ends[2][2] = {{d.rodA, d.slotA}, {d.rodB, d.slotB}};
        for (const auto& e : ends) {
            GameObject& h = world.Create("Handle", &ropeObj);
            h.SetPosition(SlotPosition(e[0], e[1]));
            h.SetLocalEulerAngles(Vec3(-90, 0, 0));
            h.SetLocalScale(Vec3(0.13f, 0.13f, 0.075f));
            const MaterialPtr hm = MakeMaterial(color);
            hm->smoothness = 0.7f;
            h.AddComponent<MeshRenderer>(looks::HandleMesh(), hm);
            // The bottom slot of rods 6 and 2 is locked: a padlock in front of the handle.
            if (e[1] == 0 && (e[0] == 6 || e[0] == 2)) {
                GameObject& lock = world.Create("Lock", &h);
                // Handle-local +y faces the camera (world -z) under the -90 degree tilt.
                lock.SetLocalPosition(Vec3(0, 0.75f, 0.35f));
                lock.SetLocalScale(Vec3(0.75f, 0.75f, 1.3f));
                lock.AddComponent<MeshRenderer>(looks::PadlockMesh(), lockMat);
            }
        }
        ++ropeIndex;
    }
    // A puff, as a finished rope leaves.
    GameObject& puff = world.Create("Puff", &solver);
    puff.SetPosition(Vec3(0.35f, 0.1f, -0.35f));
    puff.AddComponent<ParticleEffect>(looks::Puff()).seed = 5;

    GameObject* canvas = BuildGameLayout(world);
    if (canvas) {
        for (const char* name : {"SkipButton", "UnlockButton"})
            if (GameObject* o = canvas->Find(name)) o->SetActive(true);
        if (GameObject* o = canvas->Find("TopBar/StoreButton/OpenStoreExclamation")) o->SetActive(true);
        if (GameObject* o = canvas->Find("TopBar/CoinPanel/CoinText")) o->GetComponent<Text>()->text = "1250";
        if (GameObject* o = canvas->Find("LevelText")) o->GetComponent<Text>()->text = "12";
    }
}

// Plays the effects at fixed times so pictures and benchmarks show them.
class SandboxDirector : public ComponentT<SandboxDirector> {
  public:
    static constexpr std::string_view kTypeName = "SandboxDirector";
    double nextConfetti = 1.4, nextPuff = 1.7;
    void Update() override {
        const double t = GetWorld().Time().gameTime;
        if (t >= nextConfetti) {
            nextConfetti += 3;
            for (ParticleEffect* p : GetWorld().Find("Solver")->GetComponentsInChildren<ParticleEffect>())
                if (p->Object().Name() == "Confetti") p->Play();
        }
        if (t >= nextPuff) {
            nextPuff += 3;
            if (GameObject* p = GetWorld().Find("Solver/Puff")) p->GetComponent<ParticleEffect>()->Play();
        }
    }
};

// Full frames of the board, each followed by an empty frame (the same renderer stack's clear and present, no
// anti-aliasing) of the same size, so both medians see the same machine. The last line is their ratio.
int Bench(World& world, int frames, int msaa, int w, int h, const char* quality) {
    // The kind of window the game draws into: a shown one on the display when there is one (its present
    // copies the picture to the display server), else SDL's off-screen driver.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool shown = (driver && *driver)
                           ? std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0
                           : (display && *display) || (wayland && *wayland);
    if (!shown) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlContext gl;
    std::string error;
    if (!gl.Create(w, h, shown, "bench", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The bench times the drawing, not the display's refresh.
    SDL_GL_SetSwapInterval(0);
    int dw = w, dh = h;
    gl.DrawableSize(dw, dh);
    if (dw != w || dh != h) {
        std::fprintf(stderr, "bench: the window's drawable is %dx%d, not %dx%d\n", dw, dh, w, h);
        return 2;
    }
    const std::string windowKind = std::string(SDL_GetCurrentVideoDriver()) + (shown ? " window" : "");
    Renderer renderer, empty;
    if (!renderer.Init(&error) || !empty.Init(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (quality) {
        RenderQuality q;
        if (!ParseQuality(quality, q)) {
            std::fprintf(stderr, "unknown quality %s (multisampled, still)\n", quality);
            return 2;
        }
        renderer.SetQuality(q);
    }
    empty.SetQuality(RenderQuality::Multisampled);
    Screen::SetSize(w, h);
    const bool toWindow = std::getenv("SANDBOX_COPY_PRESENT") == nullptr;
    renderer.RenderToWindow(toWindow);
    empty.RenderToWindow(toWindow);
    // Knobs for finding where the time goes.
    const bool noUi = std::getenv("SANDBOX_NO_UI") != nullptr;
    if (std::getenv("SANDBOX_NO_SHADOWS"))
        if (GameObject* l = world.Find("Directional Light")) l->GetComponent<Light>()->shadows = false;
    if (std::getenv("SANDBOX_NO_ENV"))
        if (GameObject* e = world.Find("Environment")) e->SetActive(false);
    UiDrawList ui;
    std::vector<double> ms, emptyMs;
    RenderStats stats;
    const bool stages = std::getenv("SANDBOX_STAGES") != nullptr;
    double stage[4] = {0, 0, 0, 0};
    auto mark = [&](int k, std::chrono::steady_clock::time_point& t) {
        if (!stages) return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        stage[k] += std::chrono::duration<double, std::milli>(now - t).count();
        t = now;
    };
    // The first frames settle the scene (the still layer is drawn once things have kept still); they are
    // played but not counted.
    const int warmUp = 40;
    for (int i = 0; i < frames + warmUp; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto t = t0;
        world.Frame(1.0f / 60);
        mark(0, t);
        Camera* cam = Camera::Main(world);
        renderer.BeginFrame(w, h, msaa);
        cam->SetTargetSize(w, h);
        renderer.DrawScene(world, *cam);
        mark(1, t);
        if (!noUi) {
            BuildUiDrawList(world, w, h, ui);
            renderer.DrawUi(ui);
        }
        mark(2, t);
        renderer.EndFrame();
        renderer.Present(w, h);
        gl.SwapBuffers();
        mark(3, t);
        // Wait for the software rasteriser, so the time is the whole frame's.
        glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        stats = renderer.Stats();

        empty.BeginFrame(w, h, 0);
        empty.EndFrame();
        empty.Present(w, h);
        gl.SwapBuffers();
        glFinish();
        if (i >= warmUp)
            emptyMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    }
    // The last frame as the window shows it, to check the bench draws what the screenshot mode does.
    if (const char* shot = std::getenv("SANDBOX_BENCH_SHOT")) {
        renderer.BeginFrame(w, h, msaa);
        Camera* cam = Camera::Main(world);
        cam->SetTargetSize(w, h);
        renderer.DrawScene(world, *cam);
        if (!noUi) renderer.DrawUi(ui);
        renderer.EndFrame();
        WritePng(shot, renderer.ReadPixels());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(emptyMs.begin(), emptyMs.end());
    if (stages)
        std::printf("mean ms: logic %.2f, scene %.2f, ui %.2f, resolve+present %.2f\n", stage[0] / frames,
                    stage[1] / frames, stage[2] / frames, stage[3] / frames);
    std::printf(
        "%dx%d %s, msaa %d (got %d) on %s, %s: median %.2f ms, p90 %.2f ms over %d frames; %d draw calls, "
        "%d triangles, %d instances, still layer drawn %d times\n",
        w, h, QualityName(renderer.Quality()), msaa, renderer.Samples(), renderer.GlRendererName().c_str(),
        windowKind.c_str(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], frames, stats.drawCalls,
        stats.triangles, stats.instances, renderer.StillLayerBuilds());
    const double emptyMedian = emptyMs[emptyMs.size() / 2];
    std::printf("empty frame (clear and present, no anti-aliasing): median %.2f ms, p90 %.2f ms\n",
                emptyMedian, emptyMs[emptyMs.size() * 9 / 10]);
    std::printf("frame_vs_empty: %.2f\n", ms[ms.size() / 2] / std::max(emptyMedian, 1e-3));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    WindowOptions options;
    int bench = 0;
    const char* quality = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--screenshot")
            options.screenshotFile = next();
        else if (a == "--seconds")
            options.seconds = std::atof(next().c_str());
        else if (a == "--msaa")
            options.msaa = std::atoi(next().c_str());
        else if (a == "--bench")
            bench = std::atoi(next().c_str());
        else if (a == "--quality")
            quality = argv[i + 1 < argc ? ++i : i];
        else if (a == "--frames")
            options.maxFrames = std::atoll(next().c_str());
        else if (a == "--size") {
            const std::string s = next();
            if (std::sscanf(s.c_str(), "%dx%d", &options.width, &options.height) != 2) return 2;
            options.shotWidth = options.width;
            options.shotHeight = options.height;
        } else {
            std::fprintf(stderr,
                         "usage: knotless_sandbox [--screenshot FILE --seconds S] [--bench N] [--msaa N] "
                         "[--quality multisampled|still] [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    World world;
    BuildSandboxScene(world);
    world.Create("Director").AddComponent<SandboxDirector>();
    if (bench > 0) return Bench(world, bench, options.msaa, options.width, options.height, quality);
    WindowHost host;
    host.world = &world;
    host.frame = [&world](float dt) {
        Input::Instance().BeginFrame();
        world.Frame(dt);
    };
    return RunWindowLoop(host, options);
}
