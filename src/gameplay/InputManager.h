#pragma once
// Reduces the primary pointer (mouse button or first touch) to one state per frame. Overlays that own the
// screen (store, settings, rate prompt) switch the input off while they are open; the states then see only
// None.
//
// Each overlay blocks under its own name, and input comes back only when every block is lifted: closing the
// rate prompt over an open store leaves the puzzle deaf until the store closes too. Blocking twice under one
// name is one block, and lifting a block that is not there does nothing, so show/hide pairs may repeat.
//   input.BlockInput("store");  ...  input.UnblockInput("store");
//
// A press that starts on a screen control (any button of the canvas) is the control's: the board sees None
// from its Down to its Up, so a tap on the top bar neither lifts a handle near it nor refuses a carried one.

#include <string>
#include <string_view>
#include <vector>

#include "gameplay/KeyState.h"
#include "platform/scene/World.h"

class InputManager : public platform::ComponentT<InputManager> {
  public:
    static constexpr std::string_view kTypeName = "InputManager";

    // This frame's state, once this component's Update or a first CurrentKeyState call has latched it.
    KeyState Mouse0KeyState = KeyState::None;

    // This frame's state, latched by whoever asks first in the frame (this component's Update or a gameplay
    // state), so what the states read does not hang on which of them the world runs first.
    KeyState CurrentKeyState();

    void BlockInput(std::string_view reason);
    void UnblockInput(std::string_view reason);
    bool InputEnabled() const { return mBlocks.empty(); }
    bool IsBlockedBy(std::string_view reason) const;

    // Down before Pressed before Up (the input gives at most one of Down and Up per frame).
    static KeyState Classify(bool enabled, bool down, bool held, bool up);

    void Update() override;

  private:
    std::vector<std::string> mBlocks;
    bool mPressOnControl = false;  // the press under way went down on a screen control
    int64_t mLatchedFrame = -1;  // the world's frame number Mouse0KeyState belongs to
};
