#include "platform/render/Camera.h"

#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/input/Screen.h"
#include "platform/scene/World.h"

namespace platform {

Camera* Camera::Main(const World& world) {
    std::function<Camera*(const GameObject&)> walk = [&](const GameObject& o) -> Camera* {
        if (!o.ActiveSelf()) return nullptr;
        for (Camera* c : o.GetComponents<Camera>())
            if (c->Enabled()) return c;
        for (ObjectId id : o.Children())
            if (GameObject* ch = world.Get(id))
                if (Camera* c = walk(*ch)) return c;
        return nullptr;
    };
    for (ObjectId id : world.Roots())
        if (GameObject* o = world.Get(id))
            if (Camera* c = walk(*o)) return c;
    return nullptr;
}

int Camera::PixelWidth() const {
    return mTargetWidth > 0 ? mTargetWidth : Screen::Width();
}
int Camera::PixelHeight() const {
    return mTargetHeight > 0 ? mTargetHeight : Screen::Height();
}

Mat4 Camera::ViewMatrix() const {
    // The world is y up with the camera looking along +z; view space looks down -z, hence the flip.
    const GameObject& o = Object();
    const Mat4 world = glm::translate(Mat4(1), o.Position()) * glm::mat4_cast(o.Rotation());
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
    Mat4 p = glm::perspective(glm::radians(fieldOfView), aspect, nearClip, farClip);
    // Clip w is the view depth: adding shift * w moves every point by the shift in normalised coordinates.
    p[2][0] -= lensShift.x;
    p[2][1] -= lensShift.y;
    return p;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec4 view = ViewMatrix() * Vec4(world, 1);
    const Vec4 clip = ProjectionMatrix() * view;
    const float depth = -view.z;
    if (std::abs(clip.w) < 1e-12f) return Vec3(0, 0, depth);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return Vec3((ndc.x * 0.5f + 0.5f) * PixelWidth(), (0.5f - ndc.y * 0.5f) * PixelHeight(), depth);
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
    // Through the point on the near plane; the direction is what matters, the origin is the camera.
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float nx = screen.x / PixelWidth() * 2 - 1 - lensShift.x;
    const float ny = 1 - screen.y / PixelHeight() * 2 - lensShift.y;
    const Vec3 local(nx * tanHalf * Aspect(), ny * tanHalf, 1);
    Ray r;
    r.origin = Object().Position();
    r.direction = glm::normalize(Object().Rotation() * local);
    return r;
}

}  // namespace platform
