#pragma once
// The UI toolkit's components. Each needs a RectTransform on its object (and a Canvas above it) to show.
//
//   Canvas        root of a screen-space UI: reference resolution 1080 x 1920, scaled to fit the screen,
//                 never so far down that a tap control falls under 44 pixels
//   Image         a rounded, coloured rectangle or a picture; fill fraction along a direction
//   Text          a label: DejaVu Sans, size in canvas units, alignment, outline and drop shadow,
//                 shrink to fit
//   Button        tap handlers (std::function list), interactable flag, pressed and disabled tints
//   CanvasGroup   opacity of a subtree, and whether it takes taps
//
// Colours are sRGB with straight alpha.

#include <functional>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Canvas : public ComponentT<Canvas> {
  public:
    static constexpr std::string_view kTypeName = "Canvas";
    Vec2 referenceResolution{1080, 1920};
    // Draw order among canvases (higher on top); equal orders draw in scene order.
    int sortingOrder = 0;

    // The side of the smallest tap control, canvas units (0: not known). A low or small screen never scales
    // it below kMinControlPixels, a size a fingertip still hits; the layout then fills less of the reference.
    float smallestControl = 0;
    static constexpr float kMinControlPixels = 44;

    // Canvas units to pixels: the largest uniform scale at which the reference fits the screen, raised to
    // keep the smallest control at kMinControlPixels.
    float ScaleFactor(int screenWidth, int screenHeight) const;
};

enum class FillMethod : uint8_t { None, Horizontal, Vertical };

class Image : public ComponentT<Image> {
  public:
    static constexpr std::string_view kTypeName = "Image";
    Color color{1, 1, 1, 1};
    std::string sprite;      // PNG file; empty draws a plain (rounded) rectangle
    float cornerRadius = 0;  // canvas units; plain rectangles only
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;           // 0..1 of the rectangle, from the fill origin
    int fillOrigin = 0;             // 0: left / bottom, 1: right / top
    Color shadowColor{0, 0, 0, 0};  // soft drop shadow below the rectangle; alpha 0 for none
    float shadowOffset = 6;         // canvas units, downwards
    bool raycastTarget = true;
};

enum class TextAnchor : uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public ComponentT<Text> {
  public:
    static constexpr std::string_view kTypeName = "Text";
    std::string text;
    float fontSize = 48;  // canvas units
    Color color{1, 1, 1, 1};
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    Color outlineColor{0, 0, 0, 0};  // alpha 0: no outline
    float outlineWidth = 0.12f;      // in font field units (0 .. 0.3)
    Color shadowColor{0, 0, 0, 0};   // alpha 0: no drop shadow
    Vec2 shadowOffset{0, -4};        // canvas units
    bool wrap = false;               // break lines at spaces to fit the width
    bool shrinkToFit = true;         // lower the size (down to 30 %) until the text fits its rectangle
    bool raycastTarget = false;
};

class Button : public ComponentT<Button> {
  public:
    static constexpr std::string_view kTypeName = "Button";
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    // Tints multiplied with the colour of the Image on the same object.
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.82f, 0.82f, 0.85f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.55f};

    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    void RemoveAllListeners() { onClick.clear(); }
    // Runs the tap handlers when the button can be tapped (active, interactable, in interactable groups).
    bool Click();
    bool IsPressed() const { return mPressed; }
    void SetPressed(bool pressed) { mPressed = pressed; }
    // Active in the hierarchy, interactable, and every CanvasGroup above lets taps through.
    bool CanBeTapped() const;

  private:
    bool mPressed = false;
};

class CanvasGroup : public ComponentT<CanvasGroup> {
  public:
    static constexpr std::string_view kTypeName = "CanvasGroup";
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

}  // namespace platform
