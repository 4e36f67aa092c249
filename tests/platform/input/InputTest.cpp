/*
 * Checks that Input turns events arriving at any moment into states that hold for a whole frame.
 * Events wait until BeginFrame, which applies at most one pointer press or release and leaves the
 * rest for later frames, so a quick tap is never lost. The pointer test is a table that feeds each
 * frame's events, begins the frame and compares the three pointer states. The other test covers
 * position, keys and Reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/Input.h"

using namespace platform;

namespace {

// One frame's events: 'd' press, 'u' release, 'm' a move, then the frame.
struct Step {
    const char* events;
    // On the frame of a press, down and held are both true; on the frame of a release, up is true
    // and held is already false.
    bool down, held, up;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(InputTest, PointerFrameStates) {
    const Case cases[] = {
        {"press, hold, release",
         {{"d", true, true, false},
          {"", false, true, false},
          {"u", false, false, true},
          {"", false, false, false}}},
        {"tap within one frame: Down, then Up in the next frame",
         {{"du", true, true, false}, {"", false, false, true}, {"", false, false, false}}},
        {"release then press again within a frame",
         {{"d", true, true, false},
          {"ud", false, false, true},
          {"", true, true, false},
          {"", false, true, false}}},
        {"three quick taps before a slow frame: each press and release in turn",
         {{"dududu", true, true, false},
          {"", false, false, true},
          {"", true, true, false},
          {"", false, false, true},
          {"", true, true, false},
          {"", false, false, true},
          {"", false, false, false}}},
        {"a tap fed while an earlier one waits still comes after it",
         {{"du", true, true, false},
          {"du", false, false, true},
          {"", true, true, false},
          {"", false, false, true}}},
        {"moves never count as changes",
         {{"mdmmum", true, true, false}, {"m", false, false, true}, {"m", false, false, false}}},
        {"repeated press events count once", {{"dd", true, true, false}, {"d", false, true, false}}},
        {"release without press", {{"u", false, false, false}}},
    };
    for (const Case& c : cases) {
        // A fresh Input for each case, so presses still waiting from one cannot leak into the
        // next.
        Input in;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Every event of the step is fed before the frame begins. For "dududu" that leaves six
            // changes, played out over six frames, and the seventh frame is quiet.
            for (const char* e = c.steps[i].events; *e; ++e) {
                if (*e == 'm')
                    in.MovePointer(30, 40);
                else
                    in.SetPointer(10, 20, *e == 'd');
            }
            in.BeginFrame();
            SCOPED_TRACE(std::string(c.what) + ", frame " + std::to_string(i));
            EXPECT_EQ(in.PointerDown(), c.steps[i].down);
            EXPECT_EQ(in.PointerHeld(), c.steps[i].held);
            EXPECT_EQ(in.PointerUp(), c.steps[i].up);
        }
    }
}

TEST(InputTest, PositionAndKeysAreLatchedPerFrame) {
    Input in;
    in.SetPointer(100, 200, true);
    in.MovePointer(150, 250);
    EXPECT_EQ(in.PointerPosition(), Vec2(0, 0)) << "nothing changes until the next frame";
    in.BeginFrame();
    EXPECT_EQ(in.PointerPosition(), Vec2(100, 200)) << "the press frame sees where it went down";
    in.BeginFrame();
    // The move made after the press waited one frame, so a press is not reported at a place the
    // pointer reached later.
    EXPECT_EQ(in.PointerPosition(), Vec2(150, 250));
    in.SetKey(Key::K, true);
    in.BeginFrame();
    EXPECT_TRUE(in.KeyDown(Key::K));
    EXPECT_TRUE(in.KeyHeld(Key::K));
    in.BeginFrame();
    EXPECT_FALSE(in.KeyDown(Key::K));
    EXPECT_TRUE(in.KeyHeld(Key::K));
    in.SetKey(Key::K, false);
    in.SetKey(Key::K, true);  // released and pressed again: a new press
    in.BeginFrame();
    // The key is held both before and after, so comparing end states alone would miss this press.
    EXPECT_TRUE(in.KeyDown(Key::K));
    // Pointer and key are both still held here, so the checks below pass only if Reset really
    // clears them.
    in.Reset();
    in.BeginFrame();
    EXPECT_FALSE(in.PointerHeld());
    EXPECT_FALSE(in.KeyHeld(Key::K));
}

}  // namespace
