/*
 * Copies stored level records into live ropes and rods, and reads a rope's particle state back
 * out. SetRopeData gives a rope its number and handle poses, and SetRodData then finds ropes by
 * that number and handles by where they stand. The ropes therefore have to be set before the rods
 * that hold them.
 */
#include "puzzle/Extensions.h"

#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

void Extensions::SetRopeSolverValues(RopeActorComponent& rope, const RopeSolverData& ropeSolverData) {
    rope.State = ropeSolverData;
    rope.Init = RopeInit::FromState;
}

RopeSolverData Extensions::GetRopeSolverValues(const RopeActorComponent& rope) {
    return rope.HasActor() ? rope.GetParticleState() : rope.State;
}

void Extensions::SetRopeData(Rope& rope, const RopeData& ropeData) {
    if (auto* actor = rope.Object().GetComponentInChildren<RopeActorComponent>(true))
        SetRopeSolverValues(*actor, ropeData.RopeSolverData);
    rope.RopeIndex = ropeData.RopeIndex;
    // Handles and stored poses pair up by index; a handle past the end of either list keeps that
    // part of its pose.
    for (size_t k = 0; k < rope.Handles.size(); ++k) {
        GameObject* h = rope.Handles[k].Get();
        if (!h) continue;
        if (k < ropeData.RopeHandlePositions.size()) h->SetPosition(ropeData.RopeHandlePositions[k]);
        if (k < ropeData.RopeHandleRotations.size()) h->SetRotation(ropeData.RopeHandleRotations[k]);
    }
}

void Extensions::SetRodData(Rod& rod, const RodData& rodData, const std::vector<Ref<Rope>>& ropes) {
    // The rod moves before the loop, because the anchors are compared by world position.
    rod.Object().SetPosition(rodData.RodPosition);
    rod.RodName = rodData.RodName;
    for (size_t j = 0; j < rod.Paths.size() && j < rodData.Paths.size(); ++j) {
        if (!rodData.Paths[j].IsFull) continue;
        Rope* rope = nullptr;
        for (const Ref<Rope>& r : ropes)
            if (r && r->RopeIndex == rodData.Paths[j].RopeIndex) {
                rope = r.Get();
                break;
            }
        const GameObject* anchor = rod.Paths[j]->Target.Get();
        if (!rope || !anchor) continue;
        for (const ObjRef& h : rope->Handles) {
            GameObject* handle = h.Get();
            // A handle 0.005 units away is taken, one 0.02 away is not. With no match the slot
            // keeps what it had.
            if (handle && glm::distance(handle->Position(), anchor->Position()) < 0.01f) {
                rod.Paths[j]->Handle = std::make_shared<Handle>(handle);
                break;
            }
        }
    }
}
