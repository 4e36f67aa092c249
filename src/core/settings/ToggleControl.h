#pragma once
// A switch of the settings panel (the haptics, the sounds): a track that changes colour, a knob that slides
// and an icon for each state that cross-fade. A tap starts the animation; the setting changes when it ends,
// to the switch's new state, after about 1 / (4 x speed) seconds. Each time the switch is shown it takes the
// current setting and an unfinished animation starts over from there; while it stands still it follows the
// setting, which the on/off buttons may change. The switch drives `sounds` when it is set, else `vibrations`.

#include <optional>

#include "platform/math/Math.h"
#include "platform/scene/World.h"

class SoundManager;
class VibrationsManager;
namespace platform {
class Image;
class RectTransform;
}  // namespace platform

class ToggleControl : public platform::ComponentT<ToggleControl> {
  public:
    static constexpr std::string_view kTypeName = "ToggleControl";

    // ---- Set in the scene
    bool isOn = false;
    platform::Color onColorBg{0.31f, 0.75f, 0.56f, 1};
    platform::Color offColorBg{0.78f, 0.80f, 0.85f, 1};
    platform::Ref<platform::Image> toggleBgImage;
    platform::Ref<platform::RectTransform> toggle;
    platform::ObjRef handle;
    float handleOffset = 8;  // canvas units between the knob and the track's ends
    platform::ObjRef onIcon;
    platform::ObjRef offIcon;
    float speed = 1.5f;  // progress per second, per blend (four blends a frame)
    platform::Ref<::VibrationsManager> vibrations;
    platform::Ref<::SoundManager> sounds;

    // ---- Taken when created
    platform::Ref<platform::RectTransform> handleTransform;
    float handleSize = 0;
    float onPosX = 0;
    float offPosX = 0;

    // ---- Animation
    float t = 0;  // progress of this switch's animation
    bool switching = false;

    // The switch's own tap.
    void Switching();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    // The setting this switch shows, when it has one.
    std::optional<bool> Setting() const;
    void ShowSetting();
    void Toggle(bool from);
    void Advance();
    void SmoothColor(bool from);
    void Transparency(const platform::ObjRef& icon, float a, float b);
    void SmoothMove(bool from);
    void StopSwitching();
    void DoYourStaff();
    float X(bool on) const { return on ? onPosX : offPosX; }

    float mDt = 0;
};
