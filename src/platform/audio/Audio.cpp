/*
 * Passes each played clip to the attached outputs and, when a recording is open, writes it as a
 * JSON line or mixes it into a WAV. RecordTo picks the format from the path, and Play then drives
 * the recorder. The WAV grows only when a clip is played or the recorder is destroyed, not in
 * Update, so positions in it come from the clock's stamps. Destroying the recorder is what
 * completes a WAV.
 */
#include "platform/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace platform {

SoundClip MakeClip(std::string name, const SoundDef& def) {
    return {std::move(name), std::make_shared<const std::vector<float>>(Render(def))};
}

namespace {

bool EndsWithWav(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".wav";
}

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

// The 44-byte header of a 16-bit mono PCM file holding `samples` samples.
std::string WavHeader(uint32_t samples) {
    const uint32_t bytes = samples * 2;
    std::string h;
    h += "RIFF";
    // A RIFF size leaves out its own 8 bytes of tag and size, so the 44-byte header counts as 36:
    // 100 samples give 236.
    PutU32(h, 36 + bytes);
    h += "WAVEfmt ";
    PutU32(h, 16);
    PutU16(h, 1);  // PCM
    PutU16(h, 1);  // mono
    PutU32(h, kSampleRate);
    PutU32(h, kSampleRate * 2);
    PutU16(h, 2);
    PutU16(h, 16);
    h += "data";
    PutU32(h, bytes);
    return h;
}

}  // namespace

struct Audio::Recorder {
    // A WAV longer than this stops growing: recordings are for short runs.
    static constexpr size_t kMaxWavSamples = static_cast<size_t>(kSampleRate) * 600;

    std::string path;
    std::ofstream out;
    bool wav = false;
    Mixer mixer;
    size_t written = 0;  // samples in the WAV so far
    bool full = false;

    // Mixes up to sample `until` into the file and keeps the header's sizes current.
    bool MixUntil(size_t until) {
        std::vector<float> buf;
        std::string bytes;
        while (written < until && !full) {
            const size_t n = std::min<size_t>(until - written, 4096);
            buf.resize(n);
            mixer.Mix(buf.data(), n);
            bytes.clear();
            for (float f : buf) {
                const auto v = static_cast<int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
                PutU16(bytes, static_cast<uint16_t>(v));
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            written += n;
            // Tested after a whole block, so the file can pass the limit by less than 4096
            // samples.
            if (written >= kMaxWavSamples) {
                full = true;
                Log::Info("Audio: " + path + " holds 10 minutes; the rest of the run is not in it");
            }
        }
        // Rewriting the header on each call keeps the file readable if the run stops abruptly;
        // returning to the end makes the next block append instead of overwriting samples.
        out.seekp(0);
        out << WavHeader(static_cast<uint32_t>(written));
        out.seekp(0, std::ios::end);
        out.flush();
        return static_cast<bool>(out);
    }
    // SamplesLeft is the longest remainder among the playing sounds, so a clip still sounding at
    // the close keeps its tail unless the file is full.
    ~Recorder() {
        if (wav && out) MixUntil(written + mixer.SamplesLeft());
    }
};

// Defined here because the unique_ptr member needs the complete Recorder type to delete it.
Audio::Audio() = default;
Audio::~Audio() = default;

Audio& Audio::Instance() {
    static Audio a;
    return a;
}

void Audio::AddOutput(AudioOutput* output) {
    if (output && std::find(mOutputs.begin(), mOutputs.end(), output) == mOutputs.end())
        mOutputs.push_back(output);
}

void Audio::RemoveOutput(AudioOutput* output) {
    mOutputs.erase(std::remove(mOutputs.begin(), mOutputs.end(), output), mOutputs.end());
}

bool Audio::RecordTo(const std::string& path, std::string* error) {
    // Finishes the old recording before the new file opens, so the same path never has two
    // writers; a failed open leaves no recording.
    mRecorder.reset();
    if (path.empty()) return true;
    auto r = std::make_unique<Recorder>();
    r->path = path;
    r->wav = EndsWithWav(path);
    r->out.open(path, r->wav ? std::ios::trunc | std::ios::binary : std::ios::trunc);
    if (r->wav && r->out) r->out << WavHeader(0);
    if (!r->out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    mRecorder = std::move(r);
    return true;
}

bool Audio::Recording() const {
    return mRecorder != nullptr;
}

int Audio::Play(const SoundClip& clip) {
    if (!clip.pcm || clip.pcm->empty()) return 0;
    ++mPlays;
    std::vector<std::string> playedOn;
    for (AudioOutput* o : mOutputs)
        if (o->Play(clip)) playedOn.emplace_back(o->Name());
    if (!mRecorder) return static_cast<int>(playedOn.size());

    const AudioStamp now = mClock ? mClock() : AudioStamp{};
    bool ok = true;
    if (mRecorder->wav) {
        const double at = std::isfinite(now.seconds) ? std::max(now.seconds, 0.0) * kSampleRate : 0.0;
        // The mix is brought up to the clip's start before the clip joins it, or it would sound
        // too early. With 1.5 s written and a play at 2 s, half a second is mixed first. A stamp
        // behind the written part cannot rewind, so that clip starts at the current end.
        ok = mRecorder->MixUntil(std::max(mRecorder->written, static_cast<size_t>(std::llround(at))));
        mRecorder->mixer.Start(clip.pcm);
    } else {
        nlohmann::ordered_json line;
        line["time"] = now.seconds;
        line["frame"] = now.frame;
        line["sound"] = clip.name;
        line["seconds"] = clip.Seconds();
        line["played_on"] = playedOn;
        mRecorder->out << line.dump() << '\n';
        mRecorder->out.flush();
        ok = static_cast<bool>(mRecorder->out);
    }
    if (!ok) {
        Log::Error("Audio: cannot write " + mRecorder->path + "; recording stopped");
        mRecorder->wav = false;  // nothing more to write on the way out
        mRecorder.reset();
    }
    return static_cast<int>(playedOn.size());
}

void Audio::Update(double realSeconds) {
    for (AudioOutput* o : mOutputs) o->Update(realSeconds);
}

void Audio::Reset() {
    mOutputs.clear();
    mRecorder.reset();
    mClock = nullptr;
    mPlays = 0;
}

}  // namespace platform
