// The pointer state per frame, through the platform input as the front ends feed it.

#include <gtest/gtest.h>

#include "gameplay/InputManager.h"
#include "platform/input/Input.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {

// Each test gets its own world, but the platform input is one shared instance. It is reset on both
// sides so that a pointer left down by one test cannot show up in another.
class Pointer : public ::testing::Test {
  protected:
    Pointer() {
        Input::Instance().Reset();
        input = &world.Create("InputManager").AddComponent<InputManager>();
        Frame();  // the first frame after creation runs no Update
    }
    ~Pointer() override { Input::Instance().Reset(); }
    // Opens the input frame before the world runs, then returns the state the manager holds after
    // its Update.
    KeyState Frame() {
        Input::Instance().BeginFrame();
        world.Frame(1.0f / 60);
        return input->Mouse0KeyState;
    }
    World world;
    InputManager* input = nullptr;
};

TEST_F(Pointer, APressHeldThenReleasedReadsDownPressedUpNone) {
    // The pointer is set once and stays down over three frames, so Down must last a single frame
    // and Pressed must repeat without new events.
    Input::Instance().SetPointer(10, 20, true);
    EXPECT_EQ(Frame(), KeyState::Down);
    EXPECT_EQ(Frame(), KeyState::Pressed);
    EXPECT_EQ(Frame(), KeyState::Pressed);
    Input::Instance().SetPointer(10, 20, false);
    EXPECT_EQ(Frame(), KeyState::Up);
    EXPECT_EQ(Frame(), KeyState::None);
}

TEST_F(Pointer, APressAndReleaseInOneFrameGivesDownThenUp) {
    Input::Instance().SetPointer(10, 20, true);
    // Both changes arrive before any frame runs. The release has to wait for the second frame, or
    // a quick tap would go unseen.
    Input::Instance().SetPointer(10, 20, false);
    EXPECT_EQ(Frame(), KeyState::Down);
    EXPECT_EQ(Frame(), KeyState::Up);
    EXPECT_EQ(Frame(), KeyState::None);
}

TEST_F(Pointer, WithInputOffEverythingReadsNone) {
    input->BlockInput("store");
    Input::Instance().SetPointer(10, 20, true);
    EXPECT_EQ(Frame(), KeyState::None);
    EXPECT_EQ(Frame(), KeyState::None);
    input->UnblockInput("store");
    // Pressed rather than Down, because the press began while input was blocked and its first
    // frame has passed.
    EXPECT_EQ(Frame(), KeyState::Pressed) << "the finger is still down";
}

// Overlays stack: the store is open, the rate prompt opens over it and closes again.
TEST_F(Pointer, InputComesBackOnlyWhenTheLastOverlayCloses) {
    // Blocks are held by reason, not counted. A plain counter would reach zero at the fourth step,
    // where rateus is released twice, and enable input while the store still blocks it. Blocking
    // store a second time likewise needs only one release.
    const struct {
        const char* op;
        const char* reason;
        bool enabledAfter;
    } steps[] = {
        {"block", "store", false},    {"block", "rateus", false},   {"unblock", "rateus", false},
        {"unblock", "rateus", false}, {"block", "store", false},    {"unblock", "store", true},
        {"unblock", "store", true},   {"block", "settings", false}, {"unblock", "settings", true},
    };
    // Held down throughout, so a None in the loop can only come from the block.
    Input::Instance().SetPointer(10, 20, true);
    for (const auto& s : steps) {
        // Compared as a std::string because comparing two char pointers would compare addresses.
        if (std::string(s.op) == "block")
            input->BlockInput(s.reason);
        else
            input->UnblockInput(s.reason);
        EXPECT_EQ(input->InputEnabled(), s.enabledAfter) << s.op << " " << s.reason;
        EXPECT_EQ(Frame() != KeyState::None, s.enabledAfter) << s.op << " " << s.reason;
    }
}

// A reader made before the input manager runs before it in every frame; it still sees this frame's pointer,
// and the manager's own Update then agrees with it.
struct EarlyReader : ComponentT<EarlyReader> {
    static constexpr std::string_view kTypeName = "EarlyReader";
    Ref<InputManager> input;
    std::vector<KeyState> seen;
    void Update() override {
        // The reference is empty until the test assigns it, as the reader is created before the
        // manager.
        if (InputManager* i = input.Get()) seen.push_back(i->CurrentKeyState());
    }
};

TEST(PointerOrder, AReaderMadeBeforeTheInputManagerSeesTheSameFrame) {
    Input::Instance().Reset();
    World world;
    // Creation order is the point of this test: swapping these two lines would let the manager
    // update first and leave the early read untried.
    EarlyReader& reader = world.Create("Reader").AddComponent<EarlyReader>();
    InputManager& input = world.Create("InputManager").AddComponent<InputManager>();
    reader.input = &input;
    world.Frame(1.0f / 60);
    // Drops anything recorded during the warm-up frame, so `seen` holds one entry for each of the
    // four frames below.
    reader.seen.clear();
    std::vector<KeyState> latched;
    for (bool down : {true, true, false, false}) {
        Input::Instance().SetPointer(10, 20, down);
        Input::Instance().BeginFrame();
        world.Frame(1.0f / 60);
        // Taken after the frame, from the manager's stored state, while `seen` is filled during
        // the frame through CurrentKeyState. Both must give the same four states.
        latched.push_back(input.Mouse0KeyState);
    }
    const std::vector<KeyState> expected{KeyState::Down, KeyState::Pressed, KeyState::Up, KeyState::None};
    EXPECT_EQ(reader.seen, expected);
    EXPECT_EQ(latched, expected);
    Input::Instance().Reset();
}

}  // namespace
