/*
 * Lists the canvases in drawing order and places a single element on screen without the full walk.
 * For the latter it collects the ancestors up to a canvas, then goes back down them, deriving each
 * rectangle from its parent's and accumulating scale and offset. Only at the end are canvas units
 * with y up turned into pixels with y down. The arithmetic mirrors WalkElement in the header, so
 * the two must change together.
 */
#include "platform/ui/UiLayout.h"

#include <algorithm>

namespace platform {

namespace ui_detail {

void FindCanvases(const World& world, std::vector<CanvasRef>& out) {
    out.clear();
    static std::vector<const GameObject*> stack;  // scratch, single-threaded
    stack.clear();
    // Pushed in reverse so that the stack pops them in scene order.
    for (auto it = world.Roots().rbegin(); it != world.Roots().rend(); ++it)
        if (const GameObject* o = world.Get(*it)) stack.push_back(o);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;
        if (const Canvas* c = o->GetComponent<Canvas>(); c && c->Enabled()) {
            out.push_back({o, c, out.size()});
            // A canvas nested in this one is not listed; the walk treats it as an ordinary
            // element.
            continue;
        }
        for (auto it = o->Children().rbegin(); it != o->Children().rend(); ++it)
            if (const GameObject* ch = world.Get(*it)) stack.push_back(ch);
    }
    std::sort(out.begin(), out.end(), [](const CanvasRef& a, const CanvasRef& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder)
            return a.canvas->sortingOrder < b.canvas->sortingOrder;
        // std::sort may reorder equals, so the discovery index settles ties.
        return a.order < b.order;
    });
}

}  // namespace ui_detail

bool UiScreenRect(const GameObject& obj, int screenWidth, int screenHeight, UiRect& out) {
    // Walk down the chain from the canvas, as the full walk does, without visiting siblings.
    std::vector<const GameObject*> chain;
    const Canvas* canvas = nullptr;
    for (const GameObject* o = &obj; o; o = o->Parent()) {
        if ((canvas = o->GetComponent<Canvas>())) break;
        chain.push_back(o);
    }
    if (!canvas || (!chain.empty() && !obj.GetComponent<RectTransform>())) return false;
    const float s = canvas->ScaleFactor(screenWidth, screenHeight);
    ui_detail::Space space;
    space.rect = {Vec2(0), Vec2(screenWidth / s, screenHeight / s)};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const GameObject& o = **it;
        const RectTransform* rt = o.GetComponent<RectTransform>();
        const UiRect local = rt ? rt->RectIn(space.rect) : space.rect;
        const Vec2 pivot = local.min + local.Size() * (rt ? rt->pivot : Vec2(0.5f));
        const Vec2 sc(o.LocalScale().x, o.LocalScale().y);
        ui_detail::Space next;
        next.rect = local;
        // Keeps the pivot fixed under scaling: pivot 100 at scale 0.5 gives offset 50, and 50 +
        // 0.5 * 100 is 100 again.
        next.offset = space.offset + space.scale * (pivot * (Vec2(1) - sc));
        next.scale = space.scale * sc;
        space = next;
    }
    const Vec2 a = space.offset + space.scale * space.rect.min;
    const Vec2 b = space.offset + space.scale * space.rect.max;
    // A negative scale swaps the corners, hence the min and max.
    out.min = Vec2(std::min(a.x, b.x) * s, screenHeight - std::max(a.y, b.y) * s);
    out.max = Vec2(std::max(a.x, b.x) * s, screenHeight - std::min(a.y, b.y) * s);
    return true;
}

}  // namespace platform
