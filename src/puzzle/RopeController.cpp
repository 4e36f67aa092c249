/*
 * Keeps a list of running legs and advances them in the fixed step. Lift, carry and descent each
 * put a MoveData record on the list; StepMoves blends its handle from start to target, marks the
 * record done on arrival and drops it. The gameplay states hold the same shared record and can
 * watch its IsDone.
 */
#include "puzzle/RopeController.h"

#include <algorithm>

#include "base/Options.h"

using namespace platform;

namespace {
Quat Nlerp(Quat a, const Quat& b, float t) {
    // A quaternion and its negative are the same rotation. Flipping one when the dot product is
    // negative makes the blend turn the shorter way and keeps it from passing near zero length,
    // where normalize would fail.
    if (glm::dot(a, b) < 0) a = -a;
    return glm::normalize(Quat(Lerp(a.w, b.w, t), Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)));
}
}  // namespace

void RopeController::Initialize(RopeOptions* ropeOptions) {
    mRopeOptions = ropeOptions;
}

MoveDataPtr RopeController::MoveY(const PathPtr& selectedPath) {
    GameObject* h = selectedPath && selectedPath->Handle ? selectedPath->Handle->RopeHandle.Get() : nullptr;
    const Vec3 p = h ? h->Position() : Vec3(0);
    auto m = std::make_shared<::MoveData>(selectedPath, Vec3(p.x, UpValue, p.z));
    mMoveDatas.push_back(m);
    return m;
}

void RopeController::Move(const MoveDataPtr& moveData, const PathPtr& targetPath) {
    if (!moveData) return;
    moveData->SetTarget(targetPath, true);
    // A record must be listed once only, or it would advance twice per step.
    std::erase(mMoveDatas, moveData);
    mMoveDatas.push_back(moveData);
}

void RopeController::MoveY(const MoveDataPtr& moveData) {
    if (!moveData) return;
    const GameObject* anchor = moveData->TargetPath ? moveData->TargetPath->Target.Get() : nullptr;
    const GameObject* h = moveData->HandleObject();
    // With no anchor the handle's own position is the target, so the leg has no distance to cover.
    const Vec3 target = anchor ? anchor->Position() : (h ? h->Position() : Vec3(0));
    moveData->SetData(target, h ? h->Rotation() : QuatIdentity());
    mMoveDatas.push_back(moveData);
}

bool RopeController::IsAllDone() const {
    // An empty list counts as all done.
    return std::all_of(mMoveDatas.begin(), mMoveDatas.end(), [](const MoveDataPtr& m) { return m->IsDone; });
}

void RopeController::FixedUpdate() {
    StepMoves(Clock::kFixedDeltaTime);
}

void RopeController::StepMoves(float dt) {
    const float speed = mRopeOptions ? mRopeOptions->Speed() : 2.4f;
    // Last to first, so finished legs can be dropped while stepping.
    for (size_t i = mMoveDatas.size(); i-- > 0;) {
        MoveDataPtr m = mMoveDatas[i];
        GameObject* h = m->HandleObject();
        if (!h) {
            m->Done();
            mMoveDatas.erase(mMoveDatas.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Progress is a fraction of the leg, not a distance: at speed 2.4 a full leg takes about
        // 0.42 seconds, long or short.
        m->LerpValue += speed * dt;
        const float t = Clamp01(m->LerpValue);
        const Vec3 p = glm::mix(m->StartPos, m->TargetPos, t);
        h->SetPosition(p);
        // Only the heading follows the leg; pitch and roll stay as they are.
        const Vec3 euler = ToEulerDegrees(h->Rotation());
        const float yaw = ToEulerDegrees(Nlerp(m->StartRotation, m->TargetRotation, t)).y;
        h->SetRotation(EulerDegrees({euler.x, yaw, euler.z}));
        // Arrival is judged by distance, so a leg 0.5 long ends once t passes 0.9. The snap then
        // removes the remaining gap and sets the full target rotation.
        if (glm::distance(p, m->TargetPos) < mTolerance) {
            h->SetPosition(m->TargetPos);
            h->SetRotation(m->TargetRotation);
            m->IsDone = true;
            mMoveDatas.erase(mMoveDatas.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}
