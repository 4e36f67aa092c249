#pragma once
// Physics queries: box, sphere and capsule colliders on layers, and ray casts against them.
//
//   PhysicsWorld physics;
//   ColliderDef rod;
//   rod.shape = ColliderShape::Capsule;
//   rod.radius = 0.05f; rod.halfHeight = 0.25f;   // along the collider's local y
//   rod.layers = 256;                             // the rod layer
//   ColliderId id = physics.AddCollider(rod);
//   physics.SetPose(id, position, rotation);      // the owner copies its transform in when it moves
//   if (auto hit = physics.Raycast(ray.origin, ray.direction, 50, 256)) { ... hit->collider, hit->point ... }
//
// No scene graph here: colliders are ids with a user value the owner maps back to its object. Levels hold
// a dozen colliders, so a ray tests them all (no broadphase); ties go to the older collider, so a ray's
// answer never depends on memory layout.

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <vector>

namespace platform {

// Generational id: slot index + 1 and the slot's generation; zero is none.
struct ColliderId {
    uint32_t index1 = 0;
    uint32_t generation = 0;
    bool IsValid() const { return index1 != 0; }
    friend bool operator==(const ColliderId&, const ColliderId&) = default;
};

enum class ColliderShape { Box, Sphere, Capsule };

struct ColliderDef {
    ColliderShape shape = ColliderShape::Box;
    glm::vec3 center{0.0f};       // offset of the shape in the collider's local frame
    glm::vec3 halfExtents{0.5f};  // box, local axes
    float radius = 0.5f;          // sphere and capsule
    float halfHeight = 0.5f;      // capsule: from its middle to the centre of each cap, along local y
    // Layer bits. A ray with layer mask m sees the collider when (layers & m) != 0, so the rod layer 256 and
    // the board layer 2048 are one bit each.
    uint32_t layers = 1;
    bool enabled = true;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // World scale of the owner: a box scales per axis, a sphere by the largest axis, a capsule's radius by
    // the larger of x and z and its height by y.
    glm::vec3 scale{1.0f};
    uint64_t userData = 0;
};

struct RaycastHit {
    ColliderId collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // unit, outward from the shape at the hit point
    float distance = 0.0f;   // from the ray origin, world units
    uint64_t userData = 0;
};

class PhysicsWorld {
  public:
    ColliderId AddCollider(const ColliderDef& def);
    void RemoveCollider(ColliderId id);
    bool IsAlive(ColliderId id) const;
    // The collider's definition as it stands; null for a gone id.
    const ColliderDef* Get(ColliderId id) const;

    void SetPose(ColliderId id, const glm::vec3& position, const glm::quat& rotation,
                 const glm::vec3& scale = glm::vec3(1));
    void SetEnabled(ColliderId id, bool enabled);
    void SetLayers(ColliderId id, uint32_t layers);

    // The nearest enabled collider on one of the mask's layers that the ray enters within maxDistance.
    // `direction` need not be unit length. A ray that starts inside a shape does not hit that shape.
    std::optional<RaycastHit> Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                      uint32_t layerMask) const;

    int ColliderCount() const;

  private:
    struct Slot {
        ColliderDef def;
        uint32_t generation = 1;
        bool alive = false;
    };
    std::vector<Slot> mSlots;
    std::vector<uint32_t> mFree;
};

// Distance along a unit ray at which it enters the shape, or nothing; shapes in their own frame.
std::optional<float> RaySphere(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& center,
                               float radius);
std::optional<float> RayBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& halfExtents,
                            glm::vec3* normal = nullptr);
// Capsule along y from -halfHeight to +halfHeight.
std::optional<float> RayCapsule(const glm::vec3& origin, const glm::vec3& dir, float radius, float halfHeight,
                                glm::vec3* normal = nullptr);

}  // namespace platform
