#pragma once
// Renderer: draws a World through a camera with OpenGL 3.3, and the UI canvas on top.
//
//   Renderer r;  r.Init(&error);                    // with a current context (GlContext)
//   r.BeginFrame(width, height, 4);                 // our own target: 4x MSAA when available
//   r.DrawScene(world, *Camera::Main(world));
//   r.DrawUi(drawList);
//   r.EndFrame();                                   // resolves; then Present() or ReadPixels()
//
// The scene: every active MeshRenderer, TubeRenderer and ParticleEffect. Mesh renderers are grouped by mesh
// and picture and drawn instanced (one call per group), all tubes share one buffer and one call, all
// particles another, so a level costs a handful of draw calls whatever its rope count.
// The light: one directional light with a soft wrap-around diffuse, a sky/ground ambient and a shadow map
// (two bilinear comparison taps) fitted to the shadow casters; ropes and rods thus leave contact shadows on
// the board.
// The UI: the draw list of the canvas, in screen pixels, drawn after the resolve.
// Anti-aliasing (RenderQuality.h): multisampled frames, or a multisampled still layer kept between frames
// with what moves drawn over it, edges blended by coverage or smoothed after; Init picks the still layer on
// software GL. The samples asked of BeginFrame are then those of the still layer.
//
// Buffers grow and keep their capacity: the steady state allocates nothing per frame.

#include <memory>
#include <string>

#include "platform/render/Image.h"
#include "platform/render/RenderQuality.h"

namespace platform {

class World;
class Camera;
struct UiDrawList;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int instances = 0;
};

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool Init(std::string* error);
    // Starts a frame in the renderer's own target of this size; samples 0 or 1 for none. Fewer samples are
    // used when the driver offers fewer.
    void BeginFrame(int width, int height, int samples);
    void DrawScene(const World& world, const Camera& camera);
    void DrawUi(const UiDrawList& list);
    void EndFrame();
    // After EndFrame: copies the frame to the default framebuffer (the window), or reads it back.
    void Present(int windowWidth, int windowHeight);
    // From the next BeginFrame on, resolve and draw the UI straight into the window's framebuffer, so
    // Present has nothing left to copy. Only for frames of the window's drawable size; ReadPixels then
    // reads the window's back buffer.
    void RenderToWindow(bool on);
    RgbImage ReadPixels();

    const RenderStats& Stats() const { return mStats; }
    int Samples() const;

    void SetQuality(RenderQuality q);
    RenderQuality Quality() const;
    // GL_RENDERER of the context Init ran in ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& GlRendererName() const;
    // Still-layer quality: how many times the still layer has been drawn (for tests and the debug panel).
    int StillLayerBuilds() const;
    // Still-layer quality on a GL that can keep a framebuffer's rows top down, as a window keeps them
    // (GL_MESA_framebuffer_flip_y): the kept pictures and the frame are stored so, in the window's own pixel
    // layout, and the copy into the window is a plain memory copy instead of a drawn pass. On by default
    // where the GL offers it (the environment variable KNOTLESS_TOP_DOWN_FRAMES=0 turns it off); the picture
    // is the same either way. Asking for it where the GL lacks it changes nothing.
    void SetTopDownFrames(bool on);
    bool TopDownFrames() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    RenderStats mStats;
};

}  // namespace platform
