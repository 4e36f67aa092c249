#pragma once
// Reduces the primary pointer (mouse button or first touch) to one state per frame. Overlays that own the
// screen (store, settings, rate prompt) switch the input off; the states then see only None.

#include "gameplay/KeyState.h"
#include "platform/scene/World.h"

class InputManager : public platform::ComponentT<InputManager> {
  public:
    static constexpr std::string_view kTypeName = "InputManager";

    KeyState Mouse0KeyState = KeyState::None;
    bool InputEnabled = true;

    // Down before Pressed before Up: a press and release in one frame reads as Down, with no Up.
    static KeyState Classify(bool enabled, bool down, bool held, bool up);

    void Update() override;
};
