// The game's tangle rule on the solver's contact report, over a table of scenarios: plain crossings must
// never read as tangled, real tangles (made by the handle moves the game makes) always, and undoing those
// moves must untangle again. Each scenario runs with several seeds that jitter its geometry, and the rule is
// computed on the reports of ten consecutive steps after the ropes have settled.
//
// Set KNOTLESS_ROPE_SNAPSHOTS to a folder to get a picture of every scenario at its check.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Options.h"
#include "platform/rope/LevelScene.h"
#include "platform/rope/RopeSnapshot.h"
#include "puzzle/RopeController.h"
#include "puzzle/TangleRule.h"

namespace knotless_test {
namespace {

using platform::RopeActorDef;
using platform::RopeActorId;
using platform::RopeSolver;

constexpr float kStep = 0.02f;
constexpr float kRadius = 0.025f;
constexpr float kCarryHeight = RopeController::UpValue;
const float kLegSeconds = 1.0f / RopeOptions().Speed();  // the rope controller's legs at its default speed
constexpr float kSlot1 = 0.16f, kSlot2 = 0.24f;

struct Rng {
    uint32_t state;
    float Uniform(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// A handle's path over time: piecewise linear between keys.
struct HandleTrack {
    std::vector<std::pair<float, glm::vec3>> keys;
    glm::vec3 At(float t) const {
        if (t <= keys.front().first) return keys.front().second;
        for (size_t i = 1; i < keys.size(); ++i) {
            if (t <= keys[i].first) {
                float u = (t - keys[i - 1].first) / (keys[i].first - keys[i - 1].first);
                return glm::mix(keys[i - 1].second, keys[i].second, u);
            }
        }
        return keys.back().second;
    }
    // The game's carry: lift to the carry height, across, and down onto `to`, starting at time t.
    float Carry(float t, const glm::vec3& to) {
        keys.push_back({t, keys.back().second});
        glm::vec3 from = keys.back().second;
        keys.push_back({t + kLegSeconds, {from.x, kCarryHeight, from.z}});
        keys.push_back({t + 2 * kLegSeconds, {to.x, kCarryHeight, to.z}});
        keys.push_back({t + 3 * kLegSeconds, to});
        return t + 3 * kLegSeconds;
    }
    // Any path through the given points, one leg each.
    float Through(float t, const std::vector<glm::vec3>& points) {
        keys.push_back({t, keys.back().second});
        for (const glm::vec3& p : points) keys.push_back({t += kLegSeconds, p});
        return t;
    }
};

struct ScenarioRope {
    std::vector<glm::vec3> path;  // first and last points are the handles at t = 0
    float restLength = 2.0f;
    HandleTrack track[2];
};

// When the rule is read, and what it must say.
struct Check {
    float time = 0;
    bool tangled = false;
    std::string what;
};

struct Scenario {
    std::vector<SceneRod> rods;
    std::vector<ScenarioRope> ropes;
    std::vector<Check> checks;
};

// A rod behind a handle: the handle sits beside it, towards `inward`.
void AddRodBehind(Scenario& s, const glm::vec3& handle, const glm::vec3& inward) {
    glm::vec3 d = glm::normalize(glm::vec3(inward.x, 0, inward.z));
    SceneRod rod;
    rod.foot = glm::vec3(handle.x, 0, handle.z) - d * 0.09f;
    s.rods.push_back(rod);
}

// Pushes a point out of every rod, sideways.
glm::vec3 OutOfRods(const Scenario& s, glm::vec3 q) {
    for (const SceneRod& rod : s.rods) {
        glm::vec2 d(q.x - rod.foot.x, q.z - rod.foot.z);
        float need = rod.radius + kRadius + 0.004f;
        float len = glm::length(d);
        if (len < need) {
            d = len > 1e-6f ? d / len : glm::vec2(0, 1);
            q.x = rod.foot.x + d.x * need;
            q.z = rod.foot.z + d.y * need;
        }
    }
    return q;
}

// A rope from handle a to handle b through `via`, coming down from each handle to height y within 0.15 of
// it (when y >= 0) and lying there in between, kept out of the rods. Its rest length is the length of that
// path, so nothing buckles at the start: slack is the rope's drop from its handles.
ScenarioRope LayRope(const Scenario& s, const glm::vec3& a, const glm::vec3& b, float y,
                     const std::vector<glm::vec3>& via = {}) {
    ScenarioRope rope;
    std::vector<glm::vec3> corners{a};
    if (y >= 0) {
        glm::vec3 first = via.empty() ? b : via.front(), last = via.empty() ? a : via.back();
        glm::vec3 da = glm::normalize(glm::vec3(first.x - a.x, 0, first.z - a.z));
        glm::vec3 db = glm::normalize(glm::vec3(last.x - b.x, 0, last.z - b.z));
        corners.push_back(glm::vec3(a.x, y, a.z) + 0.15f * da);
        corners.insert(corners.end(), via.begin(), via.end());
        corners.push_back(glm::vec3(b.x, y, b.z) + 0.15f * db);
    } else {
        corners.insert(corners.end(), via.begin(), via.end());
    }
    corners.push_back(b);
    for (size_t c = 0; c + 1 < corners.size(); ++c) {
        const int pieces = 24;
        for (int i = (c == 0 ? 0 : 1); i <= pieces; ++i) {
            glm::vec3 q = glm::mix(corners[c], corners[c + 1], static_cast<float>(i) / pieces);
            bool end = (c == 0 && i == 0) || (c + 2 == corners.size() && i == pieces);
            rope.path.push_back(end ? q : OutOfRods(s, q));
        }
    }
    rope.restLength = 0;
    for (size_t i = 1; i < rope.path.size(); ++i)
        rope.restLength += glm::length(rope.path[i] - rope.path[i - 1]);
    rope.track[0].keys.push_back({0.0f, rope.path.front()});
    rope.track[1].keys.push_back({0.0f, rope.path.back()});
    return rope;
}

// Rope A (a0 to a1) on the board, rope B (b0 to b1) laid one diameter higher where they meet, their rest
// lengths jittered by a little.
void LayLowerAndUpper(Scenario& s, glm::vec3 a0, glm::vec3 a1, glm::vec3 b0, glm::vec3 b1, Rng& rng) {
    s.ropes.push_back(LayRope(s, a0, a1, kRadius + 0.002f));
    s.ropes.push_back(LayRope(s, b0, b1, 3 * kRadius + 0.006f));
    s.ropes[0].restLength += rng.Uniform(-0.02f, 0.02f);
    s.ropes[1].restLength += rng.Uniform(-0.02f, 0.02f);
}

// ---- The scenarios
// -------------------------------------------------------------------------------------------

// Rope A along x on the board; rope B crossing over it at `degrees`, optionally right beside a rod.
Scenario Crossing(float degrees, bool rodAtCrossing, Rng& rng) {
    Scenario s;
    const float angle = glm::radians(degrees + rng.Uniform(-3, 3));
    const glm::vec3 centre(rng.Uniform(-0.1f, 0.1f), 0, rng.Uniform(-0.05f, 0.05f));
    const glm::vec3 u(std::cos(angle), 0, std::sin(angle));
    const glm::vec3 a0 = centre + glm::vec3(-0.9f, kSlot2, 0), a1 = centre + glm::vec3(0.9f, kSlot2, 0);
    const glm::vec3 b0 = centre - 0.9f * u + glm::vec3(0, kSlot2, 0),
                    b1 = centre + 0.9f * u + glm::vec3(0, kSlot2, 0);
    AddRodBehind(s, a0, a1 - a0);
    AddRodBehind(s, a1, a0 - a1);
    AddRodBehind(s, b0, b1 - b0);
    AddRodBehind(s, b1, b0 - b1);
    if (rodAtCrossing) {
        // In the wedge between the two ropes, touching both.
        glm::vec3 bisector = glm::normalize(glm::vec3(1, 0, 0) + u);
        float gap = 0.045f + kRadius + 0.003f;
        SceneRod rod;
        rod.foot = centre + bisector * (gap / std::sin(angle / 2));
        s.rods.push_back(rod);
    }
    LayLowerAndUpper(s, a0, a1, b0, b1, rng);
    s.checks.push_back({2.5f, false, "settled crossing"});
    return s;
}

// Two ropes whose start handles are stacked on one rod, leaving it side by side and parting without crossing.
Scenario Stacked(Rng& rng) {
    Scenario s;
    SceneRod shared;
    s.rods.push_back(shared);
    const glm::vec3 a0(0.09f, kSlot1, 0), b0(0.09f, kSlot2, 0);
    const float spread = rng.Uniform(0.25f, 0.45f);
    const glm::vec3 a1(1.8f, kSlot2, -spread), b1(1.8f, kSlot2, spread);
    AddRodBehind(s, a1, a0 - a1);
    AddRodBehind(s, b1, b0 - b1);
    LayLowerAndUpper(s, a0, a1, b0, b1, rng);
    s.checks.push_back({2.5f, false, "stacked handles"});
    return s;
}

// Rope B lies under rope A; B's far handle is carried back over A to B's own side: B hooks around A.
// Then the carry is undone.
Scenario Hook(Rng& rng) {
    Scenario s;
    const float x = rng.Uniform(-0.1f, 0.1f);
    const glm::vec3 a0(-0.9f, kSlot2, 0), a1(0.9f, kSlot2, 0);
    const glm::vec3 b0(x, kSlot2, -0.9f), b1(x, kSlot2, 0.9f);
    const glm::vec3 hooked(x + rng.Uniform(0.28f, 0.4f), kSlot2, -0.8f);
    AddRodBehind(s, a0, a1 - a0);
    AddRodBehind(s, a1, a0 - a1);
    AddRodBehind(s, b0, b1 - b0);
    AddRodBehind(s, b1, b0 - b1);
    AddRodBehind(s, hooked, glm::vec3(0, 0, 1));
    s.ropes.push_back(LayRope(s, a0, a1, 3 * kRadius + 0.006f));
    s.ropes.push_back(LayRope(s, b0, b1, kRadius + 0.002f));
    float t = s.ropes[1].track[1].Carry(1.5f, hooked);
    s.checks.push_back({t + 2.0f, true, "hooked by a carry"});
    t = s.ropes[1].track[1].Carry(t + 2.5f, b1);
    s.checks.push_back({t + 2.0f, false, "hook undone"});
    return s;
}

// Rope B passes under rope A, turns, and comes back over it: two crossings of alternating order, close
// together, as a stored level can hold them. Undone by carrying B's second handle back across A.
Scenario Alternating(Rng& rng) {
    Scenario s;
    const float c = rng.Uniform(0.12f, 0.2f);  // half the distance between the crossings
    const float low = kRadius + 0.002f, high = 3 * kRadius + 0.006f;
    const glm::vec3 a0(-0.9f, kSlot2, 0), a1(0.9f, kSlot2, 0);
    const glm::vec3 b0(-0.3f, kSlot2, -0.9f), b1(0.3f, kSlot2, -0.9f), bBack(0.3f, kSlot2, 0.9f);
    AddRodBehind(s, a0, a1 - a0);
    AddRodBehind(s, a1, a0 - a1);
    AddRodBehind(s, b0, glm::vec3(0, 0, 1));
    AddRodBehind(s, b1, glm::vec3(0, 0, 1));
    AddRodBehind(s, bBack, glm::vec3(0, 0, -1));
    s.ropes.push_back(LayRope(
        s, a0, a1, -1,
        {{-0.75f, low, 0}, {-c - 0.08f, low, 0}, {-c, high, 0}, {-c + 0.08f, low, 0}, {0.75f, low, 0}}));
    s.ropes.push_back(LayRope(s, b0, b1, -1,
                              {{-0.3f, low, -0.75f},
                               {-c, low, -0.12f},
                               {-c, low, 0},
                               {-c, low, 0.25f},
                               {c, low, 0.25f},
                               {c, high, 0},
                               {c, low, -0.12f},
                               {0.3f, low, -0.75f}}));
    s.checks.push_back({2.0f, true, "alternating crossings"});
    float t = s.ropes[1].track[1].Carry(2.5f, bBack);
    s.checks.push_back({t + 2.0f, false, "second crossing carried away"});
    return s;
}

// Rope A hangs high between two rods; B's end handle goes once around A (over it, down, back under it and
// out), looping B around A. Then the handle goes back the same way.
Scenario Loop(Rng& rng) {
    Scenario s;
    const float high = 0.32f;
    const glm::vec3 a0(-0.9f, high, 0), a1(0.9f, high, 0);
    const float x = rng.Uniform(0.15f, 0.3f);
    const glm::vec3 b0(-x, kSlot2, 0.7f), b1(x, kSlot2, 0.7f);
    AddRodBehind(s, a0, a1 - a0);
    AddRodBehind(s, a1, a0 - a1);
    AddRodBehind(s, b0, glm::vec3(0, 0, -1));
    AddRodBehind(s, b1, glm::vec3(0, 0, -1));
    s.ropes.push_back(LayRope(s, a0, a1, -1));
    s.ropes[0].restLength = 1.82f;
    s.ropes.push_back(
        LayRope(s, b0, b1, kRadius + 0.002f, {{-x, kRadius + 0.002f, 0.25f}, {x, kRadius + 0.002f, 0.25f}}));
    s.ropes[1].restLength += rng.Uniform(-0.02f, 0.02f);
    const std::vector<glm::vec3> around = {
        {x, 0.45f, 0.25f}, {x, 0.45f, -0.25f}, {x, 0.05f, -0.25f}, {x, 0.05f, 0.25f}, b1};
    float t = s.ropes[1].track[1].Through(1.0f, around);
    s.checks.push_back({t + 2.0f, true, "looped around"});
    std::vector<glm::vec3> back(around.rbegin() + 1, around.rend());
    back.push_back(b1);
    t = s.ropes[1].track[1].Through(t + 2.5f, back);
    s.checks.push_back({t + 2.0f, false, "loop undone"});
    return s;
}

// ---- Running a scenario
// --------------------------------------------------------------------------------------

struct Outcome {
    std::string failures;
    float angleAtChecks[4] = {0, 0, 0, 0};
};

Outcome RunScenario(const Scenario& s, const std::string& name) {
    RopeSolver solver;
    for (const SceneRod& rod : s.rods)
        solver.AddCapsule(rod.foot, rod.foot + glm::vec3(0, rod.height, 0), rod.radius);
    std::vector<RopeActorId> ids;
    for (const ScenarioRope& rope : s.ropes) {
        RopeActorDef def;
        def.startHandle.position = rope.path.front();
        def.endHandle.position = rope.path.back();
        def.shape.assign(rope.path.begin() + 1, rope.path.end() - 1);
        def.restLength = rope.restLength;
        ids.push_back(solver.AddActor(def));
    }
    auto ropeOf = [&](RopeActorId id) {
        for (size_t k = 0; k < ids.size(); ++k)
            if (ids[k] == id) return static_cast<int>(k) + 1;
        return 0;
    };
    TangleRule::Result last;
    bool dumpNow = false;
    const char* dump = std::getenv("KNOTLESS_ROPE_DUMP");
    solver.SubscribeContacts([&](const RopeSolver& sv, std::span<const platform::RopeContact> contacts) {
        const auto actors = sv.ParticleActors();
        last = TangleRule::Apply(contacts, [&](int32_t particle) { return ropeOf(actors[particle]); });
        if (dumpNow) {
            for (const auto& c : contacts) {
                if (ropeOf(sv.ParticleActors()[c.particleA]) == ropeOf(sv.ParticleActors()[c.particleB]))
                    continue;
                std::printf(
                    "  link %d-%d s %.2f t %.2f point (%.3f %.3f %.3f) normal (%.2f %.2f %.2f) sep %.4f\n",
                    c.linkA, c.linkB, c.linkParamA, c.linkParamB, c.point.x, c.point.y, c.point.z, c.normal.x,
                    c.normal.y, c.normal.z, c.distance);
            }
        }
    });
    Outcome out;
    const char* snapshots = std::getenv("KNOTLESS_ROPE_SNAPSHOTS");
    float end = s.checks.back().time + 10 * kStep + kStep;
    for (int step = 1; step * kStep <= end; ++step) {
        const float t = step * kStep;
        for (size_t k = 0; k < ids.size(); ++k) {
            platform::RopePose a, b;
            a.position = s.ropes[k].track[0].At(t);
            b.position = s.ropes[k].track[1].At(t);
            solver.Actor(ids[k]).SetHandleTargets(a, b);
        }
        dumpNow = false;
        for (const Check& check : s.checks)
            dumpNow = dumpNow ||
                      (dump && name == dump && step == static_cast<int>(std::lround(check.time / kStep)));
        solver.Step(kStep);
        for (size_t c = 0; c < s.checks.size(); ++c) {
            const Check& check = s.checks[c];
            const int first = static_cast<int>(std::lround(check.time / kStep));
            if (step < first || step >= first + 10) continue;
            const bool tangled = !last.CollidingActors.empty();
            if (c < 4) out.angleAtChecks[c] = std::max(out.angleAtChecks[c], last.MaxAngle);
            if (tangled != check.tangled && out.failures.find(check.what) == std::string::npos) {
                out.failures += name + ": " + check.what + " read as " + (tangled ? "tangled" : "untangled") +
                                " (step " + std::to_string(step - first + 1) + " of 10, largest angle " +
                                std::to_string(last.MaxAngle) + ", close contacts " +
                                std::to_string(last.CloseContacts) + ")\n";
            }
            if (snapshots && step == first) {
                SnapshotView view;
                view.halfWidth = 1.2f;
                for (const SceneRod& rod : s.rods)
                    view.center += glm::vec2(rod.foot.x, rod.foot.z) / float(s.rods.size());
                std::string file = std::string(snapshots) + "/" + name + "_" + std::to_string(c) + ".png";
                for (char& ch : file)
                    if (ch == ' ') ch = '_';
                WriteSnapshot(file, solver, s.rods, view);
            }
        }
    }
    return out;
}

struct Case {
    std::string name;
    std::function<Scenario(Rng&)> make;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class RopeTangleTable : public ::testing::TestWithParam<Case> {};

TEST_P(RopeTangleTable, RuleReadsTheReportRightForEverySeed) {
    const Case& c = GetParam();
    std::string failures;
    // More seeds for a longer look: KNOTLESS_TANGLE_SEEDS=50.
    const char* seedsText = std::getenv("KNOTLESS_TANGLE_SEEDS");
    const uint32_t seeds = seedsText ? static_cast<uint32_t>(std::atoi(seedsText)) : 5u;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        Rng rng{seed * 2654435761u};
        Outcome out = RunScenario(c.make(rng), c.name + " seed " + std::to_string(seed));
        failures += out.failures;
        if (seedsText) {
            std::printf("%s seed %u: largest angle per check", c.name.c_str(), seed);
            for (float a : out.angleAtChecks) std::printf(" %.0f", a);
            std::printf("\n");
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, RopeTangleTable,
    ::testing::Values(Case{"crossing 90", [](Rng& r) { return Crossing(90, false, r); }},
                      Case{"crossing 45", [](Rng& r) { return Crossing(45, false, r); }},
                      Case{"crossing 20", [](Rng& r) { return Crossing(20, false, r); }},
                      Case{"crossing 90 at a rod", [](Rng& r) { return Crossing(90, true, r); }},
                      Case{"crossing 45 at a rod", [](Rng& r) { return Crossing(45, true, r); }},
                      Case{"crossing 20 at a rod", [](Rng& r) { return Crossing(20, true, r); }},
                      Case{"stacked handles", Stacked}, Case{"hook", Hook},
                      Case{"alternating crossings", Alternating}, Case{"loop", Loop}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
}  // namespace knotless_test
