// Building a level (stored state at once, or the animated replay of its actions), the pass test and the
// teardown.

#include "base/Controls.h"
#include "base/VibrationsManager.h"
#include "platform/log/Log.h"
#include "platform/rope/RopeSolver.h"
#include "puzzle/Extensions.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeCollisionManager.h"
#include "puzzle/RopeController.h"

using namespace platform;

namespace {
const Vec3 kRodEuler{-90, 0, 0};

RopeActorComponent* ActorOf(GameObject* ropeTemplate) {
    return ropeTemplate ? ropeTemplate->GetComponentInChildren<RopeActorComponent>(true) : nullptr;
}

// Matches the name given in Rod::Initialize, not the place in the vector. If the pool had no rod
// for stick 1, rods 0 and 2 stand at places 0 and 1 and are still found by name. Null when no live
// rod has the name.
Rod* FindRod(const std::vector<Ref<Rod>>& rods, int name) {
    for (const Ref<Rod>& r : rods)
        if (r && r->RodName == name) return r.Get();
    return nullptr;
}
}  // namespace

// Takes one of two ways by mAnimationPlay: the replay runs as a task over many frames, while the
// stored state is complete when LoadLevel returns. A level index past the end of the list is
// logged and builds nothing.
void LevelManager::CreateCurrentLevel() {
    if (RopeCollisionManager* collisions = mLinks.CollisionManager.Get(); collisions && collisions->Solver)
        collisions->Solver->SetEnabled(true);
    const int i = GetCurrentLevelIndex();
    Controls::SetText(LevelText.Get(), std::to_string(CurrentLevel + 1));
    if (mLinks.LevelBuildStarted) mLinks.LevelBuildStarted();
    if (mAnimationPlay) {
        if (i >= static_cast<int>(mLevels.size())) {
            Log::Error("LevelManager: there is no level " + std::to_string(i) + " to build");
            return;
        }
        // Two replays at once would both fill Ropes and Rods, so the earlier one ends first.
        if (GetWorld().IsTaskRunning(mCreateLevelRoutine)) GetWorld().StopTask(mCreateLevelRoutine);
        mCreateLevelRoutine = StartTask(*this, CreateLevel(mLevels[i]), "CreateLevel");
        return;
    }
    // An index beyond mHasLoadedLevel counts as present: with five loaded levels and three flags,
    // index 4 is still built.
    if (i >= static_cast<int>(mLoadedLevels.size()) ||
        (i < static_cast<int>(mHasLoadedLevel.size()) && !mHasLoadedLevel[i])) {
        Log::Error(
            "LevelManager: " + (i < static_cast<int>(mLevelNames.size()) ? mLevelNames[i] : std::string()) +
            " has no LoadedLevel; it cannot be built in its stored state");
        return;
    }
    LoadLevel(mLoadedLevels[i]);
}

// `prepare` writes into the shared template itself before it is instantiated, so the new rope
// starts out with those values and they stay on the template afterwards. An instance without a
// Rope component still gets an entry in Ropes, an empty one, and the result is true.
bool LevelManager::BuildRope(size_t k, int ropeIndex,
                             const std::function<void(GameObject& ropeTemplate)>& prepare) {
    GameObject* tmpl = k < mRopeTemplates.size() ? mRopeTemplates[k].Get() : nullptr;
    if (!tmpl) {
        Log::Error("LevelManager: no rope template " + std::to_string(k));
        return false;
    }
    prepare(*tmpl);
    GameObject& instance = GetWorld().Instantiate(*tmpl, mSolverRoot.Get());
    mBuiltRopes.emplace_back(&instance);
    Rope* rope = instance.GetComponent<Rope>();
    Ropes.emplace_back(rope);
    if (rope) rope->Initialize(this, ropeIndex, mSolver);
    return true;
}

// Ropes are built before rods because SetRodData is handed the finished Ropes list. The resizers
// and the locks follow once both lists are filled.
void LevelManager::LoadLevel(const LoadedLevel& loadedLevel) {
    Ropes.clear();
    mBuiltRopes.clear();
    for (size_t k = 0; k < loadedLevel.Ropes.size(); ++k) {
        const RopeData& data = loadedLevel.Ropes[k];
        BuildRope(k, data.RopeIndex, [&data](GameObject& tmpl) {
            if (RopeActorComponent* actor = ActorOf(&tmpl))
                Extensions::SetRopeSolverValues(*actor, data.RopeSolverData);
            if (Rope* r = tmpl.GetComponent<Rope>()) Extensions::SetRopeData(*r, data);
        });
    }
    Rods.clear();
    for (size_t k = 0; k < loadedLevel.Rods.size(); ++k) {
        GameObject* obj = mRodPool.GetInstance();
        Rod* rod = obj ? obj->GetComponent<Rod>() : nullptr;
        if (!rod) continue;
        Rods.emplace_back(rod);
        obj->SetLocalEulerAngles(kRodEuler);
        rod->Initialize(mLinks.RopeController.Get(), static_cast<int>(k));
        Extensions::SetRodData(*rod, loadedLevel.Rods[k], Ropes);
    }
    for (const Ref<Rope>& r : Ropes)
        if (r) r->InitializeResizers();
    // Rod::Initialize cleared every lock, so the stored ones are set here. After RemoveLocks a
    // stored lock of true still gives false.
    for (size_t k = 0; k < Rods.size() && k < loadedLevel.Rods.size(); ++k)
        if (Rod* rod = Rods[k].Get()) rod->SetLockedHandles(loadedLevel.Rods[k].IsLocked && !IsLocksRemoved);
    if (mLinks.LevelBuilt) mLinks.LevelBuilt(CurrentLevel);
    FinishLevelCreated();
}

// Runs as a coroutine and takes the level by value, so its frame keeps the data for as long as the
// replay lasts. Ropes and rods are made first, then the actions run strictly one after another,
// and the locks come last. LevelCreated stays false until FinishLevelCreated.
Task LevelManager::CreateLevel(Level level) {
    LevelCreated = false;
    RopeController* controller = mLinks.RopeController.Get();

    Ropes.clear();
    mBuiltRopes.clear();
    const int ropeCount = level.RopeCount();
    for (int k = 0; k < ropeCount; ++k) {
        const bool built = BuildRope(static_cast<size_t>(k), k + 1, [](GameObject& tmpl) {
            if (RopeActorComponent* actor = ActorOf(&tmpl)) actor->Init = RopeInit::FromShape;
            if (Rope* r = tmpl.GetComponent<Rope>()) r->InitializeHandles();
        });
        // The actions name ropes by number: a missing one keeps its place.
        if (!built) Ropes.emplace_back();
    }

    Rods.clear();
    for (size_t k = 0; k < level.StickDatas.size(); ++k) {
        GameObject* obj = mRodPool.GetInstance();
        Rod* rod = obj ? obj->GetComponent<Rod>() : nullptr;
        if (!rod) continue;
        Rods.emplace_back(rod);
        obj->SetPosition(level.StickDatas[k].Position());
        obj->SetLocalEulerAngles(kRodEuler);
        rod->Initialize(controller, static_cast<int>(k));
    }

    for (const ActionData& a : level.ActionDatas) {
        Rod* source = FindRod(Rods, a.FromName);
        if (!source || !controller) {
            Log::Error("LevelManager: action from rod " + std::to_string(a.FromName) + " names no rod");
            continue;
        }
        Rod* target = nullptr;
        PathPtr sourcePath;
        // Different names mean a move of the source rod's top free handle to the target rod. Equal
        // names mean a placement: a new handle record goes into the lowest empty slot of that rod.
        if (a.FromName != a.ToName) {
            target = FindRod(Rods, a.ToName);
            source->TopElement(sourcePath);
        } else if (source->GetEmptyPath(sourcePath)) {
            // Rope numbers start at 1: with three ropes, 3 picks Ropes[2], while 0 and 4 pick
            // none.
            Rope* rope = a.RopeIndex >= 1 && a.RopeIndex <= static_cast<int>(Ropes.size())
                             ? Ropes[a.RopeIndex - 1].Get()
                             : nullptr;
            sourcePath->Handle = std::make_shared<Handle>(rope ? rope->NextHandle(nullptr) : nullptr);
        } else {
            Log::Error("Not Enought empty path");
        }
        // A placement starts and ends in the same slot. For a move, GetEmptyPath replaces this
        // value, or sets it to null on a full rod, and the action is then skipped.
        PathPtr targetPath = sourcePath;
        if (target && !target->GetEmptyPath(targetPath)) Log::Error("Not Enought empty path");
        if (!sourcePath || !targetPath) continue;

        const TaskHandle place = StartTask(*source, source->SetPlace(sourcePath, targetPath), "SetPlace");
        // The next action reads the slots through TopElement and GetEmptyPath, and the target slot
        // is filled only near the end of SetPlace.
        co_await WaitTask(place);
        if (VibrationsManager* haptics = mLinks.VibrationsManager.Get()) haptics->PlayActionMaded();
    }
    co_await WaitUntil([controller] { return !controller || controller->IsAllDone(); });

    for (const Ref<Rope>& r : Ropes)
        if (r) r->InitializeResizers();
    // Locking waits until the replay is over, since TopElement passes over a locked slot and a
    // move could not take its handle.
    for (size_t k = 0; k < Rods.size() && k < level.StickDatas.size(); ++k)
        if (Rod* rod = Rods[k].Get()) rod->SetLockedHandles(level.StickDatas[k].IsLocked && !IsLocksRemoved);
    // This task is still running here. With the handle cleared first, a callback that calls
    // IsBuilding or GameOver no longer refers to it.
    mCreateLevelRoutine = {};
    if (mLinks.LevelBuilt) mLinks.LevelBuilt(CurrentLevel);
    FinishLevelCreated();
}

bool LevelManager::IsBuilding() const {
    return GetWorld().IsTaskRunning(mCreateLevelRoutine);
}

void LevelManager::FinishLevelCreated() {
    LevelCreated = true;
    if (mLinks.LevelCreated) mLinks.LevelCreated();
}

// One unfinished rod makes the result false but does not end the loop, so the other rods are still
// checked. With handle count 2, a rod holding both ends of untangled rope 1 is finished even while
// the ends of rope 2 stand on two other rods.
bool LevelManager::CheckGameOver() {
    const Rope* first = Ropes.empty() ? nullptr : Ropes[0].Get();
    // A finished first rope is inactive but keeps its handle list.
    const int handleCount = first ? static_cast<int>(first->Handles.size()) : 2;
    const RopeCollisionManager* collisions = mLinks.CollisionManager.Get();
    const std::span<const int32_t> tangled =
        collisions ? std::span<const int32_t>(collisions->CollidingActors()) : std::span<const int32_t>();
    bool all = true;
    for (const Ref<Rod>& r : Rods) {
        Rod* rod = r.Get();
        if (!rod) continue;
        if (!rod->IsColorFinished(handleCount, tangled)) {
            all = false;
            continue;
        }
        // An empty rod passes the test too, but FinishColor returns false for it, so RopeFinished
        // is not called.
        if (rod->FinishColor() && mLinks.RopeFinished) mLinks.RopeFinished();
    }
    if (all && mLinks.LevelPassed) mLinks.LevelPassed(true, 1.5f);
    return all;
}

// Only mBuiltRopes is emptied here; Rods and Ropes keep their entries until the next build clears
// them.
void LevelManager::GameOver() {
    // A build still replaying refers to these rods and ropes: it ends with them.
    if (GetWorld().IsTaskRunning(mCreateLevelRoutine)) GetWorld().StopTask(mCreateLevelRoutine);
    mCreateLevelRoutine = {};
    for (const Ref<Rod>& r : Rods)
        if (Rod* rod = r.Get()) mRodPool.BackToPool(&rod->Object());
    for (const ObjRef& o : mBuiltRopes) {
        if (GameObject* rope = o.Get()) {
            // Out of the solver at once; the object itself goes at the end of the frame.
            rope->SetActive(false);
            GetWorld().Destroy(rope);
        }
    }
    mBuiltRopes.clear();
}

// The flag makes later builds leave their locks open, and also a replay that has not yet reached
// its locking step.
void LevelManager::RemoveLocks() {
    IsLocksRemoved = true;
    for (const Ref<Rod>& r : Rods)
        if (Rod* rod = r.Get()) rod->SetLockedHandles(false);
}
