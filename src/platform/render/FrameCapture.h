#pragma once
// How game code asks for a picture of the main camera without knowing about OpenGL: the window installs a
// capturer; headless runs have none.
//
//   RgbImage img;
//   if (FrameCapture::Capture(img)) WritePng(path, img);   // the main camera, screen-sized, off-screen

#include <functional>

#include "platform/render/Image.h"

namespace platform {

class FrameCapture {
  public:
    using Capturer = std::function<bool(RgbImage&)>;
    static void Install(Capturer c) { Slot() = std::move(c); }
    static bool Available() { return static_cast<bool>(Slot()); }
    // False when no capturer is installed or it failed.
    static bool Capture(RgbImage& out) { return Slot() ? Slot()(out) : false; }

  private:
    static Capturer& Slot() {
        static Capturer c;
        return c;
    }
};

}  // namespace platform
