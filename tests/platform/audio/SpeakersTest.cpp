// The speakers through SDL's audio queue, on SDL's disk driver (which writes what a device would play to a
// file, at the pace a device plays it), and on a machine with no audio device.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Speakers.h"
#include "platform/log/Log.h"

using namespace platform;

namespace {

SoundClip Beep(float freq) {
    SoundDef d;
    Voice v;
    v.seconds = 0.1f;
    v.freq = freq;
    v.gain = 0.3f;
    d.voices.push_back(v);
    return MakeClip("beep", d);
}

TEST(Speakers, WithNoDeviceOneLineIsLoggedAndEverySoundIsDeclined) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    LogCapture log;
    Log::SetConsole(false);
    {
        Speakers speakers;
        EXPECT_FALSE(speakers.Open());
        EXPECT_FALSE(speakers.Play(Beep(440)));
        speakers.Update(0.016);
    }
    Log::SetConsole(true);
    unsetenv("SDL_AUDIODRIVER");
    int lines = 0;
    for (const LogLine& l : log.Lines())
        if (l.text.rfind("Audio: ", 0) == 0) {
            ++lines;
            EXPECT_NE(l.text.find("the game stays silent"), std::string::npos) << l.text;
        }
    EXPECT_EQ(lines, 1);
}

TEST(Speakers, PlayedSoundsReachTheDeviceWholeAndInOrder) {
    const std::filesystem::path dir = std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / "speakers";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string raw = (dir / "device.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    const SoundClip low = Beep(330), high = Beep(990);
    {
        Speakers speakers;
        ASSERT_TRUE(speakers.Open()) << "SDL's disk driver";
        EXPECT_TRUE(speakers.Play(low));
        // Frames of 16 ms for half a second; the second sound starts after the first has ended.
        for (int frame = 0; frame < 30; ++frame) {
            if (frame == 12) {
                EXPECT_TRUE(speakers.Play(high));
            }
            speakers.Update(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(raw, std::ios::binary);
    std::vector<float> played;
    for (float f; in.read(reinterpret_cast<char*>(&f), sizeof f);) played.push_back(f);
    // The device got the first clip sample for sample, then (after silence) the second.
    auto find = [&](const SoundClip& clip, size_t from) {
        for (size_t i = from; i + clip.pcm->size() <= played.size(); ++i)
            if (played[i] == (*clip.pcm)[1] && played[i - 1] == (*clip.pcm)[0] &&
                std::equal(clip.pcm->begin(), clip.pcm->end(), played.begin() + static_cast<long>(i - 1)))
                return i - 1;
        return played.size();
    };
    const size_t first = find(low, 1);
    ASSERT_LT(first, played.size()) << played.size() << " samples played";
    const size_t second = find(high, first + low.pcm->size());
    EXPECT_LT(second, played.size());
}

}  // namespace
