#pragma once
// Haptic feedback: the device presets, a transient tap with intensity and sharpness, and authored patterns.
//
// Haptics::Instance() hands every request to each attached backend (a gamepad's rumble, a phone's engine) and
// then to the recorder, when one is open. A backend answers whether a device really played the request; the
// recorder writes that answer next to the request, so a record never claims a vibration that did not happen.
//
//   Haptics& h = Haptics::Instance();
//   h.PlayPreset(HapticPreset::Success, "success");
//   h.PlayTransient(0.75f, 0.25f, /*rumble=*/true, "action");
//   h.PlayPattern(pattern, /*repeat=*/0, HapticPreset::LightImpact, "power_off");
//   h.Update(realDt);   // once per frame: running waveforms advance
//
// The `kind` of a request is the caller's own name for it; the recorder writes it as given.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HapticPreset { Success, Warning, Failure, LightImpact };
// "success", "warning", "failure", "light_impact".
std::string_view HapticPresetName(HapticPreset preset);

// One stretch of a gamepad waveform: both motors held at these amplitudes (0..1) for `seconds`.
struct RumbleStep {
    float seconds = 0;
    float low = 0;   // the low-frequency (heavy) motor
    float high = 0;  // the high-frequency (light) motor
};

// An authored pattern in each device's own form. Each backend plays the form it knows; one that knows none
// plays the request's fallback preset, if it has presets.
struct HapticPattern {
    std::string iosPattern;              // the phone engine's pattern text
    std::vector<int> androidTimings;     // milliseconds, alternating off and on
    std::vector<int> androidAmplitudes;  // 0..255, one per timing
    std::vector<RumbleStep> rumble;      // the gamepad waveform
    // Seconds of the gamepad waveform, one pass.
    float RumbleSeconds() const;
};

struct HapticRequest {
    enum class Type { Preset, Transient, Pattern };
    Type type = Type::Preset;
    std::string_view kind;
    HapticPreset preset = HapticPreset::Success;  // Preset: the one to play; Pattern: the fallback
    float intensity = 0, sharpness = 0;           // Transient, 0..1
    bool rumble = false;                          // Transient: a gamepad plays it too
    const HapticPattern* pattern = nullptr;       // Pattern
    int repeat = 0;                               // Pattern: extra passes after the first
};

class HapticBackend {
  public:
    virtual ~HapticBackend() = default;
    // The device's name in records ("gamepad").
    virtual std::string_view Name() const = 0;
    // Plays the request when this device can; true only when the device accepted it.
    virtual bool Play(const HapticRequest& request) = 0;
    // Advances running waveforms by seconds of real time.
    virtual void Update(double /*realSeconds*/) {}
};

class Haptics {
  public:
    static Haptics& Instance();

    // Backends are not owned; a backend removes itself before it goes.
    void AddBackend(HapticBackend* backend);
    void RemoveBackend(HapticBackend* backend);
    // Writes one JSON line per request to `path` (truncated). Empty closes the file. False with a message
    // when the file cannot be written.
    bool RecordTo(const std::string& path, std::string* error = nullptr);
    bool Recording() const;
    // The game clock the recorder stamps lines with (seconds); none stamps 0.
    void SetClock(std::function<double()> gameSeconds) { mClock = std::move(gameSeconds); }

    // Each returns the number of devices that played the request.
    int PlayPreset(HapticPreset preset, std::string_view kind = {});
    int PlayTransient(float intensity, float sharpness, bool rumble, std::string_view kind = "transient");
    int PlayPattern(const HapticPattern& pattern, int repeat, HapticPreset fallback,
                    std::string_view kind = "pattern");
    void Update(double realSeconds);

    // Every request since the last Reset, played or not.
    int RequestCount() const { return mRequests; }
    // Detaches the backends, closes the recorder, forgets the clock and the count (a fresh run).
    void Reset();

  private:
    int Play(const HapticRequest& request);

    std::vector<HapticBackend*> mBackends;
    struct Recorder;
    std::unique_ptr<Recorder> mRecorder;
    std::function<double()> mClock;
    int mRequests = 0;

    Haptics();
    ~Haptics();
};

}  // namespace platform
