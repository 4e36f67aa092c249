/*
 * Checks how the Haptics singleton passes a request to its backends, counts it and records it as
 * one JSON object per line. Each Play call asks the registered backends, returns how many of them
 * played it, and writes the request with their names when a record is open. The fixture resets the
 * singleton around every test, because backends, counts and an open record would otherwise carry
 * over into the next one. Each test also gets an emptied folder of its own for the files it
 * writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/haptics/Haptics.h"
#include "platform/log/Log.h"

using namespace platform;

namespace {

// A device that only knows transient taps, like a phone without a pattern engine.
class TapOnlyDevice : public HapticBackend {
  public:
    std::string_view Name() const override { return "taps"; }
    bool Play(const HapticRequest& r) override {
        // Noted before deciding, so the list shows what the device was asked, including requests
        // it then declines.
        played.push_back(std::string(r.kind));
        return r.type == HapticRequest::Type::Transient;
    }
    std::vector<std::string> played;
};

class HapticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Haptics::Instance().Reset();
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        mDir =
            std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / (std::string("haptics.") + t->name());
        // Clears what an earlier run left behind, so line counts come from this run alone.
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { Haptics::Instance().Reset(); }

    // Parses line by line, so a record that is not complete JSON on its own line throws and fails
    // the test.
    std::vector<nlohmann::json> Lines(const std::string& path) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::filesystem::path mDir;
};

TEST_F(HapticsTest, TheRecorderWritesEachRequestWithItsOwnValuesAndTheDevicesThatPlayedIt) {
    Haptics& h = Haptics::Instance();
    const std::string file = (mDir / "haptics.jsonl").string();
    ASSERT_TRUE(h.RecordTo(file));
    double now = 0;
    // The clock reads the local variable by reference, so assigning to now moves the time stamped
    // on later requests.
    h.SetClock([&] { return now; });
    TapOnlyDevice taps;
    h.AddBackend(&taps);

    HapticPattern pattern;
    pattern.rumble = {{0.25f, 1, 0}, {0.5f, 0, 1}};
    now = 1.5;
    // The result is the number of backends that played the request: one here, and 0 for the
    // presets and the pattern, which this device declines.
    EXPECT_EQ(h.PlayTransient(0.75f, 0.25f, true, "action"), 1);
    now = 2.0;
    EXPECT_EQ(h.PlayPreset(HapticPreset::Success), 0);
    EXPECT_EQ(h.PlayPreset(HapticPreset::Warning, "warning"), 0);
    EXPECT_EQ(h.PlayPattern(pattern, 0, HapticPreset::LightImpact, "power_off"), 0);
    // Out-of-range values are clamped before any device or the record sees them.
    EXPECT_EQ(h.PlayTransient(3.0f, -1.0f, false), 1);

    // Read while the record is still open, so each line has to reach the file as its request is
    // made, not at closing.
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 5u);
    // 1.5, 0.75 and 0.25 are exact in binary, so whole objects can be compared without a
    // tolerance.
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"time": 1.5, "kind": "action", "intensity": 0.75,
        "sharpness": 0.25, "rumble": true, "played_on": ["taps"]})"));
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"time": 2.0, "kind": "success", "preset": "success",
        "played_on": []})"));
    EXPECT_EQ(lines[2]["preset"], "warning");
    // The pattern is summarised, not copied out: 0.25 + 0.5 = 0.75 seconds in 2 steps, with the
    // preset to fall back on given by name.
    EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"time": 2.0, "kind": "power_off", "rumble_seconds": 0.75,
        "rumble_steps": 2, "repeat": 0, "fallback": "light_impact", "played_on": []})"));
    // With no kind given, a transient is recorded as "transient" and a preset under its own name.
    EXPECT_EQ(lines[4]["kind"], "transient");
    EXPECT_EQ(lines[4]["intensity"], 1.0);
    EXPECT_EQ(lines[4]["sharpness"], 0.0);
    // All five requests reached the device, although it played only the two transients.
    EXPECT_EQ(taps.played,
              (std::vector<std::string>{"action", "success", "warning", "power_off", "transient"}));
    EXPECT_EQ(h.RequestCount(), 5);
}

TEST_F(HapticsTest, ClosingOrResettingStopsTheRecordAndAnUnwritableFileIsRefused) {
    Haptics& h = Haptics::Instance();
    const std::string file = (mDir / "haptics.jsonl").string();
    ASSERT_TRUE(h.RecordTo(file));
    h.PlayPreset(HapticPreset::Failure);
    ASSERT_TRUE(h.RecordTo(""));
    EXPECT_FALSE(h.Recording());
    h.PlayPreset(HapticPreset::Failure);
    // The second Failure was played while nothing was recording, so only the first is in the file.
    EXPECT_EQ(Lines(file).size(), 1u);

    // Re-opening truncates: a new run's file holds only that run.
    ASSERT_TRUE(h.RecordTo(file));
    h.PlayPreset(HapticPreset::Success);
    h.Reset();
    h.PlayPreset(HapticPreset::Success);
    EXPECT_EQ(Lines(file).size(), 1u);
    // Reset set the count back to zero. The one request after it counts even with no record open
    // and no backend registered.
    EXPECT_EQ(h.RequestCount(), 1);

    std::string error;
    EXPECT_FALSE(h.RecordTo((mDir / "no-such-folder" / "h.jsonl").string(), &error));
    // The message has to contain the path, so that whoever reads it can tell which file was
    // refused.
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_FALSE(h.Recording());
}

TEST_F(HapticsTest, ARemovedBackendIsNotAskedAgain) {
    Haptics& h = Haptics::Instance();
    TapOnlyDevice taps;
    h.AddBackend(&taps);
    h.AddBackend(&taps);  // once only
    h.PlayTransient(0.5f, 0.5f, false, "a");
    h.RemoveBackend(&taps);
    EXPECT_EQ(h.PlayTransient(0.5f, 0.5f, false, "b"), 0);
    // A single "a" shows that adding the device twice did not make it be asked twice, and that one
    // removal was enough.
    EXPECT_EQ(taps.played, std::vector<std::string>{"a"});
}

}  // namespace
