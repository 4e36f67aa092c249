#pragma once
// Vectors, quaternions and colours, with the game's Euler convention: degrees, applied z, then x, then y
// (y up). World units throughout.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};
// "#RRGGBB" or "#RRGGBBAA"; false on anything else.
bool ParseHexColor(std::string_view text, Color& out);

inline Quat QuatIdentity() {
    return Quat(1, 0, 0, 0);
}

// Rotation from Euler angles in degrees: z first, then x, then y.
Quat EulerDegrees(const Vec3& degrees);
Vec3 ToEulerDegrees(const Quat& q);
Quat AngleAxisDegrees(float degrees, const Vec3& axis);
// Rotation whose forward (+z) points along `forward`, with `up` as close to up as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace platform
