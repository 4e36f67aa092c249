#pragma once
// Camera: a perspective view from its object's transform, looking along the object's forward (+z) axis with
// its up (+y) axis up.
//
//   Camera* cam = Camera::Main(world);
//   cam->fieldOfView = 60;                          // vertical, degrees
//   Vec3 s = cam->WorldToScreenPoint(p);            // pixels, top-left origin; s.z = depth along forward
//   Ray ray = cam->ScreenPointToRay(Input::Instance().PointerPosition());
//
// Screen points are pixels of Screen (top-left origin, y down), the convention Input uses, so pointer
// positions go straight in. Everything here is plain maths and works without a GPU.

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class World;

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public ComponentT<Camera> {
  public:
    static constexpr std::string_view kTypeName = "Camera";

    float fieldOfView = 60;  // vertical, degrees
    // The view's centre moved on screen, in halves of the screen (+y up): a shifted lens frames a board
    // above or below the middle without tilting the camera.
    Vec2 lensShift{0};
    float nearClip = 0.05f;
    float farClip = 100;
    // The backdrop behind everything: a vertical gradient from top to bottom (sRGB).
    Color backgroundTop{0.80f, 0.86f, 0.93f, 1};
    Color backgroundBottom{0.96f, 0.91f, 0.86f, 1};

    // The first active camera found walking the scene from its roots; null when there is none.
    static Camera* Main(const World& world);

    // Screen size used by the maths below: Screen's size unless SetTargetSize gave another (0 = Screen).
    void SetTargetSize(int width, int height) {
        mTargetWidth = width;
        mTargetHeight = height;
    }
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const { return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight()); }

    // Right-handed view (the camera looks down -z of view space) and OpenGL projection.
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const { return ProjectionMatrix(Aspect()); }
    Mat4 ProjectionMatrix(float aspect) const;
    Mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }

    // x, y in pixels from the top-left corner; z the distance in front of the camera along its forward axis
    // (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // The ray from the camera's position through a screen point (pixels, top-left origin).
    Ray ScreenPointToRay(const Vec2& screen) const;

  private:
    int mTargetWidth = 0, mTargetHeight = 0;
};

}  // namespace platform
