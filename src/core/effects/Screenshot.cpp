/*
 * Saves the current view as a PNG when K goes down, logging the path or the reason for failure.
 */
#include "core/effects/Screenshot.h"

#include <ctime>

#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/log/Log.h"
#include "platform/render/FrameCapture.h"

using namespace platform;

std::string Screenshot::ScreenShotName(int width, int height) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // The stamp resolves to one second, so two captures of equal size within the same second share
    // a path. The folder is not created here.
    return dataFolder + "/Textures/Screenshots/screen_" + std::to_string(width) + "x" +
           std::to_string(height) + "_" + stamp + ".png";
}

std::string Screenshot::TakeScreenshot() {
    RgbImage image;
    if (!FrameCapture::Capture(image)) {
        Log::Error("Screenshot: nothing to capture (no renderer)");
        return {};
    }
    // The name uses the captured image's own size, so it matches the pixels written.
    const std::string path = ScreenShotName(image.width, image.height);
    std::string error;
    if (!WritePng(path, image, &error)) {
        Log::Error("Screenshot: cannot write " + path);
        return {};
    }
    Log::Info("Took screenshot to: " + path);
    return path;
}

void Screenshot::LateUpdate() {
    if (Input::Instance().KeyDown(Key::K)) TakeScreenshot();
}
