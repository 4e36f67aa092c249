/*
 * Keeps the player's haptics choice in one flag, loaded from the preferences in Awake, and tests
 * it before each effect is passed to the platform's haptics. Every change goes through
 * SetVibrations, which keeps the flag, the two buttons and the stored value in step.
 */
#include "base/VibrationsManager.h"

#include "base/Controls.h"
#include "base/Prefs.h"
#include "platform/ui/RectTransform.h"
#include "telemetry/Tamarind.h"

using namespace platform;

namespace {
constexpr std::string_view kVibrationsKey = "Vibrations";

void MoveToX(GameObject* o, float x) {
    if (!o) return;
    if (auto* rt = o->GetComponent<RectTransform>()) rt->anchoredPosition.x = x;
}
}  // namespace

HapticPattern VibrationsManager::DefaultPowerOff() {
    HapticPattern p;
    // One continuous event of 0.3 s whose intensity is scaled by a curve from 1 to 0 over the same
    // 0.3 s: it starts at 0.9 and is near 0.45 halfway. Change the event's duration and the
    // curve's end time together.
    p.iosPattern =
        R"({"Version":1,"Pattern":[{"Event":{"Time":0,"EventType":"HapticContinuous","EventDuration":0.3,)"
        R"("EventParameters":[{"ParameterID":"HapticIntensity","ParameterValue":0.9},)"
        R"({"ParameterID":"HapticSharpness","ParameterValue":0.2}]}}],)"
        R"("ParameterCurve":[{"ParameterID":"HapticIntensityControl","Time":0,"ParameterCurveControlPoints":)"
        R"([{"Time":0,"ParameterValue":1},{"Time":0.3,"ParameterValue":0}]}]})";
    // Timings in milliseconds pair by index with the amplitudes below, so both lists need the same
    // length; amplitude 0 is a pause. The rumble steps repeat this rhythm in seconds without the
    // leading zero entry: 60 ms is 0.06.
    p.androidTimings = {0, 60, 40, 120, 40, 100};
    p.androidAmplitudes = {0, 230, 0, 150, 0, 70};
    p.rumble = {{0.06f, 0.9f, 0.5f}, {0.04f, 0, 0}, {0.12f, 0.6f, 0.25f}, {0.04f, 0, 0}, {0.1f, 0.3f, 0.1f}};
    return p;
}

void VibrationsManager::Awake() {
    mVibrationsOn = Prefs::Store().GetInt(kVibrationsKey, 1) == 1;
    ShowButtons();
    Controls::Show(IOSSettingButton.Get(), false);
    MoveToX(RestartButton.Get(), kRestartButtonX);
    // Both buttons go to the same x; they do not overlap on screen because ShowButtons keeps just
    // one of them active.
    MoveToX(VibrationsOnButton.Get(), kVibrationsButtonsX);
    MoveToX(VibrationsOffButton.Get(), kVibrationsButtonsX);
}

void VibrationsManager::ShowButtons() {
    Controls::Show(VibrationsOnButton.Get(), mVibrationsOn);
    Controls::Show(VibrationsOffButton.Get(), !mVibrationsOn);
}

void VibrationsManager::SetVibrations(bool on) {
    // Must compare before the flag is overwritten, or a change could not be told from a repeat. A
    // repeated value sends no event but still refreshes the buttons and the store. Level 1 is
    // reported when LevelNumber is not set.
    if (on != mVibrationsOn)
        Tamarind::Event(on ? "haptick_enabled" : "haptick_disabled", LevelNumber ? LevelNumber() : 1);
    mVibrationsOn = on;
    ShowButtons();
    Prefs::Store().SetInt(kVibrationsKey, on ? 1 : 0);
}

void VibrationsManager::OpenCloseHapticAndroid() {
    SetVibrations(!mVibrationsOn);
}
void VibrationsManager::OpenCloseHaptic() {
    SetVibrations(!mVibrationsOn);
}

void VibrationsManager::PlayActionMaded() {
    if (mVibrationsOn) Haptics::Instance().PlayTransient(kActionIntensity, kActionSharpness, true, "action");
}
void VibrationsManager::PlaySuccess() {
    if (mVibrationsOn) Haptics::Instance().PlayPreset(HapticPreset::Success, "success");
}
void VibrationsManager::PlayWarning() {
    if (mVibrationsOn) Haptics::Instance().PlayPreset(HapticPreset::Warning, "warning");
}
void VibrationsManager::PlayFailure() {
    if (mVibrationsOn) Haptics::Instance().PlayPreset(HapticPreset::Failure, "failure");
}
void VibrationsManager::PlayPowerOff() {
    if (mVibrationsOn) Haptics::Instance().PlayPattern(mPowerOff, 0, HapticPreset::LightImpact, "power_off");
}

// Points the copy's references at the cloned controls; otherwise the copy would keep switching the
// original's buttons. A new ObjRef member has to join this list.
void VibrationsManager::OnCloned(const CloneMap& map) {
    for (ObjRef* r : {&VibrationsOnButton, &VibrationsOffButton, &RestartButton, &IOSSettingButton})
        r->Remap(map);
}
