#pragma once
// Triangle meshes on the CPU, and the procedural shapes the game is drawn with.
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
    Custom,    // the renderer's own MeshPtr
    Cube,      // unit cube centred on the origin
    Sphere,    // diameter 1
    Cylinder,  // diameter 1, height 1 along y, centred
    Torus,     // ring in the xz plane: centre radius 0.5, tube radius 0.12
    Quad,      // 1 x 1 in the xz plane facing +y
    Board,     // rounded slab 1 x 1 in xz, 0.1 thick, top face at y = 0
    // Along +z so that they stand upright under the game's rod rotation (-90 degrees about x):
    Rod,       // post of diameter 1 and length 1 (z 0..1) with a rounded top
    Handle,    // rope end plug: rounded cylinder, diameter 1, length 0.7 (z -0.35..0.35)
    Padlock,   // locked handle look: a body with a shackle on top (+z), about 1 wide
    SlotRing,  // flat ring of outer diameter 1 in the xy plane (around a rod)
    Link,      // chain link: an oval ring in the yz plane, 1 long along z, 0.6 across along y
};

// The shared mesh of a kind, built once (null for Custom).
MeshPtr BuiltinMesh(MeshKind kind);

// Builders, also used by tests and tools.
MeshData MakeCube();
MeshData MakeSphere(float radius, int rings, int segments);
MeshData MakeCylinder(float radius, float height, int segments, bool caps = true);
MeshData MakeTorus(float majorRadius, float minorRadius, int majorSegments, int minorSegments);
MeshData MakeRoundedSlab(float width, float depth, float thickness, float cornerRadius, int cornerSegments);

}  // namespace platform
