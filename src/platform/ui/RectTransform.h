#pragma once
// RectTransform: where a UI element sits inside its parent's rectangle, in canvas units (the canvas is
// 1080 x 1920 units at the reference resolution; y grows upwards, (0, 0) is the parent's lower-left corner).
//
//   anchorMin / anchorMax   fractions of the parent rectangle the element's corners are tied to
//   pivot                   the element's own fraction that anchoredPosition places and that scale
//                           turns about
//   anchoredPosition        the pivot's offset from the anchor reference point
//   sizeDelta               the size beyond the anchors' spread (the size itself when both anchors coincide)
//   offsetMin / offsetMax   the lower-left and upper-right corners' offsets from their anchors (derived)
//
// The object's local scale scales the element and its children about the pivot; sibling order is draw
// order (later siblings on top).

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

// A rectangle by its corners.
struct UiRect {
    Vec2 min{0}, max{0};
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    bool Contains(const Vec2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

class RectTransform : public ComponentT<RectTransform> {
  public:
    static constexpr std::string_view kTypeName = "RectTransform";

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    Vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (Vec2(1) - pivot); }
    void SetOffsetMin(const Vec2& v);
    void SetOffsetMax(const Vec2& v);
    // Stretch over the whole parent with the given margins (offsetMin, -offsetMax).
    void Stretch(const Vec2& lowerLeftInset = Vec2(0), const Vec2& upperRightInset = Vec2(0));

    // This element's rectangle inside a parent rectangle (both in the parent's units, y up).
    UiRect RectIn(const UiRect& parent) const;
    // The pivot's position inside a parent rectangle.
    Vec2 PivotIn(const UiRect& parent) const;
};

}  // namespace platform
