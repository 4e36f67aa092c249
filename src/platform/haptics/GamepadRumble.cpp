/*
 * Turns haptic requests into motor commands for one SDL game controller. Play handles a transient
 * with a single timed command, while a pattern is copied and its first step started; Update, fed
 * with elapsed real time, then sends the later steps. Both use Connected, which keeps, opens or
 * replaces the controller, and Rumble, which makes the SDL call. A step index of -1 means no
 * waveform is running.
 */
#include "platform/haptics/GamepadRumble.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/log/Log.h"

namespace platform {

namespace {
// Scales 0..1 to SDL's 16-bit motor range, so 0.5 gives 32768. The clamp keeps out-of-range
// amplitudes from wrapping in the cast.
Uint16 Motor(float amplitude) {
    return static_cast<Uint16>(std::lround(std::clamp(amplitude, 0.0f, 1.0f) * 65535.0f));
}
}  // namespace

GamepadRumble::GamepadRumble() {
    mSubsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!mSubsystem) Log::Error(std::string("Haptics: no game controller support: ") + SDL_GetError());
}

GamepadRumble::~GamepadRumble() {
    Stop();
    if (mController) SDL_GameControllerClose(mController);
    if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

RumbleStep GamepadRumble::TransientStep(float intensity, float sharpness) {
    intensity = std::clamp(intensity, 0.0f, 1.0f);
    sharpness = std::clamp(sharpness, 0.0f, 1.0f);
    // Intensity 0.75 with sharpness 0.25 gives 0.10 s, low 0.5625 and high 0.1875.
    return {0.04f + 0.08f * (1.0f - sharpness), intensity * (1.0f - sharpness), intensity * sharpness};
}

bool GamepadRumble::Connected() {
    if (!mSubsystem) return false;
    if (mController && !SDL_GameControllerGetAttached(mController)) {
        SDL_GameControllerClose(mController);
        mController = nullptr;
        // A waveform ends with the controller it ran on; it does not carry on with one opened
        // below.
        mStep = -1;
    }
    if (!mController) {
        for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
            if (!SDL_IsGameController(i)) continue;
            mController = SDL_GameControllerOpen(i);
            if (mController) {
                const char* name = SDL_GameControllerName(mController);
                Log::Info(std::string("Haptics: rumble on ") + (name ? name : "a game controller"));
                break;
            }
        }
    }
    return mController != nullptr;
}

bool GamepadRumble::Rumble(const RumbleStep& step) {
    // Ask for a little longer than the step so the next step takes over without a gap; the last step of a
    // waveform is ended by Stop.
    const Uint32 ms = static_cast<Uint32>(std::ceil(std::max(step.seconds, 0.0f) * 1000.0f)) + 20;
    return SDL_GameControllerRumble(mController, Motor(step.low), Motor(step.high), ms) == 0;
}

void GamepadRumble::Stop() {
    if (mStep >= 0 && mController) SDL_GameControllerRumble(mController, 0, 0, 0);
    mStep = -1;
    mSteps.clear();
}

bool GamepadRumble::Play(const HapticRequest& request) {
    switch (request.type) {
        case HapticRequest::Type::Preset:
            return false;
        case HapticRequest::Type::Transient: {
            if (!request.rumble || !Connected()) return false;
            Stop();
            return Rumble(TransientStep(request.intensity, request.sharpness));
        }
        case HapticRequest::Type::Pattern: {
            if (!request.pattern || request.pattern->RumbleSeconds() <= 0 || !Connected()) return false;
            Stop();
            mSteps = request.pattern->rumble;
            mPassesLeft = request.repeat;
            mStep = 0;
            while (mSteps[mStep].seconds <= 0) ++mStep;  // RumbleSeconds() > 0: one step has time
            mStepLeft = mSteps[mStep].seconds;
            if (!Rumble(mSteps[mStep])) {
                mStep = -1;
                mSteps.clear();
                return false;
            }
            return true;
        }
    }
    return false;
}

void GamepadRumble::Update(double realSeconds) {
    if (mStep < 0) return;
    // Connected may swap in another controller and reset mStep, so the index is tested again after
    // the call.
    if (!Connected() || mStep < 0) {
        mStep = -1;
        mSteps.clear();
        return;
    }
    mStepLeft -= realSeconds;
    if (mStepLeft > 0) return;
    const int steps = static_cast<int>(mSteps.size());
    // Overrun is carried into the next step: 0.01 s left minus a 0.03 s frame gives -0.02, so a
    // following 0.1 s step starts with 0.08 s. Steps shorter than the overrun are skipped. The
    // loop ends because Play accepts only patterns with positive total time.
    while (mStepLeft <= 0) {
        if (++mStep == steps) {
            if (mPassesLeft-- <= 0) {
                Stop();
                return;
            }
            mStep = 0;
        }
        mStepLeft += std::max(mSteps[mStep].seconds, 0.0f);
    }
    RumbleStep now = mSteps[mStep];
    now.seconds = static_cast<float>(mStepLeft);
    Rumble(now);
}

}  // namespace platform
