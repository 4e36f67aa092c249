/*
 * Runs a two-state switch that reads its state from the sound or vibration manager and writes it
 * back when its animation ends. Switching only raises a flag; Update then calls Toggle each frame,
 * which blends colour, icons and knob from the old state to the other one. All blends share the
 * progress `t`, and isOn keeps the old state until StopSwitching flips it.
 */
#include "core/settings/ToggleControl.h"

#include <algorithm>

#include "base/Controls.h"
#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

using namespace platform;

namespace {

Color Mix(const Color& a, const Color& b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

void SetGroupAlpha(GameObject* icon, float alpha) {
    if (!icon) return;
    if (auto* g = icon->GetComponent<CanvasGroup>()) g->alpha = alpha;
}
}  // namespace

// The knob rests at equal distances either side of zero, on at the negative end. A track 100 wide,
// a knob 40 wide and an offset of 8 give x = 50 - 20 - 8 = 22, so on is -22 and off is 22.
void ToggleControl::Awake() {
    if (GameObject* h = handle.Get()) handleTransform = h->GetComponent<RectTransform>();
    const RectTransform* knob = handleTransform.Get();
    const RectTransform* track = toggle.Get();
    handleSize = knob ? knob->sizeDelta.x : 0;
    const float x = (track ? track->sizeDelta.x : 0) / 2 - handleSize / 2 - handleOffset;
    onPosX = -x;
    offPosX = x;
}

void ToggleControl::OnEnable() {
    t = 0;
    ShowSetting();
}

// Empty when neither manager is set; ShowSetting then keeps isOn as it stands.
std::optional<bool> ToggleControl::Setting() const {
    if (const SoundManager* s = sounds.Get()) return s->SoundsOn();
    if (const VibrationsManager* v = vibrations.Get()) return v->VibrationsOn();
    return std::nullopt;
}

void ToggleControl::ShowSetting() {
    if (const std::optional<bool> on = Setting()) isOn = *on;
    if (Image* bg = toggleBgImage.Get()) bg->color = isOn ? onColorBg : offColorBg;
    if (RectTransform* knob = handleTransform.Get()) knob->anchoredPosition = Vec2(X(isOn), 0);
    Controls::Show(onIcon.Get(), isOn);
    Controls::Show(offIcon.Get(), !isOn);
    // A fade may have left this icon partly or wholly transparent, so being active is not enough
    // to make it visible.
    SetGroupAlpha(isOn ? onIcon.Get() : offIcon.Get(), 1);
}

// A tap during the animation changes nothing: `t` runs on and the direction stays.
void ToggleControl::Switching() {
    switching = true;
}

void ToggleControl::Update() {
    if (!switching) {
        // The on/off buttons may change the setting while the panel is open: the switch follows.
        if (const std::optional<bool> on = Setting(); on && *on != isOn) ShowSetting();
        return;
    }
    // Read once, so that the four Advance calls of this frame take equal steps.
    mDt = GetWorld().Time().deltaTime;
    Toggle(isOn);
}

// Called by each blend, so a frame adds 4 x speed x mDt. At speed 1.5 and 0.01 s a call adds
// 0.015: the colour is drawn at 0.015, the icons at 0.03 and 0.045, the knob at 0.06.
void ToggleControl::Advance() {
    t += speed * mDt;
}

void ToggleControl::Toggle(bool from) {
    GameObject* on = onIcon.Get();
    GameObject* off = offIcon.Get();
    // Both icons must be active to cross-fade; a missing icon does not count as hidden.
    if ((on && !on->ActiveSelf()) || (off && !off->ActiveSelf())) {
        Controls::Show(on, true);
        Controls::Show(off, true);
    }
    SmoothColor(from);
    // The current state's icon fades out, the other's in.
    Transparency(from ? onIcon : offIcon, 1, 0);
    Transparency(from ? offIcon : onIcon, 0, 1);
    SmoothMove(from);
    StopSwitching();
}

void ToggleControl::SmoothColor(bool from) {
    Advance();
    if (Image* bg = toggleBgImage.Get())
        bg->color = Mix(from ? onColorBg : offColorBg, from ? offColorBg : onColorBg, Clamp01(t));
}

void ToggleControl::Transparency(const ObjRef& icon, float a, float b) {
    Advance();
    SetGroupAlpha(icon.Get(), a + (b - a) * Clamp01(t));
}

// With ends at 22 (off) and -22 (on), switching on at t = 0.25 puts the knob at 22 - 44 x 0.25 =
// 11.
void ToggleControl::SmoothMove(bool from) {
    Advance();
    if (RectTransform* knob = handleTransform.Get())
        knob->anchoredPosition = Vec2(X(from) + (X(!from) - X(from)) * Clamp01(t), 0);
}

// The flip comes before DoYourStaff, which writes isOn to the manager.
void ToggleControl::StopSwitching() {
    if (t <= 1) return;
    switching = false;
    t = 0;
    isOn = !isOn;
    DoYourStaff();
}

void ToggleControl::DoYourStaff() {
    // The switch's new state, not a flip: the on/off buttons may have changed the setting meanwhile.
    if (SoundManager* s = sounds.Get())
        s->SetSounds(isOn);
    else if (VibrationsManager* v = vibrations.Get())
        v->SetVibrations(isOn);
}

void ToggleControl::OnCloned(const CloneMap& map) {
    toggleBgImage.Remap(map);
    toggle.Remap(map);
    handle.Remap(map);
    onIcon.Remap(map);
    offIcon.Remap(map);
    vibrations.Remap(map);
    sounds.Remap(map);
    handleTransform.Remap(map);
}
