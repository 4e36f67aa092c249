#pragma once
// Animator: a small animation controller for UI elements. Named states each play one authored procedural
// animation; triggers switch states; a disabled animator holds its last pose.
//
//   auto& a = obj.AddComponent<Animator>();
//   a.AddState({"Idle"});
//   a.AddState({"Pulse", UiAnimation::ScalePulse, 0.8f, true});
//   a.AddTrigger("Highlight", "Pulse");
//   a.SetTrigger("Highlight");          // or a.Play("Pulse")
//
// The first state added is the default, entered when the object is first enabled (or on the first frame).
// Poses are applied on top of the values the element had when the state began (scale, anchored position,
// CanvasGroup alpha).

#include <string>
#include <utility>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

enum class UiAnimation : uint8_t {
    None,        // hold the start pose
    ScalePulse,  // scale * (1 + amount * sin), `duration` per beat
    FadeIn,      // CanvasGroup alpha 0 -> 1 over `duration`
    FadeOut,     // CanvasGroup alpha 1 -> 0
    SlideIn,     // anchored position from start + offset back to start, ease-out
    PopIn,       // scale 0 -> 1 with an ease-out-back overshoot
};

struct UiAnimState {
    UiAnimState() = default;
    UiAnimState(std::string n, UiAnimation a = UiAnimation::None, float seconds = 0.5f, bool loops = false)
        : name(std::move(n)), animation(a), duration(seconds), loop(loops) {}

    std::string name;
    UiAnimation animation = UiAnimation::None;
    float duration = 0.5f;  // seconds of game time
    bool loop = false;
    float amount = 0.05f;  // ScalePulse: fraction of the scale
    Vec2 offset{0, -200};  // SlideIn: where it comes from, canvas units
    std::string next;      // state to enter when a non-looping animation ends (empty: stay)
};

class Animator : public ComponentT<Animator> {
  public:
    static constexpr std::string_view kTypeName = "Animator";

    // True: every enabling enters the default state again (a panel that pops in each time it opens).
    bool replayOnEnable = false;

    void AddState(UiAnimState state) { mStates.push_back(std::move(state)); }
    void AddTrigger(std::string trigger, std::string state) {
        mTriggers.emplace_back(std::move(trigger), std::move(state));
    }
    // Enters a state by name; unknown names change nothing (false).
    bool Play(const std::string& state);
    bool SetTrigger(const std::string& trigger);
    const std::string& CurrentState() const { return mCurrent; }
    float StateTime() const { return mTime; }
    // Advances and applies the current animation by dt seconds (Update does this each frame).
    void Advance(float dt);

    void OnEnable() override;
    void Update() override;

  private:
    const UiAnimState* Find(const std::string& name) const;
    void Apply();

    std::vector<UiAnimState> mStates;
    std::vector<std::pair<std::string, std::string>> mTriggers;
    std::string mCurrent;
    float mTime = 0;
    Vec3 mBaseScale{1};
    Vec2 mBasePosition{0};
};

}  // namespace platform
