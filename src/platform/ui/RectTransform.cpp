/*
 * Derives an element's rectangle from its anchors, pivot, position and size, and solves the
 * reverse, so that moving one corner leaves the other where it was.
 */
#include "platform/ui/RectTransform.h"

namespace platform {

void RectTransform::SetOffsetMin(const Vec2& v) {
    // Keep offsetMax; move the lower-left corner.
    const Vec2 max = OffsetMax();
    sizeDelta = max - v;
    // With pivot 0.5 and offsets -50 and 50, a new minimum of -30 gives size 80 and position -30 +
    // 40 = 10, so the maximum stays 50.
    anchoredPosition = v + sizeDelta * pivot;
}

void RectTransform::SetOffsetMax(const Vec2& v) {
    const Vec2 min = OffsetMin();
    sizeDelta = v - min;
    anchoredPosition = min + sizeDelta * pivot;
}

void RectTransform::Stretch(const Vec2& lowerLeftInset, const Vec2& upperRightInset) {
    anchorMin = Vec2(0);
    anchorMax = Vec2(1);
    SetOffsetMin(lowerLeftInset);
    SetOffsetMax(-upperRightInset);
}

UiRect RectTransform::RectIn(const UiRect& parent) const {
    const Vec2 size = parent.Size();
    const Vec2 a0 = parent.min + size * anchorMin;
    const Vec2 a1 = parent.min + size * anchorMax;
    UiRect r;
    r.min = a0 + OffsetMin();
    r.max = a1 + OffsetMax();
    return r;
}

Vec2 RectTransform::PivotIn(const UiRect& parent) const {
    const UiRect r = RectIn(parent);
    return r.min + r.Size() * pivot;
}

}  // namespace platform
