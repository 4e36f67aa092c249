#pragma once
// Mixes playing sounds into one mono stream that never clips.
//
// Each started sound plays from its first sample to its last; the sum goes through a limiter whose gain
// drops at once when a sample would pass kCeiling and recovers over about kReleaseSeconds. A lone sound below
// the ceiling comes out sample for sample as rendered. At most kMaxVoices play at once; starting another
// drops the one that started first.
//
//   Mixer mixer;
//   mixer.Start(clip.pcm);
//   mixer.Mix(buffer, frames);   // writes `frames` samples

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/audio/Synth.h"

namespace platform {

using Pcm = std::shared_ptr<const std::vector<float>>;

class Mixer {
  public:
    static constexpr int kMaxVoices = 16;
    static constexpr float kCeiling = 0.89f;  // about -1 dB below full scale
    static constexpr float kReleaseSeconds = 0.08f;

    explicit Mixer(int sampleRate = kSampleRate);

    void Start(Pcm pcm);
    // Writes the next `frames` samples of the mix into `out` (silence when nothing plays).
    void Mix(float* out, size_t frames);
    bool Idle() const { return mPlaying.empty(); }
    int Voices() const { return static_cast<int>(mPlaying.size()); }
    // Samples until every playing sound has ended.
    size_t SamplesLeft() const;
    void Clear();

  private:
    struct Playing {
        Pcm pcm;
        size_t next = 0;
    };
    std::vector<Playing> mPlaying;  // in the order they started
    std::vector<float> mSum;
    float mGain = 1;     // the limiter's
    float mRecover = 0;  // share of the way back to 1 per sample
};

}  // namespace platform
