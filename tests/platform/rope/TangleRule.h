#pragma once
// The game's tangle rule, computed on a rope solver's contact report exactly as the tangle detector does it:
// close contacts (separation below 0.04) between two ropes, filed by the ordered pair (rope of the first
// particle, rope of the second); a pair is tangled when two of its contacts lie less than 0.5 apart with
// normals more than 120 degrees apart.

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "platform/rope/RopeSolver.h"

namespace knotless_test {

struct TangleResult {
    std::vector<std::pair<int, int>> tangled;  // ordered rope pairs, in key order
    float maxAngle = 0;                        // largest angle found under the 0.5 limit, over all pairs
    int closeContacts = 0;
};

inline float NormalAngleDegrees(const glm::vec4& a, const glm::vec4& b) {
    const glm::vec3 u(a), v(b);
    const float lu = glm::length(u), lv = glm::length(v);
    if (lu == 0 || lv == 0) return 0;
    return glm::degrees(std::acos(std::clamp(glm::dot(u, v) / (lu * lv), -1.0f, 1.0f)));
}

// `ropeOf` maps an actor to its rope number (0 for actors that are not ropes of the game).
template <typename RopeOf>
TangleResult ApplyTangleRule(std::span<const platform::RopeContact> contacts,
                             std::span<const platform::RopeActorId> particleActors, RopeOf ropeOf) {
    std::map<std::pair<int, int>, std::vector<const platform::RopeContact*>> filed;
    TangleResult result;
    for (const platform::RopeContact& c : contacts) {
        const int a = ropeOf(particleActors[c.particleA]);
        const int b = ropeOf(particleActors[c.particleB]);
        if (a == 0 || b == 0 || a == b || !(c.distance < 0.04f)) continue;
        filed[{a, b}].push_back(&c);
        ++result.closeContacts;
    }
    for (const auto& [key, list] : filed) {
        float m = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            for (size_t j = i + 1; j < list.size(); ++j) {
                if (glm::length(glm::vec3(list[i]->point) - glm::vec3(list[j]->point)) >= 0.5f) continue;
                m = std::max(m, NormalAngleDegrees(list[i]->normal, list[j]->normal));
            }
        }
        result.maxAngle = std::max(result.maxAngle, m);
        if (m > 120) result.tangled.push_back(key);
    }
    return result;
}

}  // namespace knotless_test
