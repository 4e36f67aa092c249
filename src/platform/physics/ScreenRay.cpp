/*
 * Converts between render-target pixels and world space using only matrices, passing through
 * normalised device coordinates in both directions.
 */
#include "platform/physics/ScreenRay.h"

namespace platform {

PhysicsRay ScreenPointToRay(const glm::vec2& screen, const glm::mat4& view, const glm::mat4& projection,
                            const ScreenViewport& viewport) {
    // With x = 0 and width 1080, pixel 270 gives -0.5. The y line is flipped because pixels count
    // downwards.
    const float nx = 2.0f * (screen.x - viewport.x) / viewport.width - 1.0f;
    const float ny = 1.0f - 2.0f * (screen.y - viewport.y) / viewport.height;
    const glm::mat4 inverse = glm::inverse(projection * view);
    glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1.0f, 1.0f);
    // The inverse leaves homogeneous points; dividing by w makes them world positions.
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    PhysicsRay ray;
    ray.origin = glm::vec3(nearPoint);
    ray.direction = glm::normalize(glm::vec3(farPoint) - glm::vec3(nearPoint));
    return ray;
}

glm::vec3 WorldToScreenPoint(const glm::vec3& world, const glm::mat4& view, const glm::mat4& projection,
                             const ScreenViewport& viewport) {
    const glm::vec4 eye = view * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projection * eye;
    // Under perspective, w is zero in the viewer's own plane; a tiny value avoids dividing by it.
    const float w = clip.w != 0.0f ? clip.w : 1e-12f;
    const float nx = clip.x / w, ny = clip.y / w;
    return glm::vec3(viewport.x + (nx + 1.0f) * 0.5f * viewport.width,
                     viewport.y + (1.0f - ny) * 0.5f * viewport.height, -eye.z);
}

}  // namespace platform
