#include "platform/audio/Speakers.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/log/Log.h"

namespace platform {

namespace {
// While SDL looks for a device, ALSA writes its own diagnostics straight to stderr (half a dozen lines on a
// machine without a sound card). They are held back here; what went wrong reaches the log as one line.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (mSaved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (mSaved < 0) return;
        std::fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int mSaved = -1;
};
}  // namespace

Speakers::Speakers() {
    std::string failure;
    {
        QuietStderr quiet;
        mSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (mSubsystem) {
            SDL_AudioSpec want{};
            want.freq = kSampleRate;
            want.format = AUDIO_F32SYS;
            want.channels = 1;
            want.samples = 512;
            want.callback = nullptr;  // queued from the main thread
            // No allowed changes: SDL converts our mono floats to whatever the device takes.
            mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        }
        if (!mDevice) failure = SDL_GetError();
    }
    if (!mDevice) {
        Log::Info("Audio: no audio device (" + failure + "); the game stays silent");
        return;
    }
    SDL_PauseAudioDevice(mDevice, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    Log::Info(std::string("Audio: playing through ") + (driver ? driver : "the default device"));
}

Speakers::~Speakers() {
    if (mDevice) SDL_CloseAudioDevice(mDevice);
    if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Speakers::Play(const SoundClip& clip) {
    if (!mDevice || !clip.pcm || clip.pcm->empty()) return false;
    mMixer.Start(clip.pcm);
    return true;
}

void Speakers::Update(double realSeconds) {
    if (!mDevice || mMixer.Idle()) return;
    const double ahead =
        std::clamp(2.0 * std::max(realSeconds, 0.0) + 0.01, kMinQueueSeconds, kMaxQueueSeconds);
    const size_t want = static_cast<size_t>(ahead * kSampleRate);
    const size_t queued = SDL_GetQueuedAudioSize(mDevice) / sizeof(float);
    if (queued >= want) return;
    mBuffer.resize(want - queued);
    mMixer.Mix(mBuffer.data(), mBuffer.size());
    if (SDL_QueueAudio(mDevice, mBuffer.data(), static_cast<Uint32>(mBuffer.size() * sizeof(float))) != 0) {
        Log::Error(std::string("Audio: the device stopped (") + SDL_GetError() + "); the game stays silent");
        SDL_CloseAudioDevice(mDevice);
        mDevice = 0;
        mMixer.Clear();
    }
}

}  // namespace platform
