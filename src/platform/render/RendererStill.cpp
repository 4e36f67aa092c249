// The still-layer quality (see RenderQuality.h): what has kept still for a while is drawn, multisampled,
// into a picture kept between frames; a frame copies that picture and its depth, draws only what moves over
// it, darkens the kept picture where what moves casts its shadow, and smooths the edges of what moves (ropes
// blend their own edge by coverage; other moving meshes get a post-process pass over their rectangles). The
// UI is kept likewise in a picture of its own.
//
// Index of this file:
// [SECTION] Set-up
// [SECTION] Still and moving
// [SECTION] The still layer
// [SECTION] Where things move: screen rectangles
// [SECTION] Moving shadows and edge smoothing
// [SECTION] The kept UI

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <tuple>

#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/RendererGl.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/World.h"
#include "platform/ui/UiDrawList.h"

namespace platform {

using namespace render_gl;

namespace {

// Frames a mesh renderer (and the camera and light) must keep still before it joins the still layer: a
// handle put down rejoins it a third of a second later, and the layer is not redrawn for every frame of a
// short move.
constexpr int64_t kSettleFrames = 20;
// The screen rectangles of what moves are rounded out to tiles of this many pixels and merged.
constexpr int kTile = 8;

uint64_t Hash(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}
template <class T>
uint64_t HashOf(uint64_t h, const T& v) {
    return Hash(h, &v, sizeof v);
}

void DepthTexture(GLuint tex, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Whether two rectangles (x0, y0, x1, y1) share pixels.
bool Overlap(const Vec4& a, const Vec4& b) {
    return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
}

// A rectangle (x0, y0, x1, y1, bottom-left origin) of one framebuffer's colour into the same place of
// another.
void CopyRect(GLuint from, GLuint to, const Vec4& r) {
    const GLint x0 = static_cast<GLint>(r.x), y0 = static_cast<GLint>(r.y), x1 = static_cast<GLint>(r.z),
                y1 = static_cast<GLint>(r.w);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The bound framebuffer's rows top down (as the window keeps them) or bottom up (as GL keeps textures).
void RowsTopDown(bool on) {
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, on ? GL_TRUE : GL_FALSE);
}

}  // namespace

// A picture to draw into. Kept top down it is stored as BGRA, the window's own layout: a copy between such a
// picture and the window (or another one of them) is then a plain memory copy on a software GL, where any
// other copy into the window is drawn through a shader (about a millisecond for 540 x 960 on two cores).
// GL_RGBA with BGRA data lets the GL pick that layout; GL_RGBA8 leaves the choice to it.
void Renderer::Impl::ColourTarget(GLuint tex, int w, int h, GLint filter, bool topDown) {
    glBindTexture(GL_TEXTURE_2D, tex);
    if (topDown)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Set-up
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::InitStill() {
    MakeDynamicArrays(rectVao, rectVbo, rectIbo, rectVboCap, rectIboCap, sizeof(Vec2), {{0, 2, 0}});
    MakeDynamicArrays(ropeVao, ropeVbo, ropeIbo, ropeVboCap, ropeIboCap, sizeof(RopeVertex),
                      {{0, 4, offsetof(RopeVertex, axis)},
                       {1, 4, offsetof(RopeVertex, tangent)},
                       {2, 4, offsetof(RopeVertex, color)},
                       {3, 4, offsetof(RopeVertex, emission)},
                       {4, 4, offsetof(RopeVertex, shape)}});
    glBindVertexArray(0);
    quality = IsSoftwareRenderer(glRenderer) ? RenderQuality::StillLayer : RenderQuality::Multisampled;
    canTopDown = epoxy_has_gl_extension("GL_MESA_framebuffer_flip_y");
    if (const char* e = std::getenv("KNOTLESS_TOP_DOWN_FRAMES")) wantTopDown = std::strcmp(e, "0") != 0;
}

void Renderer::Impl::ReleaseStill() {
    GLuint programs[] = {movingShadowProgram, smoothProgram, ropeProgram, ropeTexturedProgram,
                         ropeShadowProgram};
    for (GLuint p : programs) glDeleteProgram(p);
    GLuint vaos[] = {rectVao, ropeVao};
    glDeleteVertexArrays(2, vaos);
    GLuint buffers[] = {rectVbo, rectIbo, ropeVbo, ropeIbo};
    glDeleteBuffers(4, buffers);
    GLuint textures[] = {stillColor, stillDepth, frameColor, frameDepth, uiBaseColor};
    glDeleteTextures(5, textures);
    GLuint fbos[] = {stillFbo, frameFbo, uiBaseFbo};
    glDeleteFramebuffers(3, fbos);
}

void Renderer::Impl::EnsureStillTargets(int w, int h) {
    const bool topDown = TopDown();
    if (stillFbo && w == stillWidth && h == stillHeight && topDown == stillTopDown) return;
    if (!stillFbo) {
        glGenFramebuffers(1, &stillFbo);
        glGenFramebuffers(1, &frameFbo);
        GLuint t[4];
        glGenTextures(4, t);
        stillColor = t[0];
        stillDepth = t[1];
        frameColor = t[2];
        frameDepth = t[3];
    }
    stillWidth = w;
    stillHeight = h;
    stillTopDown = topDown;
    ColourTarget(stillColor, w, h, GL_NEAREST, topDown);
    DepthTexture(stillDepth, w, h);
    // The smoothing pass samples between the frame's pixels.
    ColourTarget(frameColor, w, h, GL_LINEAR, topDown);
    DepthTexture(frameDepth, w, h);
    for (auto [fbo, colour, depth] :
         {std::tuple{stillFbo, stillColor, stillDepth}, std::tuple{frameFbo, frameColor, frameDepth}}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (canTopDown) RowsTopDown(topDown);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("Renderer: incomplete still-layer target");
    }
    builtKey = 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Still and moving
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::DrawSceneStill(const World& world, const Camera& camera, RenderStats& stats) {
    ++frameNumber;
    const Light* light = nullptr;
    Collect(world, light);
    const FrameLight frameLight = ResolveLight(light);
    EnsureStillTargets(width, height);

    // The view: camera, light, backdrop and target. Any change makes everything move for a while.
    const Mat4 vp =
        camera.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height)) * camera.ViewMatrix();
    uint64_t vk = 1469598103934665603ull;
    vk = HashOf(vk, vp);
    for (int v : {width, height, samples, shadowSize}) vk = HashOf(vk, v);
    vk = HashOf(vk, frameLight.toLight);
    for (const Color& c :
         {frameLight.color, frameLight.sky, frameLight.ground, camera.backgroundTop, camera.backgroundBottom})
        vk = HashOf(vk, c);
    vk = HashOf(vk, frameLight.intensity);
    vk = HashOf(vk, frameLight.shadowStrength);
    vk = HashOf(vk, frameLight.shadows);
    if (vk != viewKey) {
        viewKey = vk;
        viewChanged = frameNumber;
    }
    const bool viewSettled = frameNumber - viewChanged >= kSettleFrames;

    stillItems.clear();
    movingItems.clear();
    uint64_t sk = vk;
    for (const DrawItem& it : items) {
        const Material& m = *it.material;
        const Vec4 colour(m.color.r, m.color.g, m.color.b, m.color.a);
        const Vec4 emission(m.emission.r, m.emission.g, m.emission.b, m.emission.a);
        auto [at, added] = seen.try_emplace(it.key);
        Seen& s = at->second;
        if (added || s.model != it.model || s.color != colour || s.emission != emission ||
            s.material != it.material || s.mesh != it.mesh || s.meshVersion != it.mesh->version ||
            s.smoothness != m.smoothness || s.texture != m.texture.size()) {
            s.model = it.model;
            s.color = colour;
            s.emission = emission;
            s.material = it.material;
            s.mesh = it.mesh;
            s.meshVersion = it.mesh->version;
            s.smoothness = m.smoothness;
            s.texture = m.texture.size();
            s.changed = frameNumber;
        }
        s.seen = frameNumber;
        if (viewSettled && frameNumber - s.changed >= kSettleFrames) {
            stillItems.push_back(it);
            sk = HashOf(sk, it.key);
            sk = HashOf(sk, s.changed);
        } else {
            movingItems.push_back(it);
        }
    }
    // Renderers gone for a while are forgotten (erasing from the map allocates nothing).
    if ((frameNumber & 255) == 0)
        for (auto it = seen.begin(); it != seen.end();)
            it = frameNumber - it->second.seen > 256 ? seen.erase(it) : std::next(it);
    stillKey = sk;
    if (stillItems.empty()) {
        DrawWhole(camera, frameLight, stats);
        return;
    }
    if (builtKey != stillKey) BuildStillLayer(camera, frameLight, stats);

    // The frame: the kept picture and depth, then what moves over them.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, stillFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    items.swap(movingItems);
    BuildBatches(stats);
    // The moving ropes are strips here, not the tube buffer.
    tubeIndices.clear();
    tubeGroups.clear();
    FillRopeStrips();
    lightViewProj = stillLightViewProj;
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glViewport(0, 0, width, height);
    viewProj = vp;
    const float p11 = camera.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height))[1][1];
    pixelScale = 2.0f / (std::max(p11, 1e-6f) * static_cast<float>(height));
    CollectRects();
    if (stillShadowed) DrawMovingShadows(frameLight, stats);
    // What moves, in the still casters' shadows (what moves shades only the still layer: a second shadow map
    // for the ropes' shadows on each other cost more than a tenth of the frame): the ropes with their edges
    // blended, the rest plain (its edges are smoothed after).
    BeginScenePass(camera, frameLight, stillShadowed);
    for (const Batch& b : batches)
        if (!b.blended) DrawBatch(b, stats);
    DrawRopeStrips(camera, frameLight, stillShadowed, stats);
    currentProgram = sceneProgram;
    glUseProgram(currentProgram);
    DrawBlended(stats);
    DrawParticles(camera, stats);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    frameToLight = frameLight.toLight;
    MarkMovingTiles(stillShadowed && frameLight.toLight.y >= 0.05f);
    items.swap(movingItems);
    stillFrame = true;
    smoothWhole = false;
    colourWritten = true;
}

// Nothing has kept still (the first frames of a scene, a moving camera): the whole scene, single-sampled,
// smoothed as a whole.
void Renderer::Impl::DrawWhole(const Camera& camera, const FrameLight& light, RenderStats& stats) {
    builtKey = 0;  // the shadow map is this frame's now
    BuildBatches(stats);
    FillTubeBuffer();
    const bool shadowed = DrawShadowPass(light, stats);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    BeginScenePass(camera, light, shadowed);
    DrawOpaque(stats);
    DrawBackdrop(camera, stats);
    DrawBlended(stats);
    DrawParticles(camera, stats);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    stillFrame = true;
    smoothWhole = true;
    colourWritten = true;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The still layer
// ---------------------------------------------------------------------------------------------------------

// Drawn with the frame's samples and resolved into the kept picture; its depth goes along (one sample of
// each pixel). Its shadow map is fitted to the still casters and kept with it: what moves is lit with it, and
// its own shadows are flattened onto the kept picture.
void Renderer::Impl::BuildStillLayer(const Camera& camera, const FrameLight& light, RenderStats& stats) {
    ++stillBuilds;
    builtKey = stillKey;
    MultisampleStorage(1, 1);
    items.swap(stillItems);
    tubes.swap(keptTubes);
    effects.swap(keptEffects);
    tubeIndices.clear();
    tubeGroups.clear();
    BuildBatches(stats);
    stillShadowed = DrawShadowPass(light, stats);
    stillLightViewProj = lightViewProj;
    MultisampleStorage(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    // Its rows run bottom up (the samples' pattern as without top-down frames); the resolve turns them.
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    alphaIsShadow = true;
    BeginScenePass(camera, light, stillShadowed);
    alphaIsShadow = false;
    DrawOpaque(stats);
    DrawBackdrop(camera, stats);
    DrawBlended(stats);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stillFbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    items.swap(stillItems);
    tubes.swap(keptTubes);
    effects.swap(keptEffects);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Where things move: screen rectangles
// ---------------------------------------------------------------------------------------------------------

namespace {

// Screen-space bounds of points, in window pixels; `whole` when a point lies behind the camera.
struct ScreenBox {
    Vec2 lo{1e30f}, hi{-1e30f};
    bool whole = false;
    void Add(const Mat4& vp, const Vec3& p, const Vec2& size) {
        const Vec4 c = vp * Vec4(p, 1);
        if (c.w <= 1e-5f) {
            whole = true;
            return;
        }
        const Vec2 s = (Vec2(c) / c.w * 0.5f + 0.5f) * size;
        lo = glm::min(lo, s);
        hi = glm::max(hi, s);
    }
};

// Marks the tiles a box covers, grown by `margin` pixels.
void MarkTiles(std::vector<uint8_t>& tiles, int tw, int th, const ScreenBox& b, float margin) {
    if (!b.whole && (b.lo.x > b.hi.x || b.lo.y > b.hi.y)) return;
    int x0 = 0, y0 = 0, x1 = tw - 1, y1 = th - 1;
    if (!b.whole) {
        x0 = std::max(0, static_cast<int>((b.lo.x - margin) / kTile));
        y0 = std::max(0, static_cast<int>((b.lo.y - margin) / kTile));
        x1 = std::min(tw - 1, static_cast<int>((b.hi.x + margin) / kTile));
        y1 = std::min(th - 1, static_cast<int>((b.hi.y + margin) / kTile));
    }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) tiles[static_cast<size_t>(y) * tw + x] = 1;
}

// Runs of marked tiles, row by row, as rectangles clipped to the target.
void TileRects(const std::vector<uint8_t>& tiles, int tw, int th, int w, int h, std::vector<Vec4>& out) {
    out.clear();
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw;) {
            if (!tiles[static_cast<size_t>(y) * tw + x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < tw && tiles[static_cast<size_t>(y) * tw + x]) ++x;
            out.push_back(
                Vec4(start * kTile, y * kTile, std::min(x * kTile, w), std::min((y + 1) * kTile, h)));
        }
}

}  // namespace

// The rectangles to smooth: around the moving meshes (the ropes blend their own edges; particles are small
// and quick enough not to show theirs).
void Renderer::Impl::CollectRects() {
    const Vec2 size(static_cast<float>(width), static_cast<float>(height));
    const int tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
    smoothTiles.assign(static_cast<size_t>(tw) * th, 0);
    for (const DrawItem& it : items) {
        const MeshData& m = *it.mesh->mesh;
        ScreenBox box;
        for (int k = 0; k < 8; ++k) {
            const Vec3 c((k & 1) ? m.boundsMax.x : m.boundsMin.x, (k & 2) ? m.boundsMax.y : m.boundsMin.y,
                         (k & 4) ? m.boundsMax.z : m.boundsMin.z);
            box.Add(viewProj, Vec3(it.model * Vec4(c, 1)), size);
        }
        // A few pixels cover both sides of an edge and the filter's reach.
        MarkTiles(smoothTiles, tw, th, box, 3);
    }
    TileRects(smoothTiles, tw, th, width, height, smoothRects);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Moving shadows and edge smoothing
// ---------------------------------------------------------------------------------------------------------

void Renderer::Impl::DrawRects(const std::vector<Vec4>& rects, RenderStats& stats) {
    if (rects.empty()) return;
    rectVertices.clear();
    rectIndices.clear();
    for (const Vec4& r : rects) {
        const uint32_t base = static_cast<uint32_t>(rectVertices.size());
        rectVertices.push_back(Vec2(r.x, r.y));
        rectVertices.push_back(Vec2(r.z, r.y));
        rectVertices.push_back(Vec2(r.z, r.w));
        rectVertices.push_back(Vec2(r.x, r.w));
        const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        rectIndices.insert(rectIndices.end(), q, q + 6);
    }
    glBindVertexArray(rectVao);
    Upload(GL_ARRAY_BUFFER, rectVbo, rectVboCap, rectVertices.data(), rectVertices.size() * sizeof(Vec2));
    Upload(GL_ELEMENT_ARRAY_BUFFER, rectIbo, rectIboCap, rectIndices.data(),
           rectIndices.size() * sizeof(uint32_t));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(rectIndices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    ++stats.drawCalls;
}

// The moving casters flattened onto the ground along the light (before what moves is drawn). The ground is
// where the lowest rope lies: ropes rest on the board.
void Renderer::Impl::DrawMovingShadows(const FrameLight& light, RenderStats& stats) {
    if (light.toLight.y < 0.05f) return;  // light along the ground: shadows fall nowhere near
    if (!tubes.empty()) {
        floorY = 1e30f;
        for (const TubeRenderer* t : tubes) floorY = std::min(floorY, t->Mesh().boundsMin.y);
    }
    bool anyMesh = false;
    for (const Batch& b : batches) anyMesh = anyMesh || (b.castShadows && !b.blended);
    if (ropeIndices.empty() && !anyMesh) return;
    // The scene shader on a surface facing up: ambient * (0.5 + 0.3 * shadow) + light * wrap * 0.72 * shadow;
    // the share is the part no shadow takes over the part it does.
    const Vec3 sky = ToLinear(light.sky), lc = ToLinear(light.color) * light.intensity;
    const float wrap = std::max(light.toLight.y * 0.74f + 0.26f, 0.0f);
    const Vec3 shadowable = glm::max(sky * 0.3f + lc * (wrap * 0.72f), Vec3(1e-4f));
    const Vec3 share = sky * 0.5f / shadowable;
    for (GLuint p : {movingShadowProgram, ropeShadowProgram}) {
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3fv(glGetUniformLocation(p, "uToLight"), 1, glm::value_ptr(light.toLight));
        glUniform1f(glGetUniformLocation(p, "uFloor"), floorY);
        glUniform1f(glGetUniformLocation(p, "uShadowStrength"), light.shadowStrength);
        glUniform3fv(glGetUniformLocation(p, "uAmbientShare"), 1, glm::value_ptr(share));
        glUniform1i(glGetUniformLocation(p, "uStillColor"), 3);
        glUniform1i(glGetUniformLocation(p, "uFlipRows"), FlipRows());
    }
    glUniform1f(glGetUniformLocation(ropeShadowProgram, "uPixelScale"), pixelScale);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, stillColor);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Flattened along the light, the faces towards it keep the winding the camera sees as front; the faces
    // away from it turn round and are culled.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    // The flattened shadow lies on the board's own plane: pulled a little towards the camera.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MIN);
    if (anyMesh) {
        glUseProgram(movingShadowProgram);
        DrawShadowCasters(stats);
    }
    // The ropes' bands lie flat on the ground, whichever way round they wind.
    if (!ropeIndices.empty()) {
        glUseProgram(ropeShadowProgram);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(ropeVao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ropeIndices.size()), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// The moving ropes, each a strip along its centre line shaded as the round tube it stands for, its edges
// blended by coverage (the fringe writes depth only where it covers something, so a rope drawn later still
// shows beside it), lit like the rest of what moves.
void Renderer::Impl::DrawRopeStrips(const Camera& camera, const FrameLight& light, bool shadowed,
                                    RenderStats& stats) {
    if (ropeIndices.empty()) return;
    std::swap(sceneProgram, ropeProgram);
    std::swap(texturedProgram, ropeTexturedProgram);
    BeginScenePass(camera, light, shadowed);
    // The shadow map's position of a point is linear in it (the light's projection is orthographic).
    const glm::mat3 lightMap = glm::mat3(shadowed ? lightViewProj : Mat4(1)) * 0.5f;
    for (GLuint p : {sceneProgram, texturedProgram}) {
        glUseProgram(p);
        glUniform1f(glGetUniformLocation(p, "uPixelScale"), pixelScale);
        glUniformMatrix3fv(glGetUniformLocation(p, "uLightMap"), 1, GL_FALSE, glm::value_ptr(lightMap));
    }
    currentProgram = 0;
    glDisable(GL_CULL_FACE);  // a strip faces the eye
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glBindVertexArray(ropeVao);
    for (const TubeGroup& g : ropeGroups) {
        if (UseMaterialProgram(*g.material))
            glUniform2fv(glGetUniformLocation(currentProgram, "uUvScale"), 1,
                         glm::value_ptr(g.material->textureScale));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(g.first * sizeof(uint32_t)));
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(g.count / 3);
    }
    std::swap(sceneProgram, ropeProgram);
    std::swap(texturedProgram, ropeTexturedProgram);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

// The moving ropes into the strip buffer: per centre line point two vertices, one each side, and one more
// pair a radius past each end for the round caps; grouped by picture and smoothness as the tube buffer is.
void Renderer::Impl::FillRopeStrips() {
    SortTubesByLook(tubes);
    ropeVertices.clear();
    ropeIndices.clear();
    ropeGroups.clear();
    for (const TubeRenderer* t : tubes) {
        const std::span<const Vec3> line = t->CentreLine();
        const size_t n = line.size();
        const float r = t->Radius();
        if (n < 2 || r <= 0 || t->Mesh().indices.empty()) continue;
        const Material& mat = TubeMaterial(*t);
        if (ropeGroups.empty() || ropeGroups.back().material->texture != mat.texture ||
            ropeGroups.back().material->smoothness != mat.smoothness)
            ropeGroups.push_back({&mat, ropeIndices.size(), 0});
        float length = 0;
        for (size_t i = 1; i < n; ++i) length += glm::distance(line[i - 1], line[i]);
        const Vec4 colour(mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        const Vec4 emission(mat.emission.r, mat.emission.g, mat.emission.b, mat.emission.a);
        const uint32_t base = static_cast<uint32_t>(ropeVertices.size());
        auto point = [&](const Vec3& p, const Vec3& tangent, float along, float end) {
            for (float side : {-1.0f, 1.0f})
                ropeVertices.push_back(
                    {Vec4(p, along), Vec4(tangent, side), colour, emission, Vec4(r, length, end, 0)});
        };
        Vec3 tangent = glm::normalize(line[1] - line[0]);
        point(line[0] - tangent * r, tangent, -r, -1);
        float along = 0;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 d = line[std::min(i + 1, n - 1)] - line[i == 0 ? 0 : i - 1];
            const float dl = glm::length(d);
            if (dl > 1e-9f) tangent = d / dl;
            if (i > 0) along += glm::distance(line[i - 1], line[i]);
            point(line[i], tangent, along, 0);
        }
        point(line[n - 1] + tangent * r, tangent, length + r, 1);
        const uint32_t points = static_cast<uint32_t>(n + 2);
        for (uint32_t k = 0; k + 1 < points; ++k) {
            const uint32_t a = base + 2 * k;
            const uint32_t q[6] = {a, a + 1, a + 2, a + 1, a + 3, a + 2};
            ropeIndices.insert(ropeIndices.end(), q, q + 6);
        }
        ropeGroups.back().count += static_cast<size_t>(points - 1) * 6;
    }
    if (ropeIndices.empty()) return;
    glBindVertexArray(ropeVao);
    Upload(GL_ARRAY_BUFFER, ropeVbo, ropeVboCap, ropeVertices.data(),
           ropeVertices.size() * sizeof(RopeVertex));
    Upload(GL_ELEMENT_ARRAY_BUFFER, ropeIbo, ropeIboCap, ropeIndices.data(),
           ropeIndices.size() * sizeof(uint32_t));
    glBindVertexArray(0);
}

// The frame's picture into the output, and the kept UI where the UI lies and nothing moves (copies, all
// before anything is drawn into the output, so none waits for a draw); then the moving edges smoothed from
// the picture, and the UI drawn over what moves (and over what was smoothed). A frame thus waits once for its
// picture, and its output is drawn in one go.
void Renderer::Impl::ResolveStill(const UiDrawList* ui, bool uploaded, RenderStats& stats) {
    CopyToOutput(frameFbo);
    if (!stillFrame) return;
    uiLive.clear();
    if (ui) {
        const int tw = (width + kTile - 1) / kTile;
        for (const Vec4& r : uiRects) {
            bool live = false;
            for (int y = static_cast<int>(r.y) / kTile; !live && y * kTile < r.w; ++y)
                for (int x = static_cast<int>(r.x) / kTile; !live && x * kTile < r.z; ++x)
                    live = movingTiles[static_cast<size_t>(y) * tw + x] != 0;
            for (size_t k = 0; !live && k < smoothRects.size(); ++k) live = Overlap(r, smoothRects[k]);
            if (live)
                uiLive.push_back(r);
            else
                CopyRect(uiBaseFbo, outFbo, r);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, outFbo);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(smoothProgram);
    glUniform2f(glGetUniformLocation(smoothProgram, "uScreen"), static_cast<float>(width),
                static_cast<float>(height));
    glUniform2f(glGetUniformLocation(smoothProgram, "uTexel"), 1.0f / width, 1.0f / height);
    glUniform1i(glGetUniformLocation(smoothProgram, "uFrame"), 0);
    glUniform1i(glGetUniformLocation(smoothProgram, "uFlipRows"), FlipRows());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, frameColor);
    if (smoothWhole) {
        smoothRects.clear();
        smoothRects.push_back(Vec4(0, 0, width, height));
    }
    RenderStats unused;
    DrawRects(smoothRects, unused);
    for (const Vec4& r : uiLive) uploaded = DrawUiListIn(*ui, outFbo, r, !uploaded, stats) || uploaded;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] The kept UI
// ---------------------------------------------------------------------------------------------------------

// Where this frame draws over the still layer: the moving meshes, ropes and particles, and (when there are
// shadows) where their shadows fall, flattened along the light onto the ropes' ground; in screen tiles.
void Renderer::Impl::MarkMovingTiles(bool shadowed) {
    const Vec2 size(static_cast<float>(width), static_cast<float>(height));
    const int tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
    movingTiles.assign(static_cast<size_t>(tw) * th, 0);
    const Vec3 l = frameToLight;
    auto mark = [&](const Vec3& lo, const Vec3& hi) {
        ScreenBox box;
        for (int k = 0; k < 8; ++k) {
            const Vec3 c((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
            box.Add(viewProj, c, size);
            if (shadowed) box.Add(viewProj, c - l * ((c.y - floorY) / l.y), size);
        }
        // The edges' fringe and the shadows' fading rim.
        MarkTiles(movingTiles, tw, th, box, 3);
    };
    for (const DrawItem& it : items) {
        Vec3 lo(1e30f), hi(-1e30f);
        WorldBounds(it, lo, hi);
        mark(lo, hi);
    }
    // Ropes a few points of their line at a time, so a long diagonal rope marks a band, not its bounds.
    constexpr size_t kRun = 6;
    for (const TubeRenderer* t : tubes) {
        const std::span<const Vec3> line = t->CentreLine();
        const Vec3 r(t->Radius());
        for (size_t i = 0; i + 1 < line.size(); i += kRun) {
            Vec3 lo(1e30f), hi(-1e30f);
            for (size_t k = i; k <= std::min(i + kRun, line.size() - 1); ++k) {
                lo = glm::min(lo, line[k]);
                hi = glm::max(hi, line[k]);
            }
            mark(lo - r, hi + r);
        }
    }
    for (size_t i = 0; i < particleVertices.size(); i += 4 * kRun) {
        Vec3 lo(1e30f), hi(-1e30f);
        for (size_t k = i; k < std::min(i + 4 * kRun, particleVertices.size()); ++k) {
            lo = glm::min(lo, particleVertices[k].position);
            hi = glm::max(hi, particleVertices[k].position);
        }
        // Particles cast no shadow.
        ScreenBox box;
        for (int k = 0; k < 8; ++k)
            box.Add(viewProj, Vec3((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z),
                    size);
        MarkTiles(movingTiles, tw, th, box, 3);
    }
}

namespace {

// Row runs of tiles (TileRects) joined with the same run of the row below into taller rectangles.
void JoinRows(std::vector<Vec4>& rects) {
    size_t out = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Vec4 r = rects[i];
        bool joined = false;
        for (size_t k = out; k-- > 0;) {
            Vec4& o = rects[k];
            if (o.w == r.y && o.x == r.x && o.z == r.z) {
                o.w = r.w;
                joined = true;
                break;
            }
        }
        if (!joined) rects[out++] = r;
    }
    rects.resize(out);
}

}  // namespace

// The kept picture of the still layer and the UI is redrawn only where the UI changed since the last frame (a
// pulsing button redraws its own corner): the triangles that moved or changed mark their old and new boxes,
// overlapping boxes are joined, and in each the still layer is copied back and the whole list drawn again
// inside it. A list of another shape, or a still layer drawn again, draws it again whole. Then the frame
// takes the kept picture where the UI lies and nothing moves, and has the UI drawn over what moves where it
// does.
void Renderer::Impl::DrawUiKept(const UiDrawList& list, RenderStats& stats) {
    bool whole = uiBaseBuild != stillBuilds;
    if (!uiBaseFbo || uiBaseWidth != width || uiBaseHeight != height || uiBaseTopDown != stillTopDown) {
        if (!uiBaseFbo) {
            glGenFramebuffers(1, &uiBaseFbo);
            glGenTextures(1, &uiBaseColor);
        }
        uiBaseWidth = width;
        uiBaseHeight = height;
        uiBaseTopDown = stillTopDown;
        ColourTarget(uiBaseColor, width, height, GL_NEAREST, stillTopDown);
        glBindFramebuffer(GL_FRAMEBUFFER, uiBaseFbo);
        if (canTopDown) RowsTopDown(stillTopDown);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, uiBaseColor, 0);
        whole = true;
    }
    bool sameShape = !whole && list.indices == uiIndices && list.vertices.size() == uiVertices.size() &&
                     list.commands.size() == uiCommands.size();
    for (size_t c = 0; sameShape && c < list.commands.size(); ++c)
        sameShape = list.commands[c].texture == uiCommands[c].texture &&
                    list.commands[c].firstIndex == uiCommands[c].firstIndex &&
                    list.commands[c].indexCount == uiCommands[c].indexCount;
    auto triangleBox = [&](const std::vector<UiVertex>& vertices, size_t i) {
        ScreenBox box;
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t v = list.indices[i + k];
            if (v >= vertices.size()) continue;
            const Vec2 p = vertices[v].position;  // top-left origin
            box.lo = glm::min(box.lo, Vec2(p.x, height - p.y));
            box.hi = glm::max(box.hi, Vec2(p.x, height - p.y));
        }
        return box;
    };
    uiDirty.clear();
    if (sameShape) {
        for (size_t i = 0; i + 2 < list.indices.size(); i += 3) {
            bool changed = false;
            for (size_t k = 0; k < 3 && !changed; ++k) {
                const uint32_t v = list.indices[i + k];
                changed = v < list.vertices.size() &&
                          std::memcmp(&list.vertices[v], &uiVertices[v], sizeof(UiVertex)) != 0;
            }
            if (!changed) continue;
            for (const ScreenBox& b : {triangleBox(uiVertices, i), triangleBox(list.vertices, i)}) {
                if (b.lo.x > b.hi.x) continue;
                // A shape's quad holds its soft edge (a shadow's blur); a pixel more for the rasteriser's
                // rounding.
                Vec4 r(std::max(0.0f, std::floor(b.lo.x) - 1), std::max(0.0f, std::floor(b.lo.y) - 1),
                       std::min(static_cast<float>(width), std::ceil(b.hi.x) + 1),
                       std::min(static_cast<float>(height), std::ceil(b.hi.y) + 1));
                for (size_t k = 0; k < uiDirty.size();) {
                    if (!Overlap(uiDirty[k], r)) {
                        ++k;
                        continue;
                    }
                    r = Vec4(glm::min(Vec2(r.x, r.y), Vec2(uiDirty[k].x, uiDirty[k].y)),
                             glm::max(Vec2(r.z, r.w), Vec2(uiDirty[k].z, uiDirty[k].w)));
                    uiDirty.erase(uiDirty.begin() + static_cast<std::ptrdiff_t>(k));
                    k = 0;  // the grown box may reach the ones already passed
                }
                uiDirty.push_back(r);
            }
        }
    } else {
        whole = true;
        uiDirty.assign(1, Vec4(0, 0, width, height));
    }
    // Each triangle's box, for the redraws inside one rectangle; the list's vertices go up once.
    uiTriBoxes.resize(list.indices.size() / 3);
    for (size_t i = 0; i + 2 < list.indices.size(); i += 3) {
        const ScreenBox b = triangleBox(list.vertices, i);
        uiTriBoxes[i / 3] = Vec4(b.lo.x, b.lo.y, b.hi.x, b.hi.y);
    }
    bool uploaded = false;
    auto drawListIn = [&](GLuint fbo, const Vec4& r) {
        uploaded = DrawUiListIn(list, fbo, r, !uploaded, stats) || uploaded;
    };
    // All the copies before any drawing: on a software GL a copy into a picture waits until everything
    // drawn into it so far is done, so a copy after a draw stops the frame until then.
    for (const Vec4& r : uiDirty) CopyRect(stillFbo, uiBaseFbo, r);
    for (const Vec4& r : uiDirty) drawListIn(uiBaseFbo, r);
    if (!uiDirty.empty()) {
        const int tw = (width + kTile - 1) / kTile, th = (height + kTile - 1) / kTile;
        uiTiles.assign(static_cast<size_t>(tw) * th, 0);
        for (const Vec4& b : uiTriBoxes) {
            ScreenBox box;
            box.lo = Vec2(b.x, b.y);
            box.hi = Vec2(b.z, b.w);
            MarkTiles(uiTiles, tw, th, box, 1);
        }
        TileRects(uiTiles, tw, th, width, height, uiRects);
        JoinRows(uiRects);
        uiVertices = list.vertices;
        uiIndices = list.indices;
        uiCommands = list.commands;
        uiBaseBuild = stillBuilds;
    }
    resolved = true;
    ResolveStill(&list, uploaded, stats);
}

}  // namespace platform
