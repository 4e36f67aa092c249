#pragma once
// Tweens: a value animated over a duration with an ease, a delay, game or real time, and callbacks.
//
//   world.Tweens().Move(obj, target, 0.4f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   TweenRef seq = world.Tweens().Sequence();
//   seq.Append(world.Tweens().Scale(obj, Vec3(1.2f), 0.1f)).Append(world.Tweens().Scale(obj, Vec3(1), 0.1f));
//
// The start value of a move, scale or look-at is taken when the tween begins (after its delay). A tween whose
// target object is gone ends quietly, without its completion callback. Configure a tween right after making
// it: a TweenRef stays valid only while the tween runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Ids.h"

namespace platform {

class GameObject;
class World;

enum class Ease { OutQuad, InBack, OutBack, Linear };

// Eased fraction for t in [0, 1]; the back eases overshoot by 1.70158.
float ApplyEase(Ease ease, float t);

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
    explicit TweenEngine(World& world) : mWorld(world) {}
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    TweenRef Float(float from, float to, float duration, std::function<void(float)> setter,
                   ObjectId target = {});
    TweenRef Move(GameObject& obj, const Vec3& worldTarget, float duration);
    TweenRef LocalMove(GameObject& obj, const Vec3& localTarget, float duration);
    TweenRef Scale(GameObject& obj, const Vec3& localScale, float duration);
    TweenRef LookAt(GameObject& obj, const Vec3& worldPoint, float duration);
    TweenRef Sequence();
    TweenRef Delay(float seconds, std::function<void()> then);

    void Kill(TweenId id, bool complete = false);
    void KillTarget(ObjectId target);
    bool IsActive(TweenId id) const;
    size_t ActiveCount() const { return mTweens.size(); }

    // Advances every tween by the frame's game and real time.
    void Update(float gameDt, float realDt);

private:
    friend class TweenRef;
    TweenData* Make(float duration, ObjectId target);
    std::unique_ptr<TweenData> Detach(TweenData* data);
    // Evaluates a tween at its own time; returns true when it has finished (or ended quietly).
    bool Evaluate(TweenData& t, double time);
    bool TargetGone(const TweenData& t) const;

    World& mWorld;
    uint64_t mNextId = 1;
    std::vector<std::unique_ptr<TweenData>> mTweens;
    bool mUpdating = false;
    std::vector<std::unique_ptr<TweenData>> mAdded;  // made while updating; joins after the pass
};

}  // namespace platform
