#pragma once
// The OpenGL renderer's own types, shared by its source files (one per stage of a frame). Not for use
// outside the renderer: everything here may change with it.
//
//   RendererShaders.cpp    shader text and program linking
//   RendererBatches.cpp    mesh uploads, the scene walk, instance groups, the tube buffer
//   RendererShadow.cpp     the frame's light and the shadow pass
//   RendererOpaque.cpp     scene uniforms, tubes, opaque and blended groups
//   RendererBackdrop.cpp   the sky gradient behind everything
//   RendererParticles.cpp  camera-facing particle quads
//   RendererStill.cpp      the still-layer quality: the kept picture, moving shadows, edge smoothing
//   Renderer.cpp           set-up, the frame target, the order of a frame, the UI pass, read-back

#include <epoxy/gl.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/Light.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiDrawList.h"

namespace platform {

class Camera;
class GameObject;
struct Material;
class ParticleEffect;
class TubeRenderer;

namespace render_gl {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Shaders
// ---------------------------------------------------------------------------------------------------------

// Links a program from vertex and fragment shader text; 0 (and the compiler's log in *error) on failure.
GLuint Link(const char* vs, const char* fs, std::string* error);

inline Vec3 ToLinear(const Color& c) {
    return Vec3(c.r * c.r, c.g * c.g, c.b * c.b);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Buffers
// ---------------------------------------------------------------------------------------------------------

struct Instance {
    Mat4 model;
    Vec4 color;
    Vec4 emission;
};

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct TubeVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    Vec4 color;
    Vec4 emission;
    Vec4 centre;  // the ring's axis point and the tube's radius, for the still layer's edge blending
};

// The still layer's moving ropes: a strip facing the camera along each centre line, two vertices a point,
// shaded as the round tube it stands for (also the band of the rope's flat shadow).
struct RopeVertex {
    Vec4 axis;     // the centre line's point, and the distance along the line from its first point
    Vec4 tangent;  // unit, and the side of the strip (-1 or 1)
    Vec4 color;
    Vec4 emission;
    Vec4 shape;  // the rope's radius, its length, the end (-1 first cap, 1 last cap, 0 between), unused
};

struct ParticleVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
    float shape;
};

struct GpuMesh {
    MeshPtr mesh;  // keeps the CPU mesh alive while cached
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    uint64_t version = 0;
};

struct DrawItem {
    const GpuMesh* mesh;
    const Material* material;
    Mat4 model;
    bool blended;
    bool castShadows;
    size_t order = 0;
    const void* key = nullptr;  // the renderer component, to follow it from frame to frame
};

// A run of tubes in the shared tube buffer that share a picture and a smoothness.
struct TubeGroup {
    const Material* material;  // first of the run
    size_t first, count;       // into the tube index array
};

struct Batch {
    const GpuMesh* mesh;
    const Material* material;  // first of the group: texture and smoothness
    size_t first, count;       // into the instance array
    bool blended;
    bool castShadows;
    float extent = 0;  // the largest world-space size of its instances
};

// A tube's material (a plain one when it has none), and tubes ordered by picture then smoothness, the order
// their groups are drawn in.
const Material& TubeMaterial(const TubeRenderer& tube);
void SortTubesByLook(std::vector<const TubeRenderer*>& tubes);
// Widens lo and hi by the corners of the item's mesh bounds in world space.
void WorldBounds(const DrawItem& item, Vec3& lo, Vec3& hi);

// Points the per-instance attributes (model matrix, colour, emission) at the instance buffer from this
// offset.
void InstanceAttributes(size_t byteOffset);

// One float vertex attribute of a dynamic buffer: its location, component count and byte offset.
struct FloatAttribute {
    GLuint index;
    GLint size;
    size_t offset;
};

// A vertex array over one dynamic vertex buffer and one dynamic index buffer, both grown later by Upload.
void MakeDynamicArrays(GLuint& vao, GLuint& vbo, GLuint& ibo, size_t& vboCapacity, size_t& iboCapacity,
                       GLsizei stride, std::initializer_list<FloatAttribute> attributes);

// Grows a buffer to at least `bytes` (doubling) and uploads the data.
void Upload(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes);

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Frame light
// ---------------------------------------------------------------------------------------------------------

// The light of a frame: the scene's first Light, or a soft default from above when it has none.
struct FrameLight {
    Vec3 toLight{0};  // unit, towards the light
    Color color;
    float intensity = 1;
    Color sky, ground;
    float shadowStrength = 0;
    bool shadows = true;
};
FrameLight ResolveLight(const Light* light);

}  // namespace render_gl

// ---------------------------------------------------------------------------------------------------------
// [SECTION] State
// ---------------------------------------------------------------------------------------------------------

struct Renderer::Impl {
    using GpuMesh = render_gl::GpuMesh;
    using DrawItem = render_gl::DrawItem;
    using Batch = render_gl::Batch;
    using Instance = render_gl::Instance;
    using TubeVertex = render_gl::TubeVertex;
    using ParticleVertex = render_gl::ParticleVertex;
    using Vertex = render_gl::Vertex;

    GLuint texturedProgram = 0;
    GLuint sceneProgram = 0, depthProgram = 0, backdropProgram = 0, particleProgram = 0, uiProgram = 0;
    GLuint uiShadePrograms[3] = {0, 0, 0};  // the UI program with its shade fixed: picture, text, shape
    GLuint emptyVao = 0;
    // Frame target: multisampled colour + depth, resolved into a plain colour texture.
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    GLuint resolveFbo = 0, resolveColor = 0;
    // Where the frame is resolved and the UI drawn: resolveFbo, or the window (0) when presenting to a
    // window of the frame's size, which saves Present a full-screen copy.
    bool toWindow = false;
    GLuint outFbo = 0;
    int width = 0, height = 0, samples = 0, requestedSamples = -1;
    bool resolved = false;       // the frame's scene has been resolved into resolveColor
    bool colourWritten = false;  // a scene pass has covered every pixel of the frame
    void Resolve();
    // Shadow map.
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 1024;
    Mat4 lightViewProj{1};
    // Instances.
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    std::unordered_map<const MeshData*, GpuMesh> meshes;
    // Tubes, particles, UI: one dynamic buffer each.
    GLuint tubeVao = 0, tubeVbo = 0, tubeIbo = 0;
    size_t tubeVboCap = 0, tubeIboCap = 0;
    GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
    size_t particleVboCap = 0, particleIboCap = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    size_t uiVboCap = 0, uiIboCap = 0;
    GLuint fontTex = 0, whiteTex = 0;
    std::unordered_map<std::string, GLuint> pictures;
    // Per-frame scratch, capacity kept.
    std::vector<DrawItem> items;
    std::vector<Batch> batches;
    std::vector<Instance> instances;
    std::vector<TubeVertex> tubeVertices;
    std::vector<uint32_t> tubeIndices;
    std::vector<ParticleVertex> particleVertices;
    std::vector<uint32_t> particleIndices;
    std::vector<const TubeRenderer*> tubes;
    std::vector<render_gl::TubeGroup> tubeGroups;
    std::vector<const ParticleEffect*> effects;
    std::vector<const GameObject*> stack;
    // The scene pass of this frame (BeginScenePass): the camera's view-projection and the program in use.
    Mat4 viewProj{1};
    GLuint currentProgram = 0;
    bool alphaIsShadow = false;  // BeginScenePass: opaque surfaces write their shadow term as alpha

    // Still-layer quality (RendererStill.cpp).
    RenderQuality quality = RenderQuality::Multisampled;
    std::string glRenderer;
    GLuint movingShadowProgram = 0, smoothProgram = 0;
    GLuint ropeProgram = 0, ropeTexturedProgram = 0, ropeShadowProgram = 0;
    // The moving ropes as strips (FillRopeStrips), grouped like the tube buffer.
    GLuint ropeVao = 0, ropeVbo = 0, ropeIbo = 0;
    size_t ropeVboCap = 0, ropeIboCap = 0;
    std::vector<render_gl::RopeVertex> ropeVertices;
    std::vector<uint32_t> ropeIndices;
    std::vector<render_gl::TubeGroup> ropeGroups;
    // The still layer with the UI drawn over it, kept while neither changes (redrawn where the UI changes):
    // a frame copies it where the UI lies and nothing moves, and draws the UI itself only over what moves.
    GLuint uiBaseFbo = 0, uiBaseColor = 0;
    int uiBaseWidth = 0, uiBaseHeight = 0, uiBaseBuild = -1;  // uiBaseBuild: stillBuilds it was drawn over
    std::vector<UiVertex> uiVertices;                         // the list it shows
    std::vector<uint32_t> uiIndices;
    std::vector<UiDrawCommand> uiCommands;
    std::vector<Vec4> uiRects;  // window pixels the UI covers: x0, y0, x1, y1
    std::vector<Vec4> uiDirty;
    std::vector<uint8_t> uiTiles;
    // This frame's UI triangles' boxes (bottom-left origin) and, for a redraw inside one rectangle, the
    // triangles that reach it, by draw command (DrawUiKept).
    std::vector<Vec4> uiTriBoxes;
    std::vector<uint32_t> uiPartIndices;
    struct UiRun {
        size_t command;
        int shade;
        uint32_t count;
    };
    std::vector<UiRun> uiPartRuns;
    // Tiles of this frame's picture where what moves (and its shadow) is drawn.
    std::vector<uint8_t> movingTiles;
    Vec3 frameToLight{0, 1, 0};
    void MarkMovingTiles(bool shadowed);
    void DrawUiKept(const UiDrawList& list, RenderStats& stats);
    // The kept still layer (resolved colour and single-sampled depth) and this frame's picture.
    GLuint stillFbo = 0, stillColor = 0, stillDepth = 0;
    GLuint frameFbo = 0, frameColor = 0, frameDepth = 0;
    int stillWidth = 0, stillHeight = 0;
    // Rows kept top down (SetTopDownFrames): what the GL offers, what is asked, and what each target was made
    // with. The pictures are then BGRA, the window's layout.
    bool canTopDown = false, wantTopDown = true;
    bool stillTopDown = false, uiBaseTopDown = false;
    bool TopDown() const { return canTopDown && wantTopDown && quality == RenderQuality::StillLayer; }
    void ColourTarget(GLuint tex, int w, int h, GLint filter, bool topDown);
    // Rows of the textures drawn top down are read from the bottom: the shaders that read them by pixel are
    // told the frame's height (0 when rows run bottom up).
    int FlipRows() const { return stillTopDown ? height : 0; }
    // Each mesh renderer's last transform and look, and the frame it last changed.
    struct Seen {
        Mat4 model{1};
        Vec4 color{0}, emission{0};
        const Material* material = nullptr;
        const GpuMesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        float smoothness = 0;
        size_t texture = 0;  // the picture's name length: a new picture on the same material shows
        int64_t changed = 0, seen = 0;
    };
    std::unordered_map<const void*, Seen> seen;
    int64_t frameNumber = 0, viewChanged = 0;
    uint64_t viewKey = 0, stillKey = 0, builtKey = 0;
    int stillBuilds = 0;
    bool stillShadowed = false;
    Mat4 stillLightViewProj{1};
    bool stillFrame = false;   // this frame was drawn over the still layer
    bool smoothWhole = false;  // this frame's scene was drawn whole: smooth the whole picture
    std::vector<DrawItem> stillItems, movingItems;
    std::vector<const TubeRenderer*> keptTubes;
    std::vector<const ParticleEffect*> keptEffects;
    std::vector<uint8_t> smoothTiles;
    std::vector<Vec4> smoothRects;  // window pixels: x0, y0, x1, y1
    std::vector<Vec2> rectVertices;
    std::vector<uint32_t> rectIndices;
    GLuint rectVao = 0, rectVbo = 0, rectIbo = 0;
    size_t rectVboCap = 0, rectIboCap = 0;
    void InitStill();
    void ReleaseStill();
    void EnsureStillTargets(int w, int h);
    void DrawSceneStill(const World& world, const Camera& camera, RenderStats& stats);
    void DrawWhole(const Camera& camera, const render_gl::FrameLight& light, RenderStats& stats);
    void BuildStillLayer(const Camera& camera, const render_gl::FrameLight& light, RenderStats& stats);
    void CollectRects();
    void DrawRects(const std::vector<Vec4>& rects, RenderStats& stats);
    void DrawMovingShadows(const render_gl::FrameLight& light, RenderStats& stats);
    void FillRopeStrips();
    void DrawRopeStrips(const Camera& camera, const render_gl::FrameLight& light, bool shadowed,
                        RenderStats& stats);
    float floorY = 0;      // where the ropes lie: the moving shadows' ground
    float pixelScale = 0;  // this frame's world size of a pixel per unit of view depth
    // With the UI of a kept-UI frame (DrawUiKept), its vertices already uploaded or not.
    void ResolveStill(const UiDrawList* ui, bool uploaded, RenderStats& stats);
    std::vector<Vec4> uiLive;  // this frame's UI rectangles drawn over what moves
    // The frame in `source` (cleared to the fallback grey when nothing drew into it) blitted to the output.
    void CopyToOutput(GLuint source);

    // Set-up and the frame target: Renderer.cpp (the programs: RendererShaders.cpp).
    bool LinkPrograms(std::string* error);
    GLuint Picture(const std::string& path);
    void EnsureTarget(int w, int h, int s);
    // The samples' storage at this size (1 x 1 frees it while the still layer does not need it).
    void MultisampleStorage(int w, int h);
    int msWidth = 0, msHeight = 0, msSamples = -1;
    void DrawUiList(const UiDrawList& list, GLuint fbo, RenderStats& stats);
    // Only the triangles of `list` whose boxes reach `rect` (window pixels, bottom-left origin), inside a
    // scissor on it; the list's vertices are uploaded when `uploadVertices`. False when none reach it
    // (nothing uploaded).
    bool DrawUiListIn(const UiDrawList& list, GLuint fbo, const Vec4& rect, bool uploadVertices,
                      RenderStats& stats);

    // The stages of DrawScene, in frame order.
    // RendererBatches.cpp
    void Collect(const World& world, const Light*& light);
    void BuildBatches(RenderStats& stats);
    void FillTubeBuffer();
    const GpuMesh* Mesh(const MeshPtr& m);
    // RendererShadow.cpp
    bool DrawShadowPass(const render_gl::FrameLight& light, RenderStats& stats);
    // Every shadow caster (opaque batches that cast, then the tubes) with the bound program and state.
    void DrawShadowCasters(RenderStats& stats);
    // RendererOpaque.cpp
    void BeginScenePass(const Camera& camera, const render_gl::FrameLight& light, bool shadowed);
    void DrawOpaque(RenderStats& stats);
    // The tube groups, each in its material's program (plain or textured) from sceneProgram/texturedProgram.
    void DrawTubeGroups(RenderStats& stats);
    void DrawBatch(const Batch& b, RenderStats& stats);
    // Switches to the material's program (texturedProgram when it has a picture, else sceneProgram) unless it
    // is current, sets its smoothness and binds its picture; true when it has one.
    bool UseMaterialProgram(const Material& material);
    // The batch's instances with whatever program and state are bound (counts the draw call).
    void DrawInstances(const Batch& b, RenderStats& stats);
    // RendererBackdrop.cpp
    void DrawBackdrop(const Camera& camera, RenderStats& stats);
    // RendererOpaque.cpp, after the backdrop
    void DrawBlended(RenderStats& stats);
    // RendererParticles.cpp
    void DrawParticles(const Camera& camera, RenderStats& stats);
};

}  // namespace platform
