/*
 * Carries one handle between two slots. Construction empties the source slot, SetData and
 * SetTarget start legs from the handle's present pose, and Switch fills the target slot, so in
 * between the record alone holds the handle.
 */
#include "puzzle/MoveData.h"

using namespace platform;

MoveData::MoveData(PathPtr selectedPath, const Vec3& targetPosition) : SelectedPath(std::move(selectedPath)) {
    IsSwiched = false;
    Handle = SelectedPath ? SelectedPath->Handle : nullptr;
    if (SelectedPath) SelectedPath->Handle = nullptr;
    const GameObject* h = HandleObject();
    SetData(targetPosition, h ? h->Rotation() : QuatIdentity());
}

void MoveData::SetData(const Vec3& position, const Quat& rotation) {
    const GameObject* h = HandleObject();
    StartPos = h ? h->Position() : position;
    StartRotation = h ? h->Rotation() : rotation;
    TargetPos = position;
    TargetRotation = rotation;
    LerpValue = 0;
    IsDone = false;
}

void MoveData::SetTarget(PathPtr targetPath, bool rotateTowards) {
    TargetPath = std::move(targetPath);
    const GameObject* h = HandleObject();
    const GameObject* anchor = TargetPath ? TargetPath->Target.Get() : nullptr;
    const Vec3 here = h ? h->Position() : Vec3(0);
    const Vec3 a = anchor ? anchor->Position() : here;
    // Only x and z come from the anchor: a handle at height 5 and an anchor at (3, 1, 4) give (3,
    // 5, 4).
    const Vec3 position(a.x, here.y, a.z);
    Quat rotation = h ? h->Rotation() : QuatIdentity();
    if (rotateTowards) {
        const Vec3 look(-a.x, 0, -a.z);
        rotation = glm::dot(look, look) > 1e-12f
                       ? LookRotation(glm::normalize(look), h ? h->Up() : Vec3(0, 1, 0))
                       : QuatIdentity();
    }
    SetData(position, rotation);
}

void MoveData::Switch() {
    // Clear first, then fill: for a placement both are the same slot, and the reverse order would
    // leave it empty.
    if (SelectedPath) SelectedPath->Handle = nullptr;
    if (TargetPath) TargetPath->Handle = Handle;
    IsSwiched = true;
}
