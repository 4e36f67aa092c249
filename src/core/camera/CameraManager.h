#pragma once
// CameraManager: keeps the board's width on screen whatever the screen's shape (the horizontal field of view
// is held, the vertical one follows the aspect), moves the camera between the gameplay view and the two store
// views, and applies the camera debug options (distance from the board centre, turn about the vertical axis).
//
// Lives on the camera's scene object next to its platform::Camera. GameManager calls Initialize at start-up;
// FitCamera runs every frame.

#include "base/Options.h"
#include "platform/render/Camera.h"
#include "platform/scene/World.h"

enum class CameraStates { Gameplay = 0, StoreRope = 1, StoreEnvironment = 2 };

class CameraManager : public platform::ComponentT<CameraManager> {
  public:
    static constexpr std::string_view kTypeName = "CameraManager";

    // ---- Set by Initialize
    ::CameraOptions* CameraOptions = nullptr;  // owned by the game manager, which outlives the scene's camera
    platform::ObjRef Camera;                   // this object
    float mCurrentAngle = 0;                   // the debug angle last applied, degrees

    // ---- Scene values
    float horizontalFoV = 45;  // degrees
    platform::ObjRef StoreRopePoint;
    platform::ObjRef NormalPoint;
    platform::ObjRef StoreEnvironmentPoint;

    // ---- Taken on the first frame
    platform::Ref<platform::Camera> camera;

    void Initialize(::CameraOptions& cameraOptions);
    void SetCameraState(CameraStates state);
    // Vertical field of view = 2 atan(tan(horizontalFoV / 2) * height / width), in degrees.
    void FitCamera();
    void OnValueChanged();

    // The vertical field of view that shows `horizontalDegrees` across a screen of this size.
    static float VerticalFieldOfView(float horizontalDegrees, int screenWidth, int screenHeight);

    void Start() override;
    void Update() override { FitCamera(); }
    void OnCloned(const platform::CloneMap& map) override;
};
