#include "platform/render/Renderer.h"

#include <epoxy/gl.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <vector>

#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiDrawList.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] shaders
// ---------------------------------------------------------------------------------------------------------

// Colours are converted to linear light with a square (gamma 2) rather than pow(2.2): on the software
// rasteriser the fragment shader is most of the frame, and the difference does not show on soft colours.
// The scene shaders come in two builds, with TEXTURED defined for pictured materials and without: the
// untextured one, nearly every pixel of a level, interpolates no texture coordinates and branches on nothing.
const char* kSceneVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 4) in vec4 aM0;
layout(location = 5) in vec4 aM1;
layout(location = 6) in vec4 aM2;
layout(location = 7) in vec4 aM3;
layout(location = 8) in vec4 aColor;
layout(location = 9) in vec4 aEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uToLight;
uniform vec3 uEye;
out vec3 vHalf;
out vec3 vNormal;
#ifdef TEXTURED
out vec2 vUv;
#endif
flat out vec4 vColor;     // flat: one colour per instance (per tube), no interpolation per pixel
flat out vec3 vEmission;
out vec3 vLight;
void main() {
    mat4 m = mat4(aM0, aM1, aM2, aM3);
    vec4 w = m * vec4(aPos, 1.0);
    // The specular half vector per vertex: the view direction changes slowly across a face, and the
    // fragment shader is saved a normalisation and three interpolated values.
    vHalf = uToLight + normalize(uEye - w.xyz);
    // The cofactor matrix turns normals like the inverse transpose, up to a scale that normalize removes.
    vec3 c0 = aM0.xyz, c1 = aM1.xyz, c2 = aM2.xyz;
    vNormal = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1)) * aNormal;
#ifdef TEXTURED
    vUv = aUv;
#endif
    vColor = vec4(aColor.rgb * aColor.rgb, aColor.a);
    vEmission = aEmission.rgb * aEmission.rgb * 0.35;
    vec4 l = uLightViewProj * w;
    vLight = l.xyz / l.w * 0.5 + 0.5;
    gl_Position = uViewProj * w;
}
)";

const char* kSceneFs = R"(
in vec3 vHalf;
in vec3 vNormal;
#ifdef TEXTURED
in vec2 vUv;
#endif
flat in vec4 vColor;
flat in vec3 vEmission;
in vec3 vLight;
uniform vec3 uToLight;      // unit, towards the light
uniform vec3 uLightColor;   // linear
uniform vec3 uSky;
uniform vec3 uGround;
uniform float uShadowStrength;
uniform float uSmoothness;
uniform sampler2DShadow uShadowMap;
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
uniform vec2 uShadowTexel;
out vec4 oColor;
// Two bilinear comparisons, a texel and a half apart: a soft edge for the price of two taps (four looked
// the same on the board and cost a quarter of the scene pass on the software rasteriser).
float Shadow() {
    // Outside the map the border (depth 1) compares lit, and the reference depth is clamped to 1: no branch.
    vec3 p = vLight;
    float z = p.z - 0.0015;
    vec2 o = uShadowTexel;
    return 0.5 * (texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y * 0.5), z)) +
                  texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y * 0.5), z)));
}
void main() {
    vec3 n = normalize(vNormal);
    vec3 albedo = vColor.rgb;
#ifdef TEXTURED
    vec3 t = texture(uTexture, vUv).rgb;
    albedo *= t * t;
#endif
    float ndl = dot(n, uToLight);
    float wrap = max(ndl * 0.74 + 0.26, 0.0);  // soft terminator
    float shadow = mix(1.0, Shadow(), uShadowStrength);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 h = normalize(vHalf);
    float s = max(dot(n, h), 0.0);
    s *= s; s *= s; s *= s; s *= s;  // ^16
    float specular = s * uSmoothness * 0.35 * step(0.0, ndl);
    vec3 c = albedo * (ambient * (0.5 + 0.3 * shadow) + uLightColor * (wrap * shadow * 0.72));
    c += uLightColor * (specular * shadow) + vEmission;
    oColor = vec4(sqrt(c), vColor.a);
}
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

const char* kBackdropVs = R"(#version 330 core
out float vT;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vT = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kBackdropFs = R"(#version 330 core
in float vT;
uniform vec3 uTop;
uniform vec3 uBottom;
out vec4 oColor;
void main() { oColor = vec4(mix(uBottom, uTop, smoothstep(0.0, 1.0, vT)), 1.0); }
)";

const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShape;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out float vShape;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kParticleFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in float vShape;
out vec4 oColor;
void main() {
    float a = 1.0;
    if (vShape > 0.5) {
        float d = length(vUv * 2.0 - 1.0);
        a = 1.0 - smoothstep(0.3, 1.0, d);
    }
    oColor = vec4(vColor.rgb, vColor.a * a);
    if (oColor.a < 0.01) discard;
}
)";

const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutline;
layout(location = 4) in vec4 aShape;
layout(location = 5) in vec4 aParams;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutline;
out vec4 vShape;
out vec4 vParams;
void main() {
    vUv = aUv;
    vColor = aColor;
    vOutline = aOutline;
    vShape = aShape;
    vParams = aParams;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
in vec4 vShape;
in vec4 vParams;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
    int shade = int(vParams.y + 0.5);
    if (shade == 0) {
        oColor = texture(uTexture, vUv) * vColor;
    } else if (shade == 1) {
        float d = texture(uTexture, vUv).r;
        float w = max(fwidth(d), 1e-4) * 0.75;
        float fill = smoothstep(0.5 - w, 0.5 + w, d);
        float ow = vParams.w;
        if (ow > 0.0 && vOutline.a > 0.0) {
            float outer = smoothstep(0.5 - ow - w, 0.5 - ow + w, d);
            vec3 rgb = mix(vOutline.rgb, vColor.rgb, fill);
            float a = mix(vOutline.a * outer, vColor.a, fill);
            oColor = vec4(rgb, a);
        } else {
            oColor = vec4(vColor.rgb, vColor.a * fill);
        }
    } else {
        vec2 half_ = vShape.zw;
        float r = min(vParams.x, min(half_.x, half_.y));
        vec2 q = abs(vShape.xy) - half_ + vec2(r);
        float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        float soft = max(vParams.z, 0.75);
        float a = 1.0 - smoothstep(-soft, soft, dist);
        oColor = vec4(vColor.rgb, vColor.a * a);
    }
    if (oColor.a <= 0.0) discard;
}
)";

GLuint Compile(GLenum type, const char* src, std::string* error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const char* vs, const char* fs, std::string* error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Vec3 ToLinear(const Color& c) {
    return Vec3(c.r * c.r, c.g * c.g, c.b * c.b);
}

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

void InstanceAttributes(size_t byteOffset) {
    for (int i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(4 + i);
        glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(byteOffset + sizeof(Vec4) * i));
        glVertexAttribDivisor(4 + i, 1);
    }
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(byteOffset + offsetof(Instance, color)));
    glVertexAttribDivisor(8, 1);
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(byteOffset + offsetof(Instance, emission)));
    glVertexAttribDivisor(9, 1);
}

// Grows a buffer to at least `bytes` (doubling) and uploads the data.
// One float vertex attribute of a dynamic buffer: its location, component count and byte offset.
struct FloatAttribute {
    GLuint index;
    GLint size;
    size_t offset;
};

// A vertex array over one dynamic vertex buffer and one dynamic index buffer, both grown later by Upload.
void MakeDynamicArrays(GLuint& vao, GLuint& vbo, GLuint& ibo, size_t& vboCapacity, size_t& iboCapacity,
                       GLsizei stride, std::initializer_list<FloatAttribute> attributes) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, 1, nullptr, GL_DYNAMIC_DRAW);
    vboCapacity = 1;
    for (const FloatAttribute& a : attributes) {
        glEnableVertexAttribArray(a.index);
        glVertexAttribPointer(a.index, a.size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(a.offset));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 1, nullptr, GL_DYNAMIC_DRAW);
    iboCapacity = 1;
}

void Upload(GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
    glBindBuffer(target, buffer);
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] state
// ---------------------------------------------------------------------------------------------------------

struct Renderer::Impl {
    GLuint texturedProgram = 0;
    GLuint sceneProgram = 0, depthProgram = 0, backdropProgram = 0, particleProgram = 0, uiProgram = 0;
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
    std::vector<TubeGroup> tubeGroups;
    std::vector<const ParticleEffect*> effects;
    std::vector<const GameObject*> stack;

    const GpuMesh* Mesh(const MeshPtr& m);
    GLuint Picture(const std::string& path);
    void EnsureTarget(int w, int h, int s);
    void Collect(const World& world, const Light*& light);
};

const GpuMesh* Renderer::Impl::Mesh(const MeshPtr& m) {
    if (!m || m->indices.empty()) return nullptr;
    GpuMesh& g = meshes[m.get()];
    if (g.vao && g.version == m->version) return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.mesh = m;
    g.version = m->version;
    std::vector<Vertex> v(m->positions.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = {m->positions[i], m->normals[i], m->uvs.empty() ? Vec2(0) : m->uvs[i]};
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * sizeof(uint32_t)),
                 m->indices.data(), GL_STATIC_DRAW);
    g.indexCount = static_cast<GLsizei>(m->indices.size());
    glBindVertexArray(0);
    return &g;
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
    glBindRenderbuffer(GL_RENDERBUFFER, msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("Renderer: incomplete frame target");
    glBindTexture(GL_TEXTURE_2D, resolveColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor, 0);
}

// Every active renderer, walking the scene from its roots (inactive subtrees are skipped whole).
void Renderer::Impl::Collect(const World& world, const Light*& light) {
    items.clear();
    tubes.clear();
    effects.clear();
    light = nullptr;
    stack.clear();
    for (auto it = world.Roots().rbegin(); it != world.Roots().rend(); ++it)
        if (const GameObject* o = world.Get(*it)) stack.push_back(o);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;
        bool haveModel = false;
        Mat4 model;
        for (const auto& c : o->Components()) {
            if (!c->Enabled()) continue;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(c.get())) {
                const GpuMesh* g = Mesh(mr->Mesh());
                if (!g || !mr->material) continue;
                if (!haveModel) {
                    model = o->LocalToWorld();
                    haveModel = true;
                }
                items.push_back(
                    {g, mr->material.get(), model, mr->material->color.a < 0.999f, mr->castShadows, 0});
            } else if (auto* tr = dynamic_cast<const TubeRenderer*>(c.get())) {
                if (!tr->Mesh().indices.empty()) tubes.push_back(tr);
            } else if (auto* pe = dynamic_cast<const ParticleEffect*>(c.get())) {
                if (pe->IsPlaying()) effects.push_back(pe);
            } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
                if (!light) light = l;
            }
        }
        const auto& children = o->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (const GameObject* ch = world.Get(*it)) stack.push_back(ch);
    }
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] frame
// ---------------------------------------------------------------------------------------------------------

Renderer::Renderer() : mImpl(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
    Impl& d = *mImpl;
    if (!d.sceneProgram) return;  // never initialised: no context to release from
    for (auto& [k, g] : d.meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [k, t] : d.pictures)
        if (t != d.whiteTex) glDeleteTextures(1, &t);
    GLuint programs[] = {d.sceneProgram,    d.texturedProgram, d.depthProgram,
                         d.backdropProgram, d.particleProgram, d.uiProgram};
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

bool Renderer::Init(std::string* error) {
    Impl& d = *mImpl;
    const std::string plain = "#version 330 core\n", textured = plain + "#define TEXTURED 1\n";
    d.sceneProgram = Link((plain + kSceneVs).c_str(), (plain + kSceneFs).c_str(), error);
    d.texturedProgram =
        d.sceneProgram ? Link((textured + kSceneVs).c_str(), (textured + kSceneFs).c_str(), error) : 0;
    d.depthProgram = d.texturedProgram ? Link((plain + kSceneVs).c_str(), kDepthFs, error) : 0;
    d.backdropProgram = d.depthProgram ? Link(kBackdropVs, kBackdropFs, error) : 0;
    d.particleProgram = d.backdropProgram ? Link(kParticleVs, kParticleFs, error) : 0;
    d.uiProgram = d.particleProgram ? Link(kUiVs, kUiFs, error) : 0;
    if (!d.uiProgram) return false;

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
                       {9, 4, offsetof(TubeVertex, emission)}});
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
    return true;
}

void Renderer::BeginFrame(int width, int height, int samples) {
    mStats = {};
    Impl& d = *mImpl;
    d.EnsureTarget(std::max(width, 1), std::max(height, 1), samples);
    d.resolved = false;
    d.outFbo = d.toWindow ? 0 : d.resolveFbo;
    glBindFramebuffer(GL_FRAMEBUFFER, d.msFbo);
    glViewport(0, 0, d.width, d.height);
    // Depth only: the scene's backdrop covers every pixel nothing else does, so the colour is cleared
    // (Resolve) only for a frame without a scene.
    glClear(GL_DEPTH_BUFFER_BIT);
    d.colourWritten = false;
}

void Renderer::DrawScene(const World& world, const Camera& camera) {
    Impl& d = *mImpl;
    const Light* light = nullptr;
    d.Collect(world, light);

    // Groups: opaque before blended, then by mesh and picture; instances laid out group by group.
    // std::sort with the scene order as the last key: stable without stable_sort's scratch allocation.
    for (size_t i = 0; i < d.items.size(); ++i) d.items[i].order = i;
    std::sort(d.items.begin(), d.items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.blended != b.blended) return !a.blended;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.material->texture != b.material->texture) return a.material->texture < b.material->texture;
        if (a.castShadows != b.castShadows) return a.castShadows > b.castShadows;
        return a.order < b.order;
    });
    d.instances.clear();
    d.batches.clear();
    for (const DrawItem& it : d.items) {
        const Material& m = *it.material;
        Batch* last = d.batches.empty() ? nullptr : &d.batches.back();
        if (!last || last->mesh != it.mesh || last->blended != it.blended ||
            last->material->texture != m.texture || last->castShadows != it.castShadows || it.blended)
            d.batches.push_back({it.mesh, it.material, d.instances.size(), 0, it.blended, it.castShadows});
        d.batches.back().count++;
        const Vec3 size = it.mesh->mesh->boundsMax - it.mesh->mesh->boundsMin;
        const float scale = std::max(
            {glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
        d.batches.back().extent =
            std::max(d.batches.back().extent, scale * std::max({size.x, size.y, size.z}));
        d.instances.push_back({it.model, Vec4(m.color.r, m.color.g, m.color.b, m.color.a),
                               Vec4(m.emission.r, m.emission.g, m.emission.b, m.emission.a)});
    }
    // Opaque groups from small to large: the board and rug come last, so the early depth test spares
    // shading them under everything that stands on them. Blended groups keep the scene order.
    const auto firstBlended =
        std::find_if(d.batches.begin(), d.batches.end(), [](const Batch& b) { return b.blended; });
    std::sort(d.batches.begin(), firstBlended, [](const Batch& a, const Batch& b) {
        if (a.extent != b.extent) return a.extent < b.extent;
        return a.first < b.first;
    });
    Upload(GL_ARRAY_BUFFER, d.instanceVbo, d.instanceCapacity, d.instances.data(),
           d.instances.size() * sizeof(Instance));
    mStats.instances = static_cast<int>(d.instances.size());

    // Tubes into one buffer, coloured per vertex from their materials, grouped by picture and smoothness so
    // that ropes of one skin are one draw call (a level of plain ropes stays a single call).
    static const Material kPlainTube;
    auto tubeMaterial = [](const TubeRenderer* t) -> const Material& {
        return t->material ? *t->material : kPlainTube;
    };
    std::sort(d.tubes.begin(), d.tubes.end(), [&](const TubeRenderer* a, const TubeRenderer* b) {
        const Material &ma = tubeMaterial(a), &mb = tubeMaterial(b);
        if (ma.texture != mb.texture) return ma.texture < mb.texture;
        return ma.smoothness < mb.smoothness;
    });
    d.tubeVertices.clear();
    d.tubeIndices.clear();
    d.tubeGroups.clear();
    for (const TubeRenderer* t : d.tubes) {
        const MeshData& m = t->Mesh();
        const Material& mat = tubeMaterial(t);
        const Color c = mat.color, e = mat.emission;
        if (d.tubeGroups.empty() || d.tubeGroups.back().material->texture != mat.texture ||
            d.tubeGroups.back().material->smoothness != mat.smoothness)
            d.tubeGroups.push_back({&mat, d.tubeIndices.size(), 0});
        const Vec2 uvScale = mat.texture.empty() ? Vec2(1) : mat.textureScale;
        const uint32_t base = static_cast<uint32_t>(d.tubeVertices.size());
        for (size_t i = 0; i < m.positions.size(); ++i)
            d.tubeVertices.push_back({m.positions[i], m.normals[i], m.uvs[i] * uvScale, Vec4(c.r, c.g, c.b, c.a),
                                      Vec4(e.r, e.g, e.b, e.a)});
        for (uint32_t i : m.indices) d.tubeIndices.push_back(base + i);
        d.tubeGroups.back().count += m.indices.size();
    }
    if (!d.tubeIndices.empty()) {
        glBindVertexArray(d.tubeVao);
        Upload(GL_ARRAY_BUFFER, d.tubeVbo, d.tubeVboCap, d.tubeVertices.data(),
               d.tubeVertices.size() * sizeof(TubeVertex));
        Upload(GL_ELEMENT_ARRAY_BUFFER, d.tubeIbo, d.tubeIboCap, d.tubeIndices.data(),
               d.tubeIndices.size() * sizeof(uint32_t));
        glBindVertexArray(0);
    }

    // Light.
    Vec3 toLight = glm::normalize(Vec3(-0.35f, 1.0f, -0.55f));
    Color lightColor{1.0f, 0.97f, 0.92f, 1};
    float intensity = 1;
    Color sky{0.62f, 0.66f, 0.74f, 1}, ground{0.42f, 0.38f, 0.36f, 1};
    float shadowStrength = 0.55f;
    bool shadows = true;
    if (light) {
        toLight = -glm::normalize(light->Object().Forward());
        lightColor = light->color;
        intensity = light->intensity;
        sky = light->skyAmbient;
        ground = light->groundAmbient;
        shadowStrength = light->shadowStrength;
        shadows = light->shadows;
    }

    // Shadow map fitted to the bounds of everything drawn.
    // Only casters decide the region: receivers outside it are simply lit.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const DrawItem& it : d.items) {
        if (!it.castShadows) continue;
        const MeshData& m = *it.mesh->mesh;
        for (int k = 0; k < 8; ++k) {
            const Vec3 c((k & 1) ? m.boundsMax.x : m.boundsMin.x, (k & 2) ? m.boundsMax.y : m.boundsMin.y,
                         (k & 4) ? m.boundsMax.z : m.boundsMin.z);
            const Vec3 w = Vec3(it.model * Vec4(c, 1));
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
    }
    for (const TubeRenderer* t : d.tubes) {
        if (!t->castShadows) continue;
        lo = glm::min(lo, t->Mesh().boundsMin);
        hi = glm::max(hi, t->Mesh().boundsMax);
    }
    const bool anyShadow = shadows && shadowStrength > 0 && lo.x <= hi.x;
    if (anyShadow) {
        const Vec3 centre = (lo + hi) * 0.5f;
        const float radius = std::max(glm::length(hi - lo) * 0.5f, 0.01f);
        const Vec3 up = std::abs(toLight.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Mat4 view = glm::lookAt(centre + toLight * radius * 2.0f, centre, up);
        const Mat4 proj = glm::ortho(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
        d.lightViewProj = proj * view;

        glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
        glViewport(0, 0, d.shadowSize, d.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Only the faces towards the light: closed meshes need no more, and the light's view keeps the
        // usual counter-clockwise winding.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(d.depthProgram);
        glUniformMatrix4fv(glGetUniformLocation(d.depthProgram, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(d.lightViewProj));
        for (const Batch& b : d.batches) {
            if (!b.castShadows || b.blended) continue;
            glBindVertexArray(b.mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, d.instanceVbo);
            InstanceAttributes(b.first * sizeof(Instance));
            glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.count));
            ++mStats.drawCalls;
        }
        if (!d.tubeIndices.empty()) {
            glBindVertexArray(d.tubeVao);
            const Mat4 id(1);
            for (int i = 0; i < 4; ++i) glVertexAttrib4fv(4 + i, glm::value_ptr(id[i]));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.tubeIndices.size()), GL_UNSIGNED_INT,
                           nullptr);
            ++mStats.drawCalls;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, d.msFbo);
        glViewport(0, 0, d.width, d.height);
    }

    // Opaque and blended meshes, then tubes.
    const Mat4 viewProj =
        camera.ProjectionMatrix(static_cast<float>(d.width) / static_cast<float>(d.height)) *
        camera.ViewMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The camera's view flips handedness (the world looks along +z), so outward faces appear clockwise.
    glFrontFace(GL_CW);
    const Mat4 lightVp = anyShadow ? d.lightViewProj : Mat4(1);
    const Vec3 lc = ToLinear(lightColor) * intensity;
    const Vec3 skyL = ToLinear(sky), groundL = ToLinear(ground);
    const Vec3 eye = camera.Object().Position();
    for (GLuint p : {d.texturedProgram, d.sceneProgram}) {
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(glGetUniformLocation(p, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightVp));
        glUniform3fv(glGetUniformLocation(p, "uToLight"), 1, glm::value_ptr(toLight));
        glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1, glm::value_ptr(lc));
        glUniform3fv(glGetUniformLocation(p, "uSky"), 1, glm::value_ptr(skyL));
        glUniform3fv(glGetUniformLocation(p, "uGround"), 1, glm::value_ptr(groundL));
        glUniform3fv(glGetUniformLocation(p, "uEye"), 1, glm::value_ptr(eye));
        glUniform1f(glGetUniformLocation(p, "uShadowStrength"), anyShadow ? shadowStrength : 0.0f);
        glUniform2f(glGetUniformLocation(p, "uShadowTexel"), 0.75f / d.shadowSize, 0.75f / d.shadowSize);
        glUniform1i(glGetUniformLocation(p, "uShadowMap"), 1);
        glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    }
    // The untextured program stays current; pictured groups switch to the other and back.
    GLuint current = d.sceneProgram;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, d.shadowTex);
    glActiveTexture(GL_TEXTURE0);
    auto drawBatch = [&](const Batch& b) {
        const bool textured = !b.material->texture.empty();
        const GLuint want = textured ? d.texturedProgram : d.sceneProgram;
        if (want != current) {
            glUseProgram(want);
            current = want;
        }
        glUniform1f(glGetUniformLocation(current, "uSmoothness"), b.material->smoothness);
        if (textured) glBindTexture(GL_TEXTURE_2D, d.Picture(b.material->texture));
        glBindVertexArray(b.mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, d.instanceVbo);
        InstanceAttributes(b.first * sizeof(Instance));
        glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b.count));
        ++mStats.drawCalls;
        mStats.triangles += b.mesh->indexCount / 3 * static_cast<int>(b.count);
    };
    // Tubes first: they lie over the board.
    if (!d.tubeIndices.empty()) {
        glBindVertexArray(d.tubeVao);
        const Mat4 id(1);
        for (int i = 0; i < 4; ++i) glVertexAttrib4fv(4 + i, glm::value_ptr(id[i]));
        for (const TubeGroup& g : d.tubeGroups) {
            const bool textured = !g.material->texture.empty();
            const GLuint want = textured ? d.texturedProgram : d.sceneProgram;
            if (want != current) {
                glUseProgram(want);
                current = want;
            }
            glUniform1f(glGetUniformLocation(current, "uSmoothness"), g.material->smoothness);
            if (textured) glBindTexture(GL_TEXTURE_2D, d.Picture(g.material->texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(g.first * sizeof(uint32_t)));
            ++mStats.drawCalls;
            mStats.triangles += static_cast<int>(g.count / 3);
        }
    }
    for (const Batch& b : d.batches)
        if (!b.blended) drawBatch(b);
    // Backdrop, after the opaque geometry: at the far plane with the depth test on, it is shaded only
    // where nothing was drawn (most of the screen is board and rug).
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glUseProgram(d.backdropProgram);
    glUniform3fv(glGetUniformLocation(d.backdropProgram, "uTop"), 1, &camera.backgroundTop.r);
    glUniform3fv(glGetUniformLocation(d.backdropProgram, "uBottom"), 1, &camera.backgroundBottom.r);
    glBindVertexArray(d.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++mStats.drawCalls;
    d.colourWritten = true;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glUseProgram(current);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Batch& b : d.batches)
        if (b.blended) drawBatch(b);

    // Particles: camera-facing quads, blended, not writing depth.
    d.particleVertices.clear();
    d.particleIndices.clear();
    const Quat camRot = camera.Object().Rotation();
    const Vec3 right = camRot * Vec3(1, 0, 0), upv = camRot * Vec3(0, 1, 0);
    for (const ParticleEffect* e : d.effects) {
        const float shape = e->settings.shape == ParticleShape::SoftDisc ? 1.0f : 0.0f;
        for (const ParticleEffect::Particle& pt : e->Particles()) {
            float alpha = pt.color.a;
            const float t = pt.age / std::max(pt.lifetime, 1e-4f);
            if (e->settings.fadeOut && t > 0.66f) alpha *= std::max(0.0f, (1 - t) / 0.34f);
            const float a = glm::radians(pt.angle);
            const Vec3 r = (right * std::cos(a) + upv * std::sin(a)) * (pt.size * 0.5f);
            const Vec3 u = (-right * std::sin(a) + upv * std::cos(a)) * (pt.size * 0.5f);
            const Vec4 c(pt.color.r, pt.color.g, pt.color.b, alpha);
            const uint32_t base = static_cast<uint32_t>(d.particleVertices.size());
            d.particleVertices.push_back({pt.position - r - u, {0, 0}, c, shape});
            d.particleVertices.push_back({pt.position + r - u, {1, 0}, c, shape});
            d.particleVertices.push_back({pt.position + r + u, {1, 1}, c, shape});
            d.particleVertices.push_back({pt.position - r + u, {0, 1}, c, shape});
            const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            d.particleIndices.insert(d.particleIndices.end(), q, q + 6);
        }
    }
    if (!d.particleIndices.empty()) {
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glUseProgram(d.particleProgram);
        glUniformMatrix4fv(glGetUniformLocation(d.particleProgram, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(viewProj));
        glBindVertexArray(d.particleVao);
        Upload(GL_ARRAY_BUFFER, d.particleVbo, d.particleVboCap, d.particleVertices.data(),
               d.particleVertices.size() * sizeof(ParticleVertex));
        Upload(GL_ELEMENT_ARRAY_BUFFER, d.particleIbo, d.particleIboCap, d.particleIndices.data(),
               d.particleIndices.size() * sizeof(uint32_t));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.particleIndices.size()), GL_UNSIGNED_INT,
                       nullptr);
        ++mStats.drawCalls;
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// The UI is drawn after the resolve, into the single-sampled picture: its shapes and glyphs anti-alias
// themselves in the shader, so samples would only multiply its blending work.
void Renderer::DrawUi(const UiDrawList& list) {
    Impl& d = *mImpl;
    if (list.indices.empty()) return;
    d.Resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, d.outFbo);
    glViewport(0, 0, d.width, d.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(d.uiProgram);
    glUniform2f(glGetUniformLocation(d.uiProgram, "uScreen"), static_cast<float>(d.width),
                static_cast<float>(d.height));
    glUniform1i(glGetUniformLocation(d.uiProgram, "uTexture"), 0);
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
        ++mStats.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void Renderer::Impl::Resolve() {
    if (resolved) return;
    resolved = true;
    if (!colourWritten) {
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glClearColor(0.9f, 0.9f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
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
