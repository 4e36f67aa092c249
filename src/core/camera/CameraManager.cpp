#include "core/camera/CameraManager.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/input/Screen.h"

using namespace platform;

float CameraManager::VerticalFieldOfView(float horizontalDegrees, int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return horizontalDegrees;
    const float halfH = glm::radians(horizontalDegrees) / 2;
    return glm::degrees(2 * std::atan(std::tan(halfH) * static_cast<float>(screenHeight) / screenWidth));
}

void CameraManager::Initialize(::CameraOptions& cameraOptions) {
    CameraOptions = &cameraOptions;
    Camera = &Object();
    // Through a handle: the notification may outlive this component in a test or a scene change.
    Ref<CameraManager> self(this);
    cameraOptions.OnValueChanged.push_back([self] {
        if (CameraManager* m = self.Get()) m->OnValueChanged();
    });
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
    cam->SetPosition(pose->Position());
    cam->SetRotation(pose->Rotation());
}

void CameraManager::FitCamera() {
    platform::Camera* c = camera.Get();
    if (!c) return;
    c->fieldOfView = VerticalFieldOfView(horizontalFoV, Screen::Width(), Screen::Height());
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
    camera.Remap(map);
}
