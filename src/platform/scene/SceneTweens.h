#pragma once
// The world's tweens: the engine's value tweens and sequences, plus tweens of a scene object's transform.
//
//   world.Tweens().Move(obj, target, 0.4f).SetEase(Ease::OutBack);
//   world.Tweens().Float(0, 1, 0.3f, [](float v) { ... }, obj.Id());
//
// The start value of a move, scale or look-at is taken when the tween begins (after its delay); a tween
// whose object is gone ends quietly, without its completion callback.

#include "platform/math/Math.h"
#include "platform/tween/Tween.h"

namespace platform {

class GameObject;
class World;

class SceneTweens : public TweenEngine {
  public:
    explicit SceneTweens(World& world);

    TweenRef Move(GameObject& obj, const Vec3& worldTarget, float duration);
    TweenRef LocalMove(GameObject& obj, const Vec3& localTarget, float duration);
    TweenRef Scale(GameObject& obj, const Vec3& localScale, float duration);
    TweenRef LookAt(GameObject& obj, const Vec3& worldPoint, float duration);

  private:
    World& mWorld;
};

}  // namespace platform
