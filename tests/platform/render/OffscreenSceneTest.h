#pragma once
// The render tests' common ground: one GL context and renderer off-screen (SDL offscreen driver: Mesa
// llvmpipe through EGL, no display) for a whole suite, and a small scene per test: a camera looking down at a
// grey board on a blue background, lit by one sun. A test adds its objects to `world`, renders and judges the
// pixels. KNOTLESS_TEST_SHOTS=DIR writes every rendered frame to DIR/<test name>.png.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/render/Camera.h"
#include "platform/render/GlContext.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"
#include "platform/scene/World.h"
#include "platform/ui/UiDrawList.h"

namespace knotless_test {

class OffscreenSceneTest : public ::testing::Test {
  protected:
    static constexpr int kW = 270, kH = 480;

    // A board: a rounded slab 1 x 1, 0.1 thick, top face at y = 0.
    static platform::MeshPtr BoardSlab() {
        static const platform::MeshPtr mesh =
            std::make_shared<const platform::MeshData>(platform::MakeRoundedSlab(1, 1, 0.1f, 0.08f, 6));
        return mesh;
    }

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        sContext = new platform::GlContext();
        std::string error;
        if (!sContext->Create(kW, kH, false, "test", &error)) {
            sError = error;
            return;
        }
        sRenderer = new platform::Renderer();
        if (!sRenderer->Init(&error)) sError = error;
    }
    static void TearDownTestSuite() {
        delete sRenderer;
        delete sContext;
        sRenderer = nullptr;
        sContext = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sError.empty()) << sError;
        platform::GameObject& camObj = world.Create("Camera");
        cam = &camObj.AddComponent<platform::Camera>();
        cam->fieldOfView = 50;
        camObj.SetPosition(platform::Vec3(0, 2.2f, -1.4f));
        camObj.LookAt(platform::Vec3(0, 0, 0));
        cam->backgroundTop = cam->backgroundBottom = {0.1f, 0.2f, 0.9f, 1};
        sun = &world.Create("Sun").AddComponent<platform::Light>();
        platform::GameObject& board = world.Create("Board");
        board.SetLocalScale(platform::Vec3(2, 1, 2));
        board.AddComponent<platform::MeshRenderer>(BoardSlab(),
                                                   platform::MakeMaterial({0.9f, 0.9f, 0.9f, 1}));
    }

    platform::RgbImage Render(int samples = 4, const platform::UiDrawList* ui = nullptr) {
        sRenderer->BeginFrame(kW, kH, samples);
        cam->SetTargetSize(kW, kH);
        sRenderer->DrawScene(world, *cam);
        if (ui) sRenderer->DrawUi(*ui);
        sRenderer->EndFrame();
        platform::RgbImage img = sRenderer->ReadPixels();
        if (const char* dir = std::getenv("KNOTLESS_TEST_SHOTS")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            platform::WritePng(std::string(dir) + "/" + name + ".png", img);
        }
        return img;
    }
    platform::Vec2 Project(const platform::Vec3& p) const {
        const platform::Vec3 s = cam->WorldToScreenPoint(p);
        return platform::Vec2(s.x, s.y);
    }

    platform::World world;
    platform::Camera* cam = nullptr;
    platform::Light* sun = nullptr;
    static inline platform::GlContext* sContext = nullptr;
    static inline platform::Renderer* sRenderer = nullptr;
    static inline std::string sError;
};

}  // namespace knotless_test
