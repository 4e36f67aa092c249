/*
 * Turns the raw pointer into one KeyState per frame and keeps the list of reasons that block
 * input. The first CurrentKeyState call of a frame samples the pointer, and later calls return the
 * stored result, so all callers in that frame agree.
 */
#include "gameplay/InputManager.h"

#include <algorithm>

#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/ui/Ui.h"

// When several flags are set, down wins over held and held over up.
KeyState InputManager::Classify(bool enabled, bool down, bool held, bool up) {
    if (!enabled) return KeyState::None;
    if (down) return KeyState::Down;
    if (held) return KeyState::Pressed;
    if (up) return KeyState::Up;
    return KeyState::None;
}

KeyState InputManager::CurrentKeyState() {
    const int64_t frame = GetWorld().Time().frame;
    if (frame != mLatchedFrame) {
        const platform::Input& in = platform::Input::Instance();
        // Decided only on the press: sliding off a button does not free the pointer for the game.
        if (in.PointerDown())
            mPressOnControl = platform::UiButtonAt(GetWorld(), in.PointerPosition(), platform::Screen::Width(),
                                                   platform::Screen::Height()) != nullptr;
        Mouse0KeyState = mPressOnControl ? KeyState::None
                                         : Classify(InputEnabled(), in.PointerDown(), in.PointerHeld(), in.PointerUp());
        // Cleared after the state is set, so the release of a press on a button is hidden as well.
        if (!in.PointerHeld()) mPressOnControl = false;
        mLatchedFrame = frame;
    }
    return Mouse0KeyState;
}

void InputManager::Update() {
    CurrentKeyState();
}

bool InputManager::IsBlockedBy(std::string_view reason) const {
    return std::find(mBlocks.begin(), mBlocks.end(), reason) != mBlocks.end();
}

// A reason is stored once, so a single UnblockInput ends it however often it was blocked.
void InputManager::BlockInput(std::string_view reason) {
    if (!IsBlockedBy(reason)) mBlocks.emplace_back(reason);
}

void InputManager::UnblockInput(std::string_view reason) {
    mBlocks.erase(std::remove(mBlocks.begin(), mBlocks.end(), reason), mBlocks.end());
}
