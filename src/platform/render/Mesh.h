#pragma once
// Triangle meshes on the CPU, and shape builders from parameters (box, sphere, cylinder, torus, rounded
// slab, surfaces of revolution). The game's own pieces (rods, handles, padlocks ...) are built from these
// on the game side and handed to a MeshRenderer as a MeshPtr.
//
// Winding: triangles are counter-clockwise seen from outside with the usual right-hand rule, so
// cross(b - a, c - a) points out of the surface. The renderer culls with that convention.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;
    Vec3 boundsMin{0}, boundsMax{0};
    // Bumped whenever the contents change, so the GPU copy is refreshed.
    uint64_t version = 1;

    void Clear();
    uint32_t AddVertex(const Vec3& p, const Vec3& n, const Vec2& uv = Vec2(0));
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    void ComputeBounds();
    // Appends another mesh moved by `m` (normals by its rotation part).
    void Append(const MeshData& other, const Mat4& m);
};

using MeshPtr = std::shared_ptr<const MeshData>;

enum class MeshKind : uint8_t {
    Custom,    // a MeshPtr of the caller's own
    Cube,      // unit cube centred on the origin
    Sphere,    // diameter 1
    Cylinder,  // diameter 1, height 1 along y, centred
    Torus,     // ring in the xz plane: centre radius 0.5, tube radius 0.12
    Quad,      // 1 x 1 in the xz plane facing +y
};

// The shared mesh of a kind, built once (null for Custom).
MeshPtr BuiltinMesh(MeshKind kind);

// Builders, also used by tests and tools.
MeshData MakeCube();
MeshData MakeSphere(float radius, int rings, int segments);
MeshData MakeCylinder(float radius, float height, int segments, bool caps = true);
MeshData MakeTorus(float majorRadius, float minorRadius, int majorSegments, int minorSegments);
// A slab whose outline is a rounded rectangle in xz, top face at y = 0 with a bevelled rim.
MeshData MakeRoundedSlab(float width, float depth, float thickness, float cornerRadius, int cornerSegments);

// A point of a profile turned about +y: its radius, height, and its surface normal (radial, up).
struct ProfilePoint {
    float r, y;
    Vec2 n;  // (radial, up)
};
// Appends the surface of revolution of a profile (running upwards) about +y, in `segments` steps.
void AppendRevolved(MeshData& m, const std::vector<ProfilePoint>& profile, int segments);

}  // namespace platform
