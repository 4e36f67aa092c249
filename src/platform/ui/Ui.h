#pragma once
// The UI toolkit's operations on a whole World: hit-testing, script taps, the pointer; and, through the
// headers it includes, everything else of the toolkit (one header per concept, one source file each):
//
//   Widgets.h        Canvas, Image, Text, Button, CanvasGroup
//   RectTransform.h  where an element sits inside its parent
//   UiLayout.h       where elements are on screen (the layout walk)
//   UiDrawList.h     what the renderer draws, built from the walk
//   Animator.h       named procedural animations of an element
//   Font.h           the glyph atlas
//
//   UiRect r;  UiScreenRect(obj, 1080, 1920, r);        // where an element is on screen (pixels, y down)
//   GameObject* hit = UiRaycast(world, point, w, h);     // topmost element that takes taps at a screen point
//   UiClick(world, "RestartButton");                     // the script's "click NAME": taps a named button
//   world.Create("EventSystem").AddComponent<UiEventSystem>();  // taps from Input's pointer, each frame
//   BuildUiDrawList(world, w, h, list);                  // what the renderer draws
//
// Screen positions here are pixels with the origin at the top-left, as Input and Camera use. Everything works
// without a GPU.

#include <string_view>

#include "platform/scene/World.h"
#include "platform/ui/Animator.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiDrawList.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/Widgets.h"

namespace platform {

// The topmost active element under the point with a raycast target (an Image, or a Text that asks for it),
// inside canvas groups that block raycasts; null when none.
GameObject* UiRaycast(const World& world, const Vec2& screenPoint, int screenWidth, int screenHeight);
// The button that a tap at this point would press (the hit element's nearest Button), or null.
Button* UiButtonAt(const World& world, const Vec2& screenPoint, int screenWidth, int screenHeight);

enum class UiClickResult { Clicked, NotFound, NotInteractable };
// Taps the active button named `name`: an object name, or the end of a path ("rewardContent/coinButton",
// "Canvas/TopBar/RestartButton") that picks one of several objects of that name. Among the matches that are
// active, one that can be tapped now wins; NotInteractable when none can.
UiClickResult UiClick(World& world, std::string_view name);

// Presses and taps buttons from Input's primary pointer: a tap is a press and a release over the same
// button. Uses Screen's size. Put one in a scene with UI.
class UiEventSystem : public ComponentT<UiEventSystem> {
  public:
    static constexpr std::string_view kTypeName = "UiEventSystem";
    void Update() override;
    // Whether the last pointer press landed on UI (the game may ignore such presses).
    bool PressOnUi() const { return mPressOnUi; }

  private:
    ObjRef mPressed;
    bool mPressOnUi = false;
};

// Tweens an image's fill fraction (the gift bar).
TweenRef FillTo(World& world, Image& image, float to, float duration);

}  // namespace platform
