#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Pieces, PieceMeshTest,
                         ::testing::Values(PieceCase{looks::BoardMesh, "Board", true},
                                           PieceCase{looks::RodMesh, "Rod", true},
                                           PieceCase{looks::HandleMesh, "Handle", true},
                                           PieceCase{looks::PadlockMesh, "Padlock", false},
                                           PieceCase{looks::SlotRingMesh, "SlotRing", true},
                                           PieceCase{looks::LinkMesh, "Link", true}),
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
