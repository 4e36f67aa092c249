#pragma once
// The few things the game logic does to screen controls: make a button interactable or not, and set a label's
// text. Kept behind these functions so the logic does not depend on how the UI toolkit draws them.

#include <string>

#include "platform/math/Math.h"
#include "platform/scene/World.h"

namespace Controls {
void SetInteractable(platform::GameObject* control, bool interactable);
void SetText(platform::GameObject* label, const std::string& text);
std::string GetText(const platform::GameObject* label);
void Show(platform::GameObject* obj, bool shown);
bool IsShown(const platform::GameObject* obj);
// An amount as a label shows it: whole amounts as their plain digits (1250), others in general form.
std::string GeneralNumber(float value);
// The nearest whole number, no decimals and no group separators (a counting label).
std::string WholeNumber(float value);
// Where a UI element's centre is on its canvas, in canvas units from the canvas's lower-left corner (y up,
// z 0); the coin flight moves its icons in this space. (0, 0, 0) for an element on no canvas.
platform::Vec3 CanvasPosition(const platform::GameObject* element);
// Anchors an element at its parent's lower-left corner and places its centre at this canvas position.
void SetCanvasPosition(platform::GameObject* element, const platform::Vec3& position);
}  // namespace Controls
