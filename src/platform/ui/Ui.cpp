/*
 * Turns screen points and names into buttons. Hit-testing runs the same layout walk as drawing, so
 * what is painted last is hit first, and the button is then looked up from the hit object through
 * its ancestors. The pointer path remembers the pressed object between frames and clicks only if
 * the release finds the same button again. The click by name does no hit-testing, so a covered
 * button can still be tapped.
 */
#include "platform/ui/Ui.h"

#include "platform/input/Input.h"
#include "platform/input/Screen.h"

namespace platform {

namespace {

bool TakesRaycasts(const GameObject& o) {
    if (const Image* i = o.GetComponent<Image>(); i && i->Enabled() && i->raycastTarget) return true;
    if (const Text* t = o.GetComponent<Text>(); t && t->Enabled() && t->raycastTarget) return true;
    return false;
}

}  // namespace

GameObject* UiRaycast(const World& world, const Vec2& p, int w, int h) {
    const GameObject* hit = nullptr;
    UiWalk(world, w, h, [&](const UiNode& n) {
        // The walk goes in draw order, so each later match overwrites the earlier one and the
        // topmost element remains.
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
        // Compares from the last segment upwards: "TopBar/RestartButton" needs an object
        // RestartButton whose direct parent is TopBar. Running out of parents is a mismatch.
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
                // The first match is kept unless it cannot be tapped and a later one can, so a
                // disabled duplicate does not hide a usable button.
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
    // The second condition catches a press that ended without a PointerUp: the button loses its
    // pressed look but is not clicked.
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
    // The tween may outlive the image, so the setter holds a Ref and skips the write once it
    // yields nothing.
    Ref<Image> ref(&image);
    return world.Tweens().Float(
        image.fillAmount, to, duration,
        [ref](float v) {
            if (Image* i = ref.Get()) i->fillAmount = v;
        },
        image.Object().Id());
}

}  // namespace platform
