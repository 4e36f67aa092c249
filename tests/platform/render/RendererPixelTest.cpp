// Renders a fixed scene off-screen (SDL offscreen driver: Mesa llvmpipe through EGL, no display) and checks
// pixels where the camera projects known objects, so a broken shader, a wrong projection or an inside-out
// mesh fails here.

#include <gtest/gtest.h>

#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Camera.h"
#include "platform/render/GlContext.h"
#include "platform/render/GlLeakSuppressions.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenSceneTest.h"
#include "platform/render/Renderer.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"
#include "platform/ui/UiDrawList.h"

using namespace platform;

namespace {

// A post of diameter 1 and length 1 along z (0..1): stands up under a tilt of -90 degrees about x.
MeshPtr Post() {
    static const MeshPtr mesh = [] {
        MeshData m;
        m.Append(MakeCylinder(0.5f, 1, 20),
                 glm::rotate(glm::translate(Mat4(1), Vec3(0, 0, 0.5f)), glm::radians(90.0f), Vec3(1, 0, 0)));
        m.ComputeBounds();
        return std::make_shared<const MeshData>(std::move(m));
    }();
    return mesh;
}

class RendererPixelTest : public knotless_test::OffscreenSceneTest {
  protected:
    static bool Reddish(const uint8_t* p) { return p[0] > 120 && p[0] > p[1] * 2 && p[0] > p[2] * 2; }
};

TEST_F(RendererPixelTest, RodShowsItsColourWhereTheCameraProjectsIt) {
    GameObject& rod = world.Create("Rod");
    rod.SetLocalEulerAngles(Vec3(-90, 0, 0));
    rod.SetLocalScale(Vec3(0.12f, 0.12f, 0.5f));
    rod.SetPosition(Vec3(0.4f, 0, 0.2f));
    rod.AddComponent<MeshRenderer>(Post(), MakeMaterial({0.85f, 0.15f, 0.12f, 1}));
    const RgbImage img = Render();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    const Vec2 mid = Project(Vec3(0.4f, 0.25f, 0.2f));
    ASSERT_GT(mid.x, 0);
    ASSERT_LT(mid.x, kW);
    const uint8_t* rodPx = img.At(static_cast<int>(mid.x), static_cast<int>(mid.y));
    EXPECT_TRUE(Reddish(rodPx));
    // Lit from the front: faces wound the wrong way would show the rod's dark far side (about 90 here).
    EXPECT_GT(rodPx[0], 170);
    // The board at the centre is light grey, not the blue backdrop; the top corner is the backdrop.
    const Vec2 c = Project(Vec3(-0.3f, 0, -0.3f));
    const uint8_t* board = img.At(static_cast<int>(c.x), static_cast<int>(c.y));
    EXPECT_GT(board[0], 120);
    EXPECT_NEAR(board[0], board[2], 40);
    const uint8_t* corner = img.At(2, 2);
    EXPECT_GT(corner[2], 200);
    EXPECT_LT(corner[0], 60);
}

TEST_F(RendererPixelTest, TubeIsDrawnAndItsShadowDarkensTheBoard) {
    // Light from above and in front, so the shadow falls towards the camera where it can be seen.
    world.Find("Sun")->SetRotation(LookRotation(Vec3(0, -1, -0.8f)));
    GameObject& ropeObj = world.Create("Rope");
    auto& tube = ropeObj.AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.9f, 0.1f, 0.1f, 1});
    const std::vector<Vec3> line = {{-0.6f, 0.12f, 0}, {0, 0.12f, 0}, {0.6f, 0.12f, 0}};
    tube.SetCentreLine(line, 0.05f);
    const RgbImage lit = Render();
    const Vec2 on = Project(Vec3(0, 0.12f, 0));
    EXPECT_TRUE(Reddish(lit.At(static_cast<int>(on.x), static_cast<int>(on.y))));
    // Find the darkest board pixel along a column below the rope versus the same without a rope.
    tube.SetEnabled(false);
    const RgbImage bare = Render();
    int darker = 0;
    for (float z = -0.5f; z <= 0.5f; z += 0.02f) {
        const Vec2 p = Project(Vec3(0.3f, 0, z));
        const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        if (Reddish(lit.At(x, y))) continue;
        if (lit.At(x, y)[1] + 25 < bare.At(x, y)[1]) ++darker;
    }
    EXPECT_GT(darker, 2) << "no contact shadow under the rope";
}

// Pictured materials are drawn by a second build of the scene shader: the picture must show, multiplied with
// the main colour, while an untextured rod beside it keeps its own colour.
TEST_F(RendererPixelTest, PicturedMaterialShowsItsPicture) {
    RgbImage green;
    green.width = green.height = 4;
    green.pixels.assign(4 * 4 * 3, 0);
    for (size_t i = 0; i < green.pixels.size(); i += 3) green.pixels[i + 1] = 230;
    const std::string path = ::testing::TempDir() + "/knotless_green_picture.png";
    ASSERT_TRUE(WritePng(path, green));
    MaterialPtr pictured = MakeMaterial({1, 1, 1, 1});
    pictured->texture = path;
    world.Find("Board")->GetComponent<MeshRenderer>()->material = pictured;
    GameObject& rod = world.Create("Rod");
    rod.SetLocalEulerAngles(Vec3(-90, 0, 0));
    rod.SetLocalScale(Vec3(0.12f, 0.12f, 0.5f));
    rod.SetPosition(Vec3(0.4f, 0, 0.2f));
    rod.AddComponent<MeshRenderer>(Post(), MakeMaterial({0.85f, 0.15f, 0.12f, 1}));
    const RgbImage img = Render();
    const Vec2 c = Project(Vec3(-0.3f, 0, -0.3f));
    const uint8_t* board = img.At(static_cast<int>(c.x), static_cast<int>(c.y));
    EXPECT_GT(board[1], 120);
    EXPECT_LT(board[0], board[1] / 3);
    EXPECT_LT(board[2], board[1] / 3);
    const Vec2 mid = Project(Vec3(0.4f, 0.25f, 0.2f));
    EXPECT_TRUE(Reddish(img.At(static_cast<int>(mid.x), static_cast<int>(mid.y))));
}

TEST_F(RendererPixelTest, UiQuadCoversItsBox) {
    UiDrawList ui;
    auto quad = [&](Vec2 a, Vec2 b, Vec4 color) {
        const uint32_t base = static_cast<uint32_t>(ui.vertices.size());
        const Vec2 half = (b - a) * 0.5f, centre = (a + b) * 0.5f;
        const Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
        for (const Vec2& p : corners)
            ui.vertices.push_back({p, Vec2(0), color, Vec4(0), Vec4(p - centre, half), Vec4(8, 2, 0, 0)});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) ui.indices.push_back(base + i);
    };
    quad({20, 30}, {120, 90}, {0, 1, 0, 1});
    ui.commands.push_back({"", 0, static_cast<uint32_t>(ui.indices.size())});
    const RgbImage img = Render(4, &ui);
    const uint8_t* in = img.At(70, 60);
    EXPECT_GT(in[1], 240);
    EXPECT_LT(in[0], 20);
    // Rounded corner: the very corner pixel is not filled.
    const uint8_t* corner = img.At(20, 30);
    EXPECT_LT(corner[1], 200);
    EXPECT_LT(img.At(130, 60)[1], 200);
}

TEST_F(RendererPixelTest, FewDrawCallsForManyRods) {
    for (int i = 0; i < 9; ++i) {
        GameObject& rod = world.Create("Rod");
        rod.SetLocalEulerAngles(Vec3(-90, 0, 0));
        rod.SetLocalScale(Vec3(0.1f, 0.1f, 0.4f));
        rod.SetPosition(Vec3(-0.8f + i * 0.2f, 0, 0));
        rod.AddComponent<MeshRenderer>(Post(), MakeMaterial({0.8f, 0.7f, 0.6f, 1}));
    }
    Render();
    // Backdrop, board and one instanced call for the nine rods, each also in the shadow pass.
    EXPECT_LE(sRenderer->Stats().drawCalls, 5);
    EXPECT_EQ(sRenderer->Stats().instances, 10);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Steady state
// ---------------------------------------------------------------------------------------------------------

// Drawing a frame allocates nothing once the buffers have grown.

#include <atomic>
#include <new>

#include "platform/render/ParticleEffect.h"
#include "platform/ui/Ui.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// The sanitizers bring their own allocator: the count is taken in ordinary builds only.
#if !defined(__SANITIZE_ADDRESS__)
#define KNOTLESS_COUNT_ALLOCATIONS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    ++gAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
#endif

namespace {

TEST_F(RendererPixelTest, SteadyFramesDoNotAllocate) {
#ifndef KNOTLESS_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off under the sanitizers";
#endif
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    std::vector<Vec3> line(30);
    ParticleSettings burst;
    burst.count = 28;
    auto& fx = world.Create("Burst").AddComponent<ParticleEffect>(burst);
    GameObject& canvas = world.Create("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& label = world.Create("Label", &canvas);
    label.AddComponent<RectTransform>().sizeDelta = Vec2(600, 120);
    label.AddComponent<Text>().text = "LEVEL 7";
    label.AddComponent<Image>().cornerRadius = 20;
    UiDrawList ui;
    auto frame = [&](int i) {
        for (size_t k = 0; k < line.size(); ++k)
            line[k] = Vec3(-0.6f + k * 0.04f, 0.05f + 0.02f * std::sin(i * 0.3f + k), 0);
        tube.SetCentreLine(line, 0.03f);
        fx.Simulate(1.0f / 60);
        sRenderer->BeginFrame(kW, kH, 4);
        sRenderer->DrawScene(world, *cam);
        BuildUiDrawList(world, kW, kH, ui);
        sRenderer->DrawUi(ui);
        sRenderer->EndFrame();
    };
    // Both qualities; the still layer's warm-up lets the board join it (a redraw of the layer may grow its
    // buffers once), then frames over it allocate nothing either.
    for (RenderQuality q : {RenderQuality::Multisampled, RenderQuality::StillLayer}) {
        SCOPED_TRACE(QualityName(q));
        sRenderer->SetQuality(q);
        fx.Play();
        for (int i = 0; i < 40; ++i) frame(i);  // buffers grow here
        const long before = gAllocations.load();
        for (int i = 40; i < 50; ++i) frame(i);
        EXPECT_EQ(gAllocations.load() - before, 0);
    }
}

}  // namespace
