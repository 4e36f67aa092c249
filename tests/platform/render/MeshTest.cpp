/*
 * Runs the shared mesh checks on built-in shapes, one test per table row.
 */
#include <gtest/gtest.h>

#include "platform/render/Mesh.h"
#include "platform/render/MeshChecks.h"

using namespace platform;

namespace {

struct KindCase {
    MeshKind kind;
    const char* name;
    // Tells the check whether face normals must cancel out. A flat quad has nothing facing the
    // other way, so its row says false.
    bool closed;
};

class BuiltinMeshTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(BuiltinMeshTest, IsWellFormedAndWoundOutwards) {
    mesh_checks::ExpectWellFormedAndWoundOutwards(BuiltinMesh(GetParam().kind), GetParam().closed);
}

// The lambda names each test after its shape; GoogleTest needs these names unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, BuiltinMeshTest,
                         ::testing::Values(KindCase{MeshKind::Cube, "Cube", true},
                                           KindCase{MeshKind::Sphere, "Sphere", true},
                                           KindCase{MeshKind::Cylinder, "Cylinder", true},
                                           KindCase{MeshKind::Torus, "Torus", true},
                                           KindCase{MeshKind::Quad, "Quad", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
