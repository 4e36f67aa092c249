// The content reader: a record of nested lists with defaults, enums by name, colours and vectors reads and
// writes back; every kind of bad content gives "file: member.path: what was expected", exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json/ContentReader.h"
#include "platform/json/JsonGlm.h"
#include "platform/json/JsonRecord.h"

namespace platform {
namespace {

enum class Page { Ropes, Environments };
// Gives the enum its text names, which are used for reading, for writing and, in this order, for
// the list in the error message.
KNOTLESS_JSON_ENUM(Page, Ropes, Environments)

enum class Align { Left, Centre, Right };
// The other way to name an enum: a table handed to ReadEnum at the place of reading. Its order is
// also the order in the error message.
constexpr NamedValue<Align> kAligns[] = {
    {"Left", Align::Left}, {"Centre", Align::Centre}, {"Right", Align::Right}};

// Shaped like a store page: a list of items, each with optional members that have defaults.
struct Item {
    std::string id;
    // Defaults differ from zero here and in offset, so a member left alone can be told from one
    // overwritten with zero.
    int price = 100;
    Color color;
    Page page = Page::Ropes;
    glm::vec3 offset{0.0f, 0.5f, 0.0f};
    std::vector<int> unlocks;
    bool operator==(const Item&) const = default;
};
// Members are written in the order given here, which the exact text compared below depends on.
KNOTLESS_JSON_RECORD(Item, id, price, color, page, offset, unlocks)

struct Shop {
    std::vector<Item> itemList;
    int defaultIndex = 0;
    bool operator==(const Shop&) const = default;
};
KNOTLESS_JSON_RECORD(Shop, itemList, defaultIndex)

// A loader written the way the game's loaders are: the record by its fields, then members the type alone
// does not decide (a list of numbers, an enum by table, an index into the list), then one look at Ok().
struct Loaded {
    // Starts out with the defaults; Load fills it in place, so it may be partly filled when an
    // error is returned.
    Shop shop;
    Vec2 size{0.0f};
    Align align = Align::Centre;
    int selected = 0;
};

// Returns an empty string on success and otherwise the reader's message. The reads need no checks
// in between, because the reader keeps its first problem and ignores what follows; the order of
// the reads therefore decides which problem is reported.
std::string Load(std::string_view text, Loaded& out) {
    ContentReader reader;
    if (!reader.Parse("shop.json", text)) return reader.Error();
    ContentNode root = reader.Root();
    // Makes the top level strict: a misspelt "colour" is an error here, while a record such as
    // Item passes over members it does not know.
    root.OnlyMembers({"itemList", "defaultIndex", "size", "align", "selected"});
    // Takes only the record's own two members from the root; the other three are left for the
    // reads below.
    root.Required().Read(out.shop);
    root["size"].Required().ReadNumbers(out.size);
    // Not marked as required, so a missing "align" is no error.
    root["align"].ReadEnum(out.align, kAligns);
    // Must come after the list has been read, because the list's size sets the range: with two
    // items the index may be 0 or 1.
    root["selected"].ReadIndex(out.selected, out.shop.itemList.size());
    return reader.Ok() ? std::string() : reader.Error();
}

TEST(ContentReaderTest, ReadsNestedListsWithDefaultsNamesColoursAndVectors) {
    Loaded loaded;
    const std::string error = Load(R"({"itemList": [
            {"id": "red", "price": 250, "color": "#FF000080", "page": "Environments",
             "offset": {"x": 1, "z": -2}, "unlocks": [3, 4]},
            {"id": "plain", "comment": "unknown members of a record are ignored"}],
        "size": [2.5, 4], "align": "Right", "selected": 1})",
                                   loaded);
    ASSERT_EQ(error, "");
    ASSERT_EQ(loaded.shop.itemList.size(), 2u);
    const Item& red = loaded.shop.itemList[0];
    EXPECT_EQ(red.price, 250);
    // The last two hex digits are alpha: 80 is 128 of 255, about 0.5. Without them the colour text
    // has the six-digit form.
    EXPECT_EQ(red.color, (Color{1.0f, 0.0f, 0.0f, 128 / 255.0f}));
    EXPECT_EQ(red.page, Page::Environments);
    EXPECT_EQ(red.offset, glm::vec3(1.0f, 0.5f, -2.0f)) << "a missing component keeps its default";
    EXPECT_EQ(red.unlocks, (std::vector<int>{3, 4}));
    // Comparing with a whole default item also shows that the unknown "comment" member changed
    // nothing.
    Item plain;
    plain.id = "plain";
    EXPECT_EQ(loaded.shop.itemList[1], plain) << "absent members keep their defaults";
    EXPECT_EQ(loaded.size, Vec2(2.5f, 4.0f));
    EXPECT_EQ(loaded.align, Align::Right);
    EXPECT_EQ(loaded.selected, 1);

    // Written back, enums are names and colours are hex text, and the text reads back the same.
    EXPECT_EQ(ToJsonText(red), R"({"id":"red","price":250,"color":"#FF000080","page":"Environments",)"
                               R"("offset":{"x":1.0,"y":0.5,"z":-2.0},"unlocks":[3,4]})");
    // Goes through text, not through the json value, so both writing and parsing have to preserve
    // the shop.
    JsonResult<Shop> again = FromJsonText<Shop>(ToJsonText(loaded.shop));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.value, loaded.shop);
}

TEST(ContentReaderTest, BadContentNamesTheFileTheMemberAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Most texts carry a valid "size" because it is read before "align" and "selected"; if it were
    // missing, that error would be kept and theirs never seen. Positions in a path count from
    // zero, so itemList[1] is the second item. 5000000000 is a proper integer but exceeds the
    // 2147483647 a 32-bit int can hold.
    const Case cases[] = {
        // not JSON, and not the object the file should be
        {"{",
         "shop.json: not valid JSON: parse error at line 1, column 2: syntax error while parsing object "
         "key - unexpected end of input; expected string literal"},
        {"[]", "shop.json: expected an object, found an array"},
        // wrong types, down nested lists and records
        {R"({"itemList": [{"price": "9"}], "size": [1, 2]})",
         "shop.json: itemList[0].price: expected an integer, found a string"},
        {R"({"itemList": [{}, {"offset": {"x": 1, "y": true}}], "size": [1, 2]})",
         "shop.json: itemList[1].offset.y: expected a number, found a boolean"},
        {R"({"itemList": [{"unlocks": [1, 2.5]}], "size": [1, 2]})",
         "shop.json: itemList[0].unlocks[1]: expected an integer, found the number 2.5"},
        {R"({"itemList": [3], "size": [1, 2]})",
         "shop.json: itemList[0]: expected an object, found the number 3"},
        {R"({"itemList": {}, "size": [1, 2]})", "shop.json: itemList: expected an array, found an object"},
        {R"({"defaultIndex": 5000000000, "size": [1, 2]})",
         "shop.json: defaultIndex: the number 5000000000 does not fit the field"},
        {R"({"itemList": [{"color": "red"}], "size": [1, 2]})",
         R"(shop.json: itemList[0].color: expected a colour "#RRGGBB" or "#RRGGBBAA", found "red")"},
        {R"({"size": [1]})", "shop.json: size: expected two numbers, found an array"},
        // missing and unknown members
        {R"({"itemList": []})", "shop.json: size: missing, expected two numbers"},
        {R"({"size": [1, 2], "colour": "#FFFFFF"})", "shop.json: colour: unknown member"},
        // enums by name
        {R"({"itemList": [{"page": "Hats"}], "size": [1, 2]})",
         R"(shop.json: itemList[0].page: expected one of Ropes, Environments, found "Hats")"},
        {R"({"itemList": [{"page": 1}], "size": [1, 2]})",
         "shop.json: itemList[0].page: expected one of Ropes, Environments, found the number 1"},
        {R"({"size": [1, 2], "align": "Middle"})",
         R"(shop.json: align: expected one of Left, Centre, Right, found "Middle")"},
        // an index out of its list's range
        {R"({"itemList": [{}, {}], "size": [1, 2], "selected": 2})",
         "shop.json: selected: expected an index from 0 to 1, found 2"},
        {R"({"size": [1, 2], "selected": -1})",
         "shop.json: selected: expected an index, but the list is empty, "
         "found -1"},
    };
    for (const Case& c : cases) {
        // Must be new for each case: the last one expects an empty list, and would otherwise still
        // see the two items left by the case before it.
        Loaded loaded;
        EXPECT_EQ(Load(c.text, loaded), c.error) << c.text;
    }
}

TEST(ContentReaderTest, TheFirstProblemIsKeptAndLaterReadsChangeNothing) {
    ContentReader reader;
    ASSERT_TRUE(reader.Parse("rod.json", R"({"Radius": "thin", "Height": 0.26, "Collider": {"Layer": 8}})"));
    ContentNode rod = reader.Root();
    float radius = 1.0f, height = 1.0f;
    // The text "thin" is not a number, so this is the problem the reader keeps; the target
    // variable is left as it was.
    EXPECT_FALSE(rod.Require("Radius", radius));
    EXPECT_FALSE(rod.Require("Height", height)) << "nothing is read after a problem";
    EXPECT_EQ(radius, 1.0f);
    EXPECT_EQ(height, 1.0f);
    // Get also stops reading after a problem and returns the fallback it was given, 2.0, not the
    // 0.26 in the text.
    EXPECT_EQ(rod.Get("Height", 2.0f), 2.0f);
    EXPECT_EQ(reader.Error(), "rod.json: Radius: expected a number, found a string");

    // A required object that is absent is named itself, not through the member read below it.
    ContentReader second;
    ASSERT_TRUE(second.Parse("rod.json", R"({"Radius": 0.03})"));
    int layer = 0;
    // Both Confetti and Count are missing and required. The outer one is reported, since naming
    // Count would hide where the gap begins.
    second.Root()["Confetti"].Required()["Count"].Required().Read(layer);
    EXPECT_EQ(second.Error(), "rod.json: Confetti: missing, expected an object");
    // An optional one reads as absent all the way down.
    ContentReader third;
    ASSERT_TRUE(third.Parse("rod.json", R"({"Radius": 0.03})"));
    // Walking through an absent object is allowed and records no problem; the fallback comes back,
    // and the reader is still clear for the next read.
    EXPECT_EQ(third.Root()["Confetti"]["Count"].Get(7), 7);
    // Here only Count is required, so the message gives its full path. The expected type comes
    // from the variable being read into, an int.
    third.Root()["Confetti"]["Count"].Required().Read(layer);
    EXPECT_EQ(third.Error(), "rod.json: Confetti.Count: missing, expected an integer");
}

TEST(ContentReaderTest, AFileThatCannotBeReadIsNamed) {
    const std::filesystem::path dir =
        std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / "content_reader";
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(dir / "rod.json") << R"({"Radius": 0.03, "Collider": {"Layer": 40000000000}})";
    struct Case {
        std::filesystem::path file;
        std::string error;
    };
    // The texts in brackets are the system's own error messages as Linux words them. Opening a
    // directory has to be reported as well, not read as an empty file.
    const Case cases[] = {
        {dir / "none.json", (dir / "none.json").string() + ": cannot be read (No such file or directory)"},
        {dir, dir.string() + ": cannot be read (Is a directory)"},
        {dir / "rod.json",
         (dir / "rod.json").string() + ": Collider.Layer: the number 40000000000 does not fit the field"},
    };
    for (const Case& c : cases) {
        struct Rod {
            float Radius = 0;
            int Layer = 0;
        } rod;
        ContentReader reader;
        // Root is used only after a successful load; otherwise the load error is already the one
        // to compare.
        if (reader.Load(c.file)) {
            reader.Root().Require("Radius", rod.Radius);
            // Radius has been read by now, so the error names the nested member, whose 40000000000
            // is beyond an int.
            reader.Root()["Collider"].Required().Require("Layer", rod.Layer);
        }
        EXPECT_EQ(reader.Error(), c.error);
    }
}

TEST(ContentReaderTest, NestingAndSizeAreLimitedWhileParsingAndBracketsInStringsDoNotCount) {
    // Builds depth opening brackets, the inner text and as many closing ones, so nested(2, "1") is
    // [[1]].
    auto nested = [](size_t depth, std::string inner = "") {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    struct Case {
        const char* what;
        std::string text;
        const char* error;  // the start of the error; empty when it parses
    };
    const Case cases[] = {
        {"at the limit", nested(kJsonMaxDepth), ""},
        {"one past it", nested(kJsonMaxDepth + 1),
         "t.json: not valid JSON: nested deeper than 512 levels at line 1, column 513"},
        {"objects count alike", "{\"a\":" + nested(kJsonMaxDepth - 1) + "}", ""},
        {"objects one past", "{\"a\":" + nested(kJsonMaxDepth) + "}",
         "t.json: not valid JSON: nested deeper"},
        {"brackets inside strings", nested(10, "\"" + std::string(2000, '[') + "\""), ""},
        {"an escaped quote keeps the string open", nested(3, "\"\\\"" + std::string(2000, '{') + "\""), ""},
        {"a later line is named", "[\n" + nested(kJsonMaxDepth),
         "t.json: not valid JSON: nested deeper than 512 levels at line 2, column 512"},
        {"too large", "\"" + std::string(kJsonMaxBytes, 'x') + "\"",
         "t.json: not valid JSON: 16777218 bytes, more than the 16777216 allowed"},
    };
    for (const Case& c : cases) {
        ContentReader reader;
        const bool ok = reader.Parse("t.json", c.text);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.what << ": " << reader.Error();
        // Searching backwards from position 0 can match only at the start, so this compares a
        // prefix and leaves the rest of a long message open.
        EXPECT_EQ(reader.Error().rfind(c.error, 0), 0u) << c.what << ": " << reader.Error();
        // The record reader and the plain parse take the same road.
        JsonResult<OrderedJson> parsed = ParseJson(c.text);
        // The three ways of parsing must accept and refuse the same texts, or a limit could hold
        // for one caller and not for another.
        EXPECT_EQ(parsed.ok, ok) << c.what;
        nlohmann::json plain;
        std::string error;
        EXPECT_EQ(ParseJsonText(c.text, plain, error), ok) << c.what;
    }
}

}  // namespace
}  // namespace platform
