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
// Pointer events wait in a queue, in the order they came, and each frame takes the moves up to and including
// the next press or release, so at most one change per frame, seen where it happened. Nothing is lost
// to a slow frame or a quick tap: a press and a release fed before one frame read as Down in that frame and
// Up in the next. A press while already pressed, or a release while not, changes nothing but the position.
//
// Frame semantics (per frame, after BeginFrame):
//   PointerDown()  the pointer went down at the start of this frame
//   PointerUp()    the pointer went up at the start of this frame
//   PointerHeld()  the pointer is down in this frame (true in the Down frame, false in the Up frame)
// Down and Up never come together, and each lasts exactly one frame.
//
// Positions are screen pixels with the origin at the top-left corner, y growing downwards; the screen is the
// render target (framebuffer pixels, 1080 x 1920 in headless runs).

#include <array>
#include <cstdint>
#include <deque>

#include "platform/math/Math.h"

namespace platform {

enum class Key : uint8_t { K, F1, Escape, Count };

class Input {
  public:
    // The input of this process: the front end writes it, the game reads it.
    static Input& Instance();

    // Presses waiting at most; a press beyond them is dropped (with the release that would end it), never a
    // release that ends a press already waiting.
    static constexpr size_t kMaxPendingPresses = 16;

    // ---- Fed by front ends, between frames
    void SetPointer(float x, float y, bool pressed);
    void MovePointer(float x, float y);
    void SetKey(Key key, bool pressed);
    // Latches the next pointer change and every key fed since the last call into this frame's state.
    void BeginFrame();
    // Forget every press and every waiting event (tests, scene changes, focus loss).
    void Reset();

    // True while a press or release waits for a later frame.
    bool PointerPending() const;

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
    enum class PointerEvent : uint8_t { Move, Press, Release };
    struct Pending {
        PointerEvent kind;
        Vec2 at;
    };
    std::deque<Pending> mPointer;  // only real changes: presses and releases alternate
    bool mQueuedPressed = false;   // pressed after every waiting event
    size_t mQueuedPresses = 0;
    std::array<bool, kKeys> mKeyPendingDown{}, mKeyNow{};
    FrameState mFrame;
};

}  // namespace platform
