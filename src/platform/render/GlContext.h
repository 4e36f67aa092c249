#pragma once
// An OpenGL 3.3 core context from SDL: a window of the front end, or a hidden one for off-screen work
// (screenshot mode and tests set SDL_VIDEODRIVER=offscreen first: Mesa's llvmpipe through EGL, no display).

#include <string>

struct SDL_Window;

namespace platform {

class GlContext {
  public:
    GlContext() = default;
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Initialises SDL video and makes a context current. `visible` opens a resizable, high-DPI window;
    // otherwise the window stays hidden. False with a message when no video driver or context is available.
    // A process pinned to fewer cores than the machine has gets as many software-rasteriser threads as it
    // has cores (LP_NUM_THREADS, unless it is set already).
    bool Create(int width, int height, bool visible, const std::string& title, std::string* error);
    SDL_Window* Window() const { return mWindow; }
    void* Context() const { return mContext; }
    void DrawableSize(int& width, int& height) const;
    void SwapBuffers();

  private:
    SDL_Window* mWindow = nullptr;
    void* mContext = nullptr;
    bool mOwnsVideo = false;
};

}  // namespace platform
