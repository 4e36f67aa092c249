#include "platform/ui/Ui.h"

#include <algorithm>
#include <cmath>

#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/ui/Font.h"

namespace platform {

// ---------------------------------------------------------------------------------------------------------
// [SECTION] components
// ---------------------------------------------------------------------------------------------------------

float Canvas::ScaleFactor(int screenWidth, int screenHeight) const {
    const float sx = screenWidth / std::max(referenceResolution.x, 1.0f);
    const float sy = screenHeight / std::max(referenceResolution.y, 1.0f);
    return std::max(std::min(sx, sy), 1e-4f);
}

bool Button::CanBeTapped() const {
    if (!interactable || !Enabled() || !Object().ActiveInHierarchy()) return false;
    for (const GameObject* o = &Object(); o; o = o->Parent())
        if (const CanvasGroup* g = o->GetComponent<CanvasGroup>())
            if (!g->interactable) return false;
    return true;
}

bool Button::Click() {
    if (!CanBeTapped()) return false;
    const auto handlers = onClick;  // a handler may change the list
    for (const auto& f : handlers)
        if (f) f();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] layout walk
// ---------------------------------------------------------------------------------------------------------

namespace {

struct Node {
    const GameObject* object;
    UiRect screen;     // pixels, top-left origin
    float pixelScale;  // pixels per canvas unit of this element (scales included)
    float alpha;       // product of the canvas groups above and here
    bool interactable;
    bool blocksRaycasts;
};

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
void FindCanvases(const World& world, std::vector<CanvasRef>& out) {
    out.clear();
    static std::vector<const GameObject*> stack;  // scratch, single-threaded
    stack.clear();
    for (auto it = world.Roots().rbegin(); it != world.Roots().rend(); ++it)
        if (const GameObject* o = world.Get(*it)) stack.push_back(o);
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;
        if (const Canvas* c = o->GetComponent<Canvas>(); c && c->Enabled()) {
            out.push_back({o, c, out.size()});
            continue;
        }
        for (auto it = o->Children().rbegin(); it != o->Children().rend(); ++it)
            if (const GameObject* ch = world.Get(*it)) stack.push_back(ch);
    }
    std::sort(out.begin(), out.end(), [](const CanvasRef& a, const CanvasRef& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder)
            return a.canvas->sortingOrder < b.canvas->sortingOrder;
        return a.order < b.order;
    });
}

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
    Node n;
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

template <typename F>
void Walk(const World& world, int w, int h, F&& visit) {
    static std::vector<CanvasRef> canvases;  // scratch, single-threaded
    FindCanvases(world, canvases);
    for (const CanvasRef& c : canvases) {
        const float s = c.canvas->ScaleFactor(w, h);
        Space root;
        root.rect = {Vec2(0), Vec2(w / s, h / s)};
        // The canvas object itself spans the screen whatever its RectTransform says.
        Node n{c.object, {Vec2(0), Vec2(static_cast<float>(w), static_cast<float>(h))}, s, 1, true, true};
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

bool TakesRaycasts(const GameObject& o) {
    if (const Image* i = o.GetComponent<Image>(); i && i->Enabled() && i->raycastTarget) return true;
    if (const Text* t = o.GetComponent<Text>(); t && t->Enabled() && t->raycastTarget) return true;
    return false;
}

}  // namespace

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
    Space space;
    space.rect = {Vec2(0), Vec2(screenWidth / s, screenHeight / s)};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const GameObject& o = **it;
        const RectTransform* rt = o.GetComponent<RectTransform>();
        const UiRect local = rt ? rt->RectIn(space.rect) : space.rect;
        const Vec2 pivot = local.min + local.Size() * (rt ? rt->pivot : Vec2(0.5f));
        const Vec2 sc(o.LocalScale().x, o.LocalScale().y);
        Space next;
        next.rect = local;
        next.offset = space.offset + space.scale * (pivot * (Vec2(1) - sc));
        next.scale = space.scale * sc;
        space = next;
    }
    const Vec2 a = space.offset + space.scale * space.rect.min;
    const Vec2 b = space.offset + space.scale * space.rect.max;
    out.min = Vec2(std::min(a.x, b.x) * s, screenHeight - std::max(a.y, b.y) * s);
    out.max = Vec2(std::max(a.x, b.x) * s, screenHeight - std::min(a.y, b.y) * s);
    return true;
}

GameObject* UiRaycast(const World& world, const Vec2& p, int w, int h) {
    const GameObject* hit = nullptr;
    Walk(world, w, h, [&](const Node& n) {
        if (n.blocksRaycasts && n.screen.Contains(p) && TakesRaycasts(*n.object)) hit = n.object;
    });
    return hit ? world.Get(hit->Id()) : nullptr;
}

Button* UiButtonAt(const World& world, const Vec2& p, int w, int h) {
    GameObject* hit = UiRaycast(world, p, w, h);
    return hit ? hit->GetComponentInParent<Button>() : nullptr;
}

UiClickResult UiClick(World& world, std::string_view name) {
    // The path's segments; the object must carry the last name and its nearest ancestors the ones before.
    std::vector<std::string_view> segments;
    for (size_t from = 0;;) {
        const size_t slash = name.find('/', from);
        segments.push_back(
            name.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    auto matches = [&](const GameObject& o) {
        const GameObject* at = &o;
        for (auto it = segments.rbegin(); it != segments.rend(); ++it, at = at->Parent())
            if (!at || at->Name() != *it) return false;
        return true;
    };
    Button* found = nullptr;
    bool any = false;
    std::vector<GameObject*> stack;
    for (ObjectId id : world.Roots())
        if (GameObject* r = world.Get(id)) stack.push_back(r);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->ActiveSelf()) continue;
        if (matches(*o))
            if (Button* b = o->GetComponent<Button>()) {
                any = true;
                if (!found || (!found->CanBeTapped() && b->CanBeTapped())) found = b;
            }
        for (ObjectId id : o->Children())
            if (GameObject* ch = world.Get(id)) stack.push_back(ch);
    }
    if (!any) return UiClickResult::NotFound;
    return found->Click() ? UiClickResult::Clicked : UiClickResult::NotInteractable;
}

void UiEventSystem::Update() {
    const Input& in = Input::Instance();
    const int w = Screen::Width(), h = Screen::Height();
    const Vec2 p = in.PointerPosition();
    if (in.PointerDown()) {
        mPressOnUi = UiRaycast(GetWorld(), p, w, h) != nullptr;
        Button* b = UiButtonAt(GetWorld(), p, w, h);
        if (b && b->CanBeTapped()) {
            b->SetPressed(true);
            mPressed = &b->Object();
        }
    }
    if (in.PointerUp() || (!in.PointerHeld() && mPressed)) {
        if (GameObject* o = mPressed.Get()) {
            Button* b = o->GetComponent<Button>();
            if (b) {
                b->SetPressed(false);
                // A tap: released over the button it went down on.
                if (in.PointerUp() && UiButtonAt(GetWorld(), p, w, h) == b) b->Click();
            }
        }
        mPressed = {};
    }
}

TweenRef FillTo(World& world, Image& image, float to, float duration) {
    Ref<Image> ref(&image);
    return world.Tweens().Float(
        image.fillAmount, to, duration,
        [ref](float v) {
            if (Image* i = ref.Get()) i->fillAmount = v;
        },
        image.Object().Id());
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] drawing
// ---------------------------------------------------------------------------------------------------------

namespace {

Vec4 ToVec(const Color& c, float alpha = 1) {
    return Vec4(c.r, c.g, c.b, c.a * alpha);
}
Color Mul(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

void AddQuad(UiDrawList& list, std::string_view texture, const UiVertex (&v)[4]) {
    if (list.commands.empty() || list.commands.back().texture != texture)
        list.commands.push_back({std::string(texture), static_cast<uint32_t>(list.indices.size()), 0});
    const uint32_t base = static_cast<uint32_t>(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
    list.commands.back().indexCount += 6;
}

void AddShape(UiDrawList& list, const UiRect& r, const Vec4& color, float radius, float softness) {
    const Vec2 c = r.Center(), half = r.Size() * 0.5f;
    const Vec2 pad(softness + 1);
    const Vec2 a = r.min - pad, b = r.max + pad;
    const Vec2 corners[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i],
                Vec2(0),
                color,
                Vec4(0),
                Vec4(corners[i] - c, half),
                Vec4(radius, static_cast<float>(UiShade::Shape), softness, 0)};
    AddQuad(list, "", v);
}

void AddPicture(UiDrawList& list, const std::string& texture, const UiRect& r, const Vec2& uv0,
                const Vec2& uv1, const Vec4& color) {
    const Vec2 corners[4] = {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
    const Vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i], uvs[i],  color,
                Vec4(0),    Vec4(0), Vec4(0, static_cast<float>(UiShade::Picture), 0, 0)};
    AddQuad(list, texture, v);
}

void DrawImage(UiDrawList& list, const Image& img, const Node& n, const Color& tint) {
    UiRect r = n.screen;
    Vec2 uv0(0, 0), uv1(1, 1);
    const float f = Clamp01(img.fillAmount);
    if (img.fillMethod == FillMethod::Horizontal) {
        const float w = r.Size().x * f;
        if (img.fillOrigin == 0) {
            r.max.x = r.min.x + w;
            uv1.x = f;
        } else {
            r.min.x = r.max.x - w;
            uv0.x = 1 - f;
        }
    } else if (img.fillMethod == FillMethod::Vertical) {
        const float h = r.Size().y * f;
        if (img.fillOrigin == 0) {  // from the bottom
            r.min.y = r.max.y - h;
            uv0.y = 1 - f;
        } else {
            r.max.y = r.min.y + h;
            uv1.y = f;
        }
    }
    if (r.Size().x <= 0 || r.Size().y <= 0) return;
    const Color c = Mul(img.color, tint);
    if (img.shadowColor.a > 0) {
        UiRect s = r;
        const float dy = img.shadowOffset * n.pixelScale;
        s.min.y += dy;
        s.max.y += dy;
        AddShape(list, s, ToVec(img.shadowColor, n.alpha * c.a), img.cornerRadius * n.pixelScale,
                 8 * n.pixelScale + 1);
    }
    if (img.sprite.empty())
        AddShape(list, r, ToVec(c, n.alpha), img.cornerRadius * n.pixelScale, 0);
    else
        AddPicture(list, img.sprite, r, uv0, uv1, ToVec(c, n.alpha));
}

struct Line {
    size_t begin, end;  // bytes
    float width;
};

// Breaks the text into lines at `size` pixels; returns the widest line's width.
float BreakLines(const Font& font, const Text& t, float size, float maxWidth, std::vector<Line>& lines) {
    lines.clear();
    const std::string& s = t.text;
    float widest = 0;
    size_t start = 0;
    while (start <= s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        // Within one paragraph, wrap at spaces when asked.
        size_t lineStart = start;
        while (true) {
            size_t end = nl;
            float w = font.Measure(std::string_view(s).substr(lineStart, nl - lineStart), size, t.bold);
            if (t.wrap && w > maxWidth) {
                size_t best = std::string::npos;
                for (size_t sp = s.find(' ', lineStart); sp != std::string::npos && sp < nl;
                     sp = s.find(' ', sp + 1)) {
                    if (font.Measure(std::string_view(s).substr(lineStart, sp - lineStart), size, t.bold) >
                        maxWidth)
                        break;
                    best = sp;
                }
                if (best != std::string::npos) {
                    end = best;
                    w = font.Measure(std::string_view(s).substr(lineStart, end - lineStart), size, t.bold);
                }
            }
            lines.push_back({lineStart, end, w});
            widest = std::max(widest, w);
            if (end >= nl) break;
            lineStart = end + 1;
        }
        start = nl + 1;
        if (nl == s.size()) break;
    }
    return widest;
}

void DrawText(UiDrawList& list, const Text& t, const Node& n) {
    const Font& font = Font::Default();
    if (!font.Loaded() || t.text.empty()) return;
    static std::vector<Line> lines;  // scratch, single-threaded
    const UiRect& r = n.screen;
    const Vec2 box = r.Size();
    float size = t.fontSize * n.pixelScale;
    const float minSize = size * 0.3f;
    float widest = BreakLines(font, t, size, box.x, lines);
    while (t.shrinkToFit && size > minSize &&
           (widest > box.x + 0.5f || font.LineHeight(size) * lines.size() > box.y + 0.5f)) {
        size *= 0.94f;
        widest = BreakLines(font, t, size, box.x, lines);
    }
    const float lineH = font.LineHeight(size);
    const float blockH = lineH * lines.size();
    const int a = static_cast<int>(t.alignment);
    const int col = a % 3, row = a / 3;
    float top = row == 0 ? r.min.y : row == 1 ? r.Center().y - blockH * 0.5f : r.max.y - blockH;
    const float k = size / Font::kBakeSize;

    auto emit = [&](Vec2 shift, const Vec4& color, const Vec4& outline, float outlineWidth) {
        float baseline = top + font.Ascent(size) + (lineH - (font.Ascent(size) - font.Descent(size))) * 0.5f;
        for (const Line& line : lines) {
            float x = col == 0 ? r.min.x : col == 1 ? r.Center().x - line.width * 0.5f : r.max.x - line.width;
            x += shift.x;
            const std::string_view text = std::string_view(t.text).substr(line.begin, line.end - line.begin);
            for (size_t i = 0; i < text.size();) {
                const Glyph& g = font.Get(NextCodepoint(text, i), t.bold);
                if (g.x1 > g.x0) {
                    const Vec2 p0(x + g.x0 * k, baseline + shift.y + g.y0 * k);
                    const Vec2 p1(x + g.x1 * k, baseline + shift.y + g.y1 * k);
                    const Vec4 params(0, static_cast<float>(UiShade::Text), 0, outlineWidth);
                    UiVertex v[4] = {
                        {{p0.x, p0.y}, {g.u0, g.v0}, color, outline, Vec4(0), params},
                        {{p1.x, p0.y}, {g.u1, g.v0}, color, outline, Vec4(0), params},
                        {{p1.x, p1.y}, {g.u1, g.v1}, color, outline, Vec4(0), params},
                        {{p0.x, p1.y}, {g.u0, g.v1}, color, outline, Vec4(0), params},
                    };
                    AddQuad(list, "", v);
                }
                x += g.advance * k;
            }
            baseline += lineH;
        }
    };
    if (t.shadowColor.a > 0)
        emit(Vec2(t.shadowOffset.x, -t.shadowOffset.y) * n.pixelScale, ToVec(t.shadowColor, n.alpha),
             ToVec(t.shadowColor, n.alpha), t.outlineColor.a > 0 ? t.outlineWidth : 0);
    emit(Vec2(0), ToVec(t.color, n.alpha), ToVec(t.outlineColor, n.alpha),
         t.outlineColor.a > 0 ? t.outlineWidth : 0);
}

}  // namespace

void BuildUiDrawList(const World& world, int w, int h, UiDrawList& out) {
    out.Clear();
    Walk(world, w, h, [&](const Node& n) {
        if (n.alpha <= 0.001f) return;
        const GameObject& o = *n.object;
        if (const Image* img = o.GetComponent<Image>(); img && img->Enabled()) {
            Color tint{1, 1, 1, 1};
            if (const Button* b = o.GetComponent<Button>(); b && b->Enabled()) {
                if (!b->interactable || !n.interactable)
                    tint = b->disabledColor;
                else if (b->IsPressed())
                    tint = b->pressedColor;
                else
                    tint = b->normalColor;
            }
            DrawImage(out, *img, n, tint);
        }
        if (const Text* t = o.GetComponent<Text>(); t && t->Enabled()) DrawText(out, *t, n);
    });
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] animator
// ---------------------------------------------------------------------------------------------------------

const UiAnimState* Animator::Find(const std::string& name) const {
    for (const UiAnimState& s : mStates)
        if (s.name == name) return &s;
    return nullptr;
}

bool Animator::Play(const std::string& state) {
    const UiAnimState* s = Find(state);
    if (!s) return false;
    // Restore the resting pose of the previous state before taking the new base.
    if (!mCurrent.empty()) {
        Object().SetLocalScale(mBaseScale);
        if (auto* rt = Object().GetComponent<RectTransform>()) rt->anchoredPosition = mBasePosition;
    }
    mCurrent = s->name;
    mTime = 0;
    mBaseScale = Object().LocalScale();
    if (auto* rt = Object().GetComponent<RectTransform>()) mBasePosition = rt->anchoredPosition;
    Apply();
    return true;
}

bool Animator::SetTrigger(const std::string& trigger) {
    for (const auto& [t, state] : mTriggers)
        if (t == trigger) return Play(state);
    return false;
}

void Animator::OnEnable() {
    if (mCurrent.empty() && !mStates.empty()) Play(mStates.front().name);
}

void Animator::Update() {
    Advance(GetWorld().Time().deltaTime);
}

void Animator::Advance(float dt) {
    if (mCurrent.empty() && !mStates.empty()) Play(mStates.front().name);  // states added after enabling
    const UiAnimState* s = Find(mCurrent);
    if (!s) return;
    mTime += dt;
    if (!s->loop && mTime >= s->duration && !s->next.empty()) {
        Apply();
        const std::string next = s->next;
        Play(next);
        return;
    }
    Apply();
}

void Animator::Apply() {
    const UiAnimState* s = Find(mCurrent);
    if (!s) return;
    const float d = std::max(s->duration, 1e-4f);
    const float t = s->loop ? std::fmod(mTime, d) / d : Clamp01(mTime / d);
    GameObject& o = Object();
    auto groupAlpha = [&](float a) {
        CanvasGroup* g = o.GetComponent<CanvasGroup>();
        if (!g) g = &o.AddComponent<CanvasGroup>();
        g->alpha = a;
    };
    switch (s->animation) {
        case UiAnimation::None:
            break;
        case UiAnimation::ScalePulse: {
            const float k = 1 + s->amount * std::sin(t * 6.2831853f);
            o.SetLocalScale(mBaseScale * k);
            break;
        }
        case UiAnimation::FadeIn:
            groupAlpha(ApplyEase(Ease::OutQuad, t));
            break;
        case UiAnimation::FadeOut:
            groupAlpha(1 - ApplyEase(Ease::OutQuad, t));
            break;
        case UiAnimation::SlideIn:
            if (auto* rt = o.GetComponent<RectTransform>())
                rt->anchoredPosition = mBasePosition + s->offset * (1 - ApplyEase(Ease::OutQuad, t));
            break;
        case UiAnimation::PopIn:
            o.SetLocalScale(mBaseScale * ApplyEase(Ease::OutBack, t));
            break;
    }
}

}  // namespace platform
