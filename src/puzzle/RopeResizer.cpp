#include "puzzle/RopeResizer.h"

#include "puzzle/LevelManager.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "telemetry/Tamarind.h"

using namespace platform;

void RopeResizer::Initialize(LevelManager* levelManager) {
    SetEnabled(true);
    mLevelManager = levelManager;
    mRope = Object().GetComponentInParent<Rope>();
    mRopeActor = Object().GetComponent<RopeActorComponent>();
}

void RopeResizer::Update() {
    RopeActorComponent* actor = mRopeActor.Get();
    Rope* rope = mRope.Get();
    if (!actor || !rope || !actor->HasActor()) return;
    const float length = actor->CurrentLength();
    // A finished rope is not watched: while it shrinks around a rod its particles can lag far behind the
    // rest length, and turning a move back then would pull the level out of its completion.
    if (mWait) {
        if (length < MaxRopeLength) mWait = false;
    } else if (length > MaxRopeLength && !rope->IsFinished) {
        mWait = true;
        rope->StopControlAndGetack();
        const int level = mLevelManager ? mLevelManager->CurrentLevel + 1 : 1;
        Tamarind::Event("rope_tangled", level);
    }
    if (!mGetSmaller) return;

    const float dt = GetWorld().Time().deltaTime;
    GameObject* h0 = Handles.size() > 0 ? Handles[0].Get() : nullptr;
    GameObject* h1 = Handles.size() > 1 ? Handles[1].Get() : nullptr;
    if (h0 && h0->LocalScale().y < 2) {
        const Vec3 s = h0->LocalScale();
        for (const ObjRef& h : Handles)
            if (GameObject* o = h.Get()) o->SetLocalScale({s.x, s.y + mSpeed * dt, s.z});
        // The lower handle rises a little, so both come up out of the rod together.
        GameObject* lower = (h1 && h0->Position().y > h1->Position().y) ? h1 : h0;
        Vec3 p = lower->Position();
        p.y += mSpeed / 14 * dt;
        lower->SetPosition(p);
    }
    if (length > kVanishLength && mSecondsAtFloor < kMostSecondsAtFloor) {
        const float rest = actor->GetRestLength();
        actor->SetRestLength(rest - 2 * dt);
        // The rest length cannot go below a small floor. A rope held by a rod (a loop round the next rod, a
        // tight wind round its own) stops getting shorter there, so it gets a little more time than any
        // free rope needs to follow its rest length down, and then vanishes as it is.
        if (actor->GetRestLength() >= rest) mSecondsAtFloor += dt;
    } else {
        SetEnabled(false);
        rope->Finish();
    }
}
