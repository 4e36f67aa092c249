#pragma once
// The size of the screen the game draws to, in pixels. The window sets it from its drawable size every frame;
// headless runs keep the virtual phone screen of 1080 x 1920.

namespace platform {

class Screen {
  public:
    static int Width() { return sWidth; }
    static int Height() { return sHeight; }
    static void SetSize(int width, int height) {
        if (width > 0) sWidth = width;
        if (height > 0) sHeight = height;
    }

  private:
    static inline int sWidth = 1080;
    static inline int sHeight = 1920;
};

}  // namespace platform
