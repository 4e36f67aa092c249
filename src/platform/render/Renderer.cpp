// The OpenGL renderer: set-up, the frame target, the order of a frame, the UI pass and read-back. Each
// stage of the scene has a file of its own (see RendererGl.h).
//
// Index of this file:
// [SECTION] Set-up
// [SECTION] Frame target
// [SECTION] Scene: the order of a frame
// [SECTION] UI
// [SECTION] Resolve, present, read back

#include "platform/render/Renderer.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/render/RendererGl.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiDrawList.h"

namespace platform {

using namespace render_gl;

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Set-up
// ---------------------------------------------------------------------------------------------------------

Renderer::Renderer() : mImpl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    Impl& d = *mImpl;
    if (!d.sceneProgram) return;  // never initialised: no context to release from
    d.ReleaseStill();
    for (auto& [k, g] : d.meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [k, t] : d.pictures)
        if (t != d.whiteTex) glDeleteTextures(1, &t);
    GLuint programs[] = {d.sceneProgram,       d.texturedProgram,    d.depthProgram,
                         d.backdropProgram,    d.particleProgram,    d.uiProgram,
                         d.uiShadePrograms[0], d.uiShadePrograms[1], d.uiShadePrograms[2]};
    for (GLuint p : programs) glDeleteProgram(p);
    GLuint vaos[] = {d.emptyVao, d.tubeVao, d.particleVao, d.uiVao};
    glDeleteVertexArrays(4, vaos);
    GLuint buffers[] = {d.instanceVbo, d.tubeVbo, d.tubeIbo, d.particleVbo, d.particleIbo, d.uiVbo, d.uiIbo};
    glDeleteBuffers(7, buffers);
    GLuint textures[] = {d.resolveColor, d.shadowTex, d.fontTex, d.whiteTex};
    glDeleteTextures(4, textures);
    GLuint rbs[] = {d.msColor, d.msDepth};
    glDeleteRenderbuffers(2, rbs);
    GLuint fbos[] = {d.msFbo, d.resolveFbo, d.shadowFbo};
    glDeleteFramebuffers(3, fbos);
}

int Renderer::Samples() const {
    return mImpl->samples;
}

void Renderer::SetQuality(RenderQuality q) {
    mImpl->quality = q;
    mImpl->builtKey = 0;
}

RenderQuality Renderer::Quality() const {
    return mImpl->quality;
}

const std::string& Renderer::GlRendererName() const {
    return mImpl->glRenderer;
}

int Renderer::StillLayerBuilds() const {
    return mImpl->stillBuilds;
}

void Renderer::SetTopDownFrames(bool on) {
    mImpl->wantTopDown = on;
}

bool Renderer::TopDownFrames() const {
    return mImpl->TopDown();
}

bool Renderer::Init(std::string* error) {
    Impl& d = *mImpl;
    if (const GLubyte* name = glGetString(GL_RENDERER)) d.glRenderer = reinterpret_cast<const char*>(name);
    if (!d.LinkPrograms(error)) return false;

    glGenVertexArrays(1, &d.emptyVao);
    glGenBuffers(1, &d.instanceVbo);

    // Shadow map: depth texture with hardware comparison for PCF.
    glGenTextures(1, &d.shadowTex);
    glBindTexture(GL_TEXTURE_2D, d.shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, d.shadowSize, d.shadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float farDepth[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farDepth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &d.shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, d.shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // White 1x1 for untextured pictures.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &d.whiteTex);
    glBindTexture(GL_TEXTURE_2D, d.whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Font atlas.
    const Font& font = Font::Default();
    glGenTextures(1, &d.fontTex);
    glBindTexture(GL_TEXTURE_2D, d.fontTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (font.Loaded())
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.AtlasWidth(), font.AtlasHeight(), 0, GL_RED,
                     GL_UNSIGNED_BYTE, font.AtlasPixels().data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Tubes: per-vertex colour and emission in the instance colour slots; the model matrix attributes stay
    // disabled and read the identity from their current values.
    MakeDynamicArrays(d.tubeVao, d.tubeVbo, d.tubeIbo, d.tubeVboCap, d.tubeIboCap, sizeof(TubeVertex),
                      {{0, 3, offsetof(TubeVertex, position)},
                       {1, 3, offsetof(TubeVertex, normal)},
                       {2, 2, offsetof(TubeVertex, uv)},
                       {8, 4, offsetof(TubeVertex, color)},
                       {9, 4, offsetof(TubeVertex, emission)},
                       {3, 4, offsetof(TubeVertex, centre)}});
    MakeDynamicArrays(d.particleVao, d.particleVbo, d.particleIbo, d.particleVboCap, d.particleIboCap,
                      sizeof(ParticleVertex),
                      {{0, 3, offsetof(ParticleVertex, position)},
                       {1, 2, offsetof(ParticleVertex, uv)},
                       {2, 4, offsetof(ParticleVertex, color)},
                       {3, 1, offsetof(ParticleVertex, shape)}});
    MakeDynamicArrays(d.uiVao, d.uiVbo, d.uiIbo, d.uiVboCap, d.uiIboCap, sizeof(UiVertex),
                      {{0, 2, offsetof(UiVertex, position)},
                       {1, 2, offsetof(UiVertex, uv)},
                       {2, 4, offsetof(UiVertex, color)},
                       {3, 4, offsetof(UiVertex, outline)},
                       {4, 4, offsetof(UiVertex, shape)},
                       {5, 4, offsetof(UiVertex, params)}});
    glBindVertexArray(0);
    d.InitStill();
    return true;
}

GLuint Renderer::Impl::Picture(const std::string& path) {
    if (path.empty()) return whiteTex;
    auto it = pictures.find(path);
    if (it != pictures.end()) return it->second;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    GLuint tex = whiteTex;
    if (data) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        stbi_image_free(data);
    } else {
        Log::Error("Renderer: cannot load picture " + path);
    }
    pictures[path] = tex;
    return tex;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Frame target
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::EnsureTarget(int w, int h, int s) {
    if (w == width && h == height && s == requestedSamples && msFbo) return;
    width = w;
    height = h;
    requestedSamples = s;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples = std::min(std::max(s, 0), static_cast<int>(maxSamples));
    if (samples == 1) samples = 0;
    if (!msFbo) {
        glGenFramebuffers(1, &msFbo);
        glGenRenderbuffers(1, &msColor);
        glGenRenderbuffers(1, &msDepth);
        glGenFramebuffers(1, &resolveFbo);
        glGenTextures(1, &resolveColor);
    }
    // The still layer holds the samples only while it draws itself.
    MultisampleStorage(quality == RenderQuality::StillLayer ? 1 : w,
                       quality == RenderQuality::StillLayer ? 1 : h);
    glBindTexture(GL_TEXTURE_2D, resolveColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor, 0);
}

void Renderer::Impl::MultisampleStorage(int w, int h) {
    if (w == msWidth && h == msHeight && samples == msSamples) return;
    msWidth = w;
    msHeight = h;
    msSamples = samples;
    glBindRenderbuffer(GL_RENDERBUFFER, msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: incomplete frame target");
}

void Renderer::BeginFrame(int width, int height, int samples) {
    mStats = {};
    Impl& d = *mImpl;
    d.EnsureTarget(std::max(width, 1), std::max(height, 1), samples);
    d.resolved = false;
    d.outFbo = d.toWindow ? 0 : d.resolveFbo;
    d.stillFrame = false;
    d.colourWritten = false;
    if (d.quality == RenderQuality::StillLayer) {
        // The scene decides what it draws over: the still layer's copy or a whole frame.
        d.EnsureStillTargets(d.width, d.height);
        d.MultisampleStorage(1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, d.frameFbo);
        glViewport(0, 0, d.width, d.height);
        return;
    }
    d.MultisampleStorage(d.width, d.height);
    glBindFramebuffer(GL_FRAMEBUFFER, d.msFbo);
    glViewport(0, 0, d.width, d.height);
    // Depth only: the scene's backdrop covers every pixel nothing else does, so the colour is cleared
    // (Resolve) only for a frame without a scene.
    glClear(GL_DEPTH_BUFFER_BIT);
    d.colourWritten = false;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Scene: the order of a frame
// ---------------------------------------------------------------------------------------------------------

// The scene is drawn in stages, each in a file of its own:
//
//   Collect          every active mesh renderer, tube, particle effect and the first light
//   BuildBatches     instance groups by mesh and picture, uploaded in one buffer
//   FillTubeBuffer   all tubes in one buffer
//   DrawShadowPass   the casters' depth from the light (skipped when nothing casts)
//   BeginScenePass   view, light and shadow uniforms of both scene programs
//   DrawOpaque       tubes first (they lie over the board), then opaque groups from small to large
//   DrawBackdrop     the sky gradient where nothing was drawn
//   DrawBlended      blended groups in scene order
//   DrawParticles    camera-facing quads, blended
void Renderer::DrawScene(const World& world, const Camera& camera) {
    Impl& d = *mImpl;
    if (d.quality == RenderQuality::StillLayer) {
        d.DrawSceneStill(world, camera, mStats);
        return;
    }
    const Light* light = nullptr;
    d.Collect(world, light);
    d.BuildBatches(mStats);
    d.FillTubeBuffer();
    const FrameLight frameLight = ResolveLight(light);
    const bool shadowed = d.DrawShadowPass(frameLight, mStats);
    d.BeginScenePass(camera, frameLight, shadowed);
    d.DrawOpaque(mStats);
    d.DrawBackdrop(camera, mStats);
    d.DrawBlended(mStats);
    d.DrawParticles(camera, mStats);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] UI
// ---------------------------------------------------------------------------------------------------------

// The UI is drawn after the resolve, into the single-sampled picture: its shapes and glyphs anti-alias
// themselves in the shader, so samples would only multiply its blending work.
void Renderer::DrawUi(const UiDrawList& list) {
    Impl& d = *mImpl;
    if (list.indices.empty()) return;
    // Over the still layer the UI goes into the frame's picture before it is copied out (mostly copied from
    // the kept picture of the still layer and the UI); over a whole frame, drawn after it.
    if (d.quality == RenderQuality::StillLayer && d.stillFrame && !d.smoothWhole && !d.resolved) {
        d.DrawUiKept(list, mStats);  // resolves the frame with the UI
        return;
    }
    d.Resolve();
    d.DrawUiList(list, d.outFbo, mStats);
}

namespace {

void UseUiProgram(GLuint program, int width, int height) {
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uScreen"), static_cast<float>(width),
                static_cast<float>(height));
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
}

void BeginUiPass(GLuint fbo, GLuint program, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    UseUiProgram(program, width, height);
}

}  // namespace

void Renderer::Impl::DrawUiList(const UiDrawList& list, GLuint fbo, RenderStats& stats) {
    Impl& d = *this;
    BeginUiPass(fbo, d.uiProgram, d.width, d.height);
    glBindVertexArray(d.uiVao);
    Upload(GL_ARRAY_BUFFER, d.uiVbo, d.uiVboCap, list.vertices.data(),
           list.vertices.size() * sizeof(UiVertex));
    Upload(GL_ELEMENT_ARRAY_BUFFER, d.uiIbo, d.uiIboCap, list.indices.data(),
           list.indices.size() * sizeof(uint32_t));
    glActiveTexture(GL_TEXTURE0);
    for (const UiDrawCommand& c : list.commands) {
        if (!c.indexCount) continue;
        glBindTexture(GL_TEXTURE_2D, c.texture.empty() ? d.fontTex : d.Picture(c.texture));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<size_t>(c.firstIndex) * sizeof(uint32_t)));
        ++stats.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// A box's redraw passes the software rasteriser only the triangles that can touch it: the whole list's
// vertex and set-up work for a pulsing button's corner cost more than its pixels.
bool Renderer::Impl::DrawUiListIn(const UiDrawList& list, GLuint fbo, const Vec4& rect, bool uploadVertices,
                                  RenderStats& stats) {
    Impl& d = *this;
    uiPartIndices.clear();
    uiPartRuns.clear();
    for (size_t k = 0; k < list.commands.size(); ++k) {
        const UiDrawCommand& c = list.commands[k];
        const size_t end =
            std::min<size_t>(static_cast<size_t>(c.firstIndex) + c.indexCount, list.indices.size());
        for (size_t i = c.firstIndex; i + 3 <= end; i += 3) {
            const Vec4& b = uiTriBoxes[i / 3];
            if (b.x > rect.z || b.z < rect.x || b.y > rect.w || b.w < rect.y) continue;
            const uint32_t v = list.indices[i];
            const int shade = v < list.vertices.size()
                                  ? std::clamp(static_cast<int>(list.vertices[v].params.y + 0.5f), 0, 2)
                                  : 0;
            if (uiPartRuns.empty() || uiPartRuns.back().command != k || uiPartRuns.back().shade != shade)
                uiPartRuns.push_back({k, shade, 0});
            uiPartRuns.back().count += 3;
            uiPartIndices.insert(uiPartIndices.end(), list.indices.begin() + static_cast<std::ptrdiff_t>(i),
                                 list.indices.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
    }
    if (uiPartIndices.empty()) return false;
    BeginUiPass(fbo, d.uiProgram, d.width, d.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(rect.x), static_cast<GLint>(rect.y), static_cast<GLsizei>(rect.z - rect.x),
              static_cast<GLsizei>(rect.w - rect.y));
    glBindVertexArray(d.uiVao);
    if (uploadVertices)
        Upload(GL_ARRAY_BUFFER, d.uiVbo, d.uiVboCap, list.vertices.data(),
               list.vertices.size() * sizeof(UiVertex));
    Upload(GL_ELEMENT_ARRAY_BUFFER, d.uiIbo, d.uiIboCap, uiPartIndices.data(),
           uiPartIndices.size() * sizeof(uint32_t));
    glActiveTexture(GL_TEXTURE0);
    size_t first = 0, boundCommand = SIZE_MAX;
    GLuint program = d.uiProgram;
    for (const UiRun& run : uiPartRuns) {
        const GLuint p = d.uiShadePrograms[run.shade];
        if (p != program) {
            program = p;
            UseUiProgram(p, d.width, d.height);
        }
        if (run.command != boundCommand) {
            boundCommand = run.command;
            const UiDrawCommand& c = list.commands[run.command];
            glBindTexture(GL_TEXTURE_2D, c.texture.empty() ? d.fontTex : d.Picture(c.texture));
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * sizeof(uint32_t)));
        first += run.count;
        ++stats.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Resolve, present, read back
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::Resolve() {
    if (resolved) return;
    resolved = true;
    if (quality == RenderQuality::StillLayer) {
        RenderStats unused;
        ResolveStill(nullptr, false, unused);
        return;
    }
    CopyToOutput(msFbo);
}

void Renderer::Impl::CopyToOutput(GLuint source) {
    if (!colourWritten) {
        glBindFramebuffer(GL_FRAMEBUFFER, source);
        glClearColor(0.9f, 0.9f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void Renderer::EndFrame() {
    mImpl->Resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::RenderToWindow(bool on) {
    mImpl->toWindow = on;
}

void Renderer::Present(int windowWidth, int windowHeight) {
    Impl& d = *mImpl;
    if (d.outFbo == 0) return;  // resolved straight into the window
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.resolveFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RgbImage Renderer::ReadPixels() {
    Impl& d = *mImpl;
    RgbImage img;
    img.width = d.width;
    img.height = d.height;
    img.pixels.resize(static_cast<size_t>(d.width) * d.height * 3);
    std::vector<uint8_t> flipped(img.pixels.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.outFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, d.width, d.height, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const size_t row = static_cast<size_t>(d.width) * 3;
    for (int y = 0; y < d.height; ++y)
        std::copy_n(&flipped[(d.height - 1 - y) * row], row, &img.pixels[y * row]);
    return img;
}

}  // namespace platform
