// Index of this file:
// [SECTION] Deferred destroys around lifecycle calls
// [SECTION] Component
// [SECTION] World: lifetime and objects
// [SECTION] Activation and destroys
// [SECTION] Templates and instantiation
// [SECTION] Scenes
// [SECTION] Tasks
// [SECTION] Frame loop

#include "platform/scene/World.h"

#include <algorithm>
#include <cassert>

#include "platform/log/Log.h"

namespace platform {
namespace {
World* gCurrent = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Deferred destroys around lifecycle calls
// ---------------------------------------------------------------------------------------------------------

// Marks a lifecycle call (or a task's first run) in progress. Outside a frame a destroy requested meanwhile
// is carried out when the outermost such call returns, never under the feet of the call that is running.
class World::DispatchScope {
  public:
    explicit DispatchScope(World& w) : mWorld(w) { ++mWorld.mDispatchDepth; }
    ~DispatchScope() {
        if (--mWorld.mDispatchDepth == 0 && !mWorld.DefersDestroys()) mWorld.FlushDestroys();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

  private:
    World& mWorld;
};

bool World::DefersDestroys() const {
    return mInFrame || mBuildingScene || mFlushing || mDispatchDepth > 0;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Component
// ---------------------------------------------------------------------------------------------------------

ObjectId Component::ObjectIdOf() const {
    return mObject ? mObject->Id() : ObjectId{};
}
World& Component::GetWorld() const {
    return mObject->GetWorld();
}
bool Component::IsActive() const {
    return mObject && mEnabled && mObject->ActiveInHierarchy();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] World: lifetime and objects
// ---------------------------------------------------------------------------------------------------------

World::World() : mTweens(*this) {
    mPreviousCurrent = gCurrent;
    gCurrent = this;
    GameObject& root = Allocate("Templates");
    root.mActiveSelf = false;
    mTemplateRoot = root.Id();
}

World::~World() {
    // The world ends as a scene change to nothing would: every live object is destroyed with its lifecycle
    // calls (OnDisable, OnDestroy), so components let go of process-wide registrations (debug options,
    // instances). Templates and what the members hold (tasks, tweens) then go without calls.
    mPendingScene = -1;
    for (int round = 0; round < 4 && !mRoots.empty(); ++round) {
        const std::vector<ObjectId> roots = mRoots;
        for (ObjectId id : roots) Destroy(Get(id));
        FlushDestroys();
    }
    if (gCurrent == this) gCurrent = mPreviousCurrent;
}

World* World::Current() {
    return gCurrent;
}

GameObject& World::Allocate(std::string name) {
    const uint32_t slot = TakeSlot(mSlots, mFree);
    Slot& s = mSlots[slot];
    const ObjectId id{slot + 1, s.generation};
    s.object.reset(new GameObject(*this, id, std::move(name)));
    ++mLiveObjects;
    return *s.object;
}

GameObject* World::Get(ObjectId id) const {
    if (id.IsNone() || id.index > mSlots.size()) return nullptr;
    const Slot& s = mSlots[id.index - 1];
    return s.generation == id.generation ? s.object.get() : nullptr;
}

void World::Link(GameObject& child, GameObject* parent, int siblingIndex) {
    std::vector<ObjectId>& list = parent ? parent->mChildren : mRoots;
    child.mParent = parent ? parent->Id() : ObjectId{};
    if (siblingIndex < 0 || siblingIndex >= static_cast<int>(list.size()))
        list.push_back(child.Id());
    else
        list.insert(list.begin() + siblingIndex, child.Id());
}

void World::Unlink(GameObject& child) {
    GameObject* parent = Get(child.mParent);
    std::vector<ObjectId>& list = parent ? parent->mChildren : mRoots;
    std::erase(list, child.Id());
    child.mParent = {};
}

GameObject& World::Create(std::string name, GameObject* parent) {
    GameObject& obj = Allocate(std::move(name));
    Link(obj, parent);
    return obj;  // no components yet: nothing to awake
}

GameObject& World::CreateTemplate(std::string name) {
    return Create(std::move(name), &TemplateRoot());
}

GameObject* World::FindTemplate(std::string_view name) const {
    return TemplateRoot().Find(name);
}

GameObject* World::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (ObjectId id : mRoots) {
        GameObject* o = Get(id);
        if (!o || o->Name() != head) continue;
        if (slash == std::string_view::npos) return o;
        if (GameObject* found = o->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Activation and destroys
// ---------------------------------------------------------------------------------------------------------

void World::RegisterComponent(GameObject& obj, Component& c) {
    c.mObject = &obj;
    c.mRegistryIndex = mComponents.size();
    mComponents.push_back(&c);
}

void World::AwakeAndEnable(Component& c) {
    DispatchScope scope(*this);
    if (!c.mAwoken) {
        c.mAwoken = true;
        c.Awake();
    }
    // Awake may have deactivated the object again.
    if (c.mEnabled && c.mObject->ActiveInHierarchy()) {
        c.mEnabledFrame = mClock.frame;
        c.OnEnable();
    }
}

void World::Activate(GameObject& obj) {
    DispatchScope scope(*this);
    // Called when obj has become active in the hierarchy; its children follow if they are active themselves.
    // Components added meanwhile (in an Awake or OnEnable) have been awoken by AddComponent already.
    const ObjectId id = obj.Id();
    const size_t count = obj.mComponents.size();
    for (size_t i = 0; i < count; ++i) {
        GameObject* o = Get(id);
        if (!o || !o->ActiveInHierarchy()) return;
        AwakeAndEnable(*o->mComponents[i]);
    }
    GameObject* o = Get(id);
    if (!o) return;
    const std::vector<ObjectId> children = o->mChildren;
    for (ObjectId cid : children) {
        GameObject* c = Get(cid);
        if (c && c->mActiveSelf && c->ActiveInHierarchy()) Activate(*c);
    }
}

void World::Deactivate(GameObject& obj) {
    DispatchScope scope(*this);
    // Called when obj has stopped being active in the hierarchy. Tasks stop before OnDisable runs.
    const size_t count = obj.mComponents.size();  // OnDisable may add components
    for (size_t i = 0; i < count; ++i) {
        Component* c = obj.mComponents[i].get();
        mTasks.StopAllOf(c);
        if (c->mAwoken && c->mEnabled) c->OnDisable();
    }
    const std::vector<ObjectId> children = obj.mChildren;
    for (ObjectId cid : children) {
        GameObject* c = Get(cid);
        if (c && c->mActiveSelf) Deactivate(*c);
    }
}

void World::Destroy(GameObject* obj) {
    if (!obj || obj->Id() == mTemplateRoot || obj->mDestroyPending) return;
    obj->mDestroyPending = true;
    mPendingDestroy.push_back(obj->Id());
    if (!DefersDestroys()) FlushDestroys();
}

void World::DestroyNow(GameObject& obj) {
    const ObjectId id = obj.Id();
    if (obj.ActiveInHierarchy()) {
        // Make it inactive first so the subtree sees OnDisable and loses its tasks.
        obj.mActiveSelf = false;
        Deactivate(obj);
    }
    GameObject* o = Get(id);
    if (!o) return;
    const std::vector<ObjectId> children = o->mChildren;
    for (ObjectId cid : children)
        if (GameObject* c = Get(cid)) DestroyNow(*c);
    o = Get(id);
    if (!o) return;
    for (auto& c : o->mComponents) {
        mTasks.StopAllOf(c.get());
        if (c->mAwoken && !c->mDestroyed) {
            c->mDestroyed = true;
            c->OnDestroy();
        }
        mComponents[c->mRegistryIndex] = nullptr;
        mComponentsDirty = true;
    }
    mTweens.KillTarget(id);
    Unlink(*o);
    std::erase(mKeepOnLoad, id);
    Slot& s = mSlots[id.index - 1];
    s.object.reset();
    ++s.generation;
    mFree.push_back(id.index - 1);
    --mLiveObjects;
}

void World::FlushDestroys() {
    // A destroy requested by an OnDestroy joins the running flush.
    if (mFlushing) return;
    mFlushing = true;
    while (!mPendingDestroy.empty()) {
        std::vector<ObjectId> pending;
        pending.swap(mPendingDestroy);
        for (ObjectId id : pending)
            if (GameObject* o = Get(id)) DestroyNow(*o);
    }
    if (mComponentsDirty) {
        std::erase(mComponents, nullptr);
        for (size_t i = 0; i < mComponents.size(); ++i) mComponents[i]->mRegistryIndex = i;
        mComponentsDirty = false;
    }
    mFlushing = false;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Templates and instantiation
// ---------------------------------------------------------------------------------------------------------

GameObject& World::CloneTree(const GameObject& original, GameObject* parent, CloneMap& map,
                             std::vector<std::pair<Component*, Component*>>& pairs) {
    GameObject& copy = Allocate(original.Name());
    copy.mActiveSelf = original.mActiveSelf;
    copy.mLayer = original.mLayer;
    copy.mLocalPosition = original.mLocalPosition;
    copy.mLocalRotation = original.mLocalRotation;
    copy.mLocalScale = original.mLocalScale;
    Link(copy, parent);
    map.Add(original.Id(), copy.Id());
    for (const auto& c : original.mComponents) {
        std::unique_ptr<Component> cc = c->Clone();
        cc->mAwoken = cc->mStarted = cc->mDestroyed = false;
        Component* raw = cc.get();
        copy.mComponents.push_back(std::move(cc));
        RegisterComponent(copy, *raw);
        pairs.emplace_back(c.get(), raw);
    }
    const std::vector<ObjectId> children = original.mChildren;
    for (ObjectId cid : children)
        if (const GameObject* c = Get(cid)) CloneTree(*c, &copy, map, pairs);
    return copy;
}

GameObject& World::Instantiate(const GameObject& original, GameObject* parent) {
    CloneMap map;
    std::vector<std::pair<Component*, Component*>> pairs;
    GameObject& copy = CloneTree(original, nullptr, map, pairs);
    // Keep the copy's local pose relative to its new parent, as authored in the template.
    Unlink(copy);
    Link(copy, parent);
    for (auto& [from, to] : pairs) to->OnCloned(map);
    if (copy.ActiveInHierarchy()) Activate(copy);
    return copy;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Scenes
// ---------------------------------------------------------------------------------------------------------

void World::DontDestroyOnLoad(GameObject& obj) {
    if (obj.Parent()) obj.SetParent(nullptr);
    if (std::find(mKeepOnLoad.begin(), mKeepOnLoad.end(), obj.Id()) == mKeepOnLoad.end())
        mKeepOnLoad.push_back(obj.Id());
}

void World::RegisterScene(int number, std::function<void(World&)> builder) {
    mScenes[number] = std::move(builder);
}

PhysicsStepId World::AddPhysicsStep(std::function<void(float)> step) {
    const PhysicsStepId id{mNextPhysicsStep++};
    mPhysicsSteps.emplace_back(id, std::move(step));
    return id;
}

void World::RemovePhysicsStep(PhysicsStepId id) {
    if (!id.IsValid()) return;
    for (auto& [stepId, step] : mPhysicsSteps)
        if (stepId == id) step = nullptr;
    // While the steps run, the emptied entry stays so the walk over them keeps its place.
    if (!mRunningPhysicsSteps) std::erase_if(mPhysicsSteps, [](const auto& s) { return !s.second; });
}

void World::RunPhysicsSteps() {
    mRunningPhysicsSteps = true;
    const size_t count = mPhysicsSteps.size();  // steps added from here on wait for the next fixed step
    for (size_t i = 0; i < count; ++i) {
        if (!mPhysicsSteps[i].second) continue;
        const std::function<void(float)> step = mPhysicsSteps[i].second;  // the list may grow while it runs
        step(Clock::kFixedDeltaTime);
    }
    mRunningPhysicsSteps = false;
    std::erase_if(mPhysicsSteps, [](const auto& s) { return !s.second; });
}

void World::LoadScene(int number) {
    if (!mScenes.count(number)) {
        Log::Error("Scene " + std::to_string(number) + " is not registered");
        return;
    }
    if (mInFrame)
        mPendingScene = number;
    else
        DoLoadScene(number);
}

void World::DoLoadScene(int number) {
    const std::vector<ObjectId> roots = mRoots;
    for (ObjectId id : roots) {
        if (id == mTemplateRoot) continue;
        if (std::find(mKeepOnLoad.begin(), mKeepOnLoad.end(), id) != mKeepOnLoad.end()) continue;
        if (GameObject* o = Get(id)) {
            o->mDestroyPending = true;
            mPendingDestroy.push_back(id);
        }
    }
    FlushDestroys();
    mCurrentScene = number;
    // Destroys requested while the scene is built are carried out once it is built.
    mBuildingScene = true;
    mScenes[number](*this);
    mBuildingScene = false;
    FlushDestroys();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Tasks
// ---------------------------------------------------------------------------------------------------------

TaskClock World::TaskClockNow() const {
    return {mClock.gameTime, mClock.realTime, mClock.frame, mClock.fixedStep};
}

TaskHandle World::StartTask(Component& owner, Task task, std::string name) {
    if (!owner.mObject || !owner.mObject->ActiveInHierarchy()) {
        Log::Error("Task '" + name + "' could not be started: the object '" +
                   (owner.mObject ? owner.mObject->Name() : std::string("?")) + "' is inactive");
        return {};
    }
    DispatchScope scope(*this);
    return mTasks.Start(&owner, std::move(task), std::move(name), TaskClockNow());
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Frame loop
// ---------------------------------------------------------------------------------------------------------

template <typename F>
void World::ForEachActive(F&& f) {
    // Components added during the pass wait for the next one.
    const size_t n = mComponents.size();
    for (size_t i = 0; i < n && i < mComponents.size(); ++i) {
        Component* c = mComponents[i];
        if (c && c->mAwoken && c->IsActive()) f(*c);
    }
}

bool World::RunsThisFrame(const Component& c) const {
    // Per-frame calls begin with the frame after the component's activation, wherever in a frame that was.
    return c.mStarted && c.mEnabledFrame != mClock.frame;
}

void World::RunStarts() {
    ForEachActive([](Component& c) {
        if (!c.mStarted) {
            c.mStarted = true;
            c.Start();
        }
    });
}

void World::Frame(float gameDt, float realDt) {
    mInFrame = true;
    ++mClock.frame;
    mClock.deltaTime = gameDt;
    mClock.realDeltaTime = realDt;
    mClock.gameTime += gameDt;
    mClock.realTime += realDt;

    RunStarts();
    mAccumulator += gameDt;
    int steps = 0;
    constexpr double kStep = Clock::kFixedDeltaTime;
    while (mAccumulator + 1e-7 >= kStep) {
        mAccumulator -= kStep;
        if (steps++ >= mMaxFixedSteps) continue;  // drop the backlog
        ++mClock.fixedStep;
        mClock.fixedTime += kStep;
        ForEachActive([this](Component& c) {
            if (RunsThisFrame(c)) c.FixedUpdate();
        });
        RunPhysicsSteps();
        mTasks.ResumeFixedStep(TaskClockNow());
    }
    if (mAccumulator < 0) mAccumulator = 0;
    // The loop leaves less than a step behind, so this stays below 1.
    mClock.stepAlpha = static_cast<float>(std::clamp(mAccumulator / kStep, 0.0, 1.0));

    RunStarts();
    ForEachActive([this](Component& c) {
        if (RunsThisFrame(c)) c.Update();
    });
    mTasks.ResumeFrame(TaskClockNow());
    mTweens.Update(gameDt, realDt);
    ForEachActive([this](Component& c) {
        if (RunsThisFrame(c)) c.LateUpdate();
    });
    FlushDestroys();
    mInFrame = false;
    if (mPendingScene >= 0) {
        const int n = mPendingScene;
        mPendingScene = -1;
        DoLoadScene(n);
    }
}

}  // namespace platform
