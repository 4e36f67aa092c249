// Index of this file:
// [SECTION] Eases
// [SECTION] TweenRef
// [SECTION] TweenEngine

#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {
// Frame times are floats summed into double tween clocks: five frames of 0.02f add up to a hair under 0.1 s.
// A tween reaches a point in its time within this slack, far below any frame length.
constexpr double kTimeSlack = 1e-5;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Eases
// ---------------------------------------------------------------------------------------------------------

float ApplyEase(Ease ease, float t) {
    t = Clamp01(t);
    constexpr float c1 = 1.70158f;
    constexpr float c3 = c1 + 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InBack:
            // The cubic and square terms pull against each other, so the value dips below 0 before
            // rising: t = 0.5 gives 0.3377 - 0.4254, about -0.088. Setters must accept values
            // outside the from-to range.
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            const float u = t - 1.0f;
            // Mirror image of InBack, with u running from -1 to 0: t = 0.5 gives about 1.088, past
            // the end value, before it settles on 1.
            return 1.0f + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] TweenRef
// ---------------------------------------------------------------------------------------------------------

TweenRef& TweenRef::SetDelay(float seconds) {
    if (mData) mData->delay = std::max(0.0f, seconds);
    return *this;
}
TweenRef& TweenRef::SetEase(Ease ease) {
    if (mData) mData->ease = ease;
    return *this;
}
TweenRef& TweenRef::SetRealTime(bool realTime) {
    if (mData) mData->realTime = realTime;
    return *this;
}
TweenRef& TweenRef::OnUpdate(std::function<void()> f) {
    if (mData) mData->onUpdate = std::move(f);
    return *this;
}
TweenRef& TweenRef::OnComplete(std::function<void()> f) {
    if (mData) mData->onComplete = std::move(f);
    return *this;
}

TweenRef& TweenRef::Insert(float atSeconds, TweenRef tween) {
    if (!mData || !tween.mData || !mEngine) return *this;
    // Ownership moves from the engine to the sequence, so the child is no longer advanced on its
    // own. A tween that already sits in a sequence is in neither engine list, and the call then
    // changes nothing.
    std::unique_ptr<TweenData> child = mEngine->Detach(tween.mData);
    if (!child) return *this;
    child->realTime = mData->realTime;
    // A plain tween has no sequenceEnd and a sequence has no duration, so the larger one is the
    // length. Inserted at 0.5 with delay 0.1 and duration 0.4, a child ends at 1.0. Set the
    // child's delay before inserting it, because this sum is not taken again.
    const float end = atSeconds + child->delay + std::max(child->duration, child->sequenceEnd);
    mData->sequenceEnd = std::max(mData->sequenceEnd, end);
    mData->children.emplace_back(atSeconds, std::move(child));
    return *this;
}
TweenRef& TweenRef::Append(TweenRef tween) {
    // Remembered so that a following Join starts together with this tween rather than after it:
    // with 0.3 s already in the sequence, both start at 0.3.
    mLastAppendStart = mData ? mData->sequenceEnd : 0;
    return Insert(mLastAppendStart, tween);
}
TweenRef& TweenRef::Join(TweenRef tween) {
    return Insert(mLastAppendStart, tween);
}
TweenRef& TweenRef::AppendInterval(float seconds) {
    if (mData) mData->sequenceEnd += std::max(0.0f, seconds);
    return *this;
}
TweenRef& TweenRef::AppendCallback(std::function<void()> f) {
    if (!mEngine) return *this;
    // A zero-length tween without a setter finishes the first time it is evaluated, so f runs once
    // the sequence reaches this point, and sequenceEnd does not grow.
    TweenRef cb = mEngine->Float(0, 1, 0, nullptr);
    cb.OnComplete(std::move(f));
    return Append(cb);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] TweenEngine
// ---------------------------------------------------------------------------------------------------------

TweenData* TweenEngine::Make(float duration, ObjectId target) {
    auto t = std::make_unique<TweenData>();
    t->id = mNextId++;
    t->duration = std::max(0.0f, duration);
    t->target = target;
    TweenData* raw = t.get();
    (mUpdating ? mAdded : mTweens).push_back(std::move(t));
    return raw;
}

std::unique_ptr<TweenData> TweenEngine::Detach(TweenData* data) {
    // mAdded is searched too, since a sequence can be built inside a callback while Update runs.
    for (auto* list : {&mTweens, &mAdded}) {
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& p) { return p.get() == data; });
        if (it != list->end()) {
            std::unique_ptr<TweenData> out = std::move(*it);
            list->erase(it);
            return out;
        }
    }
    return nullptr;
}

TweenRef TweenEngine::Float(float from, float to, float duration, std::function<void(float)> setter,
                            ObjectId target) {
    TweenData* t = Make(duration, target);
    if (setter) t->apply = [from, to, setter = std::move(setter)](float e) { setter(Toward(from, to, e)); };
    return {this, t};
}

TweenRef TweenEngine::Sequence() {
    // With no children and no interval it is evaluated as a plain zero-length tween and completes
    // at the next evaluation.
    return {this, Make(0, {})};
}

TweenRef TweenEngine::Delay(float seconds, std::function<void()> then) {
    TweenRef r = Float(0, 1, 0, nullptr);
    r.SetDelay(seconds).OnComplete(std::move(then));
    return r;
}

bool TweenEngine::TargetGone(const TweenData& t) const {
    return !t.target.IsNone() && !mIsAlive(t.target);
}

// `time` is the tween's absolute time, not a step. A sequence calls this again for its children
// with its own local time less their start, so nested sequences need no clock of their own.
bool TweenEngine::Evaluate(TweenData& t, double time) {
    // A sequence evaluates its children on every pass; finished ones must report true again
    // without applying or calling back twice.
    if (t.done) return true;
    if (TargetGone(t)) {
        t.done = true;
        return true;
    }
    t.time = time;
    if (time + kTimeSlack < t.delay) return false;
    if (!t.started) {
        t.started = true;
        if (t.begin) t.begin();
    }
    // The slack can admit a time slightly before the delay has passed, which would make the
    // difference negative.
    const double local = std::max(0.0, time - t.delay);
    // The sequenceEnd test catches a sequence made of intervals alone, which has no children.
    if (!t.children.empty() || t.sequenceEnd > 0) {
        bool all = true;
        for (auto& [at, child] : t.children) {
            if (local + kTimeSlack >= at) {
                if (!Evaluate(*child, local - at)) all = false;
            } else {
                all = false;
            }
        }
        if (t.onUpdate) t.onUpdate();
        // Finished children are not enough: a 0.3 s child followed by AppendInterval(0.2f)
        // completes at 0.5 s.
        if (!all || local + kTimeSlack < t.sequenceEnd) return false;
    } else {
        // Zero duration goes straight to 1 and is never divided by. The last step also snaps to
        // exactly 1, which makes Toward return `to` itself. Otherwise 0.1 s into 0.4 s gives 0.25,
        // which OutQuad turns into 0.4375.
        const float p =
            t.duration > 0 && local + kTimeSlack < t.duration ? static_cast<float>(local / t.duration) : 1.0f;
        if (t.apply) t.apply(ApplyEase(t.ease, p));
        if (t.onUpdate) t.onUpdate();
        if (p < 1.0f) return false;
    }
    // Set before the callback, so that inside it IsActive is already false and a Kill of this same
    // tween does not complete it a second time.
    t.done = true;
    if (t.onComplete) t.onComplete();
    return true;
}

void TweenEngine::Update(float gameDt, float realDt) {
    mUpdating = true;
    for (size_t i = 0; i < mTweens.size(); ++i) {
        TweenData& t = *mTweens[i];
        if (t.killed || t.done) continue;
        Evaluate(t, t.time + (t.realTime ? realDt : gameDt));
    }
    mUpdating = false;
    // Killed tweens are only flagged until here, so a callback may kill the tween that is being
    // evaluated without destroying it mid-call. Tweens made during the pass join afterwards and
    // get their first time step in the next Update.
    std::erase_if(mTweens, [](const auto& t) { return t->done || t->killed; });
    for (auto& t : mAdded) mTweens.push_back(std::move(t));
    mAdded.clear();
}

void TweenEngine::Kill(TweenId id, bool complete) {
    // Only tweens held directly by the engine are found; the id of one moved into a sequence
    // matches nothing.
    for (auto* list : {&mTweens, &mAdded})
        for (auto& t : *list)
            if (t->id == id.value && !t->done && !t->killed) {
                // A time far beyond usual lengths carries the tween past its delay and to its end
                // value in one call, including a sequence's children, and runs their completion
                // callbacks.
                if (complete) Evaluate(*t, 1e9);
                t->killed = true;
            }
}

void TweenEngine::KillTarget(ObjectId target) {
    for (auto* list : {&mTweens, &mAdded})
        for (auto& t : *list)
            if (t->target == target) t->killed = true;
}

bool TweenEngine::IsActive(TweenId id) const {
    // A killed or finished tween can stay listed until the next Update removes it, so the flags
    // decide and not its presence.
    for (const auto* list : {&mTweens, &mAdded})
        for (const auto& t : *list)
            if (t->id == id.value) return !t->done && !t->killed;
    return false;
}

}  // namespace platform
