#pragma once
// Checks a mesh of any shape: well formed, wound outwards, closed where it should be, inside its bounds.
// Shared by the runtime's shape tests and the game's piece tests.

#include <gtest/gtest.h>

#include "platform/render/Mesh.h"

namespace mesh_checks {

// Area-weighted sum of face normals: zero for a closed surface, whatever its shape.
inline platform::Vec3 NormalSum(const platform::MeshData& m) {
    platform::Vec3 s(0);
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const platform::Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                             c = m.positions[m.indices[i + 2]];
        s += glm::cross(b - a, c - a) * 0.5f;
    }
    return s;
}

// Fraction of non-degenerate triangles whose winding agrees with their vertex normals.
inline float OutwardFraction(const platform::MeshData& m) {
    int good = 0, total = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint32_t ia = m.indices[i], ib = m.indices[i + 1], ic = m.indices[i + 2];
        const platform::Vec3 face =
            glm::cross(m.positions[ib] - m.positions[ia], m.positions[ic] - m.positions[ia]);
        if (glm::length(face) < 1e-6f) continue;  // slivers at poles and creases
        const platform::Vec3 n = m.normals[ia] + m.normals[ib] + m.normals[ic];
        ++total;
        if (glm::dot(face, n) > 0) ++good;
    }
    return total ? static_cast<float>(good) / total : 0;
}

inline void ExpectWellFormedAndWoundOutwards(const platform::MeshPtr& m, bool closed) {
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->indices.empty());
    ASSERT_EQ(m->positions.size(), m->normals.size());
    ASSERT_EQ(m->indices.size() % 3, 0u);
    for (uint32_t i : m->indices) ASSERT_LT(i, m->positions.size());
    for (const platform::Vec3& n : m->normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f);
    // Every triangle faces the way its normals say: an inside-out shape fails here.
    EXPECT_EQ(OutwardFraction(*m), 1.0f);
    if (closed) {
        const platform::Vec3 s = NormalSum(*m);
        EXPECT_LT(glm::length(s), 1e-3f) << "a hole in the surface";
    }
    // Bounds enclose every vertex.
    for (const platform::Vec3& p : m->positions) {
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(p, m->boundsMin - 1e-5f)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(p, m->boundsMax + 1e-5f)));
    }
}

}  // namespace mesh_checks
