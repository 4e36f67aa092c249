#pragma once
// Haptic feedback for every noticeable action, and the player's on/off choice ("Vibrations", 1 on, 0 off,
// any other stored value off; on until read).
//
//   PlayActionMaded()  a handle picked, a target chosen, a handle set down, each move of the animated build:
//                      a transient tap (intensity 0.75, sharpness 0.25), also as gamepad rumble
//   PlaySuccess()      a coin arriving in the wallet, each puff: the success preset
//   PlayWarning()      the chosen target rod is full: the warning preset
//   PlayFailure()      an overstretched rope turned back: the failure preset
//   PlayPowerOff()     a rope finished: the authored pattern once, the light-impact preset where patterns
//                      cannot play
// Each does nothing while haptics are off. Presets never fall back to a plain vibration or to rumble.
//
// Two controls change the choice: the on/off buttons of the game screen (OpenCloseHapticAndroid) and the
// settings panel's switch (SetVibrations with the switch's new state). Both store at once, send
// "haptick_enabled" / "haptick_disabled" with the level number and show the button of the new state.

#include <functional>
#include <string_view>

#include "platform/haptics/Haptics.h"
#include "platform/scene/World.h"

class VibrationsManager : public platform::ComponentT<VibrationsManager> {
  public:
    static constexpr std::string_view kTypeName = "VibrationsManager";
    static constexpr float kActionIntensity = 0.75f;
    static constexpr float kActionSharpness = 0.25f;
    // Where the top-bar controls go at start (anchored x, canvas units).
    static constexpr float kRestartButtonX = 25.0f;
    static constexpr float kVibrationsButtonsX = 160.0f;

    // ---- Set in the scene
    platform::HapticPattern mPowerOff = DefaultPowerOff();
    platform::ObjRef VibrationsOnButton;
    platform::ObjRef VibrationsOffButton;
    platform::ObjRef RestartButton;
    platform::ObjRef IOSSettingButton;
    // The player-facing level number for the on/off events (the level manager's counter + 1).
    std::function<int()> LevelNumber;

    // ---- The choice
    bool VibrationsOn() const { return mVibrationsOn; }
    // Sets the choice: stores it, shows the matching button and, when it changes, sends the event.
    void SetVibrations(bool on);
    // The on/off buttons' action: the other state.
    void OpenCloseHapticAndroid();
    // The other state, for controls that show the state themselves.
    void OpenCloseHaptic();

    // ---- Haptics
    void PlayActionMaded();
    void PlaySuccess();
    void PlayWarning();
    void PlayFailure();
    void PlayPowerOff();

    // The finished-rope pattern: a firm thump that fades out, in each device's form.
    static platform::HapticPattern DefaultPowerOff();

    void Awake() override;
    void OnCloned(const platform::CloneMap& map) override;

  private:
    void ShowButtons();

    bool mVibrationsOn = true;
};
