#include "base/QuenbyButton.h"

#include "platform/scene/GameObject.h"

using namespace platform;

Animator* QuenbyButton::Anim() const {
    return Object().GetComponent<Animator>();
}

void QuenbyButton::OnEnable() {
    Button::OnEnable();
    CheckAnimator();
}

void QuenbyButton::LateUpdate() {
    Button::LateUpdate();
    CheckAnimator();
}

void QuenbyButton::CheckAnimator() {
    if (mLastInteractableState && *mLastInteractableState == interactable) return;
    // Without an animator (or before the layout has added it) the button is a plain one and nothing is
    // remembered, so the first check with an animator applies.
    Animator* a = Anim();
    if (!a) return;
    a->SetEnabled(interactable);
    mLastInteractableState = interactable;
}
