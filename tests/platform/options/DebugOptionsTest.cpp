/*
 * Drives a set of debug options by text, the way a name and a value typed by hand would reach
 * them. The fixture registers one option of each kind whose getters and setters work on its own
 * fields, so a test calls SetFromText and then looks at the field or at the counters. Failed calls
 * must leave both untouched and quote the offending text in the error. Options are also tagged
 * with an owner pointer, by which they are removed together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/options/DebugOptions.h"

namespace platform {
namespace {

// A container with one property of every kind, as the option containers register them.
class DebugOptionsTest : public ::testing::Test {
  protected:
    DebugOptions options;
    double speed = 1.5;
    double level = 1;
    double tapHold = 0;
    int resets = 0;
    // Shared by all three setters, so a count of zero proves that no setter ran, even one that
    // would have written the old value again.
    int sets = 0;

    void SetUp() override {
        options.Add({"Game Options", "Speed", OptionKind::Float, 0, 10, [this] { return speed; },
                     [this](double v) { speed = v, ++sets; }, nullptr, this});
        options.Add({"Level Options", "Level", OptionKind::Int, 1, 200, [this] { return level; },
                     [this](double v) { level = v, ++sets; }, nullptr, this});
        options.Add({"Input Options", "TapHold", OptionKind::Bool, 0, 0, [this] { return tapHold; },
                     [this](double v) { tapHold = v, ++sets; }, nullptr, this});
        // An action has no value, so it has neither getter nor setter, only the function to run.
        options.Add({"Level Options", "ClearPreferences", OptionKind::Action, 0, 0, nullptr, nullptr,
                     [this] { ++resets; }, this});
    }
};

TEST_F(DebugOptionsTest, SetsEveryKindFromText) {
    std::string error;
    EXPECT_TRUE(options.SetFromText("Game Options.Speed", "2.25", &error)) << error;
    EXPECT_EQ(speed, 2.25);
    EXPECT_TRUE(options.SetFromText("Level Options.Level", "4", &error)) << error;
    EXPECT_EQ(level, 4);
    // The option is registered with the range 1 to 200, yet -3 is stored as it is: setting from
    // text neither clamps nor refuses values outside the range.
    EXPECT_TRUE(options.SetFromText("Level Options.Level", "-3", &error)) << error;
    EXPECT_EQ(level, -3);
    EXPECT_TRUE(options.SetFromText("Level Options.ClearPreferences", "", &error)) << error;
    EXPECT_EQ(resets, 1);
}

TEST_F(DebugOptionsTest, BooleanAcceptsTheUsualSpellings) {
    const std::pair<const char*, double> cases[] = {{"true", 1},  {"TRUE", 1},  {"1", 1}, {"on", 1},
                                                    {"false", 0}, {"False", 0}, {"0", 0}, {"off", 0}};
    for (const auto& [text, expected] : cases) {
        // Neither true nor false, so a call that reports success without writing anything is
        // noticed for both expected values.
        tapHold = -1;
        EXPECT_TRUE(options.SetFromText("Input Options.TapHold", text)) << text;
        EXPECT_EQ(tapHold, expected) << text;
    }
}

// Covers an unknown name, an unknown category, a missing category, empty text and an empty name
// after the dot.
TEST_F(DebugOptionsTest, UnknownNamesAreErrorsThatNameTheOption) {
    for (const char* name : {"Level Options.Nope", "Nope.Level", "Level", "", "Level Options."}) {
        std::string error;
        EXPECT_FALSE(options.SetFromText(name, "1", &error)) << name;
        EXPECT_NE(error.find(std::string("'") + name + "'"), std::string::npos) << error;
    }
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(resets, 0);
}

TEST_F(DebugOptionsTest, BadValuesAreErrorsAndLeaveTheValueAlone) {
    // A number must use up the whole text, so a trailing space or letter fails. 3000000000 is a
    // whole number but does not fit a 32-bit int, and nan and inf are refused although common
    // parsers accept them.
    const std::pair<const char*, const char*> cases[] = {
        {"Level Options.Level", "4.5"},
        {"Level Options.Level", "four"},
        {"Level Options.Level", ""},
        {"Level Options.Level", "4 "},
        {"Level Options.Level", "99999999999999999999"},
        {"Level Options.Level", "3000000000"},
        {"Game Options.Speed", "fast"},
        {"Game Options.Speed", "2.5x"},
        {"Game Options.Speed", ""},
        {"Game Options.Speed", "nan"},
        {"Game Options.Speed", "inf"},
        {"Input Options.TapHold", "yes"},
        {"Input Options.TapHold", "2"},
        {"Input Options.TapHold", ""},
    };
    for (const auto& [name, text] : cases) {
        std::string error;
        EXPECT_FALSE(options.SetFromText(name, text, &error)) << name << " = '" << text << "'";
        EXPECT_NE(error.find(std::string("'") + text + "'"), std::string::npos) << error;
    }
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(speed, 1.5);
    EXPECT_EQ(level, 1);
}

TEST_F(DebugOptionsTest, FindsByCategoryAndNameAndUnregistersByOwner) {
    OptionProperty* p = options.Find("Level Options", "Level");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, options.Find("Level Options.Level"));
    EXPECT_EQ(p->min, 1);
    EXPECT_EQ(p->max, 200);
    EXPECT_EQ(p->get(), 1);

    int other = 0;
    options.Add({"Other", "Value", OptionKind::Int, 0, 0, nullptr, [&](double v) { other = int(v); }, nullptr,
                 &other});
    // Removes the four options of the fixture; the one owned by the address of the local variable
    // must survive.
    options.Unregister(this);
    EXPECT_EQ(options.Find("Level Options.Level"), nullptr);
    EXPECT_TRUE(options.SetFromText("Other.Value", "3"));
    EXPECT_EQ(other, 3);
}

TEST_F(DebugOptionsTest, CategoryMayContainDots) {
    double v = 0;
    // Cutting the full name at its first dot would give the category "Rope v1" and find nothing.
    options.Add({"Rope v1.2", "Stiffness", OptionKind::Float, 0, 0, nullptr, [&](double x) { v = x; },
                 nullptr, nullptr});
    EXPECT_TRUE(options.SetFromText("Rope v1.2.Stiffness", "0.5"));
    EXPECT_EQ(v, 0.5);
}

}  // namespace
}  // namespace platform
