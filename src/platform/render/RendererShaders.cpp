// The renderer's shader text and programs. Each program is one vertex and one fragment shader; the scene
// fragment shader is also built a second time with TEXTURED defined (and twice more with ROPE_STRIP over the
// rope strips' vertex shader, for the still layer's ropes), and the shadow pass reuses the scene's vertex
// shader with an empty fragment shader.
//
// Index of this file:
// [SECTION] Scene shaders
// [SECTION] Backdrop, particle and UI shaders
// [SECTION] Still-layer passes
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

// The shadow map's two taps, shared by the scene's fragment shader and the moving ropes' vertex shader.
// Two bilinear comparisons, a texel and a half apart: a soft edge for the price of two taps (four looked
// the same on the board and cost a quarter of the scene pass on the software rasteriser).
const char* kShadowTaps = R"(
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
float Shadow(vec3 p) {
    // Outside the map the border (depth 1) compares lit, and the reference depth is clamped to 1: no branch.
    float z = p.z - 0.0015;
    vec2 o = uShadowTexel;
    return 0.5 * (texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y * 0.5), z)) +
                  texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y * 0.5), z)));
}
)";

// The still layer's moving ropes: a strip through the centre line, turned to face the eye and a pixel wider
// than the rope on each side (and past each end), pulled half a radius towards the eye, nearer the round
// surface it stands for. The fragment shader makes the round tube of it: the normal from the place across the
// strip, the covered share of each pixel from the distance to the centre line (or to an end point, for the
// round caps).
const char* kRopeVs = R"(
layout(location = 0) in vec4 aAxis;     // centre line point, distance along the line
layout(location = 1) in vec4 aTangent;  // unit tangent, side of the strip (-1 or 1)
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aEmission;
layout(location = 4) in vec4 aShape;  // radius, length, end (-1 first cap, 1 last cap, 0 between)
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uToLight;
uniform vec3 uEye;
uniform float uPixelScale;  // world size of a pixel per unit of view depth
out vec3 vSide;
out vec3 vView;
out vec3 vTangent;
out float vAcross;
out float vAlong;
out float vPixel;
flat out vec2 vShape;  // radius, length
out vec3 vHalf;
flat out vec4 vColor;
flat out vec3 vEmission;
uniform float uShadowStrength;
uniform mat3 uLightMap;  // a world offset's move on the shadow map
out float vShadow;
void main() {
    vec3 c = aAxis.xyz, t = aTangent.xyz;
    vec3 toEye = normalize(uEye - c);
    vec3 side = cross(t, toEye);
    float sideLength = length(side);
    // A rope seen end-on: any side will do.
    side = sideLength > 1e-4 ? side / sideLength
                             : normalize(cross(t, abs(t.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    float r = aShape.x, end = aShape.z;
    float pixel = uPixelScale * (uViewProj * vec4(c, 1.0)).w;
    float across = aTangent.w * (r + pixel);
    vec3 p = c + side * across + t * (end * pixel) + toEye * (0.5 * r);
    vSide = side;
    vView = cross(side, t);  // towards the eye, square to the line
    vTangent = t;
    vAcross = across;
    vAlong = aAxis.w + end * pixel;
    vPixel = pixel;
    vShape = vec2(r, aShape.y);
    vHalf = uToLight + normalize(uEye - p);
    vColor = vec4(aColor.rgb * aColor.rgb, aColor.a);
    vEmission = aEmission.rgb * aEmission.rgb * 0.35;
    // The still casters' shadow on the rope, taken where its surface faces the light, once per point of
    // its line: it changes along the rope, hardly across it, and per pixel it was a third of the ropes'
    // cost on the software rasteriser.
    vec4 l = uLightViewProj * vec4(c, 1.0);
    vShadow = mix(1.0, Shadow(l.xyz / l.w * 0.5 + 0.5 + uLightMap * (uToLight * r)), uShadowStrength);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* kSceneFs = R"(
in vec3 vHalf;
#ifdef ROPE_STRIP
in vec3 vSide;
in vec3 vView;
in vec3 vTangent;
in float vAcross;
in float vAlong;
in float vPixel;
flat in vec2 vShape;
in float vShadow;
uniform vec2 uUvScale;
#else
in vec3 vNormal;
#ifdef TEXTURED
in vec2 vUv;
#endif
#endif
flat in vec4 vColor;
flat in vec3 vEmission;
#ifndef ROPE_STRIP
in vec3 vLight;
#endif
uniform vec3 uToLight;      // unit, towards the light
uniform vec3 uLightColor;   // linear
uniform vec3 uSky;
uniform vec3 uGround;
uniform float uShadowStrength;
uniform float uSmoothness;
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
uniform float uAlphaIsShadow;  // the still layer keeps an opaque surface's shadow term in its alpha
out vec4 oColor;
void main() {
#ifdef ROPE_STRIP
    // Past an end the distance is to the end point: a round cap.
    float r = vShape.x;
    float beyond = vAlong < 0.0 ? vAlong : max(vAlong - vShape.y, 0.0);
    float d = length(vec2(vAcross, beyond));
    vec3 n = normalize(vSide * vAcross + vTangent * beyond + vView * sqrt(max(r * r - d * d, 0.0)));
    float shadow = vShadow;
#ifdef TEXTURED
    vec2 uv = vec2(0.25 + asin(clamp(vAcross / r, -1.0, 1.0)) * 0.15915494, vAlong) * uUvScale;
#endif
#else
    vec3 n = normalize(vNormal);
    float shadow = mix(1.0, Shadow(vLight), uShadowStrength);
#ifdef TEXTURED
    vec2 uv = vUv;
#endif
#endif
    vec3 albedo = vColor.rgb;
#ifdef TEXTURED
    vec3 t = texture(uTexture, uv).rgb;
    albedo *= t * t;
#endif
    float ndl = dot(n, uToLight);
    float wrap = max(ndl * 0.74 + 0.26, 0.0);  // soft terminator
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vec3 h = normalize(vHalf);
    float s = max(dot(n, h), 0.0);
    s *= s; s *= s; s *= s; s *= s;  // ^16
    float specular = s * uSmoothness * 0.35 * step(0.0, ndl);
    vec3 c = albedo * (ambient * (0.5 + 0.3 * shadow) + uLightColor * (wrap * shadow * 0.72));
    c += uLightColor * (specular * shadow) + vEmission;
    float a = vColor.a;
#ifdef ROPE_STRIP
    // The share of the pixel the round tube covers.
    a *= clamp((r - d) / vPixel + 0.5, 0.0, 1.0);
    if (a <= 0.0) discard;
#endif
    oColor = vec4(sqrt(c), a < 0.999 ? a : mix(a, shadow, uAlphaIsShadow));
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

// UI_SHADE, when defined, fixes the shade: the software rasteriser runs every branch of a varying one for
// every pixel, so a box's redraw (DrawUiListIn) draws each run of one shade with a program of its own.
const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
in vec4 vShape;
in vec4 vParams;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
#ifdef UI_SHADE
    const int shade = UI_SHADE;
#else
    int shade = int(vParams.y + 0.5);
#endif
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

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Still-layer passes
// ---------------------------------------------------------------------------------------------------------

// Rectangles in window pixels (bottom-left origin): the passes below shade only where something moves.
const char* kScreenRectVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
uniform vec2 uScreen;
void main() { gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0); }
)";

// The shadows of what moves, on the ground of the still layer: each moving caster flattened along the light
// onto the plane its shadow falls on. Its faces towards the light cover the shadow; their outline (where they
// turn away from the light) fades over a pixel. The still picture is darkened by the share of the light that
// the scene shader's shadow takes from a surface facing up (albedo cancels out), from the still shadow kept
// in its alpha to full shadow; blending by the minimum makes overlapping shadows darken once.
const char* kFlatShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 4) in vec4 aM0;
layout(location = 5) in vec4 aM1;
layout(location = 6) in vec4 aM2;
layout(location = 7) in vec4 aM3;
uniform mat4 uViewProj;
uniform vec3 uToLight;
uniform float uFloor;
out float vFacing;
void main() {
    mat4 m = mat4(aM0, aM1, aM2, aM3);
    vec3 w = (m * vec4(aPos, 1.0)).xyz;
    vec3 c0 = aM0.xyz, c1 = aM1.xyz, c2 = aM2.xyz;
    vec3 n = normalize(mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1)) * aNormal);
    vFacing = dot(n, uToLight);
    w -= uToLight * ((w.y - uFloor) / uToLight.y);
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// The kept picture under a moving shadow, darkened by `cover` (0 to 1) of the shadow: the scene shader's
// light with its shadowable part taken away, where the still layer's own shadow has not taken it already (the
// kept picture holds its shadow term in alpha). Shared by the flattened casters and the ropes' bands.
const char* kStillDarkening = R"(
uniform sampler2D uStillColor;
uniform int uFlipRows;  // the frame's height when the kept picture's rows run top down, else 0
ivec2 StillPixel() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    return uFlipRows > 0 ? ivec2(p.x, uFlipRows - 1 - p.y) : p;
}
uniform float uShadowStrength;
uniform vec3 uAmbientShare;  // unshadowable light over shadowable light, per channel
vec4 ShadowedStill(float cover) {
    vec4 still = texelFetch(uStillColor, StillPixel(), 0);
    float before = still.a, after = min(before, 1.0 - uShadowStrength);
    vec3 k = sqrt((uAmbientShare + after) / (uAmbientShare + before));
    return vec4(still.rgb * mix(vec3(1.0), k, cover), 1.0);
}
)";

const char* kFlatShadowFs = R"(
in float vFacing;
out vec4 oColor;
void main() {
    float cover = clamp(vFacing / max(fwidth(vFacing), 1e-4), 0.0, 1.0);
    if (cover <= 0.0) discard;
    oColor = ShadowedStill(cover);
}
)";

// A moving rope's shadow on the still layer: a flat band on the ground under the rope's strip, as wide as the
// shadow of its round cross-section (an ellipse, flattened along the light), its sides fading over a pixel.
// Darkened like the flattened casters above (kStillDarkening).
const char* kRopeShadowVs = R"(#version 330 core
layout(location = 0) in vec4 aAxis;
layout(location = 1) in vec4 aTangent;
layout(location = 4) in vec4 aShape;
uniform mat4 uViewProj;
uniform vec3 uToLight;
uniform float uFloor;
uniform float uPixelScale;
out float vAcross;
out float vHalfWidth;
vec3 Flat(vec3 v) { return v - uToLight * (v.y / uToLight.y); }
void main() {
    vec3 c = aAxis.xyz, t = aTangent.xyz;
    float r = aShape.x;
    vec3 ground = c - uToLight * ((c.y - uFloor) / uToLight.y);
    vec3 along = Flat(t);
    float alongLength = length(along);
    along = alongLength > 1e-4 ? along / alongLength : vec3(1.0, 0.0, 0.0);
    vec3 across = vec3(-along.z, 0.0, along.x);
    vec3 a = cross(t, vec3(0.0, 1.0, 0.0));
    float aLength = length(a);
    a = aLength > 1e-4 ? a / aLength : across;
    vec3 b = cross(a, t);
    float halfWidth = r * length(vec2(dot(Flat(a), across), dot(Flat(b), across)));
    float pixel = uPixelScale * (uViewProj * vec4(ground, 1.0)).w;
    vAcross = aTangent.w * (halfWidth + pixel);
    vHalfWidth = halfWidth;
    gl_Position = uViewProj * vec4(ground + across * vAcross + along * (aShape.z * pixel), 1.0);
}
)";

const char* kRopeShadowFs = R"(
in float vAcross;
in float vHalfWidth;
out vec4 oColor;
void main() {
    float cover = clamp((vHalfWidth - abs(vAcross)) / max(fwidth(vAcross), 1e-6) + 0.5, 0.0, 1.0);
    if (cover <= 0.0) discard;
    oColor = ShadowedStill(cover);
}
)";

// Edge smoothing of the frame's picture, the FXAA idea in its cheap form (nine samples, no search along
// the edge; the searching form cost twice as much on the software rasteriser for no edge that looked better):
// the luma at the pixel's four corners (each a bilinear sample of four pixels) gives the edge's direction;
// two and then four samples along that direction, within eight pixels, blend the pixel along the edge, unless
// the wider blend leaves the neighbourhood's luma range (a corner or a thin feature), when the narrower one
// is kept.
const char* kSmoothFs = R"(#version 330 core
uniform sampler2D uFrame;
uniform vec2 uTexel;
uniform int uFlipRows;  // non-zero when the frame's rows run top down
out vec4 oColor;
// The frame at a place of the picture (bottom-left origin, as gl_FragCoord).
vec3 Frame(vec2 uv) { return texture(uFrame, uFlipRows != 0 ? vec2(uv.x, 1.0 - uv.y) : uv).rgb; }
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 uv = gl_FragCoord.xy * uTexel;
    vec3 rgbM = Frame(uv);
    float lM = Luma(rgbM);
    float lNW = Luma(Frame(uv + vec2(-0.5, 0.5) * uTexel)), lNE = Luma(Frame(uv + vec2(0.5, 0.5) * uTexel));
    float lSW = Luma(Frame(uv + vec2(-0.5, -0.5) * uTexel)), lSE = Luma(Frame(uv + vec2(0.5, -0.5) * uTexel));
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.04, lMax * 0.125)) {
        oColor = vec4(rgbM, 1.0);
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 rgbA = 0.5 * (Frame(uv + dir * (1.0 / 3.0 - 0.5)) + Frame(uv + dir * (2.0 / 3.0 - 0.5)));
    vec3 rgbB = rgbA * 0.5 + 0.25 * (Frame(uv - dir * 0.5) + Frame(uv + dir * 0.5));
    float lB = Luma(rgbB);
    oColor = vec4(lB < lMin || lB > lMax ? rgbA : rgbB, 1.0);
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
    sceneProgram = Link((plain + kSceneVs).c_str(), (plain + kShadowTaps + kSceneFs).c_str(), error);
    texturedProgram =
        sceneProgram ? Link((textured + kSceneVs).c_str(), (textured + kShadowTaps + kSceneFs).c_str(), error)
                     : 0;
    depthProgram = texturedProgram ? Link((plain + kSceneVs).c_str(), kDepthFs, error) : 0;
    backdropProgram = depthProgram ? Link(kBackdropVs, kBackdropFs, error) : 0;
    particleProgram = backdropProgram ? Link(kParticleVs, kParticleFs, error) : 0;
    uiProgram = particleProgram ? Link(kUiVs, (plain + kUiFs).c_str(), error) : 0;
    for (int k = 0; k < 3; ++k)
        uiShadePrograms[k] =
            uiProgram
                ? Link(kUiVs, (plain + "#define UI_SHADE " + std::to_string(k) + "\n" + kUiFs).c_str(), error)
                : 0;
    const std::string rope = plain + "#define ROPE_STRIP 1\n";
    ropeProgram = uiShadePrograms[2]
                      ? Link((rope + kShadowTaps + kRopeVs).c_str(), (rope + kSceneFs).c_str(), error)
                      : 0;
    const std::string ropeTextured = rope + "#define TEXTURED 1\n";
    ropeTexturedProgram = ropeProgram ? Link((ropeTextured + kShadowTaps + kRopeVs).c_str(),
                                             (ropeTextured + kSceneFs).c_str(), error)
                                      : 0;
    ropeShadowProgram = ropeTexturedProgram
                            ? Link(kRopeShadowVs, (plain + kStillDarkening + kRopeShadowFs).c_str(), error)
                            : 0;
    movingShadowProgram =
        ropeShadowProgram ? Link(kFlatShadowVs, (plain + kStillDarkening + kFlatShadowFs).c_str(), error) : 0;
    smoothProgram = movingShadowProgram ? Link(kScreenRectVs, kSmoothFs, error) : 0;
    return smoothProgram != 0;
}

}  // namespace platform
