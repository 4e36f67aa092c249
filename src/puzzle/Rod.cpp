/*
 * Keeps a rod's stack of slots, with Paths[0] at the bottom, and answers which handle can leave,
 * where one can land and whether the rod is finished. Moves run as nested tasks: SetPlace starts
 * DelayedRopeHandle, which has the controller lift the handle and then starts ToPlace for the
 * rest. Initialize must have supplied the controller before that.
 */
#include "puzzle/Rod.h"

#include <algorithm>

#include "puzzle/Rope.h"
#include "puzzle/RopeController.h"

using namespace platform;

Rod::Rod(const Rod& other)
    : ComponentT<Rod>(other),
      ConfettiEffect(other.ConfettiEffect),
      Body(other.Body),
      RodName(other.RodName),
      mRopeController(other.mRopeController) {
    // The clone needs slot records of its own, or filling a slot on one rod would fill it on the
    // other. The Handle inside is still shared until Initialize clears it.
    for (const PathPtr& p : other.Paths) Paths.push_back(std::make_shared<Path>(*p));
}

void Rod::OnCloned(const CloneMap& map) {
    ConfettiEffect.Remap(map);
    Body.Remap(map);
    for (const PathPtr& p : Paths) p->Target.Remap(map);
}

void Rod::Initialize(RopeController* ropeController, int rodName) {
    mRopeController = ropeController;
    RodName = rodName;
    // With the slots emptied first, the unlocking below touches only the flag and not the looks of
    // a rope held before.
    for (const PathPtr& p : Paths) p->Handle = nullptr;
    SetLockedHandles(false);
}

void Rod::SetLockedHandles(bool isLocked) {
    if (Paths.empty()) return;
    Path& bottom = *Paths[0];
    bottom.Locked = isLocked;
    if (!bottom.Handle) return;
    GameObject* handle = bottom.Handle->RopeHandle.Get();
    if (!handle) return;
    Rope* rope = Rope::Owner(handle);
    if (!rope) return;
    // A handle the rope does not list gives a negative index, which is treated as 0.
    const int k = std::max(0, rope->HandleIndexOf(handle));
    if (k < static_cast<int>(rope->NormalHandles.size()))
        if (GameObject* o = rope->NormalHandles[k].Get()) o->SetActive(!isLocked);
    if (k < static_cast<int>(rope->LockedHandles.size()))
        if (GameObject* o = rope->LockedHandles[k].Get()) o->SetActive(isLocked);
}

bool Rod::TopElement(PathPtr& path) const {
    // Searches from the top down: with a locked handle in slot 0 and a free one in slot 1 it
    // returns slot 1, and with the locked one alone it returns false.
    for (size_t i = Paths.size(); i-- > 0;) {
        if (Paths[i]->IsFull() && !Paths[i]->Locked) {
            path = Paths[i];
            return true;
        }
    }
    path = nullptr;
    return false;
}

bool Rod::GetEmptyPath(PathPtr& path) const {
    for (const PathPtr& p : Paths) {
        if (!p->IsFull()) {
            path = p;
            return true;
        }
    }
    path = nullptr;
    return false;
}

GameObject* Rod::LockMark() const {
    if (Paths.empty() || !Paths[0]->Locked || !Paths[0]->IsFull()) return nullptr;
    const Rope* rope = RopeOf(*Paths[0]);
    return rope ? rope->ShownLook(Paths[0]->Handle->RopeHandle.Get()) : nullptr;
}

std::vector<GameObject*> Rod::DrawnPieces() const {
    std::vector<GameObject*> out;
    if (GameObject* b = Body.Get()) out.push_back(b);
    for (const PathPtr& p : Paths) {
        if (!p->IsFull()) continue;
        const Rope* rope = RopeOf(*p);
        if (GameObject* look = rope ? rope->ShownLook(p->Handle->RopeHandle.Get()) : nullptr)
            out.push_back(look);
    }
    return out;
}

Rope* Rod::RopeOf(const Path& path) {
    return path.Handle ? Rope::Owner(path.Handle->RopeHandle.Get()) : nullptr;
}

Rod* Rod::Of(const GameObject* anchor) {
    return anchor ? anchor->GetComponentInParent<Rod>() : nullptr;
}

// With a handle count of 2, both ends of rope 3 pass unless 3 is in the tangled list. One end
// alone fails, and so do ends of ropes 3 and 5, where only one matches. An empty rod passes, so it
// does not hold up the level.
bool Rod::IsColorFinished(int handleCount, std::span<const int32_t> tangledRopes) const {
    std::vector<const Rope*> full;
    for (const PathPtr& p : Paths)
        if (p->IsFull()) full.push_back(RopeOf(*p));
    if (full.empty()) return true;

    const Rope* first = full[0];
    const int firstIndex = first ? first->RopeIndex : 0;
    int same = 1;
    for (size_t i = 1; i < full.size(); ++i)
        if (full[i] && full[i]->RopeIndex == firstIndex) ++same;

    for (const Rope* r : full)
        if (r && std::find(tangledRopes.begin(), tangledRopes.end(), r->RopeIndex) != tangledRopes.end())
            return false;
    return same == handleCount && static_cast<int>(full.size()) == handleCount;
}

bool Rod::FinishColor() {
    const auto firstFull =
        std::find_if(Paths.begin(), Paths.end(), [](const PathPtr& p) { return p->IsFull(); });
    if (firstFull == Paths.end()) return false;
    // Only the lowest handle's rope is shrunk, so the caller first checks with IsColorFinished
    // that the rod holds a single rope.
    if (Rope* first = RopeOf(**firstFull)) first->GetSmaller();
    Paths[0]->Locked = false;
    return true;
}

Task Rod::SetPlace(PathPtr fromPath, PathPtr toPath) {
    const TaskHandle h = StartTask(*this, DelayedRopeHandle(fromPath, toPath), "DelayedRopeHandle");
    co_await WaitTask(h);
}

// Waits capture raw pointers only: the coroutine frame owns the records, and a capture that owns a copy
// inside a co_await expression is destroyed twice by the compilers we build with.
Task Rod::DelayedRopeHandle(PathPtr fromPath, PathPtr toPath) {
    MoveDataPtr moveData = mRopeController->MoveY(fromPath);
    // A placement does not wait for the lift: the carry replaces it in the same frame.
    if (fromPath != toPath) {
        co_await WaitUntil([m = moveData.get()] { return m->IsDone; });
    }
    const TaskHandle h = StartTask(*this, ToPlace(moveData, toPath), "ToPlace");
    co_await WaitTask(h);
}

// The target slot counts as empty until Switch, after both legs are done. The handle is then set
// exactly on the anchor, whatever small distance the last leg left.
Task Rod::ToPlace(MoveDataPtr moveData, PathPtr toPath) {
    mRopeController->Move(moveData, toPath);
    co_await WaitUntil([m = moveData.get()] { return m->IsDone; });
    mRopeController->MoveY(moveData);
    co_await WaitUntil([m = moveData.get()] { return m->IsDone; });
    moveData->Switch();
    GameObject* h = moveData->HandleObject();
    const GameObject* anchor = toPath ? toPath->Target.Get() : nullptr;
    if (h && anchor) h->SetPosition(anchor->Position());
}
