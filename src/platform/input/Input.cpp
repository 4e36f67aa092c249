#include "platform/input/Input.h"

#include <algorithm>

namespace platform {

Input& Input::Instance() {
    static Input input;
    return input;
}

void Input::SetPointer(float x, float y, bool pressed) {
    const Vec2 at(x, y);
    if (pressed == mQueuedPressed || (pressed && mQueuedPresses >= kMaxPendingPresses)) {
        // No change (or no room): the position still counts.
        MovePointer(x, y);
        return;
    }
    mPointer.push_back({pressed ? PointerEvent::Press : PointerEvent::Release, at});
    if (pressed) ++mQueuedPresses;
    mQueuedPressed = pressed;
}

void Input::MovePointer(float x, float y) {
    const Vec2 at(x, y);
    // Moves in a row are one move: only where the pointer ended matters.
    if (!mPointer.empty() && mPointer.back().kind == PointerEvent::Move)
        mPointer.back().at = at;
    else
        mPointer.push_back({PointerEvent::Move, at});
}

void Input::SetKey(Key key, bool pressed) {
    size_t i = Index(key);
    if (i >= kKeys) return;
    if (pressed && !mKeyNow[i]) mKeyPendingDown[i] = true;
    mKeyNow[i] = pressed;
}

bool Input::PointerPending() const {
    return std::any_of(mPointer.begin(), mPointer.end(),
                       [](const Pending& p) { return p.kind != PointerEvent::Move; });
}

void Input::BeginFrame() {
    mFrame.down = mFrame.up = false;
    while (!mPointer.empty()) {
        const Pending p = mPointer.front();
        mFrame.position = p.at;
        mPointer.pop_front();
        if (p.kind != PointerEvent::Move) {
            // The frame sees the pointer where it went down or up; what follows waits for the next frame.
            if (p.kind == PointerEvent::Press) {
                mFrame.down = mFrame.held = true;
                --mQueuedPresses;
            } else {
                mFrame.up = true;
                mFrame.held = false;
            }
            break;
        }
    }
    mFrame.keysDown = mKeyPendingDown;
    mFrame.keysHeld = mKeyNow;
    mKeyPendingDown.fill(false);
}

void Input::Reset() {
    const Vec2 at = mPointer.empty() ? mFrame.position : mPointer.back().at;
    mPointer.clear();
    mQueuedPressed = false;
    mQueuedPresses = 0;
    mKeyPendingDown.fill(false);
    mKeyNow.fill(false);
    mFrame = FrameState{};
    mFrame.position = at;
}

}  // namespace platform
