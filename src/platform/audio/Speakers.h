#pragma once
// The computer's speakers, through SDL2's audio queue.
//
// Mixing happens on the main thread: each Update tops the device's queue up to a little more than two frames
// of real time (at least kMinQueueSeconds), so a sound started this frame is heard within about that much.
// Nothing is queued while nothing plays. With no audio device (a display-less machine, CI under Xvfb) one
// line is logged and every sound is declined, so records never claim a sound that was not heard.

#include <string_view>

#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"

namespace platform {

class Speakers : public AudioOutput {
  public:
    static constexpr double kMinQueueSeconds = 0.045;
    static constexpr double kMaxQueueSeconds = 0.2;

    // Starts SDL's audio subsystem (its own reference) and opens the default device.
    Speakers();
    ~Speakers() override;
    Speakers(const Speakers&) = delete;
    Speakers& operator=(const Speakers&) = delete;

    std::string_view Name() const override { return "speakers"; }
    bool Play(const SoundClip& clip) override;
    void Update(double realSeconds) override;

    bool Open() const { return mDevice != 0; }

  private:
    bool mSubsystem = false;
    unsigned mDevice = 0;  // SDL_AudioDeviceID, 0 when none
    Mixer mMixer;
    std::vector<float> mBuffer;
};

}  // namespace platform
