/*
 * Checks which element a screen point hits, which button a tap or a named click reaches, and how
 * pointer input turns into clicks over several frames. Two overlapping panels, the front one a
 * button, serve all the tests, and a listener counts the clicks. UiRaycast and UiButtonAt are
 * asked directly with a point, UiClick goes by name or path, and the pointer tests send input
 * through an event system in the world. Those last tests share the global Input object, so it is
 * reset around each of them.
 */
#include "UiFixture.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"

using namespace platform;

namespace {

class HitTestTest : public UiFixture {
  protected:
    // On a 1080 x 1920 screen this covers x 240 to 840 and y 660 to 1260.
    GameObject& back = Element("Back", nullptr, {0.5f, 0.5f}, {0, 0}, {600, 600});
    // Covers x 540 to 740 and y 860 to 1060, within the back panel. Created second, it is the
    // later sibling and so lies on top; swapping the two members would reverse that.
    GameObject& front = Element("Front", nullptr, {0.5f, 0.5f}, {100, 0}, {200, 200});
    int clicks = 0;
    void SetUp() override {
        back.AddComponent<Image>();
        front.AddComponent<Image>();
        front.AddComponent<Button>().AddListener([this] { ++clicks; });
    }
};

TEST_F(HitTestTest, TopmostTargetWins) {
    const Vec2 onFront(640, 960), onBackOnly(300, 960), outside(20, 20);
    EXPECT_EQ(UiRaycast(world, onFront, 1080, 1920), &front);
    EXPECT_EQ(UiRaycast(world, onBackOnly, 1080, 1920), &back);
    EXPECT_EQ(UiRaycast(world, outside, 1080, 1920), nullptr);
    // Later siblings are on top: move the back panel last and it covers the button.
    back.SetAsLastSibling();
    EXPECT_EQ(UiRaycast(world, onFront, 1080, 1920), &back);
    EXPECT_EQ(UiButtonAt(world, onFront, 1080, 1920), nullptr) << "a covered button takes no taps";
}

// Each obstacle is undone before the next is set up, so a miss on the front panel has one cause at
// a time. The hit then falls through to the back panel.
TEST_F(HitTestTest, WhatDoesNotTakeTaps) {
    const Vec2 p(640, 960);
    front.SetActive(false);
    EXPECT_EQ(UiRaycast(world, p, 1080, 1920), &back);
    front.SetActive(true);
    front.GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(UiRaycast(world, p, 1080, 1920), &back);
    front.GetComponent<Image>()->raycastTarget = true;
    // A group that lets taps through hides its whole subtree from hits.
    front.AddComponent<CanvasGroup>().blocksRaycasts = false;
    EXPECT_EQ(UiRaycast(world, p, 1080, 1920), &back);
}

TEST_F(HitTestTest, ChildLabelBelongsToItsButton) {
    // As large as the button, so it covers it completely. The raycast returns the label, and
    // UiButtonAt climbs from there to the button on its parent.
    GameObject& label = Element("Label", &front, {0.5f, 0.5f}, {0, 0}, {200, 200});
    label.AddComponent<Text>().raycastTarget = true;
    EXPECT_EQ(UiRaycast(world, Vec2(640, 960), 1080, 1920), &label);
    EXPECT_EQ(UiButtonAt(world, Vec2(640, 960), 1080, 1920), front.GetComponent<Button>());
}

TEST_F(HitTestTest, ClickByNameOrPath) {
    EXPECT_EQ(UiClick(world, "Front"), UiClickResult::Clicked);
    EXPECT_EQ(UiClick(world, "Canvas/Front"), UiClickResult::Clicked);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(UiClick(world, "Back"), UiClickResult::NotFound) << "no button on it";
    EXPECT_EQ(UiClick(world, "Nothing"), UiClickResult::NotFound);
    // An inactive button counts as not found, while an active one that may not be used is reported
    // as NotInteractable.
    front.SetActive(false);
    EXPECT_EQ(UiClick(world, "Front"), UiClickResult::NotFound);
    front.SetActive(true);
    front.GetComponent<Button>()->interactable = false;
    EXPECT_EQ(UiClick(world, "Front"), UiClickResult::NotInteractable);
    // Restored so that the refusal below can come only from the group, which acts on the buttons
    // beneath the canvas.
    front.GetComponent<Button>()->interactable = true;
    canvas.AddComponent<CanvasGroup>().interactable = false;
    EXPECT_EQ(UiClick(world, "Front"), UiClickResult::NotInteractable);
    // The refused clicks never reached the listener, so the count is still the two from the start.
    EXPECT_EQ(clicks, 2);
}

// Two layouts that both hold a "coinButton": the name alone takes the one that can be tapped now, the end of
// a path picks either.
TEST_F(HitTestTest, APathEndPicksOneOfSeveralControlsOfAName) {
    int taps[2] = {0, 0};
    GameObject* layouts[2] = {&Element("rewardContent", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100}),
                              &Element("ABRewardContent", nullptr, {0.5f, 0.5f}, {0, 0}, {100, 100})};
    Button* buttons[2];
    for (int i = 0; i < 2; ++i) {
        GameObject& b = Element("coinButton", layouts[i], {0.5f, 0.5f}, {0, 0}, {50, 50});
        buttons[i] = &b.AddComponent<Button>();
        // The counter array is captured by reference but i by value, because i changes and is gone
        // once the loop ends.
        buttons[i]->AddListener([&taps, i] { ++taps[i]; });
    }
    // The cases run in order and tapsAfter holds running totals, so moving or adding a row changes
    // the numbers in those after it.
    const struct {
        const char* name;
        bool firstInteractable, secondShown;
        UiClickResult result;
        int tapsAfter[2];
    } cases[] = {
        {"rewardContent/coinButton", true, true, UiClickResult::Clicked, {1, 0}},
        {"ABRewardContent/coinButton", true, true, UiClickResult::Clicked, {1, 1}},
        {"Canvas/ABRewardContent/coinButton", true, true, UiClickResult::Clicked, {1, 2}},
        {"coinButton", false, true, UiClickResult::Clicked, {1, 3}},  // the tappable one of the two
        {"coinButton", false, false, UiClickResult::NotInteractable, {1, 3}},
        {"rewardContent/coinButton", true, false, UiClickResult::Clicked, {2, 3}},
        {"ABRewardContent/coinButton", true, false, UiClickResult::NotFound, {2, 3}},  // hidden
        {"Front/coinButton", true, true, UiClickResult::NotFound, {2, 3}},
        {"ewardContent/coinButton", true, true, UiClickResult::NotFound, {2, 3}},  // whole names only
    };
    for (const auto& c : cases) {
        // Only the first button is ever disabled and only the second layout hidden. With {false,
        // true} the bare name must reach the second button; with {false, false} no usable one is
        // left, and the result is NotInteractable.
        buttons[0]->interactable = c.firstInteractable;
        layouts[1]->SetActive(c.secondShown);
        EXPECT_EQ(UiClick(world, c.name), c.result) << c.name;
        EXPECT_EQ(taps[0], c.tapsAfter[0]) << c.name;
        EXPECT_EQ(taps[1], c.tapsAfter[1]) << c.name;
    }
}

class PointerTapTest : public HitTestTest {
  protected:
    void SetUp() override {
        // The base SetUp adds the images, the button and the click listener; without it there is
        // nothing to tap.
        HitTestTest::SetUp();
        Screen::SetSize(1080, 1920);
        // Input is one object for the whole process, so a pointer left down by another test would
        // carry over.
        Input::Instance().Reset();
        world.Create("EventSystem").AddComponent<UiEventSystem>();
    }
    void TearDown() override { Input::Instance().Reset(); }
    void Frame() {
        // Comes before the world's frame so that the event system sees this frame's pointer state.
        Input::Instance().BeginFrame();
        world.Frame(1.0f / 60);
    }
};

TEST_F(PointerTapTest, PressAndReleaseOverTheButtonTaps) {
    Input& in = Input::Instance();
    in.SetPointer(640, 960, true);
    Frame();
    EXPECT_TRUE(front.GetComponent<Button>()->IsPressed());
    EXPECT_EQ(clicks, 0);
    // The pointer has moved by 10 in each direction but is still over the button, so the release
    // counts. The click comes on release, not on press.
    in.SetPointer(650, 970, false);
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(front.GetComponent<Button>()->IsPressed());
}

TEST_F(PointerTapTest, ReleaseElsewhereCancels) {
    Input& in = Input::Instance();
    in.SetPointer(640, 960, true);
    Frame();
    // Outside both panels. The press is dropped without a click, and the button must not stay
    // pressed.
    in.SetPointer(100, 100, false);
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(front.GetComponent<Button>()->IsPressed());
}

TEST_F(PointerTapTest, TapWithinOneFrameStillTaps) {
    Input& in = Input::Instance();
    // Press and release both arrive before a frame runs. They are handed out over two frames, so a
    // quick tap is not lost, and the third frame must not repeat it.
    in.SetPointer(640, 960, true);
    in.SetPointer(640, 960, false);
    Frame();
    EXPECT_EQ(clicks, 0) << "the release comes in the next frame";
    Frame();
    EXPECT_EQ(clicks, 1);
    Frame();
    EXPECT_EQ(clicks, 1) << "one tap, one click";
}

}  // namespace
