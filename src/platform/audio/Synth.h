#pragma once
// A small deterministic synthesiser: a sound is a few voices (sine, triangle or filtered noise), each with
// its own start, length, pitch glide and envelope, rendered to mono float samples at kSampleRate.
//
//   SoundDef pop;
//   pop.voices.push_back({.wave = Wave::Sine, .seconds = 0.09f, .freq = 330, .freqEnd = 520, .gain = 0.2f});
//   std::vector<float> pcm = Render(pop);   // pop.Seconds() * kSampleRate samples
//
// Every voice starts and ends at silence (a linear rise over `attack`, then a fall shaped by `decay` that
// reaches zero at the voice's end), so a sound never clicks at its edges. Noise comes from the voice's own
// seed, never from a shared random source: the same definition renders the same samples, always.

#include <cstdint>
#include <vector>

namespace platform {

// Samples per second of every rendered sound and of the mix.
constexpr int kSampleRate = 48000;

enum class Wave { Sine, Triangle, Noise };

struct Voice {
    Wave wave = Wave::Sine;
    float start = 0;         // seconds into the sound
    float seconds = 0.1f;    // length
    float freq = 440;        // Hz at the start (unused by noise)
    float freqEnd = 0;       // Hz at the end, an even glide in pitch; 0 keeps `freq`
    float gain = 0.2f;       // peak amplitude, 0..1
    float attack = 0.005f;   // seconds of the rise from silence
    float decay = 3;         // shape of the fall after the attack: (1 - u)^decay, u from 0 to 1
    float lowpass = 0;       // Hz, a one-pole low-pass over the wave (softens noise); 0 none
    uint32_t seed = 0x9e37;  // noise
};

struct SoundDef {
    std::vector<Voice> voices;
    // The end of the last voice, seconds.
    float Seconds() const;
};

// The sound's samples: Seconds() * sampleRate of them (whole samples up), the voices summed (not limited).
std::vector<float> Render(const SoundDef& sound, int sampleRate = kSampleRate);

}  // namespace platform
