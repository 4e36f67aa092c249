#include "base/SoundManager.h"

#include <cmath>
#include <vector>

#include "base/Prefs.h"

using namespace platform;

std::string_view SoundName(Sound sound) {
    switch (sound) {
        case Sound::Lift:
            return "lift";
        case Sound::Target:
            return "target";
        case Sound::Drop:
            return "drop";
        case Sound::Refusal:
            return "refusal";
        case Sound::RopeFinished:
            return "rope_finished";
        case Sound::Coin:
            return "coin";
        case Sound::LevelPassed:
            return "level_passed";
        case Sound::OpenNow:
            return "open_now";
    }
    return "unknown";
}

namespace {

// Notes, Hz.
constexpr float kG3 = 196.0f, kBb3 = 233.08f, kC5 = 523.25f, kE5 = 659.26f, kG5 = 783.99f, kA5 = 880.0f,
                kC6 = 1046.5f, kE6 = 1318.5f;

Voice Tone(Wave wave, float start, float seconds, float freq, float gain, float decay = 3,
           float attack = 0.004f) {
    return {.wave = wave,
            .start = start,
            .seconds = seconds,
            .freq = freq,
            .gain = gain,
            .attack = attack,
            .decay = decay};
}

Voice Glide(float start, float seconds, float from, float to, float gain, float decay) {
    Voice v = Tone(Wave::Sine, start, seconds, from, gain, decay);
    v.freqEnd = to;
    return v;
}

// A puff of soft noise: the contact in a tap or a knock.
Voice Breath(float start, float seconds, float lowpass, float gain, uint32_t seed) {
    Voice v = Tone(Wave::Noise, start, seconds, 0, gain, 2.5f, 0.002f);
    v.lowpass = lowpass;
    v.seed = seed;
    return v;
}

Voice Soft(Voice v, float lowpass) {
    v.lowpass = lowpass;
    return v;
}

}  // namespace

// Quiet and round: sines and low-passed triangles, no square edges; peaks well under a third of full scale
// so that a handful at once stays clear of the mixer's limiter.
SoundDef SoundManager::Effect(Sound sound, int variant) {
    SoundDef d;
    std::vector<Voice>& v = d.voices;
    switch (sound) {
        case Sound::Lift:  // a short rising "bloop"
            v.push_back(Glide(0, 0.10f, 300, 560, 0.26f, 2.2f));
            v.push_back(Soft(Tone(Wave::Triangle, 0, 0.08f, 600, 0.05f), 2000));
            break;
        case Sound::Target:  // a light tick
            v.push_back(Tone(Wave::Sine, 0, 0.05f, kA5, 0.13f, 3, 0.002f));
            v.push_back(Breath(0, 0.02f, 3000, 0.04f, 11));
            break;
        case Sound::Drop:  // a falling wooden "thock"
            v.push_back(Glide(0, 0.13f, 420, 210, 0.30f, 2.5f));
            v.push_back(Breath(0, 0.018f, 1800, 0.10f, 23));
            v.push_back(Soft(Tone(Wave::Triangle, 0, 0.10f, 210, 0.06f), 900));
            break;
        case Sound::Refusal:  // two low, soft notes going down: "uh-uh"
            v.push_back(Soft(Tone(Wave::Triangle, 0, 0.09f, kBb3, 0.20f, 2, 0.006f), 1200));
            v.push_back(Soft(Tone(Wave::Triangle, 0.10f, 0.13f, kG3, 0.20f, 2, 0.006f), 1000));
            break;
        case Sound::RopeFinished:  // a rising bell arpeggio that rings out
            for (int i = 0; i < 3; ++i) {
                const float f = i == 0 ? kG5 : i == 1 ? kC6 : kE6;
                v.push_back(Tone(Wave::Sine, 0.05f * i, 0.35f, f, 0.12f, 3.5f));
                v.push_back(Tone(Wave::Sine, 0.05f * i, 0.2f, 2 * f, 0.03f, 4));
            }
            break;
        case Sound::Coin: {  // a bright "ting", a step higher for each coin of a quick run
            constexpr int kSteps[kCoinPitches] = {0, 2, 4, 7};  // semitones
            const int step = kSteps[((variant % kCoinPitches) + kCoinPitches) % kCoinPitches];
            const float f = kE6 * std::pow(2.0f, static_cast<float>(step) / 12.0f);
            v.push_back(Tone(Wave::Sine, 0, 0.12f, f, 0.10f, 4, 0.002f));
            v.push_back(Tone(Wave::Sine, 0, 0.08f, 1.5f * f, 0.05f, 4, 0.002f));
            break;
        }
        case Sound::LevelPassed: {  // a major arpeggio up to the octave, the last note held
            const float notes[] = {kC5, kE5, kG5, kC6};
            for (int i = 0; i < 4; ++i) {
                const float seconds = i == 3 ? 0.30f : 0.16f;
                v.push_back(Soft(Tone(Wave::Triangle, 0.07f * i, seconds, notes[i], 0.12f, 2.5f), 3000));
                v.push_back(Tone(Wave::Sine, 0.07f * i, seconds, notes[i], 0.08f, 2.5f));
            }
            break;
        }
        case Sound::OpenNow:  // a sparkle sweeping up into a two-note bell
            v.push_back(Glide(0, 0.12f, 660, 1320, 0.12f, 1.5f));
            v.push_back(Breath(0, 0.20f, 6000, 0.02f, 37));
            v.push_back(Tone(Wave::Sine, 0.10f, 0.28f, kA5, 0.11f, 3));
            v.push_back(Tone(Wave::Sine, 0.10f, 0.28f, kE6, 0.08f, 3));
            break;
    }
    return d;
}

const SoundClip& SoundManager::Clip(Sound sound, int variant) {
    // One clip per effect, the coin once per pitch; all rendered on first use.
    static const std::vector<SoundClip> clips = [] {
        std::vector<SoundClip> c;
        for (int s = 0; s < kSoundCount; ++s) {
            const auto kind = static_cast<Sound>(s);
            const int variants = kind == Sound::Coin ? kCoinPitches : 1;
            for (int k = 0; k < variants; ++k)
                c.push_back(MakeClip(std::string(SoundName(kind)), Effect(kind, k)));
        }
        return c;
    }();
    size_t index = 0;
    for (int s = 0; s < static_cast<int>(sound); ++s)
        index += static_cast<Sound>(s) == Sound::Coin ? kCoinPitches : 1;
    if (sound == Sound::Coin)
        index += static_cast<size_t>(((variant % kCoinPitches) + kCoinPitches) % kCoinPitches);
    return clips[index];
}

void SoundManager::Awake() {
    mSoundsOn = Prefs::Store().GetInt(kSoundsKey, 1) == 1;
    Clip(Sound::Lift);  // render now rather than at the first lift
}

void SoundManager::SetSounds(bool on) {
    mSoundsOn = on;
    Prefs::Store().SetInt(kSoundsKey, on ? 1 : 0);
}

void SoundManager::Play(Sound sound) {
    if (!mSoundsOn) return;
    int variant = 0;
    if (sound == Sound::Coin) {
        // Coins less than a quarter second apart are one run.
        constexpr double kRunGap = 0.25;
        const double now = GetWorld().Time().realTime;
        mCoinRun = mLastCoinTime >= 0 && now - mLastCoinTime < kRunGap ? mCoinRun + 1 : 0;
        mLastCoinTime = now;
        variant = mCoinRun;
    }
    Audio::Instance().Play(Clip(sound, variant));
}
