// The templates as data: the shipped files build, broken ones name the file and the member; the camera pose.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/puzzle/PuzzleSetup.h"
#include "app/puzzle/PuzzleTemplates.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeController.h"
#include "puzzle/RopeResizer.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Loads the shipped templates and checks the heights that have to fit together: slots below the
// rod's top, and the rod's top far enough below carry height for a rope to pass over it.
TEST(PuzzleTemplates, TheShippedTemplatesKeepEveryRodBelowTheCarryHeight) {
    World world;
    PuzzleTemplates t;
    std::string error;
    ASSERT_TRUE(LoadPuzzleTemplates(world, std::string(KNOTLESS_ASSETS_DIR) + "/templates", t, error))
        << error;
    ASSERT_GE(t.ropes.size(), 8u) << "one template per rope position of the largest level";
    const Rod* rod = t.rod->GetComponent<Rod>();
    // The loops and the back() call below rely on at least one slot.
    ASSERT_FALSE(rod->Paths.empty());
    // Standing on the board (foot 0.033 up, turned upright), the rod's top and its top slot stay well below
    // a carried handle and the rope hanging from it.
    GameObject& placed = world.Instantiate(*t.rod);
    placed.SetPosition({0, 0.033f, 0});
    placed.SetLocalEulerAngles({-90, 0, 0});
    const Rod* live = placed.GetComponent<Rod>();
    const GameObject* body = placed.Find("Body");
    const GameObject* tap = placed.Find("Collider");
    ASSERT_TRUE(body && tap);
    const PhysicsCollider* collider = tap->GetComponent<PhysicsCollider>();
    const MeshRenderer* look = body->GetComponent<MeshRenderer>();
    ASSERT_TRUE(look && look->Mesh());
    // The drawn rod's highest point in the world, from its mesh's bounds.
    float drawnTop = -1e9f;
    // Visits the eight corners of the mesh's bounds, the three bits of k choosing the minimum or
    // maximum on x, y and z. For example k = 5, binary 101, takes the maximum x, the minimum y and
    // the maximum z. All corners are turned into world space, because after the rotation the
    // highest one need not be the one with the largest local y.
    for (int k = 0; k < 8; ++k) {
        const MeshPtr m = look->Mesh();
        const Vec3 c((k & 1) ? m->boundsMax.x : m->boundsMin.x, (k & 2) ? m->boundsMax.y : m->boundsMin.y,
                     (k & 4) ? m->boundsMax.z : m->boundsMin.z);
        drawnTop = std::max(drawnTop, Vec3(body->LocalToWorld() * Vec4(c, 1)).y);
    }
    // The collider may reach higher than the drawn rod, so the greater of the two tops counts.
    const float top = std::max(drawnTop, tap->Position().y + collider->Def.halfHeight + collider->Def.radius);
    const float ropeRadius = 0.025f;
    EXPECT_LT(live->Paths.back()->Target->Position().y, top);
    // A rope is 2 * 0.025 = 0.05 thick and another 0.05 is kept as clearance, so the top must lie
    // more than 0.1 below carry height. Raising the rod or thickening the rope uses up this
    // margin.
    EXPECT_LT(top + 2 * ropeRadius, RopeController::UpValue - 0.05f);
    // Each slot must lie at least 0.05, one rope's thickness, above the one before it. The
    // difference is signed, so slots in falling order fail as well.
    for (size_t i = 1; i < live->Paths.size(); ++i)
        EXPECT_GE(live->Paths[i]->Target->Position().y - live->Paths[i - 1]->Target->Position().y,
                  2 * ropeRadius)
            << "stacked handles' ropes do not overlap";
    for (GameObject* r : t.ropes) {
        const Rope* rope = r->GetComponent<Rope>();
        // Asserted rather than expected, because Handles[0] is read a few lines below.
        ASSERT_EQ(rope->Handles.size(), 2u);
        EXPECT_EQ(rope->NormalHandles.size(), 2u);
        EXPECT_EQ(rope->LockedHandles.size(), 2u);
        EXPECT_NEAR(rope->Handles[0]->Position().y, RopeController::UpValue, 1e-5f)
            << "the animated build starts its handles at carry height, above every rod";
    }
}

// 32 is the first value past the allowed range of 0 to 31. The other members are filled in, so the
// load gets as far as the layer.
constexpr const char* kRodWithLayer32 =
    R"({"Radius": 0.03, "Height": 0.26, "Color": "#FFFFFF", "SlotHeights": [0.03, 0.09],
        "Collider": {"Radius": 0.05, "Layer": 32, "RopeObstacleRadius": 0.03},
        "Confetti": {"Count": 4, "Color": "#FFFFFF"}})";
// Two billion still fits a signed 32-bit integer, whose maximum is 2147483647. It is therefore the
// range check that has to refuse this count, not the reading of the number.
constexpr const char* kRodWithConfetti2e9 =
    R"({"Radius": 0.03, "Height": 0.26, "Color": "#FFFFFF", "SlotHeights": [0.03, 0.09],
        "Collider": {"Radius": 0.05, "Layer": 8, "RopeObstacleRadius": 0.03},
        "Confetti": {"Count": 2000000000, "Color": "#FFFFFF"}})";
constexpr const char* kRopeWith2e9Particles =
    R"({"Handle": {"Size": 0.06, "LockedColor": "#3A3A3A"},
        "Ropes": [{"Position": [0, 0, 0], "Color": "#FF0000", "ParticleCount": 2000000000, "Radius": 0.025,
                   "Handle1X": -0.1, "Handle2X": 0.1, "MaxRopeLength": 2.3}]})";

// Replaces one shipped file at a time with a broken text and expects the load to fail with a
// message naming the file and the path of the member, with an index where it sits in a list.
TEST(PuzzleTemplates, ABrokenFileNamesTheFileAndTheMember) {
    const fs::path dir = fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "broken_templates";
    // Emptied first, so that nothing left by an earlier run can take part in this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string assets = std::string(KNOTLESS_ASSETS_DIR) + "/templates/";
    struct Case {
        const char* file;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"rod.json", R"({"Radius": 0.03})", "rod.json: Height: missing"},
        {"rod.json",
         R"({"Radius": 0.03, "Height": 0.26, "Color": "#FFFFFF", "SlotHeights": [0.1, 0.05],
             "Collider": {"Radius": 0.05, "Layer": 8, "RopeObstacleRadius": 0.03},
             "Confetti": {"Count": 4, "Color": "#FFFFFF"}})",
         "rod.json: SlotHeights[1]: slots must rise from the bottom"},
        {"ropes.json", R"({"Handle": {"Size": 0.06, "LockedColor": "red"}, "Ropes": []})",
         "ropes.json: Handle.LockedColor: expected a colour"},
        {"ropes.json", "[1]", "ropes.json: expected an object, found an array"},
        // A layer is a bit of the collider's 32-bit mask: anything else shifted past the mask's width.
        {"rod.json", kRodWithLayer32, "rod.json: Collider.Layer: expected a layer from 0 to 31, found 32"},
        {"board.json", R"({"Position": [0, -0.05, 0], "HalfExtents": [6, 0.05, 6], "Layer": 40})",
         "board.json: Layer: expected a layer from 0 to 31, found 40"},
        {"board.json", R"({"Position": [0, -0.05, 0], "HalfExtents": [6, 0.05, 6], "Layer": -1})",
         "board.json: Layer: expected a layer from 0 to 31, found -1"},
        // Counts that size an allocation: billions would fail it when a rope is built or confetti plays.
        {"rod.json", kRodWithConfetti2e9, "rod.json: Confetti.Count: expected 0 to 10000 pieces"},
        {"ropes.json", kRopeWith2e9Particles,
         "ropes.json: Ropes[0].ParticleCount: expected 2 to 1000 particles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // All three shipped files are copied again for each case. This undoes the broken file of
        // the case before, so exactly one file is wrong at a time and the message can only be
        // about that one.
        for (const char* f : {"rod.json", "ropes.json", "board.json"})
            fs::copy_file(assets + f, dir / f, fs::copy_options::overwrite_existing);
        // The stream is a temporary that closes at the end of this statement, so the text is fully
        // written before the loader opens the file.
        std::ofstream(dir / c.file) << c.text;
        World world;
        PuzzleTemplates t;
        std::string error;
        bool built = LoadPuzzleTemplates(world, dir.string(), t, error);
        // The board has its own loader, which runs only if the templates were built. A failure of
        // the first step thus keeps its message in error, and a failure of either step counts as
        // the refusal.
        if (built) built = CreateBaseCollider(world, dir.string(), world.Create("Board"), error);
        EXPECT_FALSE(built);
        // Searched for as a part of the message, so other text may stand around it. An empty error
        // fails too.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(PuzzleTemplates, TheGameplayCameraKeepsTheBoardWidthOnAPortraitScreen) {
    World world;
    GameObject& cam = world.Create("Camera");
    Camera& camera = cam.AddComponent<Camera>();
    PlaceGameplayCamera(cam, 1080, 1920);
    EXPECT_NEAR(camera.fieldOfView, 72.7f, 0.05f);
    // Distance and direction are both measured from the world origin, which stands for the board's
    // centre.
    EXPECT_NEAR(glm::length(cam.Position()), PuzzleCameraPose::kDistance, 1e-5f);
    const Vec3 f = cam.Forward();
    // Minus the position points from the camera to the origin. The dot product of two unit vectors
    // reaches 1 only when they point the same way, so this allows almost no turn to the side.
    EXPECT_NEAR(glm::dot(f, glm::normalize(-cam.Position())), 1.0f, 1e-5f) << "it looks at the board centre";
}

}  // namespace
