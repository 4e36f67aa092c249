// The level file: the loader the level folder goes through, then, for a level it accepts, a few steps of its
// stored ropes in the rope solver, as the board starts them. What the loader lets through must neither crash
// nor freeze the solver.

#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "platform/rope/RopeSolver.h"
#include "puzzle/LevelData.h"

namespace {

void StepStoredRopes(const LoadedLevel& level) {
    platform::RopeSolver solver;
    for (const RodData& rod : level.Rods) {
        // A rod as the rope meets it: the upright body over the rod's foot.
        const glm::vec3 foot = rod.RodPosition;
        solver.AddCapsule(foot, foot + glm::vec3(0, 0.26f, 0), 0.03f);
    }
    for (const RopeData& rope : level.Ropes) {
        platform::RopeActorDef def;
        def.init = platform::RopeInit::FromState;
        def.state = rope.RopeSolverData;
        const auto& p = rope.RopeHandlePositions;
        const auto& q = rope.RopeHandleRotations;
        if (p.size() >= 2) {
            def.startHandle.position = p.front();
            def.endHandle.position = p.back();
        }
        if (q.size() >= 2) {
            def.startHandle.rotation = q.front();
            def.endHandle.rotation = q.back();
        }
        solver.AddActor(def);
    }
    for (int i = 0; i < 3; ++i) solver.Step(0.02f);
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fuzz::Quiet(), true);
    (void)ready;
    const std::string name = "level_000.json";
    LevelFile file;
    std::string error;
    if (!ParseLevelFile(std::string(fuzz::Text(data, size)), name, file, error)) {
        fuzz::ExpectOneLineNaming(name, error);
        return 0;
    }
    if (file.hasLoadedLevel) StepStoredRopes(file.loadedLevel);
    return 0;
}
