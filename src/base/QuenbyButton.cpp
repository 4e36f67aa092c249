#include "base/QuenbyButton.h"

#include "platform/scene/GameObject.h"

using namespace platform;

Animator* QuenbyButton::Anim() const { return Object().GetComponent<Animator>(); }

void QuenbyButton::Awake() {
    Button::Awake();
    mHasAnimator = Anim() != nullptr;
}

void QuenbyButton::OnEnable() {
    Button::OnEnable();
    CheckAnimator();
}

void QuenbyButton::LateUpdate() {
    Button::LateUpdate();
    if (mHasAnimator) CheckAnimator();
}

void QuenbyButton::CheckAnimator() {
    if (!mLastInteractableState || *mLastInteractableState != interactable)
        if (Animator* a = Anim()) a->SetEnabled(interactable);
    mLastInteractableState = interactable;
}
