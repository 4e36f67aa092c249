#pragma once
// The World: every scene object, the frame loop, the clocks, frame tasks and tweens.
//
// One frame, as a front end runs it:
//
//   front end: sample input
//   World::Frame(gameDt, realDt)
//   |  clocks: frame count, this frame's game and real time
//   |  Start of components not yet started
//   |  fixed steps due from the accumulator (0.02 s of game time each; beyond SetMaxFixedStepsPerFrame the
//   |  backlog is dropped), each:
//   |  |  FixedUpdate
//   |  |  physics steps (AddPhysicsStep: the rope solver's step and its contact report)
//   |  |  tasks waiting for a fixed step
//   |  the step alpha: the game time left in the accumulator, in steps (Clock::stepAlpha)
//   |  Start of components enabled during the fixed steps
//   |  Update
//   |  tasks waiting for a frame, for seconds of game or real time, for a condition or for another task
//   |  tweens
//   |  LateUpdate
//   |  deferred destroys (OnDisable, OnDestroy; afterwards every id of the object reads as gone)
//   |  a requested scene change
//   front end: render the scene and the UI (what is drawn has already lost this frame's destroyed objects)
//
// A component activated during a frame (OnEnable) gets its FixedUpdate, Update and LateUpdate from the next
// frame on, whatever its place in the frame's order.
//
// Objects are held by generational ObjectId; after a destroy has been carried out at the end of the frame,
// every id of the object reads as gone (Get returns null).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/GameObject.h"
#include "platform/scene/SceneTweens.h"
#include "platform/tasks/TaskScheduler.h"

namespace platform {

// Maps ids of a template tree to the ids of its copy, for components to fix their references.
class CloneMap {
  public:
    ObjectId Map(ObjectId original) const {
        auto it = mMap.find(original);
        return it == mMap.end() ? original : it->second;
    }
    void Add(ObjectId from, ObjectId to) { mMap[from] = to; }

  private:
    std::unordered_map<ObjectId, ObjectId> mMap;
};

struct Clock {
    double gameTime = 0;      // seconds of game time since the world began
    double realTime = 0;      // seconds of real time
    float deltaTime = 0;      // this frame, game time
    float realDeltaTime = 0;  // this frame, real time
    double fixedTime = 0;     // game time of the last fixed step
    // How far this frame's game time stands past the last fixed step, as a fraction of a step: 0 right on
    // a step, towards 1 just before the next. What is drawn of a stepped body sits this far between its
    // state before the last step and its state after it. Set after the frame's fixed steps.
    float stepAlpha = 0;
    int64_t frame = 0;
    int64_t fixedStep = 0;
    static constexpr float kFixedDeltaTime = 0.02f;
};

// A physics step added to the world; zero is none.
struct PhysicsStepId {
    uint32_t value = 0;
    bool IsValid() const { return value != 0; }
    friend bool operator==(const PhysicsStepId&, const PhysicsStepId&) = default;
};

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of this process (the latest one made and not yet destroyed).
    static World* Current();

    // ---- Objects
    GameObject& Create(std::string name, GameObject* parent = nullptr);
    GameObject* Get(ObjectId id) const;
    // Destroyed at the end of the frame, with its children. Outside a frame: at once, or when the lifecycle
    // call that asked returns, or once the scene being built is built.
    void Destroy(GameObject* obj);
    void Destroy(ObjectId id) { Destroy(Get(id)); }
    // Carries out every pending destroy now (teardown, tests).
    void FlushDestroys();
    const std::vector<ObjectId>& Roots() const { return mRoots; }
    // A root object by name, or a path "Canvas/TopBar/RestartButton" from a root.
    GameObject* Find(std::string_view path) const;
    size_t ObjectCount() const { return mLiveObjects; }

    // ---- Templates: object trees outside the live scene, never active in the hierarchy.
    GameObject& CreateTemplate(std::string name);
    GameObject* FindTemplate(std::string_view name) const;
    GameObject& TemplateRoot() const { return *Get(mTemplateRoot); }
    // Deep copy of the tree in its current state, components included, under `parent` (null: a scene root).
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);

    // ---- Scenes, loaded by number. A scene builder fills the world with the scene's objects.
    void RegisterScene(int number, std::function<void(World&)> builder);
    // Replaces the live scene at the end of the frame (at once when no frame is running).
    void LoadScene(int number);
    int CurrentScene() const { return mCurrentScene; }
    // The object (a root) survives scene changes.
    void DontDestroyOnLoad(GameObject& obj);

    // ---- Frame loop
    void Frame(float dt) { Frame(dt, dt); }
    void Frame(float gameDt, float realDt);
    const Clock& Time() const { return mClock; }
    // Called once per fixed step, after every FixedUpdate, with the step length, in the order added, until
    // removed. A step added by a step runs from the next fixed step on; a removed one never runs again.
    PhysicsStepId AddPhysicsStep(std::function<void(float)> step);
    void RemovePhysicsStep(PhysicsStepId id);
    // At most this many fixed steps per frame, so a long stall does not snowball.
    void SetMaxFixedStepsPerFrame(int n) { mMaxFixedSteps = n; }

    // ---- Tasks and tweens
    TaskHandle StartTask(Component& owner, Task task, std::string name = {});
    void StopTask(TaskHandle handle) { mTasks.Stop(handle); }
    bool IsTaskRunning(TaskHandle handle) const { return mTasks.IsRunning(handle); }
    TaskScheduler& Tasks() { return mTasks; }
    SceneTweens& Tweens() { return mTweens; }

  private:
    friend class GameObject;
    struct Slot {
        std::unique_ptr<GameObject> object;
        uint32_t generation = 1;
    };
    GameObject& Allocate(std::string name);
    void Link(GameObject& child, GameObject* parent, int siblingIndex = -1);
    void Unlink(GameObject& child);
    void RegisterComponent(GameObject& obj, Component& c);
    // Lifecycle walks over a subtree after its activity in the hierarchy changed.
    void Activate(GameObject& obj);
    void Deactivate(GameObject& obj);
    void AwakeAndEnable(Component& c);
    void RunStarts();
    bool RunsThisFrame(const Component& c) const;
    template <typename F>
    void ForEachActive(F&& f);
    void DestroyNow(GameObject& obj);
    GameObject& CloneTree(const GameObject& original, GameObject* parent, CloneMap& map,
                          std::vector<std::pair<Component*, Component*>>& pairs);
    TaskClock TaskClockNow() const;
    void DoLoadScene(int number);

    std::vector<Slot> mSlots;
    std::vector<uint32_t> mFree;
    size_t mLiveObjects = 0;
    std::vector<ObjectId> mRoots;
    ObjectId mTemplateRoot;
    std::vector<Component*> mComponents;  // creation order; null where destroyed
    bool mComponentsDirty = false;
    std::vector<ObjectId> mPendingDestroy;
    std::vector<ObjectId> mKeepOnLoad;
    std::map<int, std::function<void(World&)>> mScenes;
    int mCurrentScene = -1;
    int mPendingScene = -1;
    bool mInFrame = false;
    class DispatchScope;
    bool DefersDestroys() const;
    void RunPhysicsSteps();
    int mDispatchDepth = 0;
    bool mBuildingScene = false;
    bool mFlushing = false;
    Clock mClock;
    double mAccumulator = 0;
    int mMaxFixedSteps = 8;
    std::vector<std::pair<PhysicsStepId, std::function<void(float)>>> mPhysicsSteps;
    uint32_t mNextPhysicsStep = 1;
    bool mRunningPhysicsSteps = false;
    TaskScheduler mTasks;
    SceneTweens mTweens;
    World* mPreviousCurrent = nullptr;
};

// Starts a frame task owned by `owner` (see Task.h).
inline TaskHandle StartTask(Component& owner, Task task, std::string name = {}) {
    return owner.GetWorld().StartTask(owner, std::move(task), std::move(name));
}
inline void StopTask(Component& owner, TaskHandle handle) {
    owner.GetWorld().StopTask(handle);
}

// A reference to a component on another object, by the object's generational id. Reads as null once the
// object is gone. Fixed up to the copy when both sit in one instantiated tree.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(T* c) : mObject(c ? c->Object().Id() : ObjectId{}) {}  // NOLINT: implicit from a component pointer
    T* Get() const {
        World* w = World::Current();
        GameObject* o = w ? w->Get(mObject) : nullptr;
        return o ? o->template GetComponent<T>() : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId ObjectIdOf() const { return mObject; }
    void Remap(const CloneMap& map) { mObject = map.Map(mObject); }

  private:
    ObjectId mObject;
};

// A reference to a scene object.
class ObjRef {
  public:
    ObjRef() = default;
    ObjRef(GameObject* o) : mObject(o ? o->Id() : ObjectId{}) {}  // NOLINT: implicit from an object pointer
    GameObject* Get() const {
        World* w = World::Current();
        return w ? w->Get(mObject) : nullptr;
    }
    GameObject* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId Id() const { return mObject; }
    void Remap(const CloneMap& map) { mObject = map.Map(mObject); }

  private:
    ObjectId mObject;
};

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy() && !IsTemplate()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (ObjectId id : mChildren)
        if (GameObject* c = mWorld->Get(id))
            if (includeInactive || c->ActiveSelf())
                if (T* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        if (!includeInactive && !o.ActiveSelf()) return;
        for (T* t : o.GetComponents<T>()) out.push_back(t);
        for (ObjectId id : o.mChildren)
            if (GameObject* c = mWorld->Get(id)) walk(*c);
    };
    walk(*this);
    return out;
}

}  // namespace platform
