#pragma once
// Screenshot: a developer tool. When K goes down, renders the main camera once off-screen at the screen's
// size and writes it as PNG to "<data folder>/Textures/Screenshots/screen_<w>x<h>_<yyyy-MM-dd_HH-mm-ss>.png",
// then logs "Took screenshot to: <path>". A missing folder or a failed write is logged as an error; the game
// goes on. Needs a window (FrameCapture); headless runs have nothing to capture.

#include <string>

#include "platform/scene/World.h"

class Screenshot : public platform::ComponentT<Screenshot> {
  public:
    static constexpr std::string_view kTypeName = "Screenshot";

    // The application's data folder, set when the scene is built.
    std::string dataFolder;

    // "{dataFolder}/Textures/Screenshots/screen_{width}x{height}_{local time yyyy-MM-dd_HH-mm-ss}.png"
    std::string ScreenShotName(int width, int height) const;
    // Captures and writes now; the path written, or empty on failure (logged).
    std::string TakeScreenshot();

    void LateUpdate() override;
};
