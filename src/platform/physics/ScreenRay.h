#pragma once
// The ray through a screen point, from a view and a projection matrix: no camera object and no window, so
// taps aim the same way headless as on screen.
//
//   PhysicsRay ray = ScreenPointToRay(pointer, view, projection, ScreenViewport{0, 0, 1080, 1920});
//   auto hit = physics.Raycast(ray.origin, ray.direction, 50, 256);
//
// Screen points are pixels from the top-left corner of the render target, y down (the convention of the
// input), matrices right-handed with OpenGL clip depth (-1 to 1), as glm::lookAt and glm::perspective make.

#include <glm/glm.hpp>

namespace platform {

struct PhysicsRay {
    glm::vec3 origin{0.0f};                  // on the near plane
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length, away from the viewer
};

struct ScreenViewport {
    float x = 0.0f;  // left, pixels
    float y = 0.0f;  // top, pixels
    float width = 1.0f;
    float height = 1.0f;
};

PhysicsRay ScreenPointToRay(const glm::vec2& screen, const glm::mat4& view, const glm::mat4& projection,
                            const ScreenViewport& viewport);

// The inverse: pixels from the top-left corner, z the depth in front of the viewer (negative behind).
glm::vec3 WorldToScreenPoint(const glm::vec3& world, const glm::mat4& view, const glm::mat4& projection,
                             const ScreenViewport& viewport);

}  // namespace platform
