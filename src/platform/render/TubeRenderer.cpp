#include "platform/render/TubeRenderer.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace platform {

namespace {
Vec3 CatmullRom(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}
Vec3 AnyPerpendicular(const Vec3& t) {
    const Vec3 a = std::abs(t.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    return glm::normalize(glm::cross(t, a));
}
}  // namespace

void TubeRenderer::SetCentreLine(std::span<const Vec3> points, float radius) {
    mRadius = radius;
    mMesh.positions.clear();
    mMesh.normals.clear();
    mMesh.uvs.clear();
    mMesh.indices.clear();
    ++mMesh.version;

    // Smooth the line; drop points that sit on top of the previous one (they have no direction).
    mSmooth.clear();
    const int sub = subdivisions < 1 ? 1 : subdivisions;
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const Vec3& p0 = points[i == 0 ? 0 : i - 1];
        const Vec3& p3 = points[i + 2 < n ? i + 2 : n - 1];
        for (int k = 0; k < sub; ++k) {
            const Vec3 p = CatmullRom(p0, points[i], points[i + 1], p3, static_cast<float>(k) / sub);
            if (mSmooth.empty() || glm::distance(mSmooth.back(), p) > 1e-6f) mSmooth.push_back(p);
        }
    }
    if (n > 0 && (mSmooth.empty() || glm::distance(mSmooth.back(), points[n - 1]) > 1e-6f))
        mSmooth.push_back(points[n - 1]);
    const size_t m = mSmooth.size();
    if (m < 2 || radius <= 0) {
        mMesh.ComputeBounds();
        return;
    }

    const int sides_ = sides < 3 ? 3 : sides;
    const float twoPi = glm::two_pi<float>();
    Vec3 tangent = glm::normalize(mSmooth[1] - mSmooth[0]);
    Vec3 normal = AnyPerpendicular(tangent);
    float along = 0;

    auto ring = [&](const Vec3& centre, const Vec3& t, const Vec3& nrm, float v) {
        const Vec3 b = glm::cross(t, nrm);
        for (int s = 0; s <= sides_; ++s) {
            const float a = twoPi * s / sides_;
            const Vec3 dir = nrm * std::cos(a) + b * std::sin(a);
            mMesh.AddVertex(centre + dir * radius, dir, Vec2(static_cast<float>(s) / sides_, v));
        }
    };
    // Round caps: rings of a half sphere, the outermost collapsed onto the pole so the end is closed.
    const int capRings = 2;
    auto cap = [&](const Vec3& centre, const Vec3& t, const Vec3& nrm, bool atStart) {
        const Vec3 b = glm::cross(t, nrm);
        const Vec3 out = atStart ? -t : t;
        for (int r = capRings; r >= 1; --r) {
            // r = capRings is the pole; r = 1 is next to the body ring.
            const int rr = atStart ? r : capRings + 1 - r;
            const float phi = glm::half_pi<float>() * rr / capRings;
            for (int s = 0; s <= sides_; ++s) {
                const float a = twoPi * s / sides_;
                const Vec3 radial = nrm * std::cos(a) + b * std::sin(a);
                const Vec3 dir = radial * std::cos(phi) + out * std::sin(phi);
                mMesh.AddVertex(centre + dir * radius, dir, Vec2(static_cast<float>(s) / sides_, 0));
            }
        }
    };

    cap(mSmooth[0], tangent, normal, true);
    for (size_t i = 0; i < m; ++i) {
        Vec3 t;
        if (i == 0)
            t = mSmooth[1] - mSmooth[0];
        else if (i + 1 == m)
            t = mSmooth[i] - mSmooth[i - 1];
        else
            t = mSmooth[i + 1] - mSmooth[i - 1];
        const float len = glm::length(t);
        t = len > 1e-9f ? t / len : tangent;
        // Parallel transport: remove the new tangent's part from the previous normal.
        Vec3 nn = normal - t * glm::dot(normal, t);
        normal = glm::length(nn) > 1e-6f ? glm::normalize(nn) : AnyPerpendicular(t);
        tangent = t;
        if (i > 0) along += glm::distance(mSmooth[i], mSmooth[i - 1]);
        ring(mSmooth[i], t, normal, along);
    }
    cap(mSmooth[m - 1], tangent, normal, false);

    // Every ring (caps included) is one strip; join consecutive rings.
    const uint32_t row = static_cast<uint32_t>(sides_ + 1);
    const uint32_t rings = static_cast<uint32_t>(mMesh.positions.size()) / row;
    for (uint32_t r = 0; r + 1 < rings; ++r)
        for (uint32_t s = 0; s < static_cast<uint32_t>(sides_); ++s) {
            const uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            // The ring turns from normal towards cross(t, normal); with the tangent as the ring axis, (a, b,
            // c) winds outwards.
            mMesh.AddTriangle(a, b, c);
            mMesh.AddTriangle(b, d, c);
        }
    mMesh.ComputeBounds();
}

}  // namespace platform
