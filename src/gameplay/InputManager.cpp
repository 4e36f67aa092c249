#include "gameplay/InputManager.h"

#include "platform/input/Input.h"

KeyState InputManager::Classify(bool enabled, bool down, bool held, bool up) {
    if (!enabled) return KeyState::None;
    if (down) return KeyState::Down;
    if (held) return KeyState::Pressed;
    if (up) return KeyState::Up;
    return KeyState::None;
}

void InputManager::Update() {
    const platform::Input& in = platform::Input::Instance();
    Mouse0KeyState = Classify(InputEnabled, in.PointerDown(), in.PointerHeld(), in.PointerUp());
}
