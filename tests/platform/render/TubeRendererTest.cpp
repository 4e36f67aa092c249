/*
 * Checks the mesh a tube component builds around a centre line: its radius, closed ends, outward
 * winding, steady frames, buffer reuse and handling of degenerate input. Each test gets a fresh
 * world and component from the fixture, passes a line to SetCentreLine and then reads the result
 * through Mesh(). The checks rest on geometry, such as distances and summed areas, so they hold
 * without fixing a vertex layout, except where rings are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/TubeRenderer.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {

// Clamping t to the segment measures points beyond an end from that end, so round caps count as
// surface too: p = (1.05, 0, 0) against 0..1 on x gives t = 1 and distance 0.05. The ends must
// differ, or the division is 0 / 0.
float DistanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::distance(p, a + ab * t);
}

class TubeRendererTest : public ::testing::Test {
  protected:
    World world;
    // Declared after world because members initialise in order and the component is created
    // through it.
    TubeRenderer& tube = world.Create("Rope").AddComponent<TubeRenderer>();
};

TEST_F(TubeRendererTest, StraightLineGivesATubeOfTheRadius) {
    const std::vector<Vec3> line = {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    tube.SetCentreLine(line, 0.05f);
    const MeshData& m = tube.Mesh();
    ASSERT_FALSE(m.indices.empty());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const Vec3& p = m.positions[i];
        // Inside the capsule around the line, on its surface.
        const float d = DistanceToSegment(p, line.front(), line.back());
        EXPECT_NEAR(d, 0.05f, 1e-4f);
        EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f);
    }
    // The caps reach one radius past the line's ends, at 0 and 1.
    EXPECT_NEAR(m.boundsMin.x, -0.05f, 1e-4f);
    EXPECT_NEAR(m.boundsMax.x, 1.05f, 1e-4f);
}

TEST_F(TubeRendererTest, SurfaceIsClosedAndWoundOutwards) {
    // A rope draped over two rods: up, across, down, with a sharp-ish bend.
    std::vector<Vec3> line;
    for (int i = 0; i <= 24; ++i) {
        const float t = i / 24.0f;
        line.push_back(Vec3(t, 0.3f * std::sin(t * 3.14159f), 0.2f * std::sin(t * 9.0f)));
    }
    tube.SetCentreLine(line, 0.03f);
    const MeshData& m = tube.Mesh();
    Vec3 sum(0);
    int against = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
        const Vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        // Half the cross product is the triangle's area vector, and over a closed surface these
        // cancel. An open end would leave about pi * 0.03^2 = 0.0028, far above the limit.
        sum += face * 0.5f;
        // Slivers are left out because their direction is only rounding noise.
        if (glm::length(face) > 1e-10f && glm::dot(face, m.normals[a] + m.normals[b] + m.normals[c]) <= 0)
            ++against;
    }
    EXPECT_EQ(against, 0) << "faces wound against their normals (inside-out tube)";
    EXPECT_LT(glm::length(sum), 1e-4f) << "open ends or a seam";
}

TEST_F(TubeRendererTest, RingsDoNotTwistAlongACurve) {
    // Parallel transport: the first vertex of each ring turns smoothly; a flipping frame would jump.
    std::vector<Vec3> line;
    for (int i = 0; i <= 40; ++i) {
        const float a = i * 0.15f;
        line.push_back(Vec3(std::cos(a) * 0.4f, i * 0.01f, std::sin(a) * 0.4f));
    }
    tube.sides = 8;
    tube.SetCentreLine(line, 0.02f);
    const MeshData& m = tube.Mesh();
    // Eight sides plus the repeated seam vertex; change it together with tube.sides.
    const size_t row = 9;
    // Skip the cap rings at each end and compare successive body rings' seam normals.
    const size_t rings = m.positions.size() / row;
    for (size_t r = 4; r + 4 < rings; ++r) {
        const float d = glm::dot(m.normals[r * row], m.normals[(r + 1) * row]);
        // 0.9 allows about 26 degrees between rings, while the curve turns about 8.6 degrees per
        // point.
        EXPECT_GT(d, 0.9f) << "ring " << r;
    }
}

TEST_F(TubeRendererTest, SteadyRopeReusesItsBuffers) {
    std::vector<Vec3> line = {{0, 0, 0}, {0.3f, 0.1f, 0}, {0.6f, 0, 0.1f}, {1, 0, 0}};
    tube.SetCentreLine(line, 0.03f);
    const Vec3* positions = tube.Mesh().positions.data();
    const uint32_t* indices = tube.Mesh().indices.data();
    const uint64_t version = tube.Mesh().version;
    // The point count stays the same, so the old buffers are still large enough.
    line[1].y = 0.2f;
    tube.SetCentreLine(line, 0.03f);
    EXPECT_EQ(tube.Mesh().positions.data(), positions);
    EXPECT_EQ(tube.Mesh().indices.data(), indices);
    EXPECT_NE(tube.Mesh().version, version) << "the renderer must see the change";
}

TEST_F(TubeRendererTest, DegenerateLinesGiveNothing) {
    const std::vector<Vec3> one = {{0, 0, 0}};
    const std::vector<Vec3> same = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    tube.SetCentreLine(one, 0.03f);
    EXPECT_TRUE(tube.Mesh().indices.empty());
    tube.SetCentreLine(same, 0.03f);
    EXPECT_TRUE(tube.Mesh().indices.empty());
    tube.SetCentreLine({}, 0.03f);
    EXPECT_TRUE(tube.Mesh().indices.empty());
    // Repeated points inside a good line are skipped, not turned into NaN normals.
    const std::vector<Vec3> dup = {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    tube.SetCentreLine(dup, 0.03f);
    ASSERT_FALSE(tube.Mesh().indices.empty());
    for (const Vec3& n : tube.Mesh().normals) ASSERT_FALSE(std::isnan(n.x));
}

}  // namespace
