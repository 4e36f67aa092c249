#pragma once
// One handle movement: the slot it came from, the slot it goes to, and the current straight leg (lift, carry
// or descent). The rope controller advances listed records every fixed step; callers start a leg, wait for
// IsDone and start the next leg with the same record.

#include <memory>

#include "platform/math/Math.h"
#include "puzzle/Path.h"

struct MoveData {
    PathPtr SelectedPath;
    PathPtr TargetPath;
    platform::Vec3 StartPos{0};
    platform::Vec3 TargetPos{0};
    platform::Quat StartRotation = platform::QuatIdentity();
    platform::Quat TargetRotation = platform::QuatIdentity();
    HandlePtr Handle;
    bool IsDone = false;
    bool IsSwiched = false;
    float LerpValue = 0;

    // Takes the handle out of `selectedPath` (the slot is empty from now on) and starts a leg to
    // `targetPosition` at the handle's current rotation.
    MoveData(PathPtr selectedPath, const platform::Vec3& targetPosition);

    // A new leg from where the handle is now.
    void SetData(const platform::Vec3& position, const platform::Quat& rotation);
    // A horizontal leg to above the anchor of `targetPath`; with rotateTowards the handle turns to look from
    // the anchor towards the board centre.
    void SetTarget(PathPtr targetPath, bool rotateTowards);
    // The target slot now holds the handle.
    void Switch();
    void Done() { IsDone = true; }

    platform::GameObject* HandleObject() const { return Handle ? Handle->RopeHandle.Get() : nullptr; }
};

using MoveDataPtr = std::shared_ptr<MoveData>;
