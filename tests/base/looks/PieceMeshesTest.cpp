#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/looks/PieceMeshes.h"
#include "platform/render/MeshChecks.h"

using namespace platform;

namespace {

struct PieceCase {
    MeshPtr (*mesh)();
    const char* name;
    bool closed;
};

class PieceMeshTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceMeshTest, IsWellFormedAndWoundOutwards) {
    mesh_checks::ExpectWellFormedAndWoundOutwards(GetParam().mesh(), GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceMeshTest,
    ::testing::Values(
        PieceCase{looks::BoardMesh, "Board", true}, PieceCase{looks::RodMesh, "Rod", true},
        PieceCase{looks::HandleMesh, "Handle", true}, PieceCase{looks::PadlockMesh, "Padlock", false},
        PieceCase{looks::SlotRingMesh, "SlotRing", true}, PieceCase{looks::LinkMesh, "Link", true},
        PieceCase{+[] { return looks::StandingRodMesh(0.03f, 0.26f, 0.033f); }, "StandingRod", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceMeshTest, UprightShapesRunAlongZ) {
    // Rods and handles are modelled along +z so the game's -90 degree tilt about x stands them up.
    const MeshPtr rod = looks::RodMesh();
    EXPECT_NEAR(rod->boundsMin.z, 0.0f, 1e-4f);
    EXPECT_NEAR(rod->boundsMax.z, 1.0f, 1e-4f);
    EXPECT_NEAR(rod->boundsMax.x, 0.5f, 1e-3f);
    const MeshPtr handle = looks::HandleMesh();
    EXPECT_GT(handle->boundsMax.z - handle->boundsMin.z, handle->boundsMax.y - handle->boundsMin.y - 0.4f);
    EXPECT_NEAR(handle->boundsMax.z, 0.35f, 1e-3f);
}

TEST(PieceMeshTest, ARopeRestingAgainstAStandingRodStaysOutOfWhatIsDrawn) {
    // The rod template's numbers: obstacle radius 0.03, length 0.26, foot 0.033 above the board; ropes of
    // radius 0.025 lying on the board or leaning on the rod higher up. The solver holds a rope's centre
    // 0.055 from the obstacle's axis segment (rod-local z from 0.03 to 0.23) and above the board.
    const float r = 0.03f, length = 0.26f, gap = 0.033f, rope = 0.025f;
    const MeshPtr rod = looks::StandingRodMesh(r, length, gap);
    EXPECT_NEAR(rod->boundsMin.z, -gap, 1e-5f) << "the socket lies on the board";
    EXPECT_NEAR(rod->boundsMax.z, length, 1e-5f);
    // Rope centres at heights above the board, each as near the axis as the obstacle lets it come.
    for (const float above : {rope, 0.03f, 0.045f, 0.06f, 0.09f, 0.15f, 0.25f, 0.29f}) {
        const float z = above - gap;  // rod-local
        const float dz = z - std::clamp(z, r, length - r);
        const float centre = std::sqrt(std::max(0.0f, (r + rope) * (r + rope) - dz * dz));
        float nearest = 1e9f;
        for (const Vec3& v : rod->positions) {
            if (v.z < -gap + 0.003f)
                continue;  // the flat socket: under the rope's lowest point, hidden by it
            nearest = std::min(nearest, glm::distance(Vec2(std::hypot(v.x, v.y), v.z), Vec2(centre, z)));
        }
        EXPECT_GE(nearest, rope - 1e-4f) << "a rope " << above << " above the board enters the rod";
    }
}

TEST(PieceMeshTest, BoardTopIsAtZeroAndFlat) {
    const MeshPtr board = looks::BoardMesh();
    EXPECT_NEAR(board->boundsMax.y, 0.0f, 1e-5f);
    EXPECT_NEAR(board->boundsMin.y, -0.1f, 1e-5f);
    EXPECT_NEAR(board->boundsMax.x, 0.5f, 1e-4f);
    EXPECT_NEAR(board->boundsMin.z, -0.5f, 1e-4f);
}

TEST(PieceMeshTest, EveryPieceIsBuiltOnceAndShared) {
    EXPECT_EQ(looks::HandleMesh(), looks::HandleMesh());
    EXPECT_EQ(looks::BoardMesh(), looks::BoardMesh());
}

}  // namespace
