#pragma once
// Where UI elements are on screen: the layout walk over every active canvas, and one element's rectangle.
//
//   UiRect r;  UiScreenRect(obj, 1080, 1920, r);          // one element, walking up to its canvas
//   UiWalk(world, w, h, [&](const UiNode& n) { ... });     // every active element, canvas by canvas
//
// The walk visits canvases in sorting order, then scene order; within a canvas, parents before children and
// siblings in order, which is the draw order (later on top). Hit-testing and the draw list both stand on it.
// Screen positions are pixels with the origin at the top-left, as Input and Camera use.

#include <cstddef>
#include <vector>

#include "platform/scene/World.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace platform {

// The element's rectangle on a screen of this size; false when it has no RectTransform or no Canvas above.
bool UiScreenRect(const GameObject& obj, int screenWidth, int screenHeight, UiRect& out);

// One element as the walk sees it.
struct UiNode {
    const GameObject* object;
    UiRect screen;      // pixels, top-left origin
    float pixelScale;   // pixels per canvas unit of this element (scales included)
    float alpha;        // product of the canvas groups above and here
    bool interactable;  // every canvas group above and here lets taps through
    bool blocksRaycasts;
};

namespace ui_detail {

struct Space {
    UiRect rect;     // this element's rectangle in its own space (canvas units, y up)
    Vec2 offset{0};  // own space -> canvas space: canvas = offset + scale * p
    Vec2 scale{1};
};

struct CanvasRef {
    const GameObject* object;
    const Canvas* canvas;
    size_t order;
};

// Every active top-level canvas, in sorting order, then scene order.
void FindCanvases(const World& world, std::vector<CanvasRef>& out);

template <typename F>
void WalkElement(const World& world, const GameObject& o, const Space& parent, float s, int h, float alpha,
                 bool interactable, bool blocks, F& visit) {
    if (!o.ActiveSelf()) return;
    Space self;
    const RectTransform* rt = o.GetComponent<RectTransform>();
    // Objects without a RectTransform fill their parent (grouping objects).
    const UiRect local = rt ? rt->RectIn(parent.rect) : parent.rect;
    const Vec2 pivotFrac = rt ? rt->pivot : Vec2(0.5f);
    const Vec2 pivot = local.min + local.Size() * pivotFrac;
    const Vec2 sc(o.LocalScale().x, o.LocalScale().y);
    self.rect = local;
    self.offset = parent.offset + parent.scale * (pivot * (Vec2(1) - sc));
    self.scale = parent.scale * sc;
    if (const CanvasGroup* g = o.GetComponent<CanvasGroup>(); g && g->Enabled()) {
        alpha *= g->alpha;
        interactable = interactable && g->interactable;
        blocks = blocks && g->blocksRaycasts;
    }
    const Vec2 a = self.offset + self.scale * local.min;
    const Vec2 b = self.offset + self.scale * local.max;
    UiNode n;
    n.object = &o;
    n.screen.min = Vec2(std::min(a.x, b.x) * s, h - std::max(a.y, b.y) * s);
    n.screen.max = Vec2(std::max(a.x, b.x) * s, h - std::min(a.y, b.y) * s);
    n.pixelScale = s * std::abs(self.scale.x);
    n.alpha = alpha;
    n.interactable = interactable;
    n.blocksRaycasts = blocks;
    visit(n);
    for (ObjectId id : o.Children())
        if (const GameObject* ch = world.Get(id))
            WalkElement(world, *ch, self, s, h, alpha, interactable, blocks, visit);
}

}  // namespace ui_detail

// Visits every active element of every active canvas on a screen of w x h pixels, the canvas objects
// themselves included (they span the whole screen).
template <typename F>
void UiWalk(const World& world, int w, int h, F&& visit) {
    using namespace ui_detail;
    static std::vector<CanvasRef> canvases;  // scratch, single-threaded
    FindCanvases(world, canvases);
    for (const CanvasRef& c : canvases) {
        const float s = c.canvas->ScaleFactor(w, h);
        Space root;
        root.rect = {Vec2(0), Vec2(w / s, h / s)};
        // The canvas object itself spans the screen whatever its RectTransform says.
        UiNode n{c.object, {Vec2(0), Vec2(static_cast<float>(w), static_cast<float>(h))}, s, 1, true, true};
        float alpha = 1;
        bool interactable = true, blocks = true;
        if (const CanvasGroup* g = c.object->GetComponent<CanvasGroup>()) {
            alpha = g->alpha;
            interactable = g->interactable;
            blocks = g->blocksRaycasts;
        }
        n.alpha = alpha;
        n.interactable = interactable;
        n.blocksRaycasts = blocks;
        visit(n);
        for (ObjectId id : c.object->Children())
            if (const GameObject* ch = world.Get(id))
                WalkElement(world, *ch, root, s, h, alpha, interactable, blocks, visit);
    }
}

}  // namespace platform
