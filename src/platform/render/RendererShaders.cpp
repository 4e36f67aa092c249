// The renderer's shader text and programs. Each program is one vertex and one fragment shader; the scene
// shaders are also built a second time with TEXTURED defined, and the shadow pass reuses the scene's
// vertex shader with an empty fragment shader.
//
// Index of this file:
// [SECTION] Scene shaders
// [SECTION] Backdrop, particle and UI shaders
// [SECTION] Programs

#include <string>

#include "platform/render/RendererGl.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Scene shaders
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

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Backdrop, particle and UI shaders
// ---------------------------------------------------------------------------------------------------------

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

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Programs
// ---------------------------------------------------------------------------------------------------------

namespace render_gl {

namespace {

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

}  // namespace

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

}  // namespace render_gl

bool Renderer::Impl::LinkPrograms(std::string* error) {
    using render_gl::Link;
    const std::string plain = "#version 330 core\n", textured = plain + "#define TEXTURED 1\n";
    sceneProgram = Link((plain + kSceneVs).c_str(), (plain + kSceneFs).c_str(), error);
    texturedProgram =
        sceneProgram ? Link((textured + kSceneVs).c_str(), (textured + kSceneFs).c_str(), error) : 0;
    depthProgram = texturedProgram ? Link((plain + kSceneVs).c_str(), kDepthFs, error) : 0;
    backdropProgram = depthProgram ? Link(kBackdropVs, kBackdropFs, error) : 0;
    particleProgram = backdropProgram ? Link(kParticleVs, kParticleFs, error) : 0;
    uiProgram = particleProgram ? Link(kUiVs, kUiFs, error) : 0;
    return uiProgram != 0;
}

}  // namespace platform
