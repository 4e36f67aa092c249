#pragma once
// The won-level confetti and the puff of a vanished rope.
//
// EffectManager keeps a pool of six puff effects (made from the scene's puff template under the rope solver's
// transform); each puff's EffectAutoDestruct hands it back 1.5 s after it was handed out, so at most six
// puffs show within any 1.5 s. The confetti belongs to the rods: every rod of the level plays its own.

#include "base/BasicPool.h"
#include "platform/math/Math.h"
#include "platform/scene/World.h"

class GameManager;

class EffectManager : public platform::ComponentT<EffectManager> {
  public:
    static constexpr std::string_view kTypeName = "EffectManager";

    platform::Ref<GameManager> mGameManager;
    platform::ObjRef mPufEffect;  // the puff template (scene value)
    BasicPool mPufEffectPool;

    static constexpr int kPufPoolSize = 6;

    void Initialize(GameManager* gameManager, platform::GameObject* parent);
    // Plays the confetti of every rod of the level, in order.
    void EnableConfetti();
    // A success haptic, then a puff at `pos` (world units) if the pool has one free.
    void GetPufEffect(const platform::Vec3& pos);

    void OnCloned(const platform::CloneMap& map) override {
        mGameManager.Remap(map);
        mPufEffect.Remap(map);
    }
};

// On the puff template: returns the instance to its pool 1.5 s (game time) after each activation.
class EffectAutoDestruct : public platform::ComponentT<EffectAutoDestruct> {
  public:
    static constexpr std::string_view kTypeName = "EffectAutoDestruct";

    // The pool this instance belongs to; it lives in the EffectManager, which outlives its puffs. Without one
    // the instance just deactivates itself.
    BasicPool* mPool = nullptr;

    static constexpr float kLifetime = 1.5f;  // seconds of game time

    void Initialize(BasicPool* pool) { mPool = pool; }
    void OnEnable() override;

  private:
    platform::Task DelayedClose();
};

// A decorative spinner: turns its object by 1 degree about its own z axis every frame (so its speed follows
// the frame rate).
class rayRot : public platform::ComponentT<rayRot> {
  public:
    static constexpr std::string_view kTypeName = "rayRot";
    void Update() override;
};
