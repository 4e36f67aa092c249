#pragma once
// The game's button: a platform button whose animation (an Animator on the same object, if any) runs only
// while the button can be pressed. A button made non-interactable stops animating, and resumes when it
// becomes interactable again. The first check always applies, so a button that starts non-interactable is
// still.

#include <optional>

#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"

class QuenbyButton : public platform::ComponentT<QuenbyButton, platform::Button> {
  public:
    static constexpr std::string_view kTypeName = "QuenbyButton";

    void OnEnable() override;
    void LateUpdate() override;
    void CheckAnimator();

  private:
    platform::Animator* Anim() const;

    std::optional<bool> mLastInteractableState;  // unknown until the first check
};
