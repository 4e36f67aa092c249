/*
 * Checks that a press of K turns a captured frame into a PNG file named by size and time, and that
 * failures end as error lines in the log. The fixture replaces the frame capture with a small
 * made-up picture and gives each test an emptied data folder. The capture hook, the input state
 * and the console switch outlive a single test, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/effects/Screenshot.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/render/FrameCapture.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class ScreenshotTest : public ::testing::Test {
  protected:
    World world;
    LogCapture log;
    Screenshot& shot = world.Create("Screenshot").AddComponent<Screenshot>();
    // One folder per test: ctest runs them side by side.
    fs::path dir = fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "screenshot" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();

    void SetUp() override {
        Log::SetConsole(false);
        // Files left by an earlier run would break the check for exactly one file.
        fs::remove_all(dir);
        fs::create_directories(dir / "Textures" / "Screenshots");
        shot.dataFolder = dir.string();
        FrameCapture::Install([](RgbImage& img) {
            img.width = 4;
            img.height = 2;
            // Three bytes per pixel: 4 * 2 * 3 = 24.
            img.pixels.assign(4 * 2 * 3, 200);
            return true;
        });
        Input::Instance().Reset();
    }
    void TearDown() override {
        FrameCapture::Install(nullptr);
        Input::Instance().Reset();
        Log::SetConsole(true);
    }
    // Runs one frame with K down and one with K up; the release lets the next call count as a new
    // press.
    void PressK() {
        Input::Instance().SetKey(Key::K, true);
        Input::Instance().BeginFrame();
        world.Frame(0.016f);
        Input::Instance().SetKey(Key::K, false);
        Input::Instance().BeginFrame();
        world.Frame(0.016f);
    }
};

TEST_F(ScreenshotTest, NameHasTheFolderSizeAndLocalTime) {
    const std::string name = shot.ScreenShotName(1080, 1920);
    const std::regex pattern(
        ".*/Textures/Screenshots/screen_1080x1920_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}\\.png");
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
    EXPECT_EQ(name.rfind(dir.string(), 0), 0u);
}

TEST_F(ScreenshotTest, KeyKWritesOnePngAndLogsItsPath) {
    PressK();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "Textures" / "Screenshots")) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u) << "one press, one file (held K does not repeat)";
    EXPECT_TRUE(log.Contains("Took screenshot to: " + files[0].string()));
    // The size in the name is that of the captured image, 4 by 2.
    EXPECT_NE(files[0].filename().string().find("screen_4x2_"), std::string::npos);
    // A PNG signature.
    std::ifstream f(files[0], std::ios::binary);
    char sig[4] = {};
    f.read(sig, 4);
    // Byte 0 of the signature is not a letter, so the comparison covers bytes 1 to 3.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST_F(ScreenshotTest, FailuresAreLoggedAndTheGameGoesOn) {
    // With its folder gone, the file cannot be opened for writing.
    fs::remove_all(dir / "Textures");
    PressK();
    EXPECT_TRUE(log.ContainsError("Screenshot: cannot write"));
    EXPECT_FALSE(log.Contains("Took screenshot to:"));
    FrameCapture::Install(nullptr);  // headless: nothing to capture
    log.Clear();
    PressK();
    EXPECT_TRUE(log.ContainsError("Screenshot: nothing to capture"));
}

}  // namespace
