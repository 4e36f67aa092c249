/*
 * Checks how remote settings given as JSON text are looked up with typed defaults, and how static
 * telemetry calls turn into queued JSON records. The settings live in one process-wide
 * RemoteConfig, which also supplies the user tag written into each event, so the tests reset it
 * when done. Telemetry calls go through a TamarindCore component in a World; without one they only
 * leave log lines.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/scene/World.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Tamarind.h"
#include "telemetry/TamarindCore.h"

using namespace platform;

namespace {

class RemoteConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        // The singleton outlives each test, so it is cleared on both sides; otherwise a key set by
        // one test could answer a lookup that expects the default in another.
        RemoteConfig::GetInstance().Reset();
    }
    void TearDown() override {
        RemoteConfig::GetInstance().Reset();
        Log::SetConsole(true);
    }
    RemoteConfig& rc = RemoteConfig::GetInstance();
};

TEST_F(RemoteConfigTest, LookupsParseOrFallBackToTheDefault) {
    // Keys and values are parallel arrays matched by position: "long" is fifth and gets
    // "9000000000", while "dup" is sixth and eighth and gets "1", then "2".
    ASSERT_TRUE(rc.Init(R"({"tag":"cohort-b","data":{
        "keys":  ["n", "bad", "flag", "flag2", "long", "dup", "nil", "dup", "spaced"],
        "values":["42", "4x", "True", "false", "9000000000", "1", null, "2", " 7 "]}})"));
    EXPECT_EQ(rc.GetTag(), "cohort-b");
    EXPECT_EQ(rc.GetInt("n", 0), 42);
    // The whole text must be a number: the leading 4 of "4x" is not enough.
    EXPECT_EQ(rc.GetInt("bad", 5), 5);
    EXPECT_EQ(rc.GetInt("missing", 6), 6);
    // A key whose value is null acts like a missing one, for numbers and strings alike.
    EXPECT_EQ(rc.GetInt("nil", 8), 8);
    EXPECT_EQ(rc.Get("nil", "d"), "d");
    EXPECT_EQ(rc.GetInt("long", 3), 3) << "too large for an int";
    EXPECT_EQ(rc.GetLong("long", 3), 9000000000LL);
    EXPECT_TRUE(rc.GetBool("flag", false));
    EXPECT_FALSE(rc.GetBool("flag2", true));
    EXPECT_TRUE(rc.GetBool("n", true)) << "not a boolean: the default";
    EXPECT_EQ(rc.GetInt("dup", 0), 2) << "a later equal key wins";
    EXPECT_EQ(rc.GetInt("spaced", 0), 7);
}

TEST_F(RemoteConfigTest, MalformedTextLeavesTheValuesAsTheyWere) {
    ASSERT_TRUE(rc.Init(R"({"tag":"a","data":{"keys":["k"],"values":["1"]}})"));
    LogCapture log;
    EXPECT_FALSE(rc.Init("{\"tag\":"));
    // This is valid JSON, but not an object, so it is refused just like the cut-off text above.
    EXPECT_FALSE(rc.Init("[1,2]"));
    EXPECT_EQ(log.Count("RemoteConfig"), 2);
    EXPECT_EQ(rc.GetInt("k", 0), 1);
    EXPECT_EQ(rc.GetTag(), "a");
}

TEST(TamarindTest, WithoutTheCoreCallsAreLoggedAndLost) {
    Log::SetConsole(false);
    LogCapture log;
    Tamarind::Event("restart_tapped", 3);
    Tamarind::Transaction("coin", 1, 5, 5, "initial");
    EXPECT_FALSE(Tamarind::UserGDPRConsent());
    EXPECT_EQ(log.Count("TamarindCore component is missing"), 2);
    Log::SetConsole(true);
}

TEST(TamarindTest, EventsCarryTwoParametersOfEachKindInTheirOrder) {
    World world;
    GameObject& o = world.Create("TamarindCore");
    TamarindCore& core = o.AddComponent<TamarindCore>();
    core.BaseUrl = "https://backend:8443";
    core.StartSession(77);
    RemoteConfig::GetInstance().SetTag("cohort");
    Utils::SetFixedTimestamp(1234);
    std::vector<std::pair<std::string, std::string>> sent;
    core.RecordSink = [&](const std::string& path, const std::string& json) {
        sent.emplace_back(path, json);
    };

    // Slots fill in call order, not by name: strings c and a take slots 1 and 2, integers n and m
    // likewise. The third of a kind, b or o, is one too many.
    Params p =
        Params::New().Set("c", "3").Set("a", "1").Set("b", "2").Set("n", 1).Set("m", 2).Set("o", 3).Set("x",
                                                                                                        0.5);
    p.CustomString("custom");
    Tamarind::Event("equip_continue_tapped", 4, p);
    Tamarind::Transaction("coin", 4, -300, 200, "rope_store_unlock_random");
    // Undone before the first ASSERT, which would leave the test early on failure. The tag and
    // time checked below must therefore have been written into the records when the calls were
    // made.
    Utils::SetFixedTimestamp(0);
    RemoteConfig::GetInstance().Reset();

    ASSERT_EQ(core.Queue().size(), 2u);
    // Kept by endpoint path; the base address is joined when it is sent.
    EXPECT_EQ(core.Queue()[0].url, "/v2/event");
    EXPECT_EQ(core.Queue()[1].url, "/v2/transaction");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "/v2/event");
    const nlohmann::json e = nlohmann::json::parse(sent[0].second);
    EXPECT_EQ(e["key_string1"], "c");
    EXPECT_EQ(e["value_string1"], "3");
    EXPECT_EQ(e["key_string2"], "a");
    EXPECT_EQ(e["key_int2"], "m");
    EXPECT_EQ(e["value_int2"], 2);
    EXPECT_EQ(e["key_double1"], "x");
    // Only one double was set, yet the second slot is still written, with an empty key.
    EXPECT_EQ(e["key_double2"], "");
    EXPECT_EQ(e["custom_data"], "custom");
    EXPECT_EQ(e["user_tag"], "cohort");
    EXPECT_EQ(e["session_id"], 77);
    EXPECT_EQ(e["create_date"], 1234);
    EXPECT_EQ(e["sdk_version"], "1.1.3");
    // Members keep the record's field order: the common head first.
    EXPECT_EQ(sent[0].second.rfind("{\"platform\":", 0), 0u);
    // Order is checked on the raw text because nlohmann::json sorts members by name when parsing.
    EXPECT_LT(sent[0].second.find("\"session_id\""), sent[0].second.find("\"type\""));
    const nlohmann::json t = nlohmann::json::parse(sent[1].second);
    EXPECT_EQ(t["amount"], -300);
    EXPECT_EQ(t["final_amount"], 200);
    EXPECT_EQ(t["source"], "rope_store_unlock_random");
}

}  // namespace
