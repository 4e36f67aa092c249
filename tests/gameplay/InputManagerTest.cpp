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
    input->InputEnabled = false;
    Input::Instance().SetPointer(10, 20, true);
    EXPECT_EQ(Frame(), KeyState::None);
    EXPECT_EQ(Frame(), KeyState::None);
    input->InputEnabled = true;
    EXPECT_EQ(Frame(), KeyState::Pressed) << "the finger is still down";
}

}  // namespace
