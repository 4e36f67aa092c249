#pragma once
// Converters between the stored level records and the live rods, ropes and rope actors, used by the
// stored-state build and by the level capture tool.

#include <vector>

#include "platform/rope/RopeTypes.h"
#include "platform/scene/World.h"
#include "puzzle/LevelData.h"

class Rod;
class Rope;
class RopeActorComponent;

struct Extensions {
    Extensions() = delete;

    // Writes the eleven arrays into the actor and turns its initialisation switch to the stored state.
    static void SetRopeSolverValues(RopeActorComponent& rope, const RopeSolverData& ropeSolverData);
    // The actor's eleven arrays as they stand (its live particles once it is simulated).
    static RopeSolverData GetRopeSolverValues(const RopeActorComponent& rope);
    // The particle state, the rope number and the handles' world poses.
    static void SetRopeData(Rope& rope, const RopeData& ropeData);
    // Places the rod and puts a new Handle record into every slot the record marks full, taking the handle of
    // the named rope that stands within 0.01 units of the slot's anchor.
    static void SetRodData(Rod& rod, const RodData& rodData, const std::vector<platform::Ref<Rope>>& ropes);
};
