/*
 * Lays out a repeatable scene of rods and ropes, loads it into a rope solver, moves the rope
 * handles and measures how well the ropes behave. MakeLevelScene computes plain data, fitting each
 * rope's path to the wanted length, and BuildScene turns that into solver capsules and actors. For
 * each step, DriveHandles sets the targets before the solver runs; GateRopes then gathers the
 * particles, MeasureGates reduces them to worst-case figures and PassesGates judges them. The ids
 * from BuildScene must keep the order of scene.ropes, since DriveHandles pairs them by index.
 */
#include "platform/rope/LevelScene.h"

#include <algorithm>
#include <cmath>

namespace knotless_test {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGrid = 0.7f;

float PathLength(const std::vector<glm::vec3>& path) {
    float total = 0;
    for (size_t i = 1; i < path.size(); ++i) total += glm::length(path[i] - path[i - 1]);
    return total;
}

float SmoothStep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A snaking path from a to b whose lateral waves have amplitude `amp`, raised to `layerY` away from its ends
// and kept clear of the rods.
std::vector<glm::vec3> SnakePath(const glm::vec3& a, const glm::vec3& b, float amp, int halfWaves,
                                 float layerY, const std::vector<SceneRod>& rods, float clearance) {
    const glm::vec3 along = b - a;
    // Horizontal and at right angles to the run, so a and b must differ in x or z; otherwise
    // normalising a zero vector gives NaN.
    glm::vec3 side = glm::normalize(glm::vec3(-along.z, 0, along.x));
    std::vector<glm::vec3> path;
    const int samples = 96;
    for (int i = 0; i <= samples; ++i) {
        float u = static_cast<float>(i) / samples;
        // A whole number of half waves brings the sine back to zero at u = 1, so the path still
        // ends at b.
        glm::vec3 q = a + along * u + side * (amp * std::sin(halfWaves * kPi * u));
        float lift = SmoothStep(0.0f, 0.1f, u) * SmoothStep(1.0f, 0.9f, u);
        q.y = a.y + (b.y - a.y) * u;
        q.y = q.y + (layerY - q.y) * lift;
        // The two end samples are not pushed, as they must stay on the handles.
        if (i > 0 && i < samples) {
            for (const SceneRod& rod : rods) {
                glm::vec2 d(q.x - rod.foot.x, q.z - rod.foot.z);
                float len = glm::length(d);
                float need = rod.radius + clearance;
                if (len < need) {
                    // A sample too near a rod moves straight out to the needed distance: with
                    // radius 0.045 and clearance 0.04, one at 0.05 goes to 0.085. On the axis
                    // itself there is no outward direction, so side is used.
                    glm::vec2 dir = len > 1e-6f ? d / len : glm::vec2(side.x, side.z);
                    q.x = rod.foot.x + dir.x * need;
                    q.z = rod.foot.z + dir.y * need;
                }
            }
        }
        path.push_back(q);
    }
    return path;
}

}  // namespace

glm::vec3 LevelScene::HandlePosition(int rope, int end, float t) const {
    const SceneRope& r = ropes[rope];
    const float angle = 2 * kPi * config.loopsPerSecond * t + r.phase[end];
    return r.anchor[end] + config.loopRadius * glm::vec3(std::cos(angle), 0, std::sin(angle));
}

LevelScene MakeLevelScene(const LevelSceneConfig& config) {
    if (config.boards > 1) {
        // One board's scene, then copies of its rods and ropes a board's width further along x each.
        LevelSceneConfig one = config;
        one.boards = 1;
        // Integer division drops a remainder: 10 ropes on 3 boards give 3 each, 9 in all.
        one.ropes = config.ropes / config.boards;
        const LevelScene single = MakeLevelScene(one);
        LevelScene scene;
        scene.config = config;
        for (int b = 0; b < config.boards; ++b) {
            // A shift of 2.1 keeps the rod spacing across boards: the last column at 0.7 is
            // followed by one at 1.4.
            const glm::vec3 shift(3.0f * kGrid * static_cast<float>(b), 0.0f, 0.0f);
            for (SceneRod rod : single.rods) {
                rod.foot += shift;
                scene.rods.push_back(rod);
            }
            for (SceneRope rope : single.ropes) {
                for (glm::vec3& q : rope.path) q += shift;
                // Anchors move with the path because HandlePosition works from them, not from the
                // path.
                for (glm::vec3& anchor : rope.anchor) anchor += shift;
                scene.ropes.push_back(rope);
            }
        }
        return scene;
    }
    LevelScene scene;
    scene.config = config;
    for (int iz = 0; iz < 3; ++iz) {
        for (int ix = 0; ix < 3; ++ix) {
            SceneRod rod;
            rod.foot = glm::vec3(kGrid * ix - kGrid, 0, kGrid * iz - kGrid);
            scene.rods.push_back(rod);
        }
    }
    std::vector<int> handlesOnRod(scene.rods.size(), 0);
    for (int k = 0; k < config.ropes; ++k) {
        const int a = k % 9;
        // The partner rod shifts by two after every nine ropes: rope 0 joins rods 0 and 4, rope 9
        // joins 0 and 6. From k = 63 the sum is a + 18, which lands on a itself, hence the
        // fallback.
        int b = (a + 4 + 2 * (k / 9)) % 9;
        if (b == a) b = (a + 1) % 9;
        const int rodIndex[2] = {a, b};
        SceneRope rope;
        for (int e = 0; e < 2; ++e) {
            const SceneRod& rod = scene.rods[rodIndex[e]];
            const SceneRod& other = scene.rods[rodIndex[1 - e]];
            glm::vec3 dir = other.foot - rod.foot;
            dir = glm::normalize(glm::vec3(dir.x, 0, dir.z));
            // With the defaults this is 0.132. The loop comes as near as 0.082 to the rod's axis,
            // leaving 0.012 beyond the touching distance of 0.07.
            const float offset = rod.radius + config.radius + config.loopRadius + 0.012f;
            // Handles sharing a rod are stacked, at 0.08, 0.16 and so on, so their loops lie at
            // different heights.
            const float slotHeight = 0.08f + 0.08f * static_cast<float>(handlesOnRod[rodIndex[e]]++);
            rope.anchor[e] = rod.foot + dir * offset + glm::vec3(0, slotHeight, 0);
            rope.phase[e] = 0.7f * static_cast<float>(k) + 2.1f * static_cast<float>(e);
        }
        // Added before its path is known because HandlePosition looks the rope up in the scene.
        scene.ropes.push_back(rope);
        const glm::vec3 start = scene.HandlePosition(k, 0, 0);
        const glm::vec3 end = scene.HandlePosition(k, 1, 0);
        // Each rope starts in its own layer, so no two ropes overlap before the first step; they fall and
        // settle onto the board and each other.
        const float layerY = config.radius + 0.004f + static_cast<float>(k) * (2.2f * config.radius);
        const int halfWaves = 2 + (k % 2);
        const float clearance = config.radius + 0.015f;
        // Bisects the wave amplitude until the path is as long as the rope at rest, so it starts
        // neither stretched nor slack. lo keeps the side that is too short; if even the straight
        // path is too long, it stays 0.
        float lo = 0, hi = 1.5f;
        for (int it = 0; it < 40; ++it) {
            float mid = 0.5f * (lo + hi);
            float len = PathLength(SnakePath(start, end, mid, halfWaves, layerY, scene.rods, clearance));
            (len < config.restLength ? lo : hi) = mid;
        }
        scene.ropes.back().path = SnakePath(start, end, lo, halfWaves, layerY, scene.rods, clearance);
    }
    return scene;
}

std::vector<platform::RopeActorId> BuildScene(const LevelScene& scene, platform::RopeSolver& solver,
                                              const platform::RopeActorDef& ropeTemplate) {
    for (const SceneRod& rod : scene.rods)
        solver.AddCapsule(rod.foot, rod.foot + glm::vec3(0, rod.height, 0), rod.radius);
    std::vector<platform::RopeActorId> ids;
    for (const SceneRope& rope : scene.ropes) {
        platform::RopeActorDef def = ropeTemplate;
        def.init = platform::RopeInit::FromShape;
        def.startHandle.position = rope.path.front();
        def.endHandle.position = rope.path.back();
        // Only the interior points go into the shape, as the handles already carry the two ends.
        def.shape.assign(rope.path.begin() + 1, rope.path.end() - 1);
        def.particleCount = scene.config.particles;
        def.radius = scene.config.radius;
        def.restLength = scene.config.restLength;
        ids.push_back(solver.AddActor(def));
    }
    return ids;
}

void DriveHandles(const LevelScene& scene, platform::RopeSolver& solver,
                  std::span<const platform::RopeActorId> ids, float t) {
    for (size_t k = 0; k < ids.size(); ++k) {
        platform::RopePose a, b;
        a.position = scene.HandlePosition(static_cast<int>(k), 0, t);
        b.position = scene.HandlePosition(static_cast<int>(k), 1, t);
        solver.Actor(ids[k]).SetHandleTargets(a, b);
    }
}

// ---- Gates
// ---------------------------------------------------------------------------------------------------

void GateFigures::Merge(const GateFigures& o) {
    // Keeps the worst of both, so one bad step stays visible in the merged figures.
    finite = finite && o.finite;
    maxStretch = std::max(maxStretch, o.maxStretch);
    maxBoardPenetration = std::max(maxBoardPenetration, o.maxBoardPenetration);
    maxRodPenetration = std::max(maxRodPenetration, o.maxRodPenetration);
    minRopeDistance = std::min(minRopeDistance, o.minRopeDistance);
}

GateFigures MeasureGates(std::span<const GateRope> ropes, std::span<const SceneRod> rods) {
    GateFigures f;
    for (const GateRope& rope : ropes) {
        const size_t n = rope.x.size();
        for (size_t i = 0; i < n; ++i) {
            const glm::vec3& q = rope.x[i];
            // Needs its own flag because std::max drops a NaN passed as its second argument,
            // leaving the other figures looking good.
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) f.finite = false;
            if (i + 1 < n && rope.segRest > 0)
                f.maxStretch = std::max(f.maxStretch, glm::length(rope.x[i + 1] - q) / rope.segRest - 1.0f);
            // Placed after the finite and stretch checks, so pinned ends still count for those.
            if (rope.pinnedEnds && (i == 0 || i + 1 == n)) continue;
            // The board is the plane y = 0: a centre at 0.022 with radius 0.025 is 0.003 deep.
            f.maxBoardPenetration = std::max(f.maxBoardPenetration, rope.radius - q.y);
            for (const SceneRod& rod : rods) {
                // Clamping to the rod's height gives the distance to a capsule, the shape
                // BuildScene adds.
                float y = std::clamp(q.y, rod.foot.y, rod.foot.y + rod.height);
                float d = glm::length(q - glm::vec3(rod.foot.x, y, rod.foot.z));
                f.maxRodPenetration = std::max(f.maxRodPenetration, rod.radius + rope.radius - d);
            }
        }
    }
    for (size_t a = 0; a < ropes.size(); ++a) {
        for (size_t b = a + 1; b < ropes.size(); ++b) {
            for (const glm::vec3& qa : ropes[a].x) {
                for (const glm::vec3& qb : ropes[b].x) {
                    glm::vec3 d = qa - qb;
                    float d2 = glm::dot(d, d);
                    if (d2 < f.minRopeDistance * f.minRopeDistance) f.minRopeDistance = std::sqrt(d2);
                }
            }
        }
    }
    // NaN distances fail the comparison above and would leave the minimum too high, so it is
    // forced to a failing value.
    if (!f.finite) f.minRopeDistance = 0;
    return f;
}

bool PassesGates(const GateFigures& f, float radius) {
    return f.finite && f.maxStretch <= 0.05f && f.maxBoardPenetration <= 0.002f &&
           f.maxRodPenetration <= 0.002f && f.minRopeDistance >= radius;
}

std::vector<GateRope> GateRopes(platform::RopeSolver& solver, std::span<const platform::RopeActorId> ids) {
    std::vector<GateRope> ropes;
    for (platform::RopeActorId id : ids) {
        platform::RopeActor actor = solver.Actor(id);
        GateRope r;
        // A span owns nothing, so use the result while the positions behind it are still valid.
        r.x = actor.Positions();
        // 48 particles make 47 links, so 2.2 gives about 0.0468 each; at least two particles are
        // needed.
        r.segRest = actor.RestLength() / static_cast<float>(actor.ParticleCount() - 1);
        r.radius = actor.Radius();
        r.pinnedEnds = actor.IsAttached(platform::RopeEnd::Start);
        ropes.push_back(r);
    }
    return ropes;
}

}  // namespace knotless_test
