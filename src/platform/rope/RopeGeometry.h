#pragma once
// Closest points between segments, the one piece of geometry the rope contacts need.

#include <glm/glm.hpp>

namespace platform::rope_detail {

inline float Clamp01(float t) {
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Parameter of the point of segment [a, a + d] closest to q.
inline float ClosestOnSegment(const glm::vec3& a, const glm::vec3& d, const glm::vec3& q) {
    float dd = glm::dot(d, d);
    if (dd <= 1e-12f) return 0.0f;
    return Clamp01(glm::dot(q - a, d) / dd);
}

// Closest points between segments [p1, p1 + d1] and [p2, p2 + d2]: parameters s and t in [0, 1]. invA and
// invE are 1 / |d1|^2 and 1 / |d2|^2 (0 for a segment of no length).
//
// Written without branches, as alternating projections: the unconstrained closest s, clamped; the t closest
// to that point, clamped; the s closest to that one, clamped. For two segments this lands on the exact pair
// whenever at most one parameter is clamped, and otherwise on a pair at least as close as the textbook
// branchy answer's. Parallel segments take the middle of segment 2's projection, so the contact does not
// flicker between the ends. Rejected: the branchy textbook version, three dependent divisions and four
// mispredicted branches per call, on a path that runs for every candidate pair of every substep.
// Always inlined: its callers are the contact loops, where a call costs as much as half the work.
[[gnu::always_inline]] inline void ClosestSegmentSegment(const glm::vec3& p1, const glm::vec3& d1, float invA,
                                                         const glm::vec3& p2, const glm::vec3& d2, float invE,
                                                         float& s, float& t) {
    const glm::vec3 r = p1 - p2;
    const float a = glm::dot(d1, d1);
    const float e = glm::dot(d2, d2);
    const float b = glm::dot(d1, d2);
    const float c = glm::dot(d1, r);
    const float f = glm::dot(d2, r);
    const float denom = a * e - b * b;
    const bool skew = denom > 1e-6f * a * e;
    const float unconstrained = skew ? (b * f - c * e) / denom : glm::dot(p2 + 0.5f * d2 - p1, d1) * invA;
    s = Clamp01(unconstrained);
    t = Clamp01((b * s + f) * invE);
    s = Clamp01((b * t - c) * invA);
}

inline float InverseLength2(const glm::vec3& d) {
    const float a = glm::dot(d, d);
    return a > 1e-12f ? 1.0f / a : 0.0f;
}

[[gnu::always_inline]] inline void ClosestSegmentSegment(const glm::vec3& p1, const glm::vec3& d1,
                                                         const glm::vec3& p2, const glm::vec3& d2, float& s,
                                                         float& t) {
    ClosestSegmentSegment(p1, d1, InverseLength2(d1), p2, d2, InverseLength2(d2), s, t);
}

// A unit normal for two links whose axes cross exactly: perpendicular to both, pointing up where possible.
inline glm::vec3 CrossingNormal(const glm::vec3& da, const glm::vec3& db) {
    glm::vec3 n = glm::cross(da, db);
    const float len = glm::length(n);
    if (len < 1e-9f) return glm::vec3(0, 1, 0);
    n /= len;
    return n.y < 0 ? -n : n;
}

}  // namespace platform::rope_detail
