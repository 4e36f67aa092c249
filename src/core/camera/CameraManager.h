#pragma once
// CameraManager: keeps the board on screen whatever the screen's shape, moves the camera between the gameplay
// view and the two store views, and applies the camera debug options (distance from the board centre, turn
// about the vertical axis).
//
// The fit, every frame. A portrait phone sees the board's width: the horizontal field of view is held and
// the vertical one follows the aspect. On a screen wider than that (a square or landscape window) the
// gameplay view also keeps a world box (the rods and a handle carried above them) between the level label and
// the row of buttons at the bottom: the field of view opens just enough and the lens shifts the board down
// under the label.
// The whole window stays in use (no portrait column with bars at the sides): the backdrop and the
// environment fill the sides and the board grows as large as the space under the label allows. The store
// views keep at least the portrait's height of view.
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

    // ---- The gameplay fit (scene values)
    // The box kept on screen, world units; none while min lies above max.
    platform::Vec3 KeepInViewMin{1}, KeepInViewMax{-1};
    // The UI element over the top of the board (the level label): the box stays below its bottom edge.
    platform::ObjRef TopLimit;
    // The UI row under the board (the unlock and skip buttons): the box stays above its top edge, shown or
    // not, so the board does not move when a button appears.
    platform::ObjRef BottomLimit;
    // The design's portrait, width / height: the store views never see less height than it does.
    float portraitAspect = 9.0f / 16.0f;

    // ---- Taken on the first frame
    platform::Ref<platform::Camera> camera;
    CameraStates mState = CameraStates::Gameplay;  // the pose last taken

    void Initialize(::CameraOptions& cameraOptions);
    void SetCameraState(CameraStates state);
    // Vertical field of view = 2 atan(tan(horizontalFoV / 2) * height / width), in degrees.
    void FitCamera();
    void OnValueChanged();

    // The vertical field of view that shows `horizontalDegrees` across a screen of this size.
    static float VerticalFieldOfView(float horizontalDegrees, int screenWidth, int screenHeight);

    // What the gameplay fit asks of the camera.
    struct ViewFit {
        float fieldOfView = 60;  // vertical, degrees
        float lensShiftY = 0;    // halves of the screen, +y up
    };
    // The fit for a camera at `position` and `rotation` on a screen of this size: at least the held
    // horizontal view, and the box [boxMin, boxMax] inside the screen, below `topPixels` (from the top edge),
    // above `bottomPixels` (from the bottom edge) and a small margin from the sides; the lens shifts only as
    // far as the box needs.
    static ViewFit FitBox(float horizontalDegrees, int screenWidth, int screenHeight,
                          const platform::Vec3& position, const platform::Quat& rotation,
                          const platform::Vec3& boxMin, const platform::Vec3& boxMax, float topPixels,
                          float bottomPixels);

    void Start() override;
    void Update() override { FitCamera(); }
    void OnCloned(const platform::CloneMap& map) override;
};
