#pragma once
// The rumble of a connected game controller, through SDL2.
//
// Plays transients that ask for rumble and the gamepad waveform of patterns. Presets are phone engine effects
// with no rumble form, so it declines them (Play answers false) rather than buzz something else. With no
// controller attached, or one without rumble motors, every request is declined.
//
// The first attached game controller is used; when it goes, the next one found is taken. Waveforms advance
// in Update with seconds of real time.

#include <string_view>

#include "platform/haptics/Haptics.h"

struct _SDL_GameController;

namespace platform {

class GamepadRumble : public HapticBackend {
  public:
    // Starts SDL's game controller subsystem (its own reference; video is not needed).
    GamepadRumble();
    ~GamepadRumble() override;
    GamepadRumble(const GamepadRumble&) = delete;
    GamepadRumble& operator=(const GamepadRumble&) = delete;

    std::string_view Name() const override { return "gamepad"; }
    bool Play(const HapticRequest& request) override;
    void Update(double realSeconds) override;

    // A controller is attached and open (opens the first one found when none is).
    bool Connected();
    // A waveform is running.
    bool Playing() const { return mStep >= 0; }

    // A transient's rumble: the heavy motor carries the soft part, the light motor the sharp part; softer
    // taps last longer. Amplitudes 0..1, seconds.
    static RumbleStep TransientStep(float intensity, float sharpness);

  private:
    bool Rumble(const RumbleStep& step);
    void Stop();

    bool mSubsystem = false;
    _SDL_GameController* mController = nullptr;
    // The running waveform (a copy: the pattern's owner may change it while it plays).
    std::vector<RumbleStep> mSteps;
    int mStep = -1;        // index into mSteps, -1 when idle
    int mPassesLeft = 0;   // passes after the current one
    double mStepLeft = 0;  // seconds left in the current step
};

}  // namespace platform
