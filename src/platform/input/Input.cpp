#include "platform/input/Input.h"

namespace platform {

Input& Input::Instance() {
    static Input input;
    return input;
}

void Input::SetPointer(float x, float y, bool pressed) {
    mPositionNow = Vec2(x, y);
    if (pressed && !mPressedNow) mPendingDown = true;
    if (!pressed && mPressedNow) mPendingUp = true;
    mPressedNow = pressed;
}

void Input::MovePointer(float x, float y) {
    mPositionNow = Vec2(x, y);
}

void Input::SetKey(Key key, bool pressed) {
    size_t i = Index(key);
    if (i >= kKeys) return;
    if (pressed && !mKeyNow[i]) mKeyPendingDown[i] = true;
    mKeyNow[i] = pressed;
}

void Input::BeginFrame() {
    mFrame.down = mPendingDown;
    mFrame.up = mPendingUp;
    mFrame.held = mPressedNow;
    mFrame.position = mPositionNow;
    mFrame.keysDown = mKeyPendingDown;
    mFrame.keysHeld = mKeyNow;
    mPendingDown = mPendingUp = false;
    mKeyPendingDown.fill(false);
}

void Input::Reset() {
    mPendingDown = mPendingUp = mPressedNow = false;
    mKeyPendingDown.fill(false);
    mKeyNow.fill(false);
    mFrame = FrameState{};
    mFrame.position = mPositionNow;
}

}  // namespace platform
