#pragma once
// The primary pointer and the few keys the game reads, sampled once per frame.
//
// Front ends feed events between frames; BeginFrame() latches them into the state the frame's logic reads:
//
//   input.SetPointer(x, y, true);   // window: mouse button / first touch down; script: "press X Y"
//   input.SetPointer(x, y, false);  // released;                               script: "release X Y"
//   input.MovePointer(x, y);        // moved (held or not)
//   input.SetKey(Key::K, true);     // key down, false on key up
//   input.BeginFrame();             // once per frame, before World::Frame
//
// Frame semantics (per frame, after BeginFrame):
//   PointerDown()  the pointer went down since the last frame (also true when it went down and up again)
//   PointerUp()    the pointer went up since the last frame
//   PointerHeld()  the pointer is down now
// A press and a release within one frame therefore give Down and Up together and Held false; the game's
// InputManager takes the first match (Down before Held before Up), so such a tap reads as Down and no Up.
// Down and Up last exactly one frame.
//
// Positions are screen pixels with the origin at the top-left corner, y growing downwards; the screen is the
// render target (framebuffer pixels, 1080 x 1920 in headless runs).

#include <array>
#include <cstdint>

#include "platform/math/Math.h"

namespace platform {

enum class Key : uint8_t { K, F1, Escape, Count };

class Input {
  public:
    // The input of this process: the front end writes it, the game reads it.
    static Input& Instance();

    // ---- Fed by front ends, between frames
    void SetPointer(float x, float y, bool pressed);
    void MovePointer(float x, float y);
    void SetKey(Key key, bool pressed);
    // Latches everything fed since the last call into this frame's state.
    void BeginFrame();
    // Forget every press (tests, scene changes, focus loss).
    void Reset();

    // ---- Read by the game, during a frame
    bool PointerDown() const { return mFrame.down; }
    bool PointerUp() const { return mFrame.up; }
    bool PointerHeld() const { return mFrame.held; }
    Vec2 PointerPosition() const { return mFrame.position; }
    bool KeyDown(Key key) const { return mFrame.keysDown[Index(key)]; }
    bool KeyHeld(Key key) const { return mFrame.keysHeld[Index(key)]; }

  private:
    static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    struct FrameState {
        bool down = false, up = false, held = false;
        Vec2 position{0, 0};
        std::array<bool, kKeys> keysDown{}, keysHeld{};
    };
    // Events since the last BeginFrame.
    bool mPendingDown = false, mPendingUp = false, mPressedNow = false;
    Vec2 mPositionNow{0, 0};
    std::array<bool, kKeys> mKeyPendingDown{}, mKeyNow{};
    FrameState mFrame;
};

}  // namespace platform
