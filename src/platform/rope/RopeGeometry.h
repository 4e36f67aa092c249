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

// Closest points between segments [p1, p1 + d1] and [p2, p2 + d2]: parameters s and t in [0, 1].
// Parallel segments take the middle of their overlap, so the contact does not flicker between the ends.
inline void ClosestSegmentSegment(const glm::vec3& p1, const glm::vec3& d1, const glm::vec3& p2,
                                  const glm::vec3& d2, float& s, float& t) {
    const glm::vec3 r = p1 - p2;
    const float a = glm::dot(d1, d1);
    const float e = glm::dot(d2, d2);
    const float f = glm::dot(d2, r);
    const float eps = 1e-12f;
    if (a <= eps && e <= eps) {
        s = t = 0.0f;
        return;
    }
    if (a <= eps) {
        s = 0.0f;
        t = Clamp01(f / e);
        return;
    }
    const float c = glm::dot(d1, r);
    if (e <= eps) {
        t = 0.0f;
        s = Clamp01(-c / a);
        return;
    }
    const float b = glm::dot(d1, d2);
    const float denom = a * e - b * b;
    if (denom > 1e-6f * a * e) {
        s = Clamp01((b * f - c * e) / denom);
    } else {
        // Nearly parallel: project the middle of segment 2 onto segment 1, then back.
        s = Clamp01(glm::dot(p2 + 0.5f * d2 - p1, d1) / a);
    }
    t = (b * s + f) / e;
    if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
    } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
    }
}

}  // namespace platform::rope_detail
