#pragma once
// Tweens: a value animated over a duration with an ease, a delay, game or real time, and callbacks.
//
//   world.Tweens().Move(obj, target, 0.4f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   TweenRef seq = world.Tweens().Sequence();
//   seq.Append(world.Tweens().Scale(obj, Vec3(1.2f), 0.1f)).Append(world.Tweens().Scale(obj, Vec3(1), 0.1f));
//
// The engine here animates values and knows objects only by id, to end a tween quietly (without its
// completion callback) once its target object is gone. Tweens of an object's transform (move, scale,
// look-at) are the world's (scene/SceneTweens.h); their start value is taken when the tween begins (after
// its delay). Configure a tween right after making it: a TweenRef stays valid only while the tween runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ids/Ids.h"
#include "platform/math/Math.h"

namespace platform {

enum class Ease { OutQuad, InBack, OutBack, Linear };

// Eased fraction for t in [0, 1]; the back eases overshoot by 1.70158.
float ApplyEase(Ease ease, float t);

// The value at eased fraction e; exactly `to` at the end (from + (to - from) * 1 is not always `to` in
// floats).
template <typename T>
T Toward(const T& from, const T& to, float e) {
    return e == 1.0f ? to : from + (to - from) * e;
}

struct TweenId {
    uint64_t value = 0;
    bool IsNone() const { return value == 0; }
    friend bool operator==(const TweenId&, const TweenId&) = default;
};

struct TweenData {
    uint64_t id = 0;
    float duration = 0;  // seconds
    float delay = 0;     // seconds
    Ease ease = Ease::OutQuad;
    bool realTime = false;
    ObjectId target;  // none: no target to watch
    std::function<void()> begin;
    std::function<void(float eased)> apply;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
    // A sequence: children placed at start times (seconds from the sequence's start, after its delay).
    std::vector<std::pair<float, std::unique_ptr<TweenData>>> children;
    float sequenceEnd = 0;
    // Run state.
    double time = 0;
    bool started = false;
    bool done = false;
    bool killed = false;
};

class TweenEngine;

class TweenRef {
  public:
    TweenRef() = default;
    TweenRef(TweenEngine* engine, TweenData* data) : mEngine(engine), mData(data) {}
    TweenRef& SetDelay(float seconds);
    TweenRef& SetEase(Ease ease);
    TweenRef& SetRealTime(bool realTime = true);
    TweenRef& OnUpdate(std::function<void()> f);
    TweenRef& OnComplete(std::function<void()> f);
    // Sequences: Append places the tween after everything so far; Join and Insert run it in parallel.
    TweenRef& Append(TweenRef tween);
    TweenRef& Join(TweenRef tween);
    TweenRef& Insert(float atSeconds, TweenRef tween);
    TweenRef& AppendInterval(float seconds);
    TweenRef& AppendCallback(std::function<void()> f);
    TweenId Id() const { return mData ? TweenId{mData->id} : TweenId{}; }

  private:
    TweenEngine* mEngine = nullptr;
    TweenData* mData = nullptr;
    float mLastAppendStart = 0;
};

class TweenEngine {
  public:
    // `isAlive` tells whether a tween's target object still exists.
    explicit TweenEngine(std::function<bool(ObjectId)> isAlive) : mIsAlive(std::move(isAlive)) {}
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    TweenRef Float(float from, float to, float duration, std::function<void(float)> setter,
                   ObjectId target = {});
    TweenRef Sequence();
    TweenRef Delay(float seconds, std::function<void()> then);

    void Kill(TweenId id, bool complete = false);
    void KillTarget(ObjectId target);
    bool IsActive(TweenId id) const;
    size_t ActiveCount() const { return mTweens.size(); }

    // Advances every tween by the frame's game and real time.
    void Update(float gameDt, float realDt);

  protected:
    // A new tween of this duration watching `target`; the maker sets its begin and apply steps.
    TweenData* Make(float duration, ObjectId target);

  private:
    friend class TweenRef;
    std::unique_ptr<TweenData> Detach(TweenData* data);
    // Evaluates a tween at its own time; returns true when it has finished (or ended quietly).
    bool Evaluate(TweenData& t, double time);
    bool TargetGone(const TweenData& t) const;

    std::function<bool(ObjectId)> mIsAlive;
    uint64_t mNextId = 1;
    std::vector<std::unique_ptr<TweenData>> mTweens;
    bool mUpdating = false;
    std::vector<std::unique_ptr<TweenData>> mAdded;  // made while updating; joins after the pass
};

}  // namespace platform
