// The game binary's sound in each front end: the window plays through the machine's audio device (here SDL's
// disk driver, which writes what a device would play to a file), says in one line when there is none, and a
// headless run is silent. Each run plays the one-move level by script and records with --audio-out.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/SoundManager.h"

namespace fs = std::filesystem;

namespace {

const std::string kGame = std::string(KNOTLESS_BINARY_DIR) + "/src/app/knotless";

struct Played {
    int status = -1;
    std::vector<std::string> audioLines;  // the log's "Audio: ..." lines
    std::vector<nlohmann::json> records;  // --audio-out
    std::vector<float> device;            // what the disk driver was given
};

class WindowSound : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir =
            fs::path(KNOTLESS_BINARY_DIR) / "test-data" /
            (std::string("window_sound.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        // The level passes at about 2.4 s and its fanfare sounds 1.5 s later; the window runs until told.
        std::ofstream(mDir / "play.txt") << "1.0 tap-rod 0\n1.6 tap-rod 1\n5.0 quit\n";
    }
    void TearDown() override {
        if (mXvfb > 0) {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
    }
    // An X server on a display it chooses itself (-displayfd), so runs side by side never meet.
    bool StartXvfb() {
        if (std::system("command -v Xvfb > /dev/null 2>&1") != 0) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        mXvfb = fork();
        if (mXvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1100x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        mDisplay = ":" + number;
        return true;
    }
    // Runs the game with `env` before it and `front` (window or headless options) after the shared ones.
    Played Play(const std::string& name, const std::string& env, const std::string& front) const {
        const fs::path dir = mDir / name;
        fs::create_directories(dir);
        const std::string audio = (dir / "audio.jsonl").string(), err = (dir / "stderr.txt").string();
        // A minute at most: a window that never quits fails the test rather than hanging it.
        const std::string cmd = env + " SDL_DISKAUDIOFILE=" + (dir / "device.raw").string() + " timeout 60 " +
                                kGame + " " + front + " --data-dir " + (dir / "data").string() +
                                " --levels " + KNOTLESS_TESTS_DIR + "/fixtures/one_move_levels --script " +
                                (mDir / "play.txt").string() + " --audio-out " + audio + " 2>" + err +
                                " >/dev/null";
        Played r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream log(err);
        for (std::string l; std::getline(log, l);)
            if (l.rfind("Audio:", 0) == 0) r.audioLines.push_back(l);
        std::ifstream in(audio);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) r.records.push_back(nlohmann::json::parse(l));
        std::ifstream dev(dir / "device.raw", std::ios::binary);
        for (float f; dev.read(reinterpret_cast<char*>(&f), sizeof f);) r.device.push_back(f);
        return r;
    }
    static std::vector<std::string> Sounds(const Played& r) {
        std::vector<std::string> out;
        for (const auto& l : r.records) out.push_back(l["sound"]);
        return out;
    }

    fs::path mDir;
    pid_t mXvfb = 0;
    std::string mDisplay;
};

const std::vector<std::string> kPass = {"lift", "target", "drop", "rope_finished", "level_passed"};

TEST_F(WindowSound, TheWindowPlaysEachSoundThroughTheDeviceOrSaysInOneLineThatThereIsNone) {
    if (!StartXvfb()) GTEST_SKIP() << "no Xvfb";
    // Under the sanitizers the window's system libraries (X11, D-Bus) keep allocations past exit.
    const std::string window =
        "DISPLAY=" + mDisplay +
        " SDL_VIDEODRIVER=x11 KNOTLESS_MSAA=0 ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=";

    const Played heard = Play("device", window + "disk", "");
    ASSERT_EQ(heard.status, 0);
    EXPECT_EQ(heard.audioLines, std::vector<std::string>{"Audio: playing through disk"});
    EXPECT_EQ(Sounds(heard), kPass);
    for (const auto& l : heard.records) EXPECT_EQ(l["played_on"], nlohmann::json::parse(R"(["speakers"])"));
    // The lift reached the device sample for sample (it plays alone, so the mix is the clip itself). A slow
    // frame on a loaded machine can let the device run dry for a moment, which it fills with exact silence:
    // the comparison skips zeros.
    auto sounding = [](const std::vector<float>& s) {
        std::vector<float> out;
        std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](float x) { return x != 0.0f; });
        return out;
    };
    const std::vector<float> lift = sounding(*SoundManager::Clip(Sound::Lift).pcm);
    const std::vector<float> device = sounding(heard.device);
    EXPECT_NE(std::search(device.begin(), device.end(), lift.begin(), lift.end()), device.end())
        << heard.device.size() << " samples reached the device";

    const Played silent = Play("no_device", window + "no-such-driver", "");
    ASSERT_EQ(silent.status, 0);
    ASSERT_EQ(silent.audioLines.size(), 1u);
    EXPECT_NE(silent.audioLines[0].find("no audio device"), std::string::npos) << silent.audioLines[0];
    EXPECT_EQ(Sounds(silent), kPass) << "still recorded";
    for (const auto& l : silent.records) EXPECT_EQ(l["played_on"], nlohmann::json::array());
}

TEST_F(WindowSound, AHeadlessRunIsSilentAndTouchesNoDevice) {
    const Played r = Play("headless", "SDL_AUDIODRIVER=disk", "--headless");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.audioLines.empty());
    EXPECT_EQ(Sounds(r), kPass);
    for (const auto& l : r.records) EXPECT_EQ(l["played_on"], nlohmann::json::array());
    EXPECT_TRUE(r.device.empty()) << "no device opened";
}

}  // namespace
