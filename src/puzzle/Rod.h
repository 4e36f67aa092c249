#pragma once
// An upright rod with stacked slots, filled from the bottom and emptied from the top. Only the bottom slot
// can be locked; a handle in a locked slot cannot be lifted. Rods live in the level manager's pool and keep
// their slot records between levels, so Initialize runs every time one is taken.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/scene/World.h"
#include "puzzle/MoveData.h"
#include "puzzle/Path.h"

class RopeController;
class Rope;

class Rod : public platform::ComponentT<Rod> {
  public:
    static constexpr std::string_view kTypeName = "Rod";

    Rod() = default;
    // Slots are shared records; a copy (an instance of the template) gets slots of its own.
    Rod(const Rod& other);

    platform::ObjRef ConfettiEffect;  // played on every rod when a level is won
    platform::ObjRef Body;            // the drawn post, apart from the colliders: what a refusal shakes
    int RodName = 0;
    std::vector<PathPtr> Paths;  // index 0 is the bottom slot

    void Initialize(RopeController* ropeController, int rodName);
    void SetLockedHandles(bool isLocked);
    // The highest full slot that is not locked.
    bool TopElement(PathPtr& path) const;
    // The lowest slot that is not full (locked or not).
    bool GetEmptyPath(PathPtr& path) const;
    // The lock look of the handle held in the locked bottom slot, or null when that slot is not locked or
    // holds nothing.
    platform::GameObject* LockMark() const;
    // What is drawn of the rod: its post and the looks of the handles it holds, bottom first.
    std::vector<platform::GameObject*> DrawnPieces() const;
    // The finish test: the rod is empty, or holds every handle of one untangled rope and nothing else.
    // `tangledRopes`: the rope numbers the last tangle check found tangled. Changes nothing.
    bool IsColorFinished(int handleCount, std::span<const int32_t> tangledRopes) const;
    // What a rod that passed the finish test does: its rope starts to shrink and its bottom slot unlocks.
    // False (and nothing done) on an empty rod.
    bool FinishColor();
    // Carries the handle of fromPath into toPath (the animated build).
    platform::Task SetPlace(PathPtr fromPath, PathPtr toPath);

    // The rope owning a slot's handle.
    static Rope* RopeOf(const Path& path);
    // The rod an anchor belongs to (nearest ancestor carrying one).
    static Rod* Of(const platform::GameObject* anchor);

    void OnCloned(const platform::CloneMap& map) override;

  private:
    platform::Task DelayedRopeHandle(PathPtr fromPath, PathPtr toPath);
    platform::Task ToPlace(MoveDataPtr moveData, PathPtr toPath);

    RopeController* mRopeController = nullptr;
};
