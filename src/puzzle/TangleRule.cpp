/*
 * Turns a contact report into a list of tangled rope pairs without keeping any state between
 * calls. Counts filters, File groups by ordered pair and Judge compares the contacts inside each
 * group; Apply chains the three for callers that have only a report and a particle lookup.
 */
#include "puzzle/TangleRule.h"

#include <algorithm>
#include <cmath>

#include "platform/math/Math.h"

using namespace platform;

namespace {
// Degrees from 0 to 180; 0 when either vector is zero.
float AngleBetween(const Vec3& a, const Vec3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0;
    // Rounding can push the cosine slightly past 1 or -1, where acos gives NaN; the clamp prevents
    // that.
    const float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}
}  // namespace

bool TangleRule::Counts(int32_t thisRope, int32_t otherRope, const RopeContact& contact) {
    return thisRope != 0 && otherRope != 0 && thisRope != otherRope && contact.distance < kCloseDistance;
}

void TangleRule::File(FiledContacts& filed, int32_t thisRope, int32_t otherRope, const RopeContact& contact) {
    // The order of the two ropes matters: (1,2) and (2,1) are separate keys, and their contacts
    // are never compared with each other.
    const ActorContactInfo key(thisRope, otherRope);
    for (auto& [k, list] : filed) {
        if (k == key) {
            list.push_back(contact);
            return;
        }
    }
    filed.push_back({key, {contact}});
}

TangleRule::Result TangleRule::Judge(const FiledContacts& filed) {
    Result result;
    for (const auto& [key, list] : filed) {
        result.CloseContacts += static_cast<int>(list.size());
        float m = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // Each two contacts are compared once. Normals (0,1,0) and (0,-1,0) at points 0.3
            // apart give 180 degrees, a tangle; normals at right angles give 90 and pass. A group
            // with a single contact keeps m at 0.
            for (size_t j = i + 1; j < list.size(); ++j) {
                const Vec3 pi(list[i].point), pj(list[j].point);
                if (glm::distance(pi, pj) >= kPointDistance) continue;
                m = std::max(m, AngleBetween(Vec3(list[i].normal), Vec3(list[j].normal)));
            }
        }
        // Taken over untangled pairs too, so the result shows how near the report came to the
        // limit.
        result.MaxAngle = std::max(result.MaxAngle, m);
        if (m > kOppositeAngle) {
            result.CollidingActors.push_back(key.ThisRopeIndex);
            result.CollidingActors.push_back(key.OtherRopeIndex);
        }
    }
    return result;
}

TangleRule::Result TangleRule::Apply(std::span<const RopeContact> contacts,
                                     const std::function<int32_t(int32_t particle)>& ropeOf) {
    FiledContacts filed;
    for (const RopeContact& contact : contacts) {
        const int32_t a = ropeOf(contact.particleA), b = ropeOf(contact.particleB);
        if (Counts(a, b, contact)) File(filed, a, b, contact);
    }
    return Judge(filed);
}
