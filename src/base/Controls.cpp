#include "base/Controls.h"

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
}  // namespace Controls
