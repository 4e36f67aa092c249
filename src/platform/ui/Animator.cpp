/*
 * Plays one named state at a time by recomputing the element's pose from a stored base and the
 * time spent in the state. Play takes the base and resets the clock, Advance moves the clock and
 * follows `next`, and Apply writes the pose. Since each pose is built from the base and not from
 * the last frame, rounding errors do not pile up.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/World.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace platform {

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
        // Without this, a state entered while PopIn stands at half scale would take that half as
        // its base. Alpha is not part of the base and stays as it was left.
        Object().SetLocalScale(mBaseScale);
        if (auto* rt = Object().GetComponent<RectTransform>()) rt->anchoredPosition = mBasePosition;
    }
    mCurrent = s->name;
    mTime = 0;
    mBaseScale = Object().LocalScale();
    if (auto* rt = Object().GetComponent<RectTransform>()) mBasePosition = rt->anchoredPosition;
    // Shows the pose for time 0 at once, so a FadeIn starts at alpha 0 without waiting for Update.
    Apply();
    return true;
}

bool Animator::SetTrigger(const std::string& trigger) {
    for (const auto& [t, state] : mTriggers)
        if (t == trigger) return Play(state);
    return false;
}

void Animator::OnEnable() {
    if ((mCurrent.empty() || replayOnEnable) && !mStates.empty()) Play(mStates.front().name);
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
        // Writes the end pose before leaving, as the last step may have jumped past it. Time
        // beyond the duration is dropped, because Play restarts the clock at 0.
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
    // With d = 0.8, a loop at 2.0 s is at 0.5, while a non-looping state stays at 1 and keeps
    // writing its end pose every frame.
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
            // Halfway through, OutQuad gives 0.75, so a quarter of the offset is left: -50 of
            // -200.
            if (auto* rt = o.GetComponent<RectTransform>())
                rt->anchoredPosition = mBasePosition + s->offset * (1 - ApplyEase(Ease::OutQuad, t));
            break;
        case UiAnimation::PopIn:
            o.SetLocalScale(mBaseScale * ApplyEase(Ease::OutBack, t));
            break;
    }
}

}  // namespace platform
