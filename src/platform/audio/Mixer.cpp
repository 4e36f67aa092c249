#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform {

Mixer::Mixer(int sampleRate) {
    mRecover = 1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))));
}

void Mixer::Start(Pcm pcm) {
    if (!pcm || pcm->empty()) return;
    if (static_cast<int>(mPlaying.size()) >= kMaxVoices) mPlaying.erase(mPlaying.begin());
    mPlaying.push_back({std::move(pcm), 0});
}

size_t Mixer::SamplesLeft() const {
    size_t left = 0;
    for (const Playing& p : mPlaying) left = std::max(left, p.pcm->size() - p.next);
    return left;
}

void Mixer::Clear() {
    mPlaying.clear();
    mGain = 1;
}

void Mixer::Mix(float* out, size_t frames) {
    if (!out || frames == 0) return;
    mSum.assign(frames, 0.0f);
    for (Playing& p : mPlaying) {
        const size_t n = std::min(frames, p.pcm->size() - p.next);
        const float* src = p.pcm->data() + p.next;
        for (size_t i = 0; i < n; ++i) mSum[i] += src[i];
        p.next += n;
    }
    std::erase_if(mPlaying, [](const Playing& p) { return p.next >= p.pcm->size(); });

    for (size_t i = 0; i < frames; ++i) {
        const float s = mSum[i];
        const float a = std::fabs(s);
        // Instant attack: the gain that puts this sample on the ceiling. Then a smooth way back to 1, which a
        // gain already at 1 never leaves.
        if (a * mGain > kCeiling) mGain = kCeiling / a;
        float y = s * mGain;
        y = std::clamp(y, -kCeiling, kCeiling);  // rounding of the division above
        out[i] = y;
        if (mGain < 1) {
            mGain += (1.0f - mGain) * mRecover;
            if (mGain > 0.99999f) mGain = 1;  // the last step would take for ever in floats
        }
    }
}

}  // namespace platform
