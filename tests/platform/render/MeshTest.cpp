#include <gtest/gtest.h>

#include "platform/render/Mesh.h"

using namespace platform;

namespace {

// Area-weighted sum of face normals: zero for a closed surface, whatever its shape.
Vec3 NormalSum(const MeshData& m) {
    Vec3 s(0);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                   c = m.positions[m.indices[i + 2]];
        s += glm::cross(b - a, c - a) * 0.5f;
    }
    return s;
}

// Fraction of non-degenerate triangles whose winding agrees with their vertex normals.
float OutwardFraction(const MeshData& m) {
    int good = 0, total = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint32_t ia = m.indices[i], ib = m.indices[i + 1], ic = m.indices[i + 2];
        const Vec3 face = glm::cross(m.positions[ib] - m.positions[ia], m.positions[ic] - m.positions[ia]);
        if (glm::length(face) < 1e-6f) continue;  // slivers at poles and creases
        const Vec3 n = m.normals[ia] + m.normals[ib] + m.normals[ic];
        ++total;
        if (glm::dot(face, n) > 0) ++good;
    }
    return total ? static_cast<float>(good) / total : 0;
}

struct KindCase {
    MeshKind kind;
    const char* name;
    bool closed;
};

class BuiltinMeshTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(BuiltinMeshTest, IsWellFormedAndWoundOutwards) {
    const MeshPtr m = BuiltinMesh(GetParam().kind);
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->indices.empty());
    ASSERT_EQ(m->positions.size(), m->normals.size());
    ASSERT_EQ(m->indices.size() % 3, 0u);
    for (uint32_t i : m->indices) ASSERT_LT(i, m->positions.size());
    for (const Vec3& n : m->normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f);
    // Every triangle faces the way its normals say: an inside-out shape fails here.
    EXPECT_EQ(OutwardFraction(*m), 1.0f);
    if (GetParam().closed) {
        const Vec3 s = NormalSum(*m);
        EXPECT_LT(glm::length(s), 1e-3f) << "a hole in the surface";
    }
    // Bounds enclose every vertex.
    for (const Vec3& p : m->positions) {
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(p, m->boundsMin - 1e-5f)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(p, m->boundsMax + 1e-5f)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BuiltinMeshTest,
    ::testing::Values(KindCase{MeshKind::Cube, "Cube", true}, KindCase{MeshKind::Sphere, "Sphere", true},
                      KindCase{MeshKind::Cylinder, "Cylinder", true},
                      KindCase{MeshKind::Torus, "Torus", true}, KindCase{MeshKind::Quad, "Quad", false},
                      KindCase{MeshKind::Board, "Board", true}, KindCase{MeshKind::Rod, "Rod", true},
                      KindCase{MeshKind::Handle, "Handle", true},
                      KindCase{MeshKind::Padlock, "Padlock", false},
                      KindCase{MeshKind::SlotRing, "SlotRing", true}, KindCase{MeshKind::Link, "Link", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshTest, UprightShapesRunAlongZ) {
    // Rods and handles are modelled along +z so the game's -90 degree tilt about x stands them up.
    const MeshPtr rod = BuiltinMesh(MeshKind::Rod);
    EXPECT_NEAR(rod->boundsMin.z, 0.0f, 1e-4f);
    EXPECT_NEAR(rod->boundsMax.z, 1.0f, 1e-4f);
    EXPECT_NEAR(rod->boundsMax.x, 0.5f, 1e-3f);
    const MeshPtr handle = BuiltinMesh(MeshKind::Handle);
    EXPECT_GT(handle->boundsMax.z - handle->boundsMin.z, handle->boundsMax.y - handle->boundsMin.y - 0.4f);
    EXPECT_NEAR(handle->boundsMax.z, 0.35f, 1e-3f);
}

TEST(MeshTest, BoardTopIsAtZeroAndFlat) {
    const MeshPtr board = BuiltinMesh(MeshKind::Board);
    EXPECT_NEAR(board->boundsMax.y, 0.0f, 1e-5f);
    EXPECT_NEAR(board->boundsMin.y, -0.1f, 1e-5f);
    EXPECT_NEAR(board->boundsMax.x, 0.5f, 1e-4f);
    EXPECT_NEAR(board->boundsMin.z, -0.5f, 1e-4f);
}

}  // namespace
