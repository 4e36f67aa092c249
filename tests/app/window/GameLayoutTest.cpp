/*
 * Checks the screens built from layout files: that the real layout holds the controls looked up by
 * path, that they fit and stay apart on several phone sizes, that label texts fit their boxes, and
 * that clicks find the right button. The fixture builds the real layout into a World, and its
 * tests reach objects through the canvas by path. The remaining tests write small JSON files, load
 * them into a World of their own and compare the returned error with the expected text. Those
 * switch console logging off around the expected errors and on again afterwards, because the
 * switch belongs to Log and not to one test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/layout/GameLayout.h"
#include "platform/log/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Ui.h"

using namespace platform;

namespace {

// Paths are relative to the canvas. Two tests share the list: one requires a Button and an Image
// on each entry, the other switches them all on before measuring, so an entry added here must
// satisfy both.
const char* kButtons[] = {
    "TopBar/SettingsButton",      "TopBar/RestartButton", "TopBar/StoreButton", "TopBar/VibrationsOnButton",
    "TopBar/VibrationsOffButton", "SkipButton",           "UnlockButton"};

// GoogleTest makes a new fixture object for each test, so a button switched on or a listener added
// in one test is not there in the next.
class GameLayoutTest : public ::testing::Test {
  protected:
    World world;
    // Set by SetUp. The fatal assertion there keeps a test body from running when the build
    // failed, so the bodies use it without a null check.
    GameObject* canvas = nullptr;
    void SetUp() override {
        std::string error;
        canvas = BuildGameLayout(world, &error);
        ASSERT_NE(canvas, nullptr) << error;
    }
    // Gives the rectangle of the object at `path` on a screen of w x h. It uses EXPECT because
    // ASSERT needs a function returning void; after a missing path the test is marked failed and
    // goes on with a default rectangle.
    UiRect Rect(const char* path, int w, int h) {
        GameObject* o = canvas->Find(path);
        EXPECT_NE(o, nullptr) << path;
        UiRect r;
        if (o) {
            EXPECT_TRUE(UiScreenRect(*o, w, h, r)) << path;
        }
        return r;
    }
};

TEST_F(GameLayoutTest, HasTheControlsTheGameLooksUp) {
    for (const char* path : kButtons) {
        GameObject* o = canvas->Find(path);
        // Fatal, unlike the checks after it, because the next lines call through the pointer.
        ASSERT_NE(o, nullptr) << path;
        EXPECT_NE(o->GetComponent<Button>(), nullptr) << path;
        EXPECT_NE(o->GetComponent<Image>(), nullptr) << path;
    }
    for (const char* path : {"LevelText", "TopBar/CoinPanel/CoinText"})
        EXPECT_NE(canvas->Find(path)->GetComponent<Text>(), nullptr) << path;
    EXPECT_NE(canvas->Find("TopBar/StoreButton/OpenStoreExclamation"), nullptr);
    EXPECT_NE(canvas->GetComponent<UiEventSystem>(), nullptr);
    // Controls the game reveals later start hidden.
    EXPECT_FALSE(canvas->Find("SkipButton")->ActiveSelf());
    EXPECT_FALSE(canvas->Find("UnlockButton")->ActiveSelf());
    EXPECT_FALSE(canvas->Find("TopBar/VibrationsOffButton")->ActiveSelf());
}

TEST_F(GameLayoutTest, ControlsFitOnPhoneScreensWithoutOverlapping) {
    // The buttons that start hidden are shown too, so the layout is measured at its most crowded.
    for (const char* path : kButtons) canvas->Find(path)->SetActive(true);
    struct Screen {
        int w, h;
    };
    // Three of the sizes have the shape 9:16 at different scales; 1080 x 2400 is the taller 9:20,
    // where anchoring to the top or bottom edge moves controls apart.
    for (const Screen s : {Screen{540, 960}, Screen{1080, 1920}, Screen{1080, 2400}, Screen{720, 1280}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        std::vector<std::pair<const char*, UiRect>> rects;
        for (const char* path :
             {"TopBar/SettingsButton", "TopBar/RestartButton", "TopBar/CoinPanel", "TopBar/StoreButton",
              "TopBar/VibrationsOnButton", "LevelCaption", "LevelText", "SkipButton", "UnlockButton"})
            rects.emplace_back(path, Rect(path, s.w, s.h));
        // Starting j at i + 1 compares a pair once and never a control with itself: the nine
        // rectangles give 36 pairs per screen.
        for (size_t i = 0; i < rects.size(); ++i) {
            const UiRect& a = rects[i].second;
            EXPECT_GE(a.min.x, 0) << rects[i].first;
            EXPECT_GE(a.min.y, 0) << rects[i].first;
            EXPECT_LE(a.max.x, s.w) << rects[i].first;
            EXPECT_LE(a.max.y, s.h) << rects[i].first;
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const UiRect& b = rects[j].second;
                // The comparisons are strict, so controls that only share an edge pass: with a
                // spanning x from 0 to 100 and b from 100 to 200, b.min.x < a.max.x is 100 < 100,
                // which is false.
                const bool overlap =
                    a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
                EXPECT_FALSE(overlap) << rects[i].first << " overlaps " << rects[j].first;
            }
        }
    }
}

TEST_F(GameLayoutTest, LabelsAreNotClipped) {
    // The longest texts the game puts in its labels still fit their boxes at the authored size or, for a
    // very large balance, after shrinking no more than the toolkit allows.
    const Font& font = Font::Default();
    ASSERT_TRUE(font.Loaded());
    const Text* level = canvas->Find("LevelText")->GetComponent<Text>();
    const UiRect levelBox = Rect("LevelText", 1080, 1920);
    // Three wide digits stand for the level number. The font size goes into Measure unscaled, so
    // the box has to be taken on a screen where a canvas unit is one pixel; that is why the label
    // checks stay at 1080 x 1920.
    EXPECT_LE(font.Measure("888", level->fontSize, level->bold), levelBox.Size().x);
    EXPECT_LE(font.LineHeight(level->fontSize), levelBox.Size().y + 1);
    const Text* caption = canvas->Find("LevelCaption")->GetComponent<Text>();
    EXPECT_EQ(caption->text, "LEVEL");
    EXPECT_LE(font.Measure(caption->text, caption->fontSize, caption->bold),
              Rect("LevelCaption", 1080, 1920).Size().x);
    const Text* coins = canvas->Find("TopBar/CoinPanel/CoinText")->GetComponent<Text>();
    const UiRect coinBox = Rect("TopBar/CoinPanel/CoinText", 1080, 1920);
    EXPECT_LE(font.Measure("99999", coins->fontSize, coins->bold), coinBox.Size().x);
    // Seven digits may shrink to 0.3 of the authored size, for example from 40 to 12, while the
    // five digits above must fit unshrunk.
    EXPECT_LE(font.Measure("9999999", coins->fontSize * 0.3f, coins->bold), coinBox.Size().x);
    // These texts are read from the layout itself, so a reworded label is measured without a
    // change here.
    for (const char* path : {"SkipButton/Label", "UnlockButton/Label", "TopBar/StoreButton/Label",
                             "TopBar/VibrationsOffButton/Label"}) {
        const Text* t = canvas->Find(path)->GetComponent<Text>();
        EXPECT_LE(font.Measure(t->text, t->fontSize, t->bold), Rect(path, 1080, 1920).Size().x) << path;
    }
}

TEST_F(GameLayoutTest, ScriptClickReachesTheRestartButton) {
    int restarts = 0;
    canvas->Find("TopBar/RestartButton")->GetComponent<Button>()->AddListener([&] { ++restarts; });
    // The bare object name is enough here, whereas canvas->Find takes the path. The count is read
    // with no frame run in between, so the listener has to be called within the click.
    EXPECT_EQ(UiClick(world, "RestartButton"), UiClickResult::Clicked);
    EXPECT_EQ(restarts, 1);
    // And a tap at its centre on a 540 x 960 window finds the same button.
    const UiRect r = Rect("TopBar/RestartButton", 540, 960);
    // Comparing pointers also catches another button lying over the centre, which would be
    // returned instead.
    EXPECT_EQ(UiButtonAt(world, r.Center(), 540, 960),
              canvas->Find("TopBar/RestartButton")->GetComponent<Button>());
}

// One malformed layout and the error it must give. `what` also becomes the test's name, so it must
// be unique among the cases and hold only letters, digits, underscores and spaces.
struct BrokenCase {
    const char* what;
    const char* json;
    const char* message;  // expected in the error, after the file name
};

class BrokenLayoutTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenLayoutTest, FailsLoudlyNamingTheMember) {
    // One file per case: ctest runs the cases side by side.
    const std::filesystem::path file =
        std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / "layout" /
        (std::string("broken-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    // The name of a parameterized test contains a slash, as in
    // "FailsLoudlyNamingTheMember/not_json", so the file lies one folder deeper than "layout" and
    // that folder has to be made as well.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadLayout reads it.
    std::ofstream(file) << GetParam().json;
    World world;
    LogCapture log;
    Log::SetConsole(false);
    std::string error;
    EXPECT_EQ(LoadLayout(world, file.string(), &error), nullptr);
    Log::SetConsole(true);
    // The returned error must carry the file's path directly before the message; in the log only
    // the message is looked for. Both are substring checks, so more text may follow, such as the
    // rest of the list of alignments.
    EXPECT_NE(error.find(file.string() + ": " + GetParam().message), std::string::npos) << error;
    EXPECT_TRUE(log.ContainsError(GetParam().message));
    // Nothing half-built stays visible.
    world.Frame(0.016f);
    EXPECT_EQ(world.Find("Canvas"), nullptr);
}

// Element numbers in the messages count from 0: in "made twice" the second "A" is the faulty one,
// hence elements[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenLayoutTest,
    ::testing::Values(
        BrokenCase{"not json", "{", "not valid JSON"},
        BrokenCase{"no elements", "{}", "elements: missing, expected an array"},
        BrokenCase{"unknown member", R"({"elements": [{"path": "A", "colour": "#fff"}]})",
                   "elements[0].colour: unknown member"},
        BrokenCase{"bad colour", R"({"elements": [{"path": "A", "image": {"color": "red"}}]})",
                   "elements[0].image.color: expected a colour"},
        BrokenCase{"bad vector", R"({"elements": [{"path": "A", "pivot": [1]}]})",
                   "elements[0].pivot: expected two numbers"},
        BrokenCase{"parent missing", R"({"elements": [{"path": "A/B"}]})",
                   "elements[0].path: parent \"A\" not made yet"},
        BrokenCase{"made twice", R"({"elements": [{"path": "A"}, {"path": "A"}]})",
                   "elements[1].path: \"A\" made twice"},
        BrokenCase{"sprite climbing out of the assets",
                   R"({"elements": [{"path": "A", "image": {"sprite": "../../etc/passwd"}}]})",
                   "elements[0].image.sprite: expected a picture's path inside the assets folder"},
        BrokenCase{"sprite at an absolute path",
                   R"({"elements": [{"path": "A", "image": {"sprite": "/tmp/x.png"}}]})",
                   "elements[0].image.sprite: expected a picture's path inside the assets folder"},
        BrokenCase{"bad alignment", R"({"elements": [{"path": "A", "text": {"align": "Middle"}}]})",
                   "elements[0].text.align: expected one of UpperLeft"},
        // The screen is measured in whole canvas units: a side past an int, or none at all.
        BrokenCase{"canvas higher than an int",
                   R"({"referenceResolution": [1080, 1.8e19], "elements": [{"path": "A"}]})",
                   "referenceResolution: expected a width and a height from 1 to 100000"},
        BrokenCase{"canvas without width",
                   R"({"referenceResolution": [0, 1920], "elements": [{"path": "A"}]})",
                   "referenceResolution: expected a width and a height from 1 to 100000"}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in a parameter's name, so "bad colour" becomes
        // "bad_colour".
        std::string n = info.param.what;
        for (char& c : n)
            if (c == ' ') c = '_';
        return n;
    });

// Pictures are named from the assets folder, so the screens load the same from any working folder.
TEST_F(GameLayoutTest, ThePointingHandIsAPictureFromTheAssets) {
    GameObject* hand = canvas->Find("Tutorial/HandSpace/Hand");
    ASSERT_NE(hand, nullptr);
    const Image* img = hand->GetComponent<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(img->sprite)) << img->sprite;
    // Only the last part is compared, since the folders before it depend on where the assets lie.
    EXPECT_EQ(std::filesystem::path(img->sprite).filename(), "hand.png");
}

TEST(GameLayoutFileTest, MissingFileIsReported) {
    World world;
    Log::SetConsole(false);
    std::string error;
    EXPECT_EQ(LoadLayout(world, "/nonexistent/layout.json", &error), nullptr);
    Log::SetConsole(true);
    // Compared whole, so the system's reason for the failed read is part of the expected text.
    EXPECT_EQ(error, "/nonexistent/layout.json: cannot be read (No such file or directory)");
}

// Screens in files of their own add to one canvas: a later file may add under an earlier file's objects, and
// a broken file takes away only what it made.
TEST(GameLayoutFileTest, LaterScreenFilesAddToTheCanvasAndABrokenOneLeavesNoTrace) {
    const std::filesystem::path dir = std::filesystem::path(KNOTLESS_BINARY_DIR) / "test-data" / "layout-add";
    std::filesystem::create_directories(dir);
    // Writes one file and returns its path; the stream is closed before the return, so the file
    // can be loaded at once.
    auto write = [&](const char* name, const char* json) {
        std::ofstream((dir / name).string()) << json;
        return (dir / name).string();
    };
    const std::string base = write("base.json", R"({"elements": [{"path": "Panel"}]})");
    const std::string good =
        write("good.json", R"({"elements": [{"path": "Panel/Title", "text": {"text": "Hi"}},
                                                                 {"path": "Prompt", "button": {}}]})");
    // The first two elements are valid and the fault is in the third, so there is something to
    // take back. "Panel/Bad" hangs under an object of base.json, which must itself survive.
    const std::string broken = write("broken.json", R"({"elements": [{"path": "Gift"}, {"path": "Gift/Bar"},
                                                                     {"path": "Panel/Bad", "pivot": [1]}]})");
    // With no elements in it, the reference size is the only thing this file can be refused for.
    const std::string otherSize =
        write("other.json", R"({"referenceResolution": [720, 1280], "elements": []})");
    World world;
    Log::SetConsole(false);
    GameObject* canvas = LoadLayout(world, base);
    ASSERT_NE(canvas, nullptr);
    std::string error;
    EXPECT_TRUE(AddLayout(world, *canvas, good, &error)) << error;
    EXPECT_EQ(canvas->Find("Panel/Title")->GetComponent<Text>()->text, "Hi");
    // An empty "button" member is enough to make an object clickable, even with no listener added.
    EXPECT_EQ(UiClick(world, "Prompt"), UiClickResult::Clicked);
    LogCapture log;
    EXPECT_FALSE(AddLayout(world, *canvas, broken, &error));
    EXPECT_NE(error.find(broken + ": elements[2].pivot: expected two numbers"), std::string::npos) << error;
    EXPECT_FALSE(AddLayout(world, *canvas, otherSize, &error));
    EXPECT_NE(error.find("referenceResolution: differs"), std::string::npos) << error;
    Log::SetConsole(true);
    world.Frame(0.016f);
    // Looked up after a frame has run, so that objects whose removal waits for the frame are gone
    // by then.
    EXPECT_EQ(canvas->Find("Gift"), nullptr);
    EXPECT_EQ(canvas->Find("Panel/Bad"), nullptr);
    EXPECT_NE(canvas->Find("Panel/Title"), nullptr) << "what the earlier files made stays";
}

}  // namespace
