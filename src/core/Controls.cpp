/*
 * Keeps a control's interactable flag and text in a component on the object itself, so the state
 * lives as long as the object does. Setters create that component on first use; getters only look
 * for it.
 */
#include "core/Controls.h"

namespace {
// Holds the state until the UI toolkit's button and label components carry it.
class ControlState : public platform::ComponentT<ControlState> {
public:
    static constexpr std::string_view kTypeName = "ControlState";
    bool interactable = true;
    std::string text;
};

ControlState* StateOf(platform::GameObject* o) {
    if (!o) return nullptr;
    if (auto* s = o->GetComponent<ControlState>()) return s;
    return &o->AddComponent<ControlState>();
}
}  // namespace

namespace Controls {
void SetInteractable(platform::GameObject* control, bool interactable) {
    if (ControlState* s = StateOf(control)) s->interactable = interactable;
}
// Asking adds nothing to the object: a control that was never set, or a null one, counts as
// interactable.
bool IsInteractable(const platform::GameObject* control) {
    const ControlState* s = control ? control->GetComponent<ControlState>() : nullptr;
    return s ? s->interactable : true;
}
void SetText(platform::GameObject* label, const std::string& text) {
    if (ControlState* s = StateOf(label)) s->text = text;
}
std::string GetText(const platform::GameObject* label) {
    const ControlState* s = label ? label->GetComponent<ControlState>() : nullptr;
    return s ? s->text : std::string();
}
void Show(platform::GameObject* obj, bool shown) {
    if (obj) obj->SetActive(shown);
}
}  // namespace Controls
