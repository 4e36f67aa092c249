/*
 * Turns a rope's particle positions into oriented geometry: one rotation per particle, a smooth
 * center line with radii and normals, or a row of evenly spaced chain link poses. The three
 * builders share the same helpers: a tangent comes from position differences, the first normal
 * from world up, and later normals from the one before. That makes each result depend on its
 * predecessor, so points must be processed in rope order. Nothing is kept between calls; output
 * vectors are resized or cleared first.
 */
#include "platform/rope/RopeFrames.h"

#include <algorithm>
#include <cmath>

namespace platform::rope_detail {
namespace {

glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
    // The fallback is returned as given, so callers must pass a unit vector.
    float len = glm::length(v);
    return len > 1e-9f ? v / len : fallback;
}

// A unit vector perpendicular to t, as close to the world up as possible.
glm::vec3 StartNormal(const glm::vec3& t) {
    glm::vec3 up(0, 1, 0);
    glm::vec3 n = up - t * glm::dot(up, t);
    // A nearly vertical tangent leaves almost nothing of up after projection, so world X is
    // projected instead. For t = (0, 1, 0), n is zero and becomes (1, 0, 0).
    if (glm::length(n) < 1e-3f) n = glm::vec3(1, 0, 0) - t * t.x;
    return SafeNormalize(n, glm::vec3(1, 0, 0));
}

// Carries normal n from a frame at point a with tangent ta to point b with tangent tb without twisting it.
glm::vec3 TransportNormal(const glm::vec3& n, const glm::vec3& a, const glm::vec3& ta, const glm::vec3& b,
                          const glm::vec3& tb) {
    // Double reflection: the first mirrors normal and tangent across the plane halfway between a
    // and b, the second maps the mirrored tangent onto tb. On a straight run the tangent flips to
    // -ta and back, and n comes out unchanged.
    glm::vec3 v1 = b - a;
    float c1 = glm::dot(v1, v1);
    glm::vec3 rL = n;
    glm::vec3 tL = ta;
    if (c1 > 1e-14f) {
        rL = n - (2.0f / c1) * glm::dot(v1, n) * v1;
        tL = ta - (2.0f / c1) * glm::dot(v1, ta) * v1;
    }
    glm::vec3 v2 = tb - tL;
    float c2 = glm::dot(v2, v2);
    glm::vec3 r = c2 > 1e-14f ? rL - (2.0f / c2) * glm::dot(v2, rL) * v2 : rL;
    // Keep it exactly perpendicular despite rounding.
    return SafeNormalize(r - tb * glm::dot(r, tb), StartNormal(tb));
}

glm::quat FrameRotation(const glm::vec3& tangent, const glm::vec3& normal) {
    // Local X is side, Y is normal and Z is tangent. This cross order keeps the matrix
    // right-handed, which quat_cast needs.
    glm::vec3 side = glm::cross(normal, tangent);
    return glm::normalize(glm::quat_cast(glm::mat3(side, normal, tangent)));
}

// Tangent at particle i: central difference inside, one-sided at the ends.
glm::vec3 ParticleTangent(std::span<const glm::vec3> x, size_t i, const glm::vec3& fallback) {
    // A single particle gives a == b and so the fallback. An empty span would wrap size() - 1, so
    // callers must rule it out.
    size_t a = i > 0 ? i - 1 : 0;
    size_t b = std::min(i + 1, x.size() - 1);
    return SafeNormalize(x[b] - x[a], fallback);
}

}  // namespace

void ParallelTransportFrames(std::span<const glm::vec3> x, std::vector<glm::quat>& out) {
    out.resize(x.size());
    if (x.empty()) return;
    glm::vec3 t = ParticleTangent(x, 0, glm::vec3(0, 0, 1));
    glm::vec3 n = StartNormal(t);
    out[0] = FrameRotation(t, n);
    for (size_t i = 1; i < x.size(); ++i) {
        glm::vec3 ti = ParticleTangent(x, i, t);
        // t must still hold the previous particle's tangent here; it is updated only afterwards.
        n = TransportNormal(n, x[i - 1], t, x[i], ti);
        t = ti;
        out[i] = FrameRotation(t, n);
    }
}

void BuildCenterLine(std::span<const glm::vec3> x, std::span<const float> radius, int subdivisions,
                     std::vector<RopeCenterPoint>& out) {
    out.clear();
    const size_t n = x.size();
    if (n < 2) return;
    const int k = std::max(1, subdivisions);
    // The index is signed because the first segment asks for -1.
    auto at = [&](long i) {
        // Mirror the ends so the curve starts and ends heading along the first and last links.
        if (i < 0) return 2.0f * x[0] - x[1];
        if (i >= static_cast<long>(n)) return 2.0f * x[n - 1] - x[n - 2];
        return x[static_cast<size_t>(i)];
    };
    for (size_t seg = 0; seg + 1 < n; ++seg) {
        const glm::vec3 p0 = at(static_cast<long>(seg) - 1), p1 = x[seg], p2 = x[seg + 1],
                        p3 = at(static_cast<long>(seg) + 2);
        // Each segment leaves out its end point, which the next one emits as its start; only the
        // last adds u = 1. Four particles with k = 3 give 3 + 3 + 4 = 10 points.
        const int count = seg + 2 == n ? k + 1 : k;
        for (int j = 0; j < count; ++j) {
            float u = static_cast<float>(j) / static_cast<float>(k);
            float u2 = u * u, u3 = u2 * u;
            // Catmull-Rom curve: it passes through p1 at u = 0 and p2 at u = 1. The tangent below
            // is its derivative.
            glm::vec3 pos =
                0.5f * ((2.0f * p1) + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                        (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
            glm::vec3 d = 0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u +
                                  3.0f * (3.0f * p1 - p0 - 3.0f * p2 + p3) * u2);
            RopeCenterPoint c;
            c.position = pos;
            c.tangent = SafeNormalize(d, SafeNormalize(p2 - p1, glm::vec3(0, 0, 1)));
            // A non-empty radius span needs an entry for every particle.
            c.radius = radius.empty() ? 0.0f : radius[seg] + (radius[seg + 1] - radius[seg]) * u;
            out.push_back(c);
        }
    }
    out[0].normal = StartNormal(out[0].tangent);
    for (size_t i = 1; i < out.size(); ++i) {
        out[i].normal = TransportNormal(out[i - 1].normal, out[i - 1].position, out[i - 1].tangent,
                                        out[i].position, out[i].tangent);
    }
}

void BuildChainLinks(std::span<const glm::vec3> x, int count, const glm::vec3& scale,
                     std::vector<RopeLinkPose>& out) {
    out.clear();
    const size_t n = x.size();
    if (n < 2 || count < 1) return;
    // Arc length at each particle.
    float total = 0.0f;
    std::vector<float> arc(n, 0.0f);
    for (size_t i = 1; i < n; ++i) {
        total += glm::length(x[i] - x[i - 1]);
        arc[i] = total;
    }
    size_t seg = 1;
    // seg persists between calls and only moves forward, so s must not decrease. With arc = {0, 1,
    // 3} and two links, s = 1.5 moves to seg 2 and t = 0.25.
    auto pointAt = [&](float s) {
        while (seg + 1 < n && arc[seg] < s) ++seg;
        float len = arc[seg] - arc[seg - 1];
        float t = len > 0 ? (s - arc[seg - 1]) / len : 0.0f;
        return glm::mix(x[seg - 1], x[seg], std::clamp(t, 0.0f, 1.0f));
    };
    glm::vec3 start = x[0];
    glm::vec3 up(0.0f);
    glm::vec3 prevForward(0.0f);
    for (int j = 0; j < count; ++j) {
        glm::vec3 end = pointAt(total * static_cast<float>(j + 1) / static_cast<float>(count));
        glm::vec3 forward =
            SafeNormalize(end - start, j > 0 ? prevForward : SafeNormalize(x[1] - x[0], {0, 0, 1}));
        up = j == 0 ? StartNormal(forward) : TransportNormal(up, start, prevForward, start, forward);
        RopeLinkPose pose;
        pose.position = 0.5f * (start + end);
        glm::quat frame = FrameRotation(forward, up);
        // Odd links get a quarter turn about their own length, so neighbors interlock. Multiplying
        // on the right applies it in the link's local axes.
        pose.rotation = (j & 1) ? frame * glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1)) : frame;
        pose.scale = scale;
        out.push_back(pose);
        prevForward = forward;
        start = end;
    }
}

}  // namespace platform::rope_detail
