// Ray casts against box, sphere and capsule colliders on layers, and the screen-point ray, headless.

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/ScreenRay.h"

namespace platform {
namespace {

// Layers are single bits, 1 << 8 here and 1 << 11 below, so a ray can look for several at once by
// joining them with a bitwise or.
constexpr uint32_t kRodLayer = 256;
constexpr uint32_t kBaseLayer = 2048;

// The default layer 1 matches the mask used by the table of shapes below; the size is left for the
// caller to set.
ColliderDef Shape(ColliderShape shape, glm::vec3 position, uint32_t layers = 1) {
    ColliderDef def;
    def.shape = shape;
    def.position = position;
    def.layers = layers;
    return def;
}

TEST(PhysicsWorld, RaysFindTheNearestSurfaceOfEachShape) {
    struct Case {
        const char* what;
        ColliderDef collider;
        glm::vec3 origin, direction;
        float distance;  // < 0: a miss
        glm::vec3 normal;
    };
    ColliderDef sphere = Shape(ColliderShape::Sphere, {0, 0, 5});
    sphere.radius = 1;
    ColliderDef box = Shape(ColliderShape::Box, {0, 0, 5});
    // Half extents reach from the centre to each face, so the near face lies at z = 5 - 0.5 = 4.5.
    box.halfExtents = {1, 2, 0.5f};
    ColliderDef turnedBox = box;
    turnedBox.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));  // now 1 deep along z
    ColliderDef capsule = Shape(ColliderShape::Capsule, {0, 0, 5});
    capsule.radius = 0.5f;
    // Measured from the centre to the middle of a cap, without the radius. The top is at 1 + 0.5 =
    // 1.5, so a ray from y = 5 travels 3.5.
    capsule.halfHeight = 1;
    // A rod as the game places it: local y turned by -90 degrees about x, so its axis runs along z.
    ColliderDef rod = capsule;
    // The straight part then covers z 4 to 6 and the caps end at 6.5, so the ray at 5.8 hits the
    // side and the one at 6.6 misses.
    rod.rotation = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1, 0, 0));
    ColliderDef scaled = sphere;
    // Stretched along x only, yet the expected hit along z is at 5 - 2 = 3: a sphere stays round
    // and takes its largest scale.
    scaled.scale = {2, 1, 1};
    ColliderDef offset = sphere;
    // The offset is added to the position, so the middle is at z = 4 and the surface at 3.
    offset.center = {0, 0, -1};
    const Case cases[] = {
        {"sphere head on", sphere, {0, 0, 0}, {0, 0, 1}, 4, {0, 0, -1}},
        {"sphere grazed",
         sphere,
         {0.999f, 0, 0},
         {0, 0, 1},
         5 - std::sqrt(1 - 0.999f * 0.999f),
         {0.999f, 0, -0.0447f}},
        {"sphere missed", sphere, {1.01f, 0, 0}, {0, 0, 1}, -1, {}},
        {"sphere behind", sphere, {0, 0, 0}, {0, 0, -1}, -1, {}},
        {"sphere from inside", sphere, {0, 0, 5}, {0, 0, 1}, -1, {}},
        {"box face", box, {0, 0, 0}, {0, 0, 1}, 4.5f, {0, 0, -1}},
        {"box side", box, {5, 1.5f, 5}, {-1, 0, 0}, 4, {1, 0, 0}},
        {"box edge missed", box, {1.01f, 0, 0}, {0, 0, 1}, -1, {}},
        {"turned box", turnedBox, {0, 0, 0}, {0, 0, 1}, 4, {0, 0, -1}},
        {"capsule side", capsule, {3, 0.5f, 5}, {-1, 0, 0}, 2.5f, {1, 0, 0}},
        {"capsule cap", capsule, {0, 5, 5}, {0, -1, 0}, 3.5f, {0, 1, 0}},
        {"capsule past the cap",
         capsule,
         {0.45f, 5, 5},
         {0, -1, 0},
         5 - 1 - std::sqrt(0.25f - 0.45f * 0.45f),
         {0.9f, 0.436f, 0}},
        {"rod along z", rod, {0, 3, 5.8f}, {0, -1, 0}, 2.5f, {0, 1, 0}},
        {"rod beyond its end", rod, {0, 3, 6.6f}, {0, -1, 0}, -1, {}},
        {"scaled sphere", scaled, {0, 0, 0}, {0, 0, 1}, 3, {0, 0, -1}},
        {"offset centre", offset, {0, 0, 0}, {0, 0, 1}, 3, {0, 0, -1}},
        {"unnormalised direction", sphere, {0, 0, 0}, {0, 0, 7}, 4, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        // A fresh world for each row, so no other collider can be the one that is hit.
        PhysicsWorld world;
        ColliderId id = world.AddCollider(c.collider);
        auto hit = world.Raycast(c.origin, c.direction, 50, 1);
        // A negative distance marks a miss, which includes rays that start inside a sphere.
        if (c.distance < 0) {
            EXPECT_FALSE(hit) << c.what;
            continue;
        }
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->collider, id) << c.what;
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f) << c.what;
        // Distances are in world units whatever the length of the direction, so the expected point
        // is built from the normalised one. The row with direction (0, 0, 7) still has distance 4.
        EXPECT_NEAR(glm::length(hit->point - (c.origin + glm::normalize(c.direction) * c.distance)), 0, 1e-4f)
            << c.what;
        // Looser than the other checks because the table gives some normals rounded, such as 0.436
        // for the square root of 0.19.
        EXPECT_NEAR(glm::length(hit->normal - glm::normalize(c.normal)), 0, 2e-3f) << c.what;
    }
}

TEST(PhysicsWorld, MasksLengthsAndTheNearestDecideTheHit) {
    PhysicsWorld world;
    // The top face is at y = 0, which is 5 away from the start of the rays.
    ColliderDef board = Shape(ColliderShape::Box, {0, -0.5f, 0}, kBaseLayer);
    board.halfExtents = {5, 0.5f, 5};
    board.userData = 7;
    ColliderDef rodDef = Shape(ColliderShape::Capsule, {0, 0.3f, 0}, kRodLayer);
    rodDef.radius = 0.1f;
    rodDef.halfHeight = 0.25f;
    ColliderId floor = world.AddCollider(board);
    ColliderId rod = world.AddCollider(rodDef);
    const glm::vec3 from(0, 5, 0), down(0, -1, 0);

    EXPECT_EQ(world.Raycast(from, down, 50, kRodLayer)->collider, rod);
    EXPECT_EQ(world.Raycast(from, down, 50, kBaseLayer)->collider, floor);
    // The hit hands back the value its collider was registered with, so a caller can find its own
    // object without a lookup.
    EXPECT_EQ(world.Raycast(from, down, 50, kBaseLayer)->userData, 7u);
    EXPECT_EQ(world.Raycast(from, down, 50, kRodLayer | kBaseLayer)->collider, rod);  // the nearer one
    EXPECT_FALSE(world.Raycast(from, down, 50, 1));
    // The top is at 0.3 + 0.25 + 0.1 = 0.65, and 5 - 0.65 = 4.35. The lengths 4.3 and 4.36 lie
    // just on either side of it.
    EXPECT_FALSE(world.Raycast(from, down, 4.3f, kRodLayer));  // the rod's top is 4.35 away
    EXPECT_TRUE(world.Raycast(from, down, 4.36f, kRodLayer));

    world.SetEnabled(rod, false);
    EXPECT_EQ(world.Raycast(from, down, 50, kRodLayer | kBaseLayer)->collider, floor);
    world.SetEnabled(rod, true);
    world.SetLayers(rod, kBaseLayer);
    EXPECT_FALSE(world.Raycast(from, down, 50, kRodLayer));
    world.SetLayers(rod, kRodLayer);

    // Moved by its owner.
    world.SetPose(rod, {2, 0.3f, 0}, glm::quat(1, 0, 0, 0));
    // The ray down the old place now goes through to the floor, so no shape may be left behind
    // where the rod was.
    EXPECT_EQ(world.Raycast(from, down, 50, kRodLayer | kBaseLayer)->collider, floor);
    EXPECT_EQ(world.Raycast({2, 5, 0}, down, 50, kRodLayer)->collider, rod);

    // Removed: the id is gone for good, and a reused slot gets a new generation.
    world.RemoveCollider(rod);
    EXPECT_FALSE(world.IsAlive(rod));
    EXPECT_EQ(world.Get(rod), nullptr);
    EXPECT_FALSE(world.Raycast({2, 5, 0}, down, 50, kRodLayer));
    ColliderId again = world.AddCollider(rodDef);
    EXPECT_EQ(again.index1, rod.index1);
    // The slot is the same but the id is not, so an old id kept by mistake cannot reach the new
    // collider.
    EXPECT_NE(again, rod);
    EXPECT_EQ(world.ColliderCount(), 2);
}

// Two identical spheres share one place. The tie must go to the one added first, so the result of
// a tap does not change from one run to the next.
TEST(PhysicsWorld, EqualDistancesGoToTheOlderCollider) {
    PhysicsWorld world;
    ColliderDef a = Shape(ColliderShape::Sphere, {0, 0, 3});
    a.radius = 1;
    ColliderId first = world.AddCollider(a);
    world.AddCollider(a);
    EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 50, 1)->collider, first);
}

// ---- Screen point to ray
// -------------------------------------------------------------------------------------

struct Camera {
    glm::mat4 view = glm::lookAt(glm::vec3(0, 6, 4), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    // A portrait screen with a vertical field of view of 60 degrees; the aspect has to match the
    // viewport, or points would land on the wrong pixels.
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1080.0f / 1920.0f, 0.05f, 100.0f);
    ScreenViewport viewport{0, 0, 1080, 1920};
};

// Takes away the part of the offset that runs along the ray and measures the rest. The direction
// must have length 1, and points behind the origin count too, as the ray is treated as an endless
// line.
float DistanceToRay(const PhysicsRay& ray, const glm::vec3& p) {
    const glm::vec3 d = p - ray.origin;
    return glm::length(d - ray.direction * glm::dot(d, ray.direction));
}

TEST(ScreenRay, ThePointerRayPassesThroughWhatIsDrawnUnderThePointer) {
    Camera cam;
    // The middle of a 1080 by 1920 viewport, so the ray must follow the camera's line of sight to
    // the origin.
    const PhysicsRay centre = ScreenPointToRay({540, 960}, cam.view, cam.projection, cam.viewport);
    EXPECT_NEAR(DistanceToRay(centre, glm::vec3(0)), 0, 1e-4f);
    EXPECT_NEAR(glm::length(centre.direction), 1, 1e-5f);
    EXPECT_NEAR(glm::length(centre.direction - glm::normalize(glm::vec3(0, -6, -4))), 0, 1e-4f);
    for (const glm::vec3& p :
         {glm::vec3(0.7f, 0.3f, -0.7f), glm::vec3(-0.7f, 0.033f, 0.7f), glm::vec3(1, 1, 1)}) {
        // Projects a point to the screen and casts back through that pixel. The two functions must
        // undo each other, or taps would miss what is drawn.
        const glm::vec3 s = WorldToScreenPoint(p, cam.view, cam.projection, cam.viewport);
        // A positive z means that the point is in front of the camera.
        EXPECT_GT(s.z, 0);
        const PhysicsRay ray = ScreenPointToRay({s.x, s.y}, cam.view, cam.projection, cam.viewport);
        EXPECT_NEAR(DistanceToRay(ray, p), 0, 1e-3f);
    }
    // Top-left origin, y down: a point further up the screen is further from the camera on the board.
    const glm::vec3 near = WorldToScreenPoint({0, 0, 1}, cam.view, cam.projection, cam.viewport);
    const glm::vec3 far = WorldToScreenPoint({0, 0, -1}, cam.view, cam.projection, cam.viewport);
    EXPECT_LT(far.y, near.y);
    // A viewport offset shifts the pixels, not the ray.
    const ScreenViewport shifted{100, 50, 1080, 1920};
    // Taking away the offset gives 640 - 100 = 540 and 1010 - 50 = 960, the same middle as before.
    const PhysicsRay moved = ScreenPointToRay({640, 1010}, cam.view, cam.projection, shifted);
    EXPECT_NEAR(DistanceToRay(moved, glm::vec3(0)), 0, 1e-4f);
}

TEST(ScreenRay, ATapOnARodHitsItOnTheRodLayerAndTheBoardBehindIt) {
    Camera cam;
    PhysicsWorld world;
    // Its top lies at y = 0, the height the ground hit is compared with further down.
    ColliderDef board = Shape(ColliderShape::Box, {0, -0.05f, 0}, kBaseLayer);
    board.halfExtents = {3, 0.05f, 3};
    ColliderDef rod = Shape(ColliderShape::Capsule, {0.7f, 0.3f, -0.7f}, kRodLayer);
    rod.radius = 0.06f;
    rod.halfHeight = 0.25f;
    world.AddCollider(board);
    ColliderId rodId = world.AddCollider(rod);
    const glm::vec3 s = WorldToScreenPoint({0.7f, 0.3f, -0.7f}, cam.view, cam.projection, cam.viewport);
    const PhysicsRay ray = ScreenPointToRay({s.x, s.y}, cam.view, cam.projection, cam.viewport);
    auto hit = world.Raycast(ray.origin, ray.direction, 50, kRodLayer);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, rodId);
    // The same ray with another mask passes through the rod, so a single tap can yield both the
    // rod and the place on the board behind it.
    auto ground = world.Raycast(ray.origin, ray.direction, 50, kBaseLayer);
    ASSERT_TRUE(ground);
    EXPECT_NEAR(ground->point.y, 0, 1e-4f);
    EXPECT_GT(ground->distance, hit->distance);
    // A tap well beside it finds no rod.
    const PhysicsRay beside = ScreenPointToRay({s.x + 150, s.y}, cam.view, cam.projection, cam.viewport);
    EXPECT_FALSE(world.Raycast(beside.origin, beside.direction, 50, kRodLayer));
}

}  // namespace
}  // namespace platform
