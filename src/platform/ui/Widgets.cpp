/*
 * Holds the canvas scaling rule and the tap check that guards each click, whatever triggered it.
 */
#include "platform/ui/Widgets.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace platform {

float Canvas::ScaleFactor(int screenWidth, int screenHeight) const {
    const float sx = screenWidth / std::max(referenceResolution.x, 1.0f);
    const float sy = screenHeight / std::max(referenceResolution.y, 1.0f);
    const float floor = smallestControl > 0 ? kMinControlPixels / smallestControl : 0;
    // A 540 x 960 screen fits 1080 x 1920 at 0.5, but a smallest control of 55 units raises that
    // to 44 / 55 = 0.8. The last bound keeps callers from dividing by zero.
    return std::max({std::min(sx, sy), floor, 1e-4f});
}

bool Button::CanBeTapped() const {
    if (!interactable || !Enabled() || !Object().ActiveInHierarchy()) return false;
    for (const GameObject* o = &Object(); o; o = o->Parent())
        if (const CanvasGroup* g = o->GetComponent<CanvasGroup>())
            if (!g->interactable) return false;
    return true;
}

bool Button::Click() {
    if (!CanBeTapped()) return false;
    const auto handlers = onClick;  // a handler may change the list
    for (const auto& f : handlers)
        if (f) f();
    return true;
}

}  // namespace platform
