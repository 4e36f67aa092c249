#pragma once
// Sound effects for the moments the player should hear, and the player's on/off choice ("Sounds", 1 on, 0
// off, any other stored value off; on until read). Sounds follow only their own switch, never the haptics'.
//
//   Lift          a handle picked up from its rod
//   Target        a target rod chosen (tap mode), or the hold released over one
//   Drop          a handle set down in its new slot
//   Refusal       a move refused: the target rod is full, or an overstretched rope turns the move back
//   RopeFinished  a rope finished: it begins to shrink
//   Coin          a coin arriving in the wallet
//   LevelPassed   the level is won (with the confetti)
//   OpenNow       the store's open-now unlocked an item
//
// Every effect is synthesised once when the manager is created (see Effect for the recipes); playing one
// costs nothing but the mix.

#include <array>
#include <string_view>

#include "platform/audio/Audio.h"
#include "platform/scene/World.h"

enum class Sound { Lift, Target, Drop, Refusal, RopeFinished, Coin, LevelPassed, OpenNow };
inline constexpr int kSoundCount = 8;
// The name in records: "lift", "target", "drop", "refusal", "rope_finished", "coin", "level_passed",
// "open_now".
std::string_view SoundName(Sound sound);

class SoundManager : public platform::ComponentT<SoundManager> {
  public:
    static constexpr std::string_view kTypeName = "SoundManager";
    static constexpr std::string_view kSoundsKey = "Sounds";
    // Coins come in quick runs; each one in a run is a step up this many pitches, round and round.
    static constexpr int kCoinPitches = 4;

    // ---- The choice
    bool SoundsOn() const { return mSoundsOn; }
    // Stores the choice at once.
    void SetSounds(bool on);
    void OpenCloseSounds() { SetSounds(!mSoundsOn); }

    // Plays the effect when sounds are on.
    void Play(Sound sound);

    // The recipe of an effect; `variant` picks a coin's pitch (0 .. kCoinPitches - 1), others have one.
    static platform::SoundDef Effect(Sound sound, int variant = 0);
    // The rendered effect (rendered once per process: the recipes are fixed).
    static const platform::SoundClip& Clip(Sound sound, int variant = 0);

    void Awake() override;

  private:
    bool mSoundsOn = true;
    int mCoinRun = 0;           // coins in the current run
    double mLastCoinTime = -1;  // game seconds of the last coin
};
