/*
 * Builds tweens that drive a scene object's transform. Each call makes a tween tied to the
 * object's id and fills in two callbacks: begin records the start value, and apply sets the
 * blended value for the progress it is given. Both look the object up by id each time and do
 * nothing once it is gone.
 */
#include "platform/scene/SceneTweens.h"

#include <memory>
#include <utility>

#include "platform/scene/World.h"

namespace platform {

// The base is constructed before mWorld, so the liveness check captures the parameter and not the
// member.
SceneTweens::SceneTweens(World& world)
    : TweenEngine([&world](ObjectId id) { return world.Get(id) != nullptr; }), mWorld(world) {}

namespace {
// A tween of one of an object's vectors (world position, local position, local scale): the start value is
// read when the tween begins, after its delay.
using Vec3Getter = Vec3 (*)(const GameObject&);
using Vec3Setter = void (*)(GameObject&, const Vec3&);

void Vec3Tween(TweenData& t, World& world, ObjectId id, Vec3Getter get, Vec3Setter set, const Vec3& target) {
    // Shared by both callbacks: begin writes the start value that apply later reads, after this
    // function has returned.
    auto start = std::make_shared<Vec3>();
    World* w = &world;
    t.begin = [w, id, start, get] {
        if (GameObject* o = w->Get(id)) *start = get(*o);
    };
    t.apply = [w, id, start, set, target](float e) {
        if (GameObject* o = w->Get(id)) set(*o, Toward(*start, target, e));
    };
}
}  // namespace

// The target stays in world space: SetPosition converts through the parent at each step, whereas
// LocalMove rides along with a moving parent.
TweenRef SceneTweens::Move(GameObject& obj, const Vec3& worldTarget, float duration) {
    TweenData* t = Make(duration, obj.Id());
    Vec3Tween(
        *t, mWorld, obj.Id(), [](const GameObject& o) { return o.Position(); },
        [](GameObject& o, const Vec3& v) { o.SetPosition(v); }, worldTarget);
    return {this, t};
}

TweenRef SceneTweens::LocalMove(GameObject& obj, const Vec3& localTarget, float duration) {
    TweenData* t = Make(duration, obj.Id());
    Vec3Tween(
        *t, mWorld, obj.Id(), [](const GameObject& o) { return o.LocalPosition(); },
        [](GameObject& o, const Vec3& v) { o.SetLocalPosition(v); }, localTarget);
    return {this, t};
}

TweenRef SceneTweens::Scale(GameObject& obj, const Vec3& localScale, float duration) {
    TweenData* t = Make(duration, obj.Id());
    Vec3Tween(
        *t, mWorld, obj.Id(), [](const GameObject& o) { return o.LocalScale(); },
        [](GameObject& o, const Vec3& v) { o.SetLocalScale(v); }, localScale);
    return {this, t};
}

TweenRef SceneTweens::LookAt(GameObject& obj, const Vec3& worldPoint, float duration) {
    TweenData* t = Make(duration, obj.Id());
    auto start = std::make_shared<std::pair<Quat, Quat>>();
    World* world = &mWorld;
    const ObjectId id = obj.Id();
    t->begin = [world, id, start, worldPoint] {
        if (GameObject* o = world->Get(id)) {
            start->first = o->Rotation();
            // The goal is fixed here from the object's position at the start; moving during the
            // tween does not aim it again.
            start->second = LookRotation(worldPoint - o->Position());
        }
    };
    t->apply = [world, id, start](float e) {
        // At exactly 1 the goal is set directly, so the turn ends on it without slerp's rounding.
        if (GameObject* o = world->Get(id))
            o->SetRotation(e == 1.0f ? start->second : glm::slerp(start->first, start->second, e));
    };
    return {this, t};
}

}  // namespace platform
