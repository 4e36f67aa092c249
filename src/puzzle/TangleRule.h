#pragma once
// The tangle rule, as a function of one contact report of the rope solver. A contact counts when it joins two
// different ropes and their surfaces are closer than kCloseDistance; counted contacts are filed by ordered
// rope pair (the rope of the first particle, then the rope of the second), in the order the pairs first
// appear. A pair is tangled when two of its contacts lie closer than kPointDistance but push in directions
// more than kOppositeAngle apart: what a rope wrapped around another produces. A plain crossing pushes one
// way only.
//
// RopeCollisionManager applies it to the report it listens to; the rope scenario tests apply it to theirs.

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "platform/rope/RopeTypes.h"

struct ActorContactInfo {
    int32_t ThisRopeIndex = 0;
    int32_t OtherRopeIndex = 0;

    ActorContactInfo() = default;
    ActorContactInfo(int32_t thisRope, int32_t otherRope)
        : ThisRopeIndex(thisRope), OtherRopeIndex(otherRope) {}
    friend bool operator==(const ActorContactInfo&, const ActorContactInfo&) = default;
};

// Few pairs per report, so a list searched by key keeps the filing order and needs no ordering of keys.
using FiledContacts = std::vector<std::pair<ActorContactInfo, std::vector<platform::RopeContact>>>;

struct TangleRule {
    TangleRule() = delete;

    static constexpr float kCloseDistance = 0.04f;  // world units between the surfaces
    static constexpr float kPointDistance =
        0.5f;  // world units: contacts of one pair closer than this are compared
    static constexpr float kOppositeAngle = 120;  // degrees between normals that make a tangle

    struct Result {
        std::vector<int32_t> CollidingActors;  // rope numbers, two per tangled pair, in filing order
        float MaxAngle = 0;                    // largest angle compared, over all pairs, degrees
        int CloseContacts = 0;                 // contacts filed
    };

    // Whether a contact between rope `thisRope` and rope `otherRope` is filed (0 names no rope).
    static bool Counts(int32_t thisRope, int32_t otherRope, const platform::RopeContact& contact);
    // Files a counted contact under its pair.
    static void File(FiledContacts& filed, int32_t thisRope, int32_t otherRope,
                     const platform::RopeContact& contact);
    // The pairs found tangled among filed contacts.
    static Result Judge(const FiledContacts& filed);
    // The whole rule on one report; `ropeOf(particle)` is the rope number owning a particle, 0 for none.
    static Result Apply(std::span<const platform::RopeContact> contacts,
                        const std::function<int32_t(int32_t particle)>& ropeOf);
};
