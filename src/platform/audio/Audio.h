#pragma once
// Sound effects: Audio::Instance() hands every sound played to each attached output (the speakers of a
// window build) and to the recorder, when one is open.
//
//   SoundClip pop = MakeClip("pop", def);   // rendered once, shared by every play
//   Audio& a = Audio::Instance();
//   a.Play(pop);
//   a.Update(realDt);                        // once per frame: outputs feed their devices
//
// The recorder writes one JSON line per sound played,
//   {"time": <game seconds>, "frame": <frame>, "sound": "pop", "seconds": 0.09, "played_on": ["speakers"]}
// or, when its file name ends in ".wav", the mix itself: every sound placed at its game time, through the
// same mixer the speakers hear (16-bit mono WAV at kSampleRate, silence between sounds).
//
// With no output attached (headless runs, or no device) nothing is heard; the recorder still writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"

namespace platform {

// A rendered sound and its name in records.
struct SoundClip {
    std::string name;
    Pcm pcm;
    double Seconds() const { return pcm ? static_cast<double>(pcm->size()) / kSampleRate : 0.0; }
};
SoundClip MakeClip(std::string name, const SoundDef& def);

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // The device's name in records ("speakers").
    virtual std::string_view Name() const = 0;
    // Starts the clip; true when the device will play it.
    virtual bool Play(const SoundClip& clip) = 0;
    // Feeds the device; seconds of real time since the last call.
    virtual void Update(double /*realSeconds*/) {}
};

// When a sound was played, for the recorder.
struct AudioStamp {
    double seconds = 0;  // game time
    int64_t frame = 0;
};

class Audio {
  public:
    static Audio& Instance();

    // Outputs are not owned; an output removes itself before it goes.
    void AddOutput(AudioOutput* output);
    void RemoveOutput(AudioOutput* output);
    // Records to `path` (truncated): a WAV of the mix when it ends in ".wav", else JSON lines. Empty closes
    // the recording (a WAV gets the rest of its playing sounds first). False with a message when the file
    // cannot be written.
    bool RecordTo(const std::string& path, std::string* error = nullptr);
    bool Recording() const;
    // The game clock the recorder stamps with; none stamps 0.
    void SetClock(std::function<AudioStamp()> clock) { mClock = std::move(clock); }

    // The number of outputs that play it. An empty clip plays nowhere and is not recorded.
    int Play(const SoundClip& clip);
    void Update(double realSeconds);

    // Clips played since the last Reset.
    int PlayCount() const { return mPlays; }
    // Detaches the outputs, closes the recorder, forgets the clock and the count (a fresh run).
    void Reset();

  private:
    Audio();
    ~Audio();

    std::vector<AudioOutput*> mOutputs;
    struct Recorder;
    std::unique_ptr<Recorder> mRecorder;
    std::function<AudioStamp()> mClock;
    int mPlays = 0;
};

}  // namespace platform
