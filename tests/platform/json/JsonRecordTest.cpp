/*
 * Checks that records described by a macro turn into JSON text and back without loss. ToJsonText
 * writes the members, and FromJsonText parses a text and fills a record that starts from its
 * defaults. The result carries ok, an error message and the value, which stays a default record
 * when reading fails. Most tests compare exact text or whole records, so a change in member order,
 * number format or message wording shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <string>
#include <vector>

#include "platform/json/JsonGlm.h"
#include "platform/json/JsonRecord.h"

namespace platform {
namespace {

// Records shaped like the game's: fields deliberately out of alphabetical order, defaults that are not zero.
enum class Page { Ropes = 0, Environments = 1 };

// Sorted by name, IsLocked would come first, so output in this order proves the members were not
// sorted.
struct Stick {
    int X_Position = 0;
    int Y_Position = 0;
    bool IsLocked = false;
    bool operator==(const Stick&) const = default;
};
KNOTLESS_JSON_RECORD(Stick, X_Position, Y_Position, IsLocked)

struct Board {
    std::string Name = "untitled";
    int RopeCount = 2;
    std::vector<Stick> StickDatas;
    float Scale = 1.5f;
    std::vector<std::vector<int>> Moves;
    // This enum is given no names, so it is written as its number (Ropes is 0), and a text such as
    // "ROPES" is refused.
    Page page = Page::Environments;
    // Needs 64 bits: the sample value 1700000000123 is far beyond a 32-bit integer.
    std::int64_t create_date = 0;
    double ratio = 0.25;
    bool operator==(const Board&) const = default;
};
KNOTLESS_JSON_RECORD(Board, Name, RopeCount, StickDatas, Scale, Moves, page, create_date, ratio)

struct Head {
    std::string platform = "linux";
    std::int64_t session_id = 0;
    bool operator==(const Head&) const = default;
};
KNOTLESS_JSON_RECORD(Head, platform, session_id)

struct Event : Head {
    std::string type;
    int level = 0;
    // A defaulted comparison includes the base, so comparing two events also compares platform and
    // session_id.
    bool operator==(const Event&) const = default;
};
// Names the base record as well, whose members are written first and into the same object, not
// nested.
KNOTLESS_JSON_RECORD_WITH_BASE(Event, Head, type, level)

struct Pose {
    glm::vec3 Position{0.0f};
    // The first argument is w, so this is the identity rotation.
    glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 Color{1.0f};
    std::vector<glm::vec3> Path;
    glm::vec2 Offset{0.0f};
    bool operator==(const Pose&) const = default;
};
KNOTLESS_JSON_RECORD(Pose, Position, Rotation, Color, Path, Offset)

Board SampleBoard() {
    // Sets every member to something other than its default, so a member lost on the way cannot go
    // unnoticed.
    Board board;
    // Contains what a writer has to escape (quotes, a backslash, a newline) and a two-byte UTF-8
    // letter, which passes through as it is.
    board.Name = "Level \"7\" \\ caf\xc3\xa9\n";
    board.RopeCount = 3;
    board.StickDatas = {{1, 2, false}, {0, -4, true}};
    // 0.1f is not exactly 0.1. It has to be written with the shortest digits that restore the
    // float; widened to double first, it would come out as 0.10000000149011612.
    board.Scale = 0.1f;
    board.Moves = {{1, 2}, {}, {3}};
    board.page = Page::Ropes;
    board.create_date = 1700000000123;
    board.ratio = 1.0 / 3.0;
    return board;
}

TEST(JsonRecordTest, WritesMembersInDeclarationOrderCompactly) {
    EXPECT_EQ(ToJsonText(SampleBoard()),
              "{\"Name\":\"Level \\\"7\\\" \\\\ caf\xc3\xa9\\n\",\"RopeCount\":3,"
              "\"StickDatas\":[{\"X_Position\":1,\"Y_Position\":2,\"IsLocked\":false},"
              "{\"X_Position\":0,\"Y_Position\":-4,\"IsLocked\":true}],"
              "\"Scale\":0.1,\"Moves\":[[1,2],[],[3]],\"page\":0,\"create_date\":1700000000123,"
              "\"ratio\":0.3333333333333333}");
    // A derived record is one flat object with the base's members first.
    Event event;
    event.session_id = 42;
    event.type = "level_started";
    event.level = 1;
    // The platform was never set here, yet it is written: members that equal their defaults are
    // not left out.
    EXPECT_EQ(ToJsonText(event),
              "{\"platform\":\"linux\",\"session_id\":42,\"type\":\"level_started\",\"level\":1}");
}

TEST(JsonRecordTest, RoundTripsNestedRecordsAndArrays) {
    const Board board = SampleBoard();
    JsonResult<Board> read = FromJsonText<Board>(ToJsonText(board));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, board);

    // A list can be the outermost value too. The second board checks that an all-default record
    // also survives.
    const std::vector<Board> boards = {board, Board{}};
    JsonResult<std::vector<Board>> list = FromJsonText<std::vector<Board>>(ToJsonText(boards));
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.value, boards);

    Event event;
    event.platform = "android";
    event.session_id = -7;
    event.type = "handle_moved";
    event.level = 12;
    JsonResult<Event> readEvent = FromJsonText<Event>(ToJsonText(event));
    ASSERT_TRUE(readEvent.ok) << readEvent.error;
    EXPECT_EQ(readEvent.value, event);

    // Plain json (members sorted by name) converts the same records.
    nlohmann::json plain = board;
    // Works only if members are looked up by name, since their order differs here. A failed read
    // would yield a default board and fail the comparison, so ok needs no check of its own.
    EXPECT_EQ(FromJson<Board>(plain).value, board);
}

TEST(JsonRecordTest, FloatsKeepEveryBitAndNonFiniteValuesBecomeNull) {
    // The awkward ends of the float range: the largest value, the smallest normal one, the
    // smallest denormal, and 16777216 (2 to the 24th), above which not every whole number has a
    // float.
    const std::vector<float> values = {
        0.1f,        -2.75f, 1e-7f, 3.4028235e38f, 1.17549435e-38f, std::numeric_limits<float>::denorm_min(),
        16777216.0f, 0.0f};
    JsonResult<std::vector<float>> read = FromJsonText<std::vector<float>>(ToJsonText(values));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, values);

    // JSON has no way to write NaN or infinity, so both become null and the difference between
    // them is lost.
    EXPECT_EQ(ToJsonText(std::vector<float>{NAN, INFINITY}), "[null,null]");
    JsonResult<std::vector<float>> nan = FromJsonText<std::vector<float>>("[null,1]");
    ASSERT_TRUE(nan.ok) << nan.error;
    // NaN never equals itself, so an ordinary comparison would fail even for a correct result.
    EXPECT_TRUE(std::isnan(nan.value[0]));
}

TEST(JsonRecordTest, MissingOrNullMembersKeepTheirDefaults) {
    JsonResult<Board> empty = FromJsonText<Board>("{}");
    ASSERT_TRUE(empty.ok) << empty.error;
    EXPECT_EQ(empty.value, Board{});

    JsonResult<Board> partial = FromJsonText<Board>(
        "{\"RopeCount\":4,\"StickDatas\":[{\"Y_Position\":3},{}],\"Name\":null,\"unknown\":[1,{\"a\":2}]}");
    ASSERT_TRUE(partial.ok) << partial.error;
    EXPECT_EQ(partial.value.Name, "untitled");
    EXPECT_EQ(partial.value.RopeCount, 4);
    // Each element starts from a fresh Stick: the first gets only its Y_Position, and the empty
    // object yields a default one.
    EXPECT_EQ(partial.value.StickDatas, (std::vector<Stick>{{0, 3, false}, {}}));
    EXPECT_EQ(partial.value.Scale, 1.5f);
    EXPECT_EQ(partial.value.page, Page::Environments);

    // Members may come in any order in the text.
    JsonResult<Stick> reordered = FromJsonText<Stick>("{\"IsLocked\":true,\"X_Position\":5}");
    ASSERT_TRUE(reordered.ok) << reordered.error;
    EXPECT_EQ(reordered.value, (Stick{5, 0, true}));
}

TEST(JsonRecordTest, MalformedTextIsAnErrorWithAMessage) {
    const char* const texts[] = {
        "",           "{", "{\"Name\":}", "[1,2", "nul", "{} {}", "{'Name':1}", "{\"Name\":\"unterminated}",
        "{\"a\":1,}",
    };
    for (const char* text : texts) {
        JsonResult<OrderedJson> parsed = ParseJson(text);
        EXPECT_FALSE(parsed.ok) << text;
        // The parser's own wording is kept, but its "[json.exception..." prefix must be gone, as
        // the message is meant for people.
        EXPECT_NE(parsed.error.find("parse error"), std::string::npos) << text << " -> " << parsed.error;
        EXPECT_EQ(parsed.error.find("[json.exception"), std::string::npos) << parsed.error;

        JsonResult<Board> read = FromJsonText<Board>(text);
        EXPECT_FALSE(read.ok) << text;
        // Reading a record from broken text passes on the parser's message unchanged, with no
        // member path, as no member was reached.
        EXPECT_EQ(read.error, parsed.error);
        EXPECT_EQ(read.value, Board{});
    }
    JsonResult<OrderedJson> parsed = ParseJson("{\"b\":1,\"a\":2}");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // The members stay in the order of the text; a sorted json object would print "a" first.
    EXPECT_EQ(parsed.value.dump(), "{\"b\":1,\"a\":2}");
}

TEST(JsonRecordTest, WrongMemberTypeNamesTheMember) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Conversions are strict both ways: 1 is not a boolean, true is not a number, and "3" is not
    // an integer. A null inside a list of records is an error, although a null member just keeps
    // its default. A problem at the outermost value has no path before its message.
    const Case cases[] = {
        {"{\"Name\":5}", "Name: expected a string, found the number 5"},
        {"{\"RopeCount\":\"3\"}", "RopeCount: expected an integer, found a string"},
        // Members read before the bad one do not leak into the result.
        {"{\"Name\":\"read first\",\"RopeCount\":\"3\"}", "RopeCount: expected an integer, found a string"},
        {"{\"RopeCount\":2.5}", "RopeCount: expected an integer, found the number 2.5"},
        {"{\"RopeCount\":5000000000}", "RopeCount: the number 5000000000 does not fit the field"},
        {"{\"StickDatas\":{}}", "StickDatas: expected an array, found an object"},
        {"{\"StickDatas\":[{\"X_Position\":1},{\"X_Position\":\"2\"}]}",
         "StickDatas[1].X_Position: expected an integer, found a string"},
        {"{\"StickDatas\":[{\"IsLocked\":1}]}",
         "StickDatas[0].IsLocked: expected true or false, found the number 1"},
        {"{\"StickDatas\":[7]}", "StickDatas[0]: expected an object, found the number 7"},
        {"{\"StickDatas\":[null]}", "StickDatas[0]: expected an object, found null"},
        {"{\"Moves\":[[1],[2,\"x\"]]}", "Moves[1][1]: expected an integer, found a string"},
        {"{\"Scale\":true}", "Scale: expected a number, found a boolean"},
        {"{\"page\":\"ROPES\"}", "page: expected an integer, found a string"},
        {"[1]", "expected an object, found an array"},
    };
    for (const Case& c : cases) {
        JsonResult<Board> read = FromJsonText<Board>(c.text);
        EXPECT_FALSE(read.ok) << c.text;
        EXPECT_EQ(read.error, c.error) << c.text;
        // The value must be a full default board, even where Name was read successfully before
        // RopeCount failed.
        EXPECT_EQ(read.value, Board{}) << c.text;
    }
    JsonResult<Event> event = FromJsonText<Event>("{\"type\":\"x\",\"session_id\":\"1\"}");
    // The path is just "session_id", since a base's members lie in the same object as the derived
    // ones.
    EXPECT_EQ(event.error, "session_id: expected an integer, found a string");
    JsonResult<Pose> pose = FromJsonText<Pose>("{\"Path\":[{\"x\":1},{\"y\":[]}]}");
    // The first point lacks y and z, which is allowed, so the error is the second point's array
    // where a number belongs.
    EXPECT_EQ(pose.error, "Path[1].y: expected a number, found an array");
}

TEST(JsonRecordTest, GlmTypesUseNamedComponents) {
    Pose pose;
    pose.Position = {1.0f, 2.5f, -3.0f};
    pose.Rotation = glm::quat(0.5f, -0.5f, 0.25f, 0.125f);  // w first in glm's constructor
    pose.Color = {0.2f, 0.4f, 0.6f, 1.0f};
    pose.Path = {{0.0f, 0.033f, 0.7f}, {-0.7f, 0.41f, 0.0f}};
    pose.Offset = {3.0f, 4.0f};
    const std::string text = ToJsonText(pose);
    // The quaternion is written as x, y, z, w although the constructor takes w first, so 0.5 moves
    // from the front to the end.
    EXPECT_EQ(text,
              "{\"Position\":{\"x\":1.0,\"y\":2.5,\"z\":-3.0},"
              "\"Rotation\":{\"x\":-0.5,\"y\":0.25,\"z\":0.125,\"w\":0.5},"
              "\"Color\":{\"x\":0.2,\"y\":0.4,\"z\":0.6,\"w\":1.0},"
              "\"Path\":[{\"x\":0.0,\"y\":0.033,\"z\":0.7},{\"x\":-0.7,\"y\":0.41,\"z\":0.0}],"
              "\"Offset\":{\"x\":3.0,\"y\":4.0}}");
    JsonResult<Pose> read = FromJsonText<Pose>(text);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.value, pose);

    // Integers are numbers too, and a missing component keeps its value.
    JsonResult<Pose> partial = FromJsonText<Pose>("{\"Position\":{\"x\":1,\"z\":2},\"Rotation\":{\"y\":1}}");
    ASSERT_TRUE(partial.ok) << partial.error;
    EXPECT_EQ(partial.value.Position, glm::vec3(1.0f, 0.0f, 2.0f));
    // Only y was given, so w keeps its default 1. The result is not scaled to unit length.
    EXPECT_EQ(partial.value.Rotation, glm::quat(1.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(partial.value.Color, glm::vec4(1.0f));
}

TEST(JsonRecordTest, TextThatIsNotUtf8IsReplacedNotThrown) {
    Head head;
    head.platform = "bad \xff byte";
    // The byte ff cannot occur in UTF-8 and by default makes the JSON library throw while writing.
    // It is written as the replacement character U+FFFD, the three bytes ef bf bd, and the text
    // around it is kept.
    EXPECT_EQ(ToJsonText(head), "{\"platform\":\"bad \xef\xbf\xbd byte\",\"session_id\":0}");
}

}  // namespace
}  // namespace platform
