// Index of this file:
// [SECTION] MeshData
// [SECTION] Shape builders
// [SECTION] Built-in meshes

#include "platform/render/Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace platform {

namespace {
constexpr float kPi = glm::pi<float>();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] MeshData
// ---------------------------------------------------------------------------------------------------------

void MeshData::Clear() {
    positions.clear();
    normals.clear();
    uvs.clear();
    indices.clear();
    // Clear and Append raise version, while AddVertex and AddTriangle leave it as it is, so a
    // change made with those alone does not show in it.
    ++version;
}

uint32_t MeshData::AddVertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    return static_cast<uint32_t>(positions.size() - 1);
}

void MeshData::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void MeshData::ComputeBounds() {
    // An empty mesh gets a zero box at the origin. Adding or appending vertices does not update
    // the box, so the Make functions call this last.
    if (positions.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    boundsMin = boundsMax = positions[0];
    for (const Vec3& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

void MeshData::Append(const MeshData& other, const Mat4& m) {
    const uint32_t base = static_cast<uint32_t>(positions.size());
    // The inverse transpose keeps normals perpendicular to a surface stretched unevenly: under a
    // scale of (2, 1, 1) the direction (1, 1, 0) turns into (0.5, 1, 0) before it is normalised.
    // The matrix must therefore be invertible.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    for (size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(Vec3(m * Vec4(other.positions[i], 1)));
        normals.push_back(glm::normalize(nm * other.normals[i]));
        uvs.push_back(other.uvs.empty() ? Vec2(0) : other.uvs[i]);
    }
    for (uint32_t i : other.indices) indices.push_back(base + i);
    ++version;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Shape builders
// ---------------------------------------------------------------------------------------------------------

MeshData MakeCube() {
    MeshData m;
    // Each face: normal n, with tangents u, v where cross(u, v) = n so the quad winds outwards.
    const std::array<Vec3, 6> normals = {Vec3(1, 0, 0),  Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                         Vec3(0, -1, 0), Vec3(0, 0, 1),  Vec3(0, 0, -1)};
    for (const Vec3& n : normals) {
        // The helper axis must not be parallel to n, or the cross product would be zero, so the
        // top and bottom faces start from z. For n = (1, 0, 0) this ends with u = (0, 0, -1) and v
        // = (0, 1, 0).
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        u = glm::cross(u, n);  // perpendicular to n
        const Vec3 v = glm::cross(n, u);
        // cross(u, v) = cross(u, cross(n, u)) = n
        const Vec3 c = n * 0.5f;
        // Each face owns its four corners, 24 vertices in all, because a shared corner could hold
        // just one normal and the edges would shade round.
        uint32_t a = m.AddVertex(c - u * 0.5f - v * 0.5f, n, {0, 0});
        uint32_t b = m.AddVertex(c + u * 0.5f - v * 0.5f, n, {1, 0});
        uint32_t d = m.AddVertex(c + u * 0.5f + v * 0.5f, n, {1, 1});
        uint32_t e = m.AddVertex(c - u * 0.5f + v * 0.5f, n, {0, 1});
        m.AddTriangle(a, b, d);
        m.AddTriangle(a, d, e);
    }
    m.ComputeBounds();
    return m;
}

MeshData MakeSphere(float radius, int rings, int segments) {
    MeshData m;
    for (int i = 0; i <= rings; ++i) {
        const float t = static_cast<float>(i) / rings;
        const float phi = t * kPi;  // 0 at the top (+y)
        // The last column repeats the first one's position with s = 1 instead of 0; without it the
        // picture would run backwards across the final segment.
        for (int j = 0; j <= segments; ++j) {
            const float s = static_cast<float>(j) / segments;
            const float th = s * 2 * kPi;
            const Vec3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            m.AddVertex(n * radius, n, {s, t});
        }
    }
    const int row = segments + 1;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // With 20 segments a row is 21 vertices, so cell (1, 2) has a = 23, b = 24, c = 44, d
            // = 45. At the poles a row shrinks to one point, leaving one triangle of each cell
            // there without area.
            uint32_t a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // Seen from outside with theta growing clockwise from +y, (a, b, c) winds outwards.
            m.AddTriangle(a, b, c);
            m.AddTriangle(b, d, c);
        }
    m.ComputeBounds();
    return m;
}

void AppendRevolved(MeshData& m, const std::vector<ProfilePoint>& profile, int segments) {
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    // Each profile point becomes a ring of segments + 1 vertices, with p.n.x pointing away from
    // the axis and p.n.y up. The profile needs at least two points, since the second uv coordinate
    // is divided by size - 1, and its normals must not be zero.
    for (size_t i = 0; i < profile.size(); ++i) {
        const ProfilePoint& p = profile[i];
        for (int j = 0; j <= segments; ++j) {
            const float th = 2 * kPi * j / segments;
            const Vec3 dir(std::cos(th), 0, std::sin(th));
            const Vec3 n = glm::normalize(dir * p.n.x + Vec3(0, p.n.y, 0));
            m.AddVertex(dir * p.r + Vec3(0, p.y, 0), n,
                        {static_cast<float>(j) / segments, static_cast<float>(i) / (profile.size() - 1)});
        }
    }
    const uint32_t row = segments + 1;
    for (uint32_t i = 0; i + 1 < profile.size(); ++i)
        for (int j = 0; j < segments; ++j) {
            uint32_t a = base + i * row + j, b = a + 1, c = a + row, d = c + 1;
            // Profile runs upwards; theta turns from +x towards +z, so (a, c, b) faces outwards.
            m.AddTriangle(a, c, b);
            m.AddTriangle(b, c, d);
        }
}

MeshData MakeCylinder(float radius, float height, int segments, bool caps) {
    MeshData m;
    const float h = height / 2;
    std::vector<ProfilePoint> side = {{radius, -h, {1, 0}}, {radius, h, {1, 0}}};
    AppendRevolved(m, side, segments);
    if (caps) {
        // The caps repeat the rim points with vertical normals, which keeps the rim sharp. Point
        // order sets the facing: the top runs from rim to axis and the bottom from axis to rim, so
        // AppendRevolved's fixed winding faces up and down.
        std::vector<ProfilePoint> top = {{radius, h, {0, 1}}, {0, h, {0, 1}}};
        AppendRevolved(m, top, segments);
        std::vector<ProfilePoint> bottom = {{0, -h, {0, -1}}, {radius, -h, {0, -1}}};
        AppendRevolved(m, bottom, segments);
    }
    m.ComputeBounds();
    return m;
}

MeshData MakeTorus(float majorRadius, float minorRadius, int majorSegments, int minorSegments) {
    MeshData m;
    for (int i = 0; i <= majorSegments; ++i) {
        const float u = 2 * kPi * i / majorSegments;
        const Vec3 dir(std::cos(u), 0, std::sin(u));
        for (int j = 0; j <= minorSegments; ++j) {
            const float v = 2 * kPi * j / minorSegments;
            // n points from the middle of the tube to its surface, so it serves as both offset
            // direction and unit normal.
            const Vec3 n = dir * std::cos(v) + Vec3(0, std::sin(v), 0);
            m.AddVertex(dir * majorRadius + n * minorRadius, n,
                        {static_cast<float>(i) / majorSegments, static_cast<float>(j) / minorSegments});
        }
    }
    const int row = minorSegments + 1;
    for (int i = 0; i < majorSegments; ++i)
        for (int j = 0; j < minorSegments; ++j) {
            uint32_t a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            m.AddTriangle(a, b, c);
            m.AddTriangle(b, d, c);
        }
    m.ComputeBounds();
    return m;
}

MeshData MakeRoundedSlab(float width, float depth, float thickness, float cornerRadius, int cornerSegments) {
    // Outline: a rounded rectangle in xz; the top at y = 0 with a rounded edge, straight sides below.
    MeshData m;
    // Corner centres lie cornerRadius in from the sides: width 2 and radius 0.25 give hx = 0.75.
    // The radius must not exceed half the smaller side, or the centres swap over.
    const float hx = width / 2 - cornerRadius, hz = depth / 2 - cornerRadius;
    std::vector<Vec3> outline;  // directions from the corner centres, counter-clockwise seen from +y
    std::vector<Vec3> centres;
    const std::array<Vec3, 4> cs = {Vec3(hx, 0, -hz), Vec3(-hx, 0, -hz), Vec3(-hx, 0, hz), Vec3(hx, 0, hz)};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= cornerSegments; ++k) {
            // Each corner sweeps a quarter turn with both ends included, so 4 segments give 20
            // outline points; the straight sides span from one corner's last point to the next
            // one's first. cornerSegments must be at least 1.
            const float a = -kPi / 2 * c - kPi / 2 * k / cornerSegments;  // clockwise in x-z = ccw from +y
            outline.push_back(Vec3(std::cos(a), 0, std::sin(a)));
            centres.push_back(cs[c]);
        }
    const size_t n = outline.size();
    // Capping at half the thickness keeps the rounded edge above the bottom: radius 0.2 and
    // thickness 0.1 give min(0.1, 0.05) = 0.05.
    const float bevel = std::min(cornerRadius * 0.5f, thickness * 0.5f);
    // Rings from the top centre outwards and down: (inset, height, normal tilt).
    struct RingDef {
        float inset, y;
        float nUp, nOut;
    };
    std::vector<RingDef> rings;
    rings.push_back({cornerRadius, 0, 1, 0});  // top rim, flat
    for (int k = 0; k <= 4; ++k) {
        const float a = kPi / 2 * k / 4;
        // A quarter circle: k = 0 lies at inset bevel facing up, k = 4 at inset 0 and depth bevel
        // facing out. Halfway, inset and drop are both about 0.29 of bevel.
        rings.push_back({bevel * (1 - std::sin(a)), -bevel * (1 - std::cos(a)), std::cos(a), std::sin(a)});
    }
    rings.push_back({0, -thickness, 0, 1});
    const uint32_t centre = m.AddVertex(Vec3(0), Vec3(0, 1, 0), {0.5f, 0.5f});
    std::vector<uint32_t> prev;
    for (size_t r = 0; r < rings.size(); ++r) {
        std::vector<uint32_t> cur;
        for (size_t i = 0; i < n; ++i) {
            const float rad = cornerRadius - rings[r].inset;
            const Vec3 p = centres[i] + outline[i] * (r == 0 ? 0.0f : rad) + Vec3(0, rings[r].y, 0);
            const Vec3 pp = r == 0 ? centres[i] : p;
            const Vec3 nn = glm::normalize(Vec3(0, rings[r].nUp, 0) + outline[i] * rings[r].nOut);
            cur.push_back(m.AddVertex(pp, nn, {pp.x / width + 0.5f, pp.z / depth + 0.5f}));
        }
        if (r == 0) {
            // Ring 0 sits on the corner centres, so this fan fills the inner rectangle; its
            // triangles within one corner have no area.
            for (size_t i = 0; i < n; ++i) m.AddTriangle(centre, cur[(i + 1) % n], cur[i]);
        } else {
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                m.AddTriangle(prev[i], prev[j], cur[i]);
                m.AddTriangle(prev[j], cur[j], cur[i]);
            }
        }
        prev = cur;
    }
    // Bottom face.
    const uint32_t bottom = m.AddVertex(Vec3(0, -thickness, 0), Vec3(0, -1, 0));
    std::vector<uint32_t> ring;
    // The last ring is copied because its own normals point outwards, while the bottom needs them
    // facing down.
    for (size_t i = 0; i < n; ++i) ring.push_back(m.AddVertex(m.positions[prev[i]], Vec3(0, -1, 0)));
    for (size_t i = 0; i < n; ++i) m.AddTriangle(bottom, ring[i], ring[(i + 1) % n]);
    // The outline runs clockwise seen from above, so every triangle above was laid inside-out: turn them.
    for (size_t i = 0; i < m.indices.size(); i += 3) std::swap(m.indices[i + 1], m.indices[i + 2]);
    m.ComputeBounds();
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Built-in meshes
// ---------------------------------------------------------------------------------------------------------

namespace {
MeshData MakeQuad() {
    MeshData m;
    const Vec3 n(0, 1, 0);
    uint32_t a = m.AddVertex({-0.5f, 0, -0.5f}, n, {0, 0});
    uint32_t b = m.AddVertex({0.5f, 0, -0.5f}, n, {1, 0});
    uint32_t c = m.AddVertex({0.5f, 0, 0.5f}, n, {1, 1});
    uint32_t d = m.AddVertex({-0.5f, 0, 0.5f}, n, {0, 1});
    // Seen from above, a, c, b runs counter-clockwise, matching the +y normal.
    m.AddTriangle(a, c, b);
    m.AddTriangle(a, d, c);
    m.ComputeBounds();
    return m;
}
}  // namespace

MeshPtr BuiltinMesh(MeshKind kind) {
    // Each kind is built on first request and then shared by later callers for the rest of the
    // run, hence the const data. An enum value of 6 or more returns null, so a kind added beyond
    // that needs a longer array as well as a case below.
    static std::array<MeshPtr, 6> cache;
    const size_t i = static_cast<size_t>(kind);
    if (kind == MeshKind::Custom || i >= cache.size()) return nullptr;
    if (cache[i]) return cache[i];
    MeshData m;
    switch (kind) {
        case MeshKind::Cube:
            m = MakeCube();
            break;
        case MeshKind::Sphere:
            m = MakeSphere(0.5f, 12, 20);
            break;
        case MeshKind::Cylinder:
            m = MakeCylinder(0.5f, 1, 20);
            break;
        case MeshKind::Torus:
            // The tube adds to the major radius, so this shape is 1.24 across where the others
            // measure 1.
            m = MakeTorus(0.5f, 0.12f, 28, 10);
            break;
        case MeshKind::Quad:
            m = MakeQuad();
            break;
        case MeshKind::Custom:
            break;
    }
    cache[i] = std::make_shared<const MeshData>(std::move(m));
    return cache[i];
}

}  // namespace platform
