// The pointer state per frame, through the platform input as the front ends feed it.

#include <gtest/gtest.h>

#include "gameplay/InputManager.h"
#include "platform/input/Input.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {

class Pointer : public ::testing::Test {
  protected:
    Pointer() {
        Input::Instance().Reset();
        input = &world.Create("InputManager").AddComponent<InputManager>();
        Frame();  // the first frame after creation runs no Update
    }
    ~Pointer() override { Input::Instance().Reset(); }
    KeyState Frame() {
        Input::Instance().BeginFrame();
        world.Frame(1.0f / 60);
        return input->Mouse0KeyState;
    }
    World world;
    InputManager* input = nullptr;
};

TEST_F(Pointer, APressHeldThenReleasedReadsDownPressedUpNone) {
    Input::Instance().SetPointer(10, 20, true);
    EXPECT_EQ(Frame(), KeyState::Down);
    EXPECT_EQ(Frame(), KeyState::Pressed);
    EXPECT_EQ(Frame(), KeyState::Pressed);
    Input::Instance().SetPointer(10, 20, false);
    EXPECT_EQ(Frame(), KeyState::Up);
    EXPECT_EQ(Frame(), KeyState::None);
}

TEST_F(Pointer, APressAndReleaseInOneFrameGivesDownAndNoUp) {
    Input::Instance().SetPointer(10, 20, true);
    Input::Instance().SetPointer(10, 20, false);
    EXPECT_EQ(Frame(), KeyState::Down);
    EXPECT_EQ(Frame(), KeyState::None);
}

TEST_F(Pointer, WithInputOffEverythingReadsNone) {
    input->BlockInput("store");
    Input::Instance().SetPointer(10, 20, true);
    EXPECT_EQ(Frame(), KeyState::None);
    EXPECT_EQ(Frame(), KeyState::None);
    input->UnblockInput("store");
    EXPECT_EQ(Frame(), KeyState::Pressed) << "the finger is still down";
}

// Overlays stack: the store is open, the rate prompt opens over it and closes again.
TEST_F(Pointer, InputComesBackOnlyWhenTheLastOverlayCloses) {
    const struct {
        const char* op;
        const char* reason;
        bool enabledAfter;
    } steps[] = {
        {"block", "store", false},    {"block", "rateus", false},   {"unblock", "rateus", false},
        {"unblock", "rateus", false}, {"block", "store", false},    {"unblock", "store", true},
        {"unblock", "store", true},   {"block", "settings", false}, {"unblock", "settings", true},
    };
    Input::Instance().SetPointer(10, 20, true);
    for (const auto& s : steps) {
        if (std::string(s.op) == "block")
            input->BlockInput(s.reason);
        else
            input->UnblockInput(s.reason);
        EXPECT_EQ(input->InputEnabled(), s.enabledAfter) << s.op << " " << s.reason;
        EXPECT_EQ(Frame() != KeyState::None, s.enabledAfter) << s.op << " " << s.reason;
    }
}

}  // namespace
