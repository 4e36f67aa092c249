// Anti-aliasing in both qualities, and the still layer's bookkeeping: rendered off-screen (Mesa llvmpipe) and
// judged by pixels. An edge is smooth when the pixels it crosses take colours between the two sides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/GlContext.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/OffscreenSceneTest.h"
#include "platform/render/Renderer.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"
#include "platform/ui/UiDrawList.h"

using namespace platform;

namespace {

class StillLayerTest : public knotless_test::OffscreenSceneTest {
  protected:
    void TearDown() override {
        sRenderer->SetQuality(RenderQuality::StillLayer);
        sRenderer->SetTopDownFrames(true);
    }

    // How red a pixel is against the grey board: about 0.85 on the red things here, near 0 on the board.
    static float Redness(const uint8_t* p) {
        return (p[0] - static_cast<float>(p[1])) / std::max<float>(p[0], 1);
    }
    static bool Reddish(const uint8_t* p) { return Redness(p) > 0.6f; }

    // A UI shape quad from lo to hi (top-left origin) of one colour, its corners rounded by `corner` pixels.
    static void AddQuad(UiDrawList& ui, Vec2 lo, Vec2 hi, Vec4 colour, float corner = 2) {
        const uint32_t base = static_cast<uint32_t>(ui.vertices.size());
        const Vec2 half = (hi - lo) * 0.5f, centre = (lo + hi) * 0.5f;
        for (const Vec2& p : {lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)})
            ui.vertices.push_back(
                {p, Vec2(0), colour, Vec4(0), Vec4(p - centre, half), Vec4(corner, 2, 0, 0)});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) ui.indices.push_back(base + i);
    }

    // Of the rows between two points on screen, the share whose run across the red thing has a pixel of a
    // colour between red and the board (a hard edge has none: every pixel is one or the other).
    static float SmoothRowShare(const RgbImage& img, Vec2 a, Vec2 b) {
        const int y0 = static_cast<int>(std::min(a.y, b.y)) + 3,
                  y1 = static_cast<int>(std::max(a.y, b.y)) - 3;
        int rows = 0, smooth = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, kH - 1); ++y) {
            float top = 0;
            for (int x = 0; x < kW; ++x) top = std::max(top, Redness(img.At(x, y)));
            if (top < 0.6f) continue;  // the row misses the thing
            ++rows;
            for (int x = 0; x < kW; ++x) {
                const float r = Redness(img.At(x, y));
                if (r > 0.2f * top && r < 0.75f * top) {
                    ++smooth;
                    break;
                }
            }
        }
        return rows >= 10 ? static_cast<float>(smooth) / rows : -1;
    }
};

// A red bar across the board, diagonal on screen; it keeps still, or is nudged every frame; or a red rope
// along the same diagonal. Every case is drawn for long enough that what keeps still has joined the still
// layer.
TEST_F(StillLayerTest, EdgesAreSmoothInBothQualitiesAndHardWithoutSamples) {
    enum Subject { StillBar, MovingBar, Rope };
    const struct {
        const char* what;
        RenderQuality quality;
        int samples;
        Subject subject;
        bool smooth;
    } cases[] = {
        {"multisampled bar", RenderQuality::Multisampled, 4, StillBar, true},
        {"multisampled rope", RenderQuality::Multisampled, 4, Rope, true},
        {"no samples: a hard edge (the measure tells them apart)", RenderQuality::Multisampled, 0, StillBar,
         false},
        {"no samples: a hard rope", RenderQuality::Multisampled, 0, Rope, false},
        {"still layer: a bar that keeps still is drawn with samples", RenderQuality::StillLayer, 4, StillBar,
         true},
        {"still layer: a moving bar is smoothed after", RenderQuality::StillLayer, 4, MovingBar, true},
        {"still layer: a rope blends its own edge", RenderQuality::StillLayer, 4, Rope, true},
    };
    sun->shadows = false;  // shadow edges are not what is judged here
    const Vec3 a(-0.55f, 0.05f, -0.35f), b(0.55f, 0.05f, 0.35f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& thing = world.Create("Thing");
        if (c.subject == Rope) {
            auto& tube = thing.AddComponent<TubeRenderer>();
            tube.material = MakeMaterial({0.9f, 0.08f, 0.08f, 1});
            tube.material->smoothness = 0;
            tube.SetCentreLine(std::vector<Vec3>{a, (a + b) * 0.5f, b}, 0.04f);
        } else {
            thing.SetPosition((a + b) * 0.5f);
            thing.SetRotation(LookRotation(glm::normalize(b - a)));
            thing.SetLocalScale(Vec3(0.08f, 0.08f, glm::length(b - a)));
            auto& r = thing.AddComponent<MeshRenderer>(MeshKind::Cube, MakeMaterial({0.9f, 0.08f, 0.08f, 1}));
            r.material->smoothness = 0;
        }
        sRenderer->SetQuality(c.quality);
        RgbImage img;
        for (int i = 0; i < 40; ++i) {
            if (c.subject == MovingBar) thing.SetPosition((a + b) * 0.5f + Vec3(0.0005f * i, 0, 0));
            img = Render(c.samples);
        }
        const float share = SmoothRowShare(img, Project(a), Project(b));
        ASSERT_GE(share, 0) << "the thing is not on screen";
        if (c.smooth)
            EXPECT_GT(share, 0.6f);
        else
            EXPECT_LT(share, 0.15f);
        thing.SetActive(false);
        Render();
    }
}

// A moving rope in the still layer is as wide and as long on screen as the multisampled tube, with its round
// ends: summed over its pixels, how red the picture is (a covered share of each pixel) stays within a few
// percent, and so does the reach of the red along the rope; a rope seen from the side and one coming
// towards the camera.
TEST_F(StillLayerTest, AMovingRopeCoversWhatTheMultisampledTubeCovers) {
    sun->shadows = false;
    const struct {
        const char* what;
        Vec3 a, b;
        float radius;
    } cases[] = {
        {"across the board", {-0.5f, 0.05f, -0.2f}, {0.5f, 0.05f, 0.25f}, 0.04f},
        {"towards the camera", {0.1f, 0.05f, 0.5f}, {-0.1f, 0.05f, -0.5f}, 0.03f},
        {"thin", {-0.5f, 0.03f, 0.3f}, {0.5f, 0.03f, -0.1f}, 0.012f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& rope = world.Create("Rope");
        auto& tube = rope.AddComponent<TubeRenderer>();
        tube.material = MakeMaterial({0.9f, 0.08f, 0.08f, 1});
        tube.material->smoothness = 0;
        struct Cover {
            double red = 0;
            float lo = 1e9f, hi = -1e9f;  // reach of the red pixels along the rope's screen direction
        };
        const Vec2 pa = Project(c.a), pb = Project(c.b);
        const Vec2 dir = glm::normalize(pb - pa);
        auto cover = [&](RenderQuality q) {
            sRenderer->SetQuality(q);
            RgbImage img;
            for (int i = 0; i < 30; ++i) {
                // Nudged every frame, as the solver moves a rope.
                const Vec3 nudge(0, 0, 0.0001f * i);
                tube.SetCentreLine(std::vector<Vec3>{c.a + nudge, (c.a + c.b) * 0.5f + nudge, c.b + nudge},
                                   c.radius);
                img = Render();
            }
            Cover k;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const float r = std::max(Redness(img.At(x, y)), 0.0f);
                    k.red += r;
                    if (r > 0.4f) {
                        const float along = glm::dot(Vec2(x + 0.5f, y + 0.5f) - pa, dir);
                        k.lo = std::min(k.lo, along);
                        k.hi = std::max(k.hi, along);
                    }
                }
            return k;
        };
        const Cover msaa = cover(RenderQuality::Multisampled), still = cover(RenderQuality::StillLayer);
        ASSERT_GT(msaa.red, 50) << "the rope is not on screen";
        EXPECT_NEAR(still.red / msaa.red, 1.0, 0.08);
        EXPECT_NEAR(still.lo, msaa.lo, 1.5) << "the first end";
        EXPECT_NEAR(still.hi, msaa.hi, 1.5) << "the last end";
        rope.SetActive(false);
        Render();
    }
}

// Over the still layer the UI keeps a picture of its own with the still layer under it: the UI must still lie
// over what moves beneath it (a half-clear quad over the rope shows both), and a UI quad that moves every
// frame (a pulsing button) shows at its new place and leaves nothing at its old one.
TEST_F(StillLayerTest, TheUiLiesOverWhatMovesAndFollowsItsOwnChanges) {
    sRenderer->SetQuality(RenderQuality::StillLayer);
    sun->shadows = false;
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.9f, 0.08f, 0.08f, 1});
    const Vec3 a(-0.6f, 0.05f, 0), b(0.6f, 0.05f, 0);
    // A quad across the rope's middle, and one that slides along the top of the screen.
    cam->SetTargetSize(kW, kH);
    const Vec2 overRope = Project((a + b) * 0.5f);  // the picture's pixels and the UI's: top-left origin
    UiDrawList ui;
    auto build = [&](float slide) {
        ui = UiDrawList{};
        auto quad = [&](Vec2 lo, Vec2 hi, float alpha) { AddQuad(ui, lo, hi, Vec4(0, 1, 0, alpha)); };
        quad(overRope - Vec2(20, 20), overRope + Vec2(20, 20), 0.5f);
        quad(Vec2(20 + slide, 20), Vec2(60 + slide, 50), 1);
        ui.commands.push_back({"", 0, static_cast<uint32_t>(ui.indices.size())});
    };
    auto green = [](const uint8_t* p) { return p[1] > 220 && p[0] < 40 && p[2] < 40; };
    RgbImage img;
    for (int i = 0; i < 40; ++i) {
        const float s = 0.02f * std::sin(i * 0.5f);
        tube.SetCentreLine(std::vector<Vec3>{a, (a + b) * 0.5f + Vec3(0, 0, s), b}, 0.04f);
        build(2.0f * i);
        img = Render(4, &ui);
        ASSERT_EQ(img.width, kW);
        const int x = static_cast<int>(overRope.x), y = static_cast<int>(overRope.y);
        const uint8_t* p = img.At(x, y);
        EXPECT_GT(p[1], 100) << "frame " << i << ": the UI is missing over the rope";
        EXPECT_GT(p[0], p[2] + 60) << "frame " << i << ": the rope does not show through the UI";
        // Where the sliding quad is now, and where it was five frames ago (its left edge has moved past).
        EXPECT_TRUE(green(img.At(static_cast<int>(40 + 2.0f * i), 35))) << "frame " << i;
        if (i >= 15) {
            const uint8_t* left = img.At(static_cast<int>(20 + 2.0f * (i - 10)), 35);
            EXPECT_FALSE(green(left)) << "frame " << i << ": the quad left a copy behind";
        }
    }
    EXPECT_EQ(sRenderer->Quality(), RenderQuality::StillLayer);
}

// A pulsing shape redraws only its box of the kept UI: what lies under it and what is drawn over it after
// it, in the list's order, must come back there each frame as a whole redraw would draw it.
TEST_F(StillLayerTest, APulsingShapeKeepsWhatLiesUnderAndOverIt) {
    sRenderer->SetQuality(RenderQuality::StillLayer);
    sun->shadows = false;
    cam->SetTargetSize(kW, kH);
    UiDrawList ui;
    auto quad = [&](Vec2 lo, Vec2 hi, Vec4 colour) { AddQuad(ui, lo, hi, colour, 0); };
    const Vec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    struct Probe {
        int x, y;
        Vec4 want;
    };
    // A red panel, a green square over it growing and shrinking about (60, 60), a blue bar drawn after the
    // square across its middle, and a red square far from it in a command of its own.
    const Probe probes[] = {{60, 60, blue}, {60, 52, green}, {25, 25, red}, {60, 90, red}, {150, 150, red}};
    for (int i = 0; i < 30; ++i) {
        const float h = 14 + 4 * std::sin(i * 0.7f);
        ui = UiDrawList{};
        quad(Vec2(10, 10), Vec2(110, 110), red);
        quad(Vec2(60 - h), Vec2(60 + h), green);
        quad(Vec2(30, 55), Vec2(90, 65), blue);
        ui.commands.push_back({"", 0, static_cast<uint32_t>(ui.indices.size())});
        quad(Vec2(140, 140), Vec2(160, 160), red);
        ui.commands.push_back({"", ui.commands.back().indexCount, 6});
        const RgbImage img = Render(4, &ui);
        ASSERT_EQ(img.width, kW);
        for (const Probe& pr : probes) {
            const uint8_t* p = img.At(pr.x, pr.y);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], pr.want[c] * 255, 8) << "frame " << i << " at " << pr.x << ", " << pr.y;
        }
    }
    EXPECT_EQ(sRenderer->Quality(), RenderQuality::StillLayer);
}

// While only the rope moves, the still layer is drawn once; a still thing that moves leaves the layer (drawn
// again without it) and is drawn at its new place from the next frame on, and joins the layer again (drawn a
// third time) once it keeps still.
TEST_F(StillLayerTest, TheStillLayerIsDrawnOnceAndFollowsWhatMoves) {
    sRenderer->SetQuality(RenderQuality::StillLayer);
    GameObject& rod = world.Create("Rod");
    rod.SetLocalScale(Vec3(0.15f, 0.3f, 0.15f));
    const Vec3 from(-0.4f, 0.15f, 0.2f), to(0.4f, 0.15f, 0.2f);
    rod.SetPosition(from);
    rod.AddComponent<MeshRenderer>(MeshKind::Cube, MakeMaterial({0.9f, 0.08f, 0.08f, 1}));
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.2f, 0.3f, 0.9f, 1});
    auto sway = [&](int i) {
        const float s = 0.05f * std::sin(i * 0.4f);
        tube.SetCentreLine(
            std::vector<Vec3>{{-0.5f, 0.05f, -0.3f}, {0, 0.05f, -0.3f + s}, {0.5f, 0.05f, -0.3f}}, 0.03f);
    };
    const int before = sRenderer->StillLayerBuilds();
    RgbImage img;
    for (int i = 0; i < 60; ++i) {
        sway(i);
        img = Render();
    }
    EXPECT_EQ(sRenderer->StillLayerBuilds(), before + 1);
    const Vec2 at = Project(from), there = Project(to);
    EXPECT_TRUE(Reddish(img.At(static_cast<int>(at.x), static_cast<int>(at.y))));
    EXPECT_FALSE(Reddish(img.At(static_cast<int>(there.x), static_cast<int>(there.y))));

    rod.SetPosition(to);
    sway(60);
    img = Render();
    EXPECT_EQ(sRenderer->StillLayerBuilds(), before + 2);
    EXPECT_FALSE(Reddish(img.At(static_cast<int>(at.x), static_cast<int>(at.y))))
        << "left behind in the layer";
    EXPECT_TRUE(Reddish(img.At(static_cast<int>(there.x), static_cast<int>(there.y))));
    for (int i = 61; i < 100; ++i) {
        sway(i);
        img = Render();
    }
    EXPECT_EQ(sRenderer->StillLayerBuilds(), before + 3);
    EXPECT_FALSE(Reddish(img.At(static_cast<int>(at.x), static_cast<int>(at.y))));
    EXPECT_TRUE(Reddish(img.At(static_cast<int>(there.x), static_cast<int>(there.y))));
}

// The rope's shadow on the still board: present, and about as dark as the multisampled frame's shadow map.
TEST_F(StillLayerTest, AMovingRopeShadowsTheStillBoardLikeTheShadowMapDoes) {
    sun->Object().SetRotation(LookRotation(Vec3(0, -1, -0.8f)));
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.9f, 0.08f, 0.08f, 1});
    const std::vector<Vec3> line = {{-0.6f, 0.05f, 0}, {0, 0.05f, 0}, {0.6f, 0.05f, 0}};
    tube.SetCentreLine(line, 0.05f);
    struct Shade {
        int darker = 0, deepest = 0;
    };
    auto shade = [&](RenderQuality q) {
        sRenderer->SetQuality(q);
        tube.SetEnabled(true);
        RgbImage lit;
        for (int i = 0; i < 30; ++i) lit = Render();
        tube.SetEnabled(false);
        RgbImage bare;
        for (int i = 0; i < 3; ++i) bare = Render();
        Shade s;
        for (float x = -0.4f; x <= 0.4f; x += 0.2f)
            for (float z = -0.4f; z <= 0.4f; z += 0.01f) {
                const Vec2 p = Project(Vec3(x, 0, z));
                const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
                if (px < 0 || py < 0 || px >= kW || py >= kH || Redness(lit.At(px, py)) > 0.15f) continue;
                const int d = bare.At(px, py)[1] - lit.At(px, py)[1];
                if (d > 20) ++s.darker;
                s.deepest = std::max(s.deepest, d);
            }
        return s;
    };
    const Shade map = shade(RenderQuality::Multisampled), flat = shade(RenderQuality::StillLayer);
    EXPECT_GT(map.darker, 5);
    EXPECT_GT(flat.darker, map.darker / 2) << "the shadow is missing or much smaller";
    EXPECT_LT(flat.darker, map.darker * 2) << "the shadow is much larger";
    EXPECT_NEAR(flat.deepest, map.deepest, 16);
}

// A still roof shades the stretch of a moving rope that runs through its shadow about as deeply in the still
// layer (where a moving rope takes the still casters' shadow once per point of its line) as the multisampled
// tube does per pixel, and leaves the rest of the rope lit.
TEST_F(StillLayerTest, AStillCastersShadowDarkensAMovingRopeLikeTheTube) {
    sun->Object().SetRotation(LookRotation(glm::normalize(Vec3(-1, -1.2f, 0))));
    GameObject& roof = world.Create("Roof");
    roof.SetPosition(Vec3(0.75f, 0.35f, 0));
    roof.SetLocalScale(Vec3(0.3f, 0.04f, 0.5f));
    roof.AddComponent<MeshRenderer>(MeshKind::Cube, MakeMaterial({0.3f, 0.3f, 0.9f, 1}));
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.9f, 0.08f, 0.08f, 1});
    tube.material->smoothness = 0;
    const float r = 0.04f;
    // How bright the rope's top is at a point of its line: its red channel, sampled across its middle.
    auto top = [&](const RgbImage& img, float x) {
        const Vec2 p = Project(Vec3(x, 0.05f + r * 0.6f, 0));
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            best = std::max<int>(best, img.At(static_cast<int>(p.x), static_cast<int>(p.y) + dy)[0]);
        return best;
    };
    auto shade = [&](RenderQuality q) {
        sRenderer->SetQuality(q);
        RgbImage img;
        for (int i = 0; i < 30; ++i) {
            const float wiggle = 0.002f * std::sin(0.7f * static_cast<float>(i));
            tube.SetCentreLine(
                std::vector<Vec3>{{-0.6f, 0.05f, wiggle}, {0, 0.05f, -wiggle}, {0.6f, 0.05f, wiggle}}, r);
            img = Render();
        }
        const float lit = static_cast<float>(top(img, -0.3f)), shaded = static_cast<float>(top(img, 0.5f));
        EXPECT_GT(lit, 120) << QualityName(q) << ": the rope is not where it is looked for";
        return shaded / std::max(lit, 1.0f);
    };
    const float tubeShade = shade(RenderQuality::Multisampled), stripShade = shade(RenderQuality::StillLayer);
    EXPECT_LT(tubeShade, 0.85f) << "the roof's shadow misses the rope";
    EXPECT_NEAR(stripShade, tubeShade, 0.1f);
}

// Frames kept top down (the window's own row order) show the very picture frames kept bottom up show: a
// still bar and a moving one (smoothed after from the frame), a moving rope casting its flat shadow on the
// still board (read back from the kept picture by pixel), a UI quad kept over the still layer and one
// sliding across the rope. A row read from the wrong end lands on another part of this lopsided scene. The
// same frames drawn straight into the window (as the game draws them) show that picture too.
TEST_F(StillLayerTest, TopDownFramesShowThePictureBottomUpFramesShow) {
    sRenderer->SetQuality(RenderQuality::StillLayer);
    sun->Object().SetRotation(LookRotation(Vec3(0.3f, -1, -0.8f)));
    GameObject& still = world.Create("Still bar");
    still.SetPosition(Vec3(-0.3f, 0.05f, 0.4f));
    still.SetLocalScale(Vec3(0.5f, 0.08f, 0.08f));
    still.AddComponent<MeshRenderer>(MeshKind::Cube, MakeMaterial({0.1f, 0.7f, 0.2f, 1}));
    GameObject& moving = world.Create("Moving bar");
    moving.SetLocalScale(Vec3(0.08f, 0.08f, 0.6f));
    moving.SetRotation(LookRotation(glm::normalize(Vec3(1, 0, 0.6f))));
    moving.AddComponent<MeshRenderer>(MeshKind::Cube, MakeMaterial({0.9f, 0.08f, 0.08f, 1}));
    auto& tube = world.Create("Rope").AddComponent<TubeRenderer>();
    tube.material = MakeMaterial({0.95f, 0.75f, 0.1f, 1});
    UiDrawList ui;
    auto quad = [&](Vec2 lo, Vec2 hi, Vec4 colour) { AddQuad(ui, lo, hi, colour); };
    auto play = [&](bool topDown, bool toWindow) {
        sRenderer->SetTopDownFrames(topDown);
        sRenderer->RenderToWindow(toWindow);
        RgbImage img;
        for (int i = 0; i < 30; ++i) {
            const float t = 0.1f * static_cast<float>(i);
            moving.SetPosition(Vec3(0.2f + 0.01f * std::sin(t), 0.05f, -0.2f));
            tube.SetCentreLine(
                std::vector<Vec3>{
                    {-0.6f, 0.06f, -0.3f}, {0, 0.06f, 0.05f * std::sin(t)}, {0.5f, 0.06f, 0.3f}},
                0.04f);
            ui = UiDrawList{};
            quad(Vec2(10, 10), Vec2(70, 40), Vec4(0.2f, 0.3f, 1, 1));
            quad(Vec2(60 + 3.0f * static_cast<float>(i), 200), Vec2(110 + 3.0f * static_cast<float>(i), 260),
                 Vec4(1, 1, 1, 0.6f));
            ui.commands.push_back({"", 0, static_cast<uint32_t>(ui.indices.size())});
            img = Render(4, &ui);
        }
        EXPECT_EQ(sRenderer->TopDownFrames(), topDown);
        sRenderer->RenderToWindow(false);
        return img;
    };
    sRenderer->SetTopDownFrames(true);
    if (!sRenderer->TopDownFrames()) GTEST_SKIP() << "this GL cannot keep rows top down";
    const RgbImage up = play(false, false);
    const struct {
        const char* what;
        RgbImage img;
    } cases[] = {{"top down", play(true, false)}, {"top down, into the window", play(true, true)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.img.pixels.size(), up.pixels.size());
        int differing = 0, worst = 0;
        for (size_t i = 0; i < up.pixels.size(); ++i) {
            const int d = std::abs(static_cast<int>(c.img.pixels[i]) - static_cast<int>(up.pixels[i]));
            worst = std::max(worst, d);
            differing += d > 0;
        }
        // The smoothing pass samples between pixels, where turning the rows can round a sample the other way
        // (a few channels by a few levels); a row read from the wrong end changes thousands by a hundred or
        // more.
        EXPECT_LE(worst, 8);
        EXPECT_LT(differing, static_cast<int>(up.pixels.size()) / 500);
    }
}

}  // namespace
