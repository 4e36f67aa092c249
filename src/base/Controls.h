#pragma once
// The few things the game logic does to screen controls: make a button interactable or not, and set a label's
// text. Kept behind these functions so the logic does not depend on how the UI toolkit draws them.

#include <string>

#include "platform/scene/World.h"

namespace Controls {
void SetInteractable(platform::GameObject* control, bool interactable);
void SetText(platform::GameObject* label, const std::string& text);
std::string GetText(const platform::GameObject* label);
void Show(platform::GameObject* obj, bool shown);
}  // namespace Controls
