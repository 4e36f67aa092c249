#include "core/camera/CameraManager.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/input/Screen.h"
#include "platform/ui/UiLayout.h"

using namespace platform;

float CameraManager::VerticalFieldOfView(float horizontalDegrees, int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return horizontalDegrees;
    const float halfH = glm::radians(horizontalDegrees) / 2;
    return glm::degrees(2 * std::atan(std::tan(halfH) * static_cast<float>(screenHeight) / screenWidth));
}

CameraManager::ViewFit CameraManager::FitBox(float horizontalDegrees, int screenWidth, int screenHeight,
                                             const Vec3& position, const Quat& rotation, const Vec3& boxMin,
                                             const Vec3& boxMax, float topPixels, float bottomPixels) {
    ViewFit fit;
    fit.fieldOfView = VerticalFieldOfView(horizontalDegrees, screenWidth, screenHeight);
    if (screenWidth <= 0 || screenHeight <= 0 || boxMin.x > boxMax.x) return fit;
    const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
    // Where the box may lie, in normalised screen coordinates (-1 bottom .. 1 top): between the limits and at
    // least 2 % of the screen from the top and bottom edges; across the whole width (the portrait's held view
    // reaches the outer rods' centres and no further). In a window so low that the limits leave less than
    // 30 % of its height, the bottom row gives way first (its buttons are seldom shown), then the label.
    constexpr float kLeast = 0.6f;
    const float edge = -1 + 2 * 0.02f;
    float bottom = std::min(-1 + 2 * (std::max(bottomPixels, 0.02f * h) / h), 0.0f);
    const float labelEdge = 1 - 2 * (std::max(topPixels, 0.02f * h) / h);
    if (labelEdge - bottom < kLeast) bottom = std::min(edge, labelEdge - kLeast);
    const float top = std::max(labelEdge, bottom + kLeast);
    const float side = 1;
    const Vec3 forward = rotation * Vec3(0, 0, 1), up = rotation * Vec3(0, 1, 0),
               right = rotation * Vec3(1, 0, 0);
    // Each corner's direction from the camera as tangents over the view axis.
    float yMin = 1e9f, yMax = -1e9f, xMax = 0;
    bool any = false;
    for (int k = 0; k < 8; ++k) {
        const Vec3 c((k & 1) ? boxMax.x : boxMin.x, (k & 2) ? boxMax.y : boxMin.y,
                     (k & 4) ? boxMax.z : boxMin.z);
        const Vec3 rel = c - position;
        const float depth = glm::dot(rel, forward);
        if (depth < 1e-3f) continue;  // behind the camera: no field of view shows it
        yMin = std::min(yMin, glm::dot(rel, up) / depth);
        yMax = std::max(yMax, glm::dot(rel, up) / depth);
        xMax = std::max(xMax, std::abs(glm::dot(rel, right)) / depth);
        any = true;
    }
    if (!any) return fit;
    const float aspect = w / h;
    float t = std::tan(glm::radians(fit.fieldOfView) / 2);
    t = std::max({t, (yMax - yMin) / (top - bottom), xMax / (aspect * side)});
    // A point's height on screen is its tangent / t + shift: the shift nearest to none that keeps the box
    // between bottom and top.
    const float lo = bottom - yMin / t, hi = top - yMax / t;
    fit.lensShiftY = std::clamp(0.0f, lo, std::max(lo, hi));
    fit.fieldOfView = glm::degrees(2 * std::atan(t));
    return fit;
}

void CameraManager::Initialize(::CameraOptions& cameraOptions) {
    CameraOptions = &cameraOptions;
    Camera = &Object();
    // Through a handle: the notification may outlive this component in a test or a scene change.
    Ref<CameraManager> self(this);
    cameraOptions.OnValueChanged.push_back([self] {
        if (CameraManager* m = self.Get()) m->OnValueChanged();
    });
    // Fitted before the first level is built: what is placed over a rod at the start (the lesson's hand)
    // must see the view the frames will show.
    if (!camera) camera = Object().GetComponent<platform::Camera>();
    FitCamera();
}

void CameraManager::Start() {
    if (!camera) camera = Object().GetComponent<platform::Camera>();
}

void CameraManager::SetCameraState(CameraStates state) {
    GameObject* cam = Camera.Get();
    if (!cam) return;
    GameObject* pose = nullptr;
    switch (state) {
        case CameraStates::Gameplay:
            pose = NormalPoint.Get();
            break;
        case CameraStates::StoreRope:
            pose = StoreRopePoint.Get();
            break;
        case CameraStates::StoreEnvironment:
            pose = StoreEnvironmentPoint.Get();
            break;
        default:
            return;
    }
    if (!pose) return;
    mState = state;
    cam->SetPosition(pose->Position());
    cam->SetRotation(pose->Rotation());
}

void CameraManager::FitCamera() {
    platform::Camera* c = camera.Get();
    if (!c) return;
    const int w = Screen::Width(), h = Screen::Height();
    if (mState != CameraStates::Gameplay) {
        // The store's pieces are framed for the portrait: a wider screen sees the portrait's height.
        const float portrait =
            portraitAspect > 0
                ? VerticalFieldOfView(horizontalFoV, static_cast<int>(portraitAspect * 1000), 1000)
                : 0;
        c->fieldOfView = std::max(VerticalFieldOfView(horizontalFoV, w, h), portrait);
        c->lensShift = Vec2(0);
        return;
    }
    float topPixels = 0, bottomPixels = 0;
    UiRect r;
    if (const GameObject* limit = TopLimit.Get();
        limit && limit->ActiveInHierarchy() && UiScreenRect(*limit, w, h, r))
        topPixels = r.max.y + 0.01f * h;
    if (const GameObject* limit = BottomLimit.Get(); limit && UiScreenRect(*limit, w, h, r))
        bottomPixels = h - r.min.y + 0.01f * h;
    const GameObject& o = c->Object();
    const ViewFit fit = FitBox(horizontalFoV, w, h, o.Position(), o.Rotation(), KeepInViewMin, KeepInViewMax,
                               topPixels, bottomPixels);
    c->fieldOfView = fit.fieldOfView;
    c->lensShift = Vec2(0, fit.lensShiftY);
}

void CameraManager::OnValueChanged() {
    GameObject* cam = Camera.Get();
    if (!cam || !CameraOptions) return;
    const Vec3 origin(0);
    // 1. Along the line from the board centre through the camera, to the new distance.
    const Vec3 p = cam->Position();
    const float len = glm::length(p);
    const Vec3 dir = len > 1e-6f ? p / len : -cam->Forward();
    cam->SetPosition(origin + dir * CameraOptions->OffsetLength());
    // 2. Turn about the vertical axis through the centre by the change of angle.
    const float angle = CameraOptions->Angle();
    if (angle != mCurrentAngle) {
        cam->RotateAround(origin, Vec3(0, 1, 0), angle - mCurrentAngle);
        mCurrentAngle = angle;
    }
    // 3. Face the centre.
    cam->LookAt(origin);
}

void CameraManager::OnCloned(const CloneMap& map) {
    Camera.Remap(map);
    StoreRopePoint.Remap(map);
    NormalPoint.Remap(map);
    StoreEnvironmentPoint.Remap(map);
    TopLimit.Remap(map);
    BottomLimit.Remap(map);
    camera.Remap(map);
}
