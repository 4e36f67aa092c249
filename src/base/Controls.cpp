/*
 * Reads and changes UI objects by looking up the needed component on each call, and turns numbers
 * into label text. Nothing is cached, and a null object or missing component makes a setter do
 * nothing and a getter return an empty value. The two canvas position functions share CanvasRect,
 * which converts screen pixels to canvas units.
 */
#include "base/Controls.h"

#include <cmath>
#include <cstdio>

#include "platform/input/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Widgets.h"

namespace Controls {
void SetInteractable(platform::GameObject* control, bool interactable) {
    if (!control) return;
    if (auto* b = control->GetComponent<platform::Button>()) b->interactable = interactable;
}
void SetText(platform::GameObject* label, const std::string& text) {
    if (!label) return;
    if (auto* t = label->GetComponentInChildren<platform::Text>(true)) t->text = text;
}
std::string GetText(const platform::GameObject* label) {
    const auto* t = label ? label->GetComponentInChildren<platform::Text>(true) : nullptr;
    return t ? t->text : std::string();
}
void Show(platform::GameObject* obj, bool shown) {
    if (obj) obj->SetActive(shown);
}
bool IsShown(const platform::GameObject* obj) {
    return obj && obj->ActiveSelf();
}

namespace {
// The element's rectangle in canvas units (y up), from its screen rectangle.
bool CanvasRect(const platform::GameObject& element, platform::UiRect& out) {
    const platform::Canvas* canvas = nullptr;
    // The search starts at the element itself, so a canvas object also resolves; the nearest
    // canvas going up wins.
    for (const platform::GameObject* o = &element; o && !canvas; o = o->Parent())
        canvas = o->GetComponent<platform::Canvas>();
    const int w = platform::Screen::Width(), h = platform::Screen::Height();
    platform::UiRect px;
    if (!canvas || !platform::UiScreenRect(element, w, h, px)) return false;
    const float s = canvas->ScaleFactor(w, h);
    // Screen y runs down, so the flip swaps the edges: with h 1920, scale 2 and pixel y from 100
    // to 300, the result runs from 810 to 910.
    out.min = platform::Vec2(px.min.x / s, (h - px.max.y) / s);
    out.max = platform::Vec2(px.max.x / s, (h - px.min.y) / s);
    return true;
}
}  // namespace

platform::Vec3 CanvasPosition(const platform::GameObject* element) {
    platform::UiRect r;
    if (!element || !CanvasRect(*element, r)) return platform::Vec3(0);
    return platform::Vec3(r.Center(), 0);
}

void SetCanvasPosition(platform::GameObject* element, const platform::Vec3& position) {
    auto* rt = element ? element->GetComponent<platform::RectTransform>() : nullptr;
    if (!rt) return;
    platform::UiRect parent;
    platform::Vec2 origin(0);
    // The anchored position counts from the parent's corner: for position (300, 500) and a parent
    // corner at (100, 200) it becomes (200, 300). Without a parent rectangle the origin stays 0.
    if (element->Parent() && CanvasRect(*element->Parent(), parent)) origin = parent.min;
    rt->anchorMin = rt->anchorMax = platform::Vec2(0);
    rt->pivot = platform::Vec2(0.5f);
    rt->anchoredPosition = platform::Vec2(position) - origin;
}

std::string GeneralNumber(float value) {
    char buf[32];
    // Whole values need their own branch because %g keeps six significant digits and would print
    // 1250000 as 1.25e+06. The bound keeps the cast within long long; infinities and NaN fail the
    // test and go to %g.
    if (std::floor(value) == value && std::fabs(value) < 1e15f)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
    return buf;
}

std::string WholeNumber(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(value));
    return buf;
}
}  // namespace Controls
