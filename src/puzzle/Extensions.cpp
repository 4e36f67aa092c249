#include "puzzle/Extensions.h"

#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;

RopeParticleState Extensions::ToParticleState(const RopeSolverData& d) {
    RopeParticleState s;
    s.Positions = d.Positions;
    s.RestPositions = d.RestPositions;
    s.Orientations = d.Orientations;
    s.RestOrientations = d.RestOrientations;
    s.Velocities = d.Velocities;
    s.AngularVelocities = d.AngularVelocities;
    s.InvMasses = d.InvMasses;
    s.InvRotationalMasses = d.InvRotationalMasses;
    s.Phases = d.Phases;
    s.PrincipalRadii = d.PrincipalRadii;
    s.Colors = d.Colors;
    return s;
}

RopeSolverData Extensions::FromParticleState(const RopeParticleState& s) {
    RopeSolverData d;
    d.Positions = s.Positions;
    d.RestPositions = s.RestPositions;
    d.Orientations = s.Orientations;
    d.RestOrientations = s.RestOrientations;
    d.Velocities = s.Velocities;
    d.AngularVelocities = s.AngularVelocities;
    d.InvMasses = s.InvMasses;
    d.InvRotationalMasses = s.InvRotationalMasses;
    d.Phases = s.Phases;
    d.PrincipalRadii = s.PrincipalRadii;
    d.Colors = s.Colors;
    return d;
}

void Extensions::SetRopeSolverValues(RopeActorComponent& rope, const RopeSolverData& ropeSolverData) {
    rope.State = ToParticleState(ropeSolverData);
    rope.Init = RopeInit::FromState;
}

RopeSolverData Extensions::GetRopeSolverValues(const RopeActorComponent& rope) {
    return FromParticleState(rope.HasActor() ? rope.GetParticleState() : rope.State);
}

void Extensions::SetRopeData(Rope& rope, const RopeData& ropeData) {
    if (auto* actor = rope.Object().GetComponentInChildren<RopeActorComponent>(true))
        SetRopeSolverValues(*actor, ropeData.RopeSolverData);
    rope.RopeIndex = ropeData.RopeIndex;
    for (size_t k = 0; k < rope.Handles.size(); ++k) {
        GameObject* h = rope.Handles[k].Get();
        if (!h) continue;
        if (k < ropeData.RopeHandlePositions.size()) h->SetPosition(ropeData.RopeHandlePositions[k]);
        if (k < ropeData.RopeHandleRotations.size()) h->SetRotation(ropeData.RopeHandleRotations[k]);
    }
}

void Extensions::SetRodData(Rod& rod, const RodData& rodData, const std::vector<Ref<Rope>>& ropes) {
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
            if (handle && glm::distance(handle->Position(), anchor->Position()) < 0.01f) {
                rod.Paths[j]->Handle = std::make_shared<Handle>(handle);
                break;
            }
        }
    }
}
