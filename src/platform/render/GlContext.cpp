#include "platform/render/GlContext.h"

#include <SDL.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace platform {

GlContext::~GlContext() {
    if (mContext) SDL_GL_DeleteContext(mContext);
    if (mWindow) SDL_DestroyWindow(mWindow);
    if (mOwnsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// Mesa's software rasteriser starts a thread per core of the machine, however few cores the process may run
// on; pinned to two of fifteen, its threads would only take turns. Set before the first context exists, and
// only when nobody chose.
void FitSoftwareThreadsToAffinity() {
    if (std::getenv("LP_NUM_THREADS")) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    const int usable = CPU_COUNT(&set);
    const unsigned machine = std::thread::hardware_concurrency();
    if (usable > 0 && machine > 0 && static_cast<unsigned>(usable) < machine)
        setenv("LP_NUM_THREADS", std::to_string(usable).c_str(), 0);
}

}  // namespace

bool GlContext::Create(int width, int height, bool visible, const std::string& title, std::string* error) {
    FitSoftwareThreadsToAffinity();
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no video");
    mOwnsVideo = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // We render into our own multisampled target and blit, so the window needs no samples of its own.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= visible ? (SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN) : SDL_WINDOW_HIDDEN;
    mWindow =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!mWindow) return fail("no window");
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) return fail("no OpenGL 3.3 context");
    SDL_GL_MakeCurrent(mWindow, mContext);
    return true;
}

void GlContext::DrawableSize(int& width, int& height) const {
    width = height = 0;
    if (mWindow) SDL_GL_GetDrawableSize(mWindow, &width, &height);
}

void GlContext::SwapBuffers() {
    if (mWindow) SDL_GL_SwapWindow(mWindow);
}

}  // namespace platform
