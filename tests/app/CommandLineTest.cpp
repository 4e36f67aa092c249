#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kGame = std::string(KNOTLESS_BINARY_DIR) + "/src/app/knotless";

struct RunResult {
    int status = -1;
    std::string err;
};

RunResult RunGame(const std::string& args, const std::string& env = "") {
    // One file per test: ctest runs the tests of this file side by side.
    const std::string errFile = std::string(KNOTLESS_BINARY_DIR) + "/test-data/cli-stderr-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::filesystem::create_directories(std::string(KNOTLESS_BINARY_DIR) + "/test-data");
    // Window runs draw off-screen; a run that does not stop by itself is ended after a minute (status 124).
    const int raw = std::system((env + " SDL_VIDEODRIVER=offscreen KNOTLESS_MSAA=0 timeout 60 " + kGame +
                                 " " + args + " 2>" + errFile + " >/dev/null")
                                    .c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errFile);
    std::getline(in, r.err, '\0');
    return r;
}

TEST(CommandLine, BadOptionsAndUnreadableFilesExitWithStatusTwoAndOneLine) {
    const std::string data = std::string(KNOTLESS_BINARY_DIR) + "/test-data/cli-bad";
    for (const std::string args :
         {"--headless --bogus", "--headless --frames -3", "--headless --script /nonexistent",
          "--headless --levels /nonexistent", "--headless --seconds 1 --frames 3",
          "--headless --haptics-out /nonexistent/haptics.jsonl",
          "--headless --audio-out /nonexistent/audio.wav"}) {
        const RunResult r = RunGame(args + " --data-dir " + data);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("knotless: "), std::string::npos) << args << ": " << r.err;
    }
}

TEST(CommandLine, AHeadlessRunWritesItsTelemetryAndStops) {
    const std::string dir = std::string(KNOTLESS_BINARY_DIR) + "/test-data/cli-run";
    std::filesystem::remove_all(dir);
    const RunResult r = RunGame("--headless --seconds 2 --data-dir " + dir + " --telemetry-out " + dir +
                                ".jsonl --levels " + KNOTLESS_TESTS_DIR + "/fixtures/order_levels");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir + ".jsonl");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"type\":\"level_started\",\"level\":1"), std::string::npos);
    EXPECT_NE(text.find("\"source\":\"initial\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir + "/prefs.sqlite"));
}

// A played window (off-screen here) ends by itself once --seconds of game time have run.
TEST(CommandLine, AWindowRunStopsAfterItsSeconds) {
    const std::string dir = std::string(KNOTLESS_BINARY_DIR) + "/test-data/cli-window";
    std::filesystem::remove_all(dir);
    // The GL driver keeps allocations past exit (not ours): no leak check for this run.
    const RunResult r = RunGame(
        "--seconds 1 --data-dir " + dir + " --levels " + KNOTLESS_TESTS_DIR + "/fixtures/order_levels",
        "ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
