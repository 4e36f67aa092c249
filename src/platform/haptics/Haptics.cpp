/*
 * Hands each haptic request to the attached backends and, when a recorder is open, logs it as a
 * line of JSON. The three public play methods put their arguments into a HapticRequest and pass it
 * to the private Play, which counts it, offers it to the backends and records which of them
 * accepted. Update only forwards elapsed time, since waveforms are advanced by the backends
 * themselves. All of this state sits in one process-wide instance.
 */
#include "platform/haptics/Haptics.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace platform {

std::string_view HapticPresetName(HapticPreset preset) {
    switch (preset) {
        case HapticPreset::Success:
            return "success";
        case HapticPreset::Warning:
            return "warning";
        case HapticPreset::Failure:
            return "failure";
        case HapticPreset::LightImpact:
            return "light_impact";
    }
    return "unknown";
}

// Negative durations count as zero, so a result above 0 means at least one step has positive time,
// which GamepadRumble::Play relies on to find its first step.
float HapticPattern::RumbleSeconds() const {
    float s = 0;
    for (const RumbleStep& step : rumble) s += std::max(step.seconds, 0.0f);
    return s;
}

// Defined here to keep the file stream out of the header; the constructor and destructor follow it
// because unique_ptr needs the complete type to delete it.
struct Haptics::Recorder {
    std::string path;
    std::ofstream out;
};

Haptics::Haptics() = default;
Haptics::~Haptics() = default;

Haptics& Haptics::Instance() {
    static Haptics h;
    return h;
}

void Haptics::AddBackend(HapticBackend* backend) {
    if (backend && std::find(mBackends.begin(), mBackends.end(), backend) == mBackends.end())
        mBackends.push_back(backend);
}

void Haptics::RemoveBackend(HapticBackend* backend) {
    mBackends.erase(std::remove(mBackends.begin(), mBackends.end(), backend), mBackends.end());
}

bool Haptics::RecordTo(const std::string& path, std::string* error) {
    // The earlier recording is closed first, so a failed open leaves recording off rather than
    // continuing in the old file.
    mRecorder.reset();
    if (path.empty()) return true;
    auto r = std::make_unique<Recorder>();
    r->path = path;
    r->out.open(path, std::ios::trunc);
    if (!r->out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    mRecorder = std::move(r);
    return true;
}

bool Haptics::Recording() const {
    return mRecorder != nullptr;
}

int Haptics::PlayPreset(HapticPreset preset, std::string_view kind) {
    HapticRequest r;
    r.type = HapticRequest::Type::Preset;
    r.kind = kind.empty() ? HapticPresetName(preset) : kind;
    r.preset = preset;
    return Play(r);
}

int Haptics::PlayTransient(float intensity, float sharpness, bool rumble, std::string_view kind) {
    HapticRequest r;
    r.type = HapticRequest::Type::Transient;
    r.kind = kind;
    r.intensity = std::clamp(intensity, 0.0f, 1.0f);
    r.sharpness = std::clamp(sharpness, 0.0f, 1.0f);
    r.rumble = rumble;
    return Play(r);
}

int Haptics::PlayPattern(const HapticPattern& pattern, int repeat, HapticPreset fallback,
                         std::string_view kind) {
    HapticRequest r;
    r.type = HapticRequest::Type::Pattern;
    r.kind = kind;
    r.preset = fallback;
    // Only a pointer to the caller's pattern is passed; a backend that plays on after the call
    // needs its own copy, as GamepadRumble makes.
    r.pattern = &pattern;
    r.repeat = std::max(repeat, 0);
    return Play(r);
}

void Haptics::Update(double realSeconds) {
    for (HapticBackend* b : mBackends) b->Update(realSeconds);
}

void Haptics::Reset() {
    mBackends.clear();
    mRecorder.reset();
    mClock = nullptr;
    mRequests = 0;
}

int Haptics::Play(const HapticRequest& request) {
    ++mRequests;
    // Backends are still asked after one has accepted. A preset with only a gamepad attached
    // returns 0 and is recorded with an empty played_on list.
    std::vector<std::string> playedOn;
    for (HapticBackend* b : mBackends)
        if (b->Play(request)) playedOn.emplace_back(b->Name());
    if (!mRecorder) return static_cast<int>(playedOn.size());

    nlohmann::ordered_json line;
    line["time"] = mClock ? mClock() : 0.0;
    line["kind"] = std::string(request.kind);
    switch (request.type) {
        case HapticRequest::Type::Preset:
            line["preset"] = std::string(HapticPresetName(request.preset));
            break;
        case HapticRequest::Type::Transient:
            line["intensity"] = request.intensity;
            line["sharpness"] = request.sharpness;
            line["rumble"] = request.rumble;
            break;
        case HapticRequest::Type::Pattern: {
            line["rumble_seconds"] = request.pattern->RumbleSeconds();
            line["rumble_steps"] = request.pattern->rumble.size();
            line["repeat"] = request.repeat;
            line["fallback"] = std::string(HapticPresetName(request.preset));
            break;
        }
    }
    line["played_on"] = playedOn;
    mRecorder->out << line.dump() << '\n';
    // Flushing each line makes a write failure show in the stream state now; recording then ends,
    // but the device count is still returned.
    mRecorder->out.flush();
    if (!mRecorder->out) {
        Log::Error("Haptics: cannot write " + mRecorder->path + "; recording stopped");
        mRecorder.reset();
    }
    return static_cast<int>(playedOn.size());
}

}  // namespace platform
