#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

float SoundDef::Seconds() const {
    float end = 0;
    for (const Voice& v : voices) end = std::max(end, std::max(v.start, 0.0f) + std::max(v.seconds, 0.0f));
    return end;
}

namespace {

// Samples in `seconds`: whole samples up, so a length given in floats that lands a hair past a whole sample
// (0.09f s is 4320.0002 samples) does not gain one.
size_t SampleCount(double seconds, int rate) {
    return static_cast<size_t>(std::max(0.0, std::ceil(seconds * rate - 1e-3)));
}

// The envelope at `t` seconds into a voice of `seconds`: 0 at both ends, 1 at the end of the attack.
double Envelope(const Voice& v, double t, double seconds) {
    const double attack = std::clamp(static_cast<double>(v.attack), 0.0, seconds);
    if (t < attack) return t / attack;
    const double fall = seconds - attack;
    if (fall <= 0) return 0;
    const double u = std::clamp((t - attack) / fall, 0.0, 1.0);
    return std::pow(1.0 - u, std::max(static_cast<double>(v.decay), 0.1));
}

// A triangle of period 1 through 0 at phase 0, peaks of +-1 at a quarter and three quarters.
double Triangle(double phase) {
    const double p = phase - std::floor(phase);
    return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
}

// xorshift32: a voice's own stream of noise, the same for the same seed.
struct Noise {
    uint32_t state;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
};

void AddVoice(const Voice& v, int rate, std::vector<float>& out) {
    const double seconds = std::max(v.seconds, 0.0f);
    const size_t first = static_cast<size_t>(std::llround(std::max(v.start, 0.0f) * rate));
    const size_t count = SampleCount(seconds, rate);
    if (count == 0 || v.gain == 0) return;
    const double f0 = std::max(v.freq, 0.0f);
    const double f1 = v.freqEnd > 0 ? v.freqEnd : f0;
    // One-pole low-pass: y += a (x - y).
    const double a = v.lowpass > 0 ? 1.0 - std::exp(-2.0 * std::numbers::pi * v.lowpass / rate) : 1.0;
    Noise noise{v.seed ? v.seed : 1u};
    double phase = 0;  // in periods
    double y = 0;
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0;
        switch (v.wave) {
            case Wave::Sine:
                x = std::sin(2.0 * std::numbers::pi * phase);
                break;
            case Wave::Triangle:
                x = Triangle(phase);
                break;
            case Wave::Noise:
                x = noise.Next();
                break;
        }
        // The pitch glides evenly in octaves from f0 to f1 over the voice.
        const double f = f0 > 0 && f1 > 0 ? f0 * std::pow(f1 / f0, t / seconds) : f0;
        phase += f / rate;
        phase -= std::floor(phase);
        y += a * (x - y);
        out[first + i] += static_cast<float>(y * v.gain * Envelope(v, t, seconds));
    }
}

}  // namespace

std::vector<float> Render(const SoundDef& sound, int sampleRate) {
    sampleRate = std::max(sampleRate, 1);
    std::vector<float> out(SampleCount(sound.Seconds(), sampleRate), 0.0f);
    for (const Voice& v : sound.voices) AddVoice(v, sampleRate, out);
    return out;
}

}  // namespace platform
