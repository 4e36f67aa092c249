/*
 * Checks how a running level counter is turned into the index of a level to play, and how level
 * records survive being written to text and read back. The order tests build a manager over blank
 * levels, optionally with a remote configuration, then set its counter and compare the index it
 * returns. That configuration is one shared instance, so it has to be filled before the manager is
 * made and emptied between uses. The record tests need no manager and work on plain data.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "base/Constants.h"
#include "base/Options.h"
#include "base/Prefs.h"
#include "platform/log/Log.h"
#include "puzzle/LevelManager.h"
#include "telemetry/RemoteConfig.h"

using namespace platform;

namespace {

// Builds the text that RemoteConfig::Init takes: two parallel arrays, where values[i] belongs to
// keys[i]. One pair {"repeat_last_level", "0"} gives keys ["repeat_last_level"] and values ["0"].
std::string Config(const std::vector<std::pair<std::string, std::string>>& kv) {
    nlohmann::json j;
    j["tag"] = "test";
    for (const auto& [k, v] : kv) {
        j["data"]["keys"].push_back(k);
        j["data"]["values"].push_back(v);
    }
    return j.dump();
}

class LevelOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        // The instance outlives each test, so values set by an earlier one would otherwise change
        // the order here.
        RemoteConfig::GetInstance().Reset();
    }
    void TearDown() override {
        RemoteConfig::GetInstance().Reset();
        Log::SetConsole(true);
    }
    LevelManager& Make(int levelCount, const std::string& config = {}) {
        if (!config.empty()) RemoteConfig::GetInstance().Init(config);
        GameObject& o = world.Create("LevelManager");
        // The object stays inactive until the template and both level lists are set, so the
        // component never becomes active half filled.
        o.SetActive(false);
        LevelManager& lm = o.AddComponent<LevelManager>();
        lm.mRodTemplate = &world.CreateTemplate("Rod");
        // Both forms of the level data get the same number of blank entries; the order tests
        // depend only on that number.
        lm.mLevels.resize(levelCount);
        lm.mLoadedLevels.resize(levelCount);
        o.SetActive(true);
        lm.Initialize({}, &options, nullptr);
        return lm;
    }
    // Writes the counter directly, without going through NextLevel, so a test can jump to any
    // position.
    int IndexAt(LevelManager& lm, int counter) {
        lm.CurrentLevel = counter;
        return lm.GetCurrentLevelIndex();
    }
    World world;
    // Make passes its address to the manager, so it must last as long as the test uses that
    // manager.
    LevelOptions options;
};

TEST_F(LevelOrder, DefaultOrderCyclesThroughTheLastLevels) {
    LevelManager& lm = Make(71);
    ASSERT_EQ(lm.LevelIndexes().size(), 71u);
    struct Case {
        int counter, asset;
    };
    // Past the end the last 20 levels repeat: 51 + (counter - 71) % 20. Counter 1000 gives 929 %
    // 20 = 9, so level 60.
    for (Case c : {Case{0, 0}, {70, 70}, {71, 51}, {90, 70}, {91, 51}, {1000, 60}})
        EXPECT_EQ(IndexAt(lm, c.counter), c.asset) << "counter " << c.counter;
}

TEST_F(LevelOrder, RemoteOrderReordersRepeatsAndFallsBack) {
    // Spaces and a plus sign are accepted, so " 3" reads as 3 and "+2" as 2. The list has 13
    // entries, so counter 13 lies beyond it and plays level 13.
    LevelManager& lm = Make(71, Config({{"level_indexes", "5, 3,3,+2,x,-4,4,4,4,4,4,4,200"}}));
    struct Case {
        int counter, asset;
    };
    // 200 names no level and "x" or -4 name none either: their positions play the level at that position.
    for (Case c : {Case{0, 5}, {1, 3}, {2, 3}, {3, 2}, {4, 4}, {5, 5}, {12, 12}, {13, 13}})
        EXPECT_EQ(IndexAt(lm, c.counter), c.asset) << "counter " << c.counter;
}

TEST_F(LevelOrder, BadCycleLengthsStillYieldAValidLevelAndAreLoggedOnce) {
    // Zero, negative, longer than the 10 levels, and both ends of int.
    for (const std::string repeat : {"0", "-3", "100", "-2147483648", "2147483647"}) {
        // A fresh capture each round, made before the manager, so the six lookups together may log
        // the key at most once per value.
        LogCapture log;
        LevelManager& lm = Make(10, Config({{"repeat_last_level", repeat}}));
        for (int counter : {9, 10, 11, 57, 500, LevelManager::kMaxLevel}) {
            const int i = IndexAt(lm, counter);
            EXPECT_GE(i, 0) << repeat << " " << counter;
            EXPECT_LT(i, 10) << repeat << " " << counter;
        }
        EXPECT_LE(log.Count("repeat_last_level"), 1) << repeat;
        RemoteConfig::GetInstance().Reset();
    }
}

TEST_F(LevelOrder, ALevelCounterFromOutsideStaysWhereItsLevelNumberFits) {
    // The saved counter and the debug panel's level are outside values; the level number (counter + 1) is
    // reported and saved, so the counter never reaches the int maximum.
    LogCapture log;
    ::Prefs::Store().SetInt(Constants::LevelString, std::numeric_limits<int>::max());
    // The stored counter must be in place before this call, since the manager picks it up while
    // being set up.
    LevelManager& lm = Make(10);
    EXPECT_EQ(lm.CurrentLevel, LevelManager::kMaxLevel);
    EXPECT_TRUE(log.ContainsError("is beyond"));
    lm.NextLevel();
    EXPECT_EQ(lm.CurrentLevel, LevelManager::kMaxLevel);
    const int i = lm.GetCurrentLevelIndex();
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 10);
    for (int level : {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max()}) {
        // The manager was given these options in Make, so a level set here reaches its counter and
        // must land between 0 and kMaxLevel.
        options.SetLevel(level);
        EXPECT_GE(lm.CurrentLevel, 0) << level;
        EXPECT_LE(lm.CurrentLevel, LevelManager::kMaxLevel) << level;
    }
    ::Prefs::Store().DeleteKey(Constants::LevelString);
}

TEST_F(LevelOrder, LockStateReadsTheAuthoredDataOfTheFormInUse) {
    LevelManager& lm = Make(2);
    lm.mLoadedLevels[1].Rods.resize(2);
    lm.mLoadedLevels[1].Rods[1].IsLocked = true;
    lm.mLevels[0].StickDatas.resize(1);
    lm.mLevels[0].StickDatas[0].IsLocked = true;  // the action form is not in use
    lm.CurrentLevel = 0;
    EXPECT_FALSE(lm.IsLevelLocked());
    lm.CurrentLevel = 1;
    EXPECT_TRUE(lm.IsLevelLocked());
    lm.RemoveLocks();
    EXPECT_TRUE(lm.IsLocksRemoved);
    EXPECT_TRUE(lm.IsLevelLocked()) << "a removal does not change the authored data";
    lm.NextLevel();
    EXPECT_FALSE(lm.IsLocksRemoved);
    // The counter is not wrapped at the two levels that exist; only the index derived from it is.
    EXPECT_EQ(lm.CurrentLevel, 2);
}

TEST(LevelRecords, RopeCountCountsDistinctRopes) {
    Level level({{0, 0, 1}, {1, 1, 2}, {0, 1, 1}, {2, 2, 3}, {1, 0, 2}}, {});
    // Five actions but three ropes: counting entries would give 5.
    EXPECT_EQ(level.RopeCount(), 3);
    EXPECT_EQ(StickData(1, 1).Position(), Vec3(0, 0.033f, 0));
    EXPECT_TRUE(ActionData(1, 2, 3).IsEqual(ActionData(1, 2, 3)));
    EXPECT_FALSE(ActionData(1, 2, 3).IsEqual(ActionData(1, 2, 4)));
}

TEST(LevelRecords, FilesRoundTripAndBrokenOnesNameTheMember) {
    Level level({{0, 1, 1}}, {StickData(0, 1), StickData(2, 1)});
    level.StickDatas[1].IsLocked = true;
    LoadedLevel loaded;
    loaded.Rods.push_back({Vec3(0.1f, 0.2f, 0.3f), {{true, 1}, {false, 0}}, true, 7});
    RopeData rope;
    rope.RopeIndex = 1;
    rope.RopeSolverData.Positions = {Vec3(1, 2, 3)};
    rope.RopeSolverData.Orientations = {Quat(0.5f, 0.1f, 0.2f, 0.3f)};
    rope.RopeSolverData.Phases = {3};
    rope.RopeHandleRotations = {Quat(1, 0, 0, 0)};
    loaded.Ropes.push_back(rope);

    LevelFile back;
    std::string error;
    ASSERT_TRUE(ParseLevelFile(WriteLevelFile(level, &loaded), "a.json", back, error)) << error;
    EXPECT_TRUE(back.hasLoadedLevel);
    EXPECT_TRUE(back.level.StickDatas[1].IsLocked);
    EXPECT_EQ(back.loadedLevel.Rods[0].RodName, 7);
    EXPECT_EQ(back.loadedLevel.Rods[0].Paths[0].RopeIndex, 1);
    // Four different parts reveal a swapped order, and the exact comparison requires the text to
    // keep every float's full value.
    EXPECT_EQ(back.loadedLevel.Ropes[0].RopeSolverData.Orientations[0], Quat(0.5f, 0.1f, 0.2f, 0.3f));
    EXPECT_EQ(back.loadedLevel.Ropes[0].RopeSolverData.Phases[0], 3);

    // The same result object is reused, so the flag set by the first parse has to be cleared by
    // this one.
    ASSERT_TRUE(ParseLevelFile(WriteLevelFile(level, nullptr), "b.json", back, error));
    EXPECT_FALSE(back.hasLoadedLevel);

    struct Bad {
        const char* text;
        const char* message;
    };
    for (Bad b : {Bad{"{", "c.json: not valid JSON"}, Bad{"{}", "c.json: Level: missing"},
                  Bad{R"({"Level":{"StickDatas":[{"X_Position":1},{"X_Position":"2"}]}})",
                      "c.json: Level.StickDatas[1].X_Position: expected an integer"},
                  Bad{R"({"Level":{},"LoadedLevel":{"Rods":[{"RodPosition":{"x":1,"y":true}}]}})",
                      "c.json: LoadedLevel.Rods[0].RodPosition.y: expected a number"}}) {
        EXPECT_FALSE(ParseLevelFile(b.text, "c.json", back, error)) << b.text;
        // rfind from position 0 matches only at the start, so the parser may add detail after the
        // expected text.
        EXPECT_EQ(error.rfind(b.message, 0), 0u) << error;
    }
}

}  // namespace
