/*
 * Keeps colliders in reusable slots and finds the nearest one a ray enters. Raycast normalises the
 * direction, moves the ray into each eligible collider's centred, unrotated frame and hands it to
 * RaySphere, RayBox or RayCapsule, which rely on that unit length and give back the entry
 * distance. An id pairs a slot index with a generation, so one kept after RemoveCollider stops
 * matching and the methods that take it do nothing. A ray sees the pose last written by
 * AddCollider or SetPose.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Signs are dropped: MaxAbs(-3, 2) is 3.
float MaxAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}

}  // namespace

// ---- Shapes
// --------------------------------------------------------------------------------------------------

std::optional<float> RaySphere(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& center,
                               float radius) {
    const glm::vec3 m = origin - center;
    // With a unit dir the distance t solves t*t + 2*b*t + c = 0, and c is positive outside the
    // sphere. From (0, 0, 5) along -z at a unit sphere on the origin, c is 24, b is -5 and disc is
    // 1, so the entry is at 4.
    const float c = glm::dot(m, m) - radius * radius;
    if (c <= 0.0f) return std::nullopt;  // starts inside
    const float b = glm::dot(m, dir);
    if (b > 0.0f) return std::nullopt;  // outside and pointing away
    const float disc = b * b - c;
    if (disc < 0.0f) return std::nullopt;
    return -b - std::sqrt(disc);
}

std::optional<float> RayBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& halfExtents,
                            glm::vec3* normal) {
    // Slabs: the ray is inside the box between the latest entry and the earliest exit over the three axes.
    float tEnter = -INFINITY;
    float tExit = INFINITY;
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float o = origin[a], d = dir[a], e = halfExtents[a];
        // Parallel to this pair of faces: there is no usable crossing distance, and the ray can
        // only hit if it already runs between them.
        if (std::abs(d) < 1e-12f) {
            if (o < -e || o > e) return std::nullopt;
            continue;
        }
        float t1 = (-e - o) / d;  // through the -e face
        float t2 = (e - o) / d;
        // Travelling towards + enters by the -e face: o = -3, d = 1, e = 1 gives 2 and 4. The
        // opposite direction swaps the two distances and the normal's sign.
        float sign = -1.0f;
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1.0f;
        }
        // Strict, so on an exact edge or corner the earlier axis supplies the normal.
        if (t1 > tEnter) {
            tEnter = t1;
            enterAxis = a;
            enterSign = sign;
        }
        tExit = std::min(tExit, t2);
    }
    // Behind, missed, or starting inside (entry before the origin).
    if (enterAxis < 0 || tEnter > tExit || tEnter < 0.0f) return std::nullopt;
    if (normal) {
        *normal = glm::vec3(0.0f);
        (*normal)[enterAxis] = enterSign;
    }
    return tEnter;
}

// Tests the cylinder side and both cap spheres and keeps the nearest entry. halfHeight must not be
// negative, since std::clamp needs ordered bounds.
std::optional<float> RayCapsule(const glm::vec3& origin, const glm::vec3& dir, float radius, float halfHeight,
                                glm::vec3* normal) {
    // Inside: distance from the axis segment below the radius.
    const float clampedY = std::clamp(origin.y, -halfHeight, halfHeight);
    const glm::vec3 axisPoint(0.0f, clampedY, 0.0f);
    if (glm::dot(origin - axisPoint, origin - axisPoint) <= radius * radius) return std::nullopt;

    std::optional<float> best;
    glm::vec3 bestNormal(0.0f);
    // The side: an infinite cylinder about y, cut to the axis segment.
    const float a = dir.x * dir.x + dir.z * dir.z;
    // A ray along y never crosses the side, and a would be a zero divisor below.
    if (a > 1e-12f) {
        const float b = origin.x * dir.x + origin.z * dir.z;
        const float c = origin.x * origin.x + origin.z * origin.z - radius * radius;
        const float disc = b * b - a * c;
        if (disc >= 0.0f) {
            // The xz part of dir is generally shorter than 1, so a stays in the formula.
            const float t = (-b - std::sqrt(disc)) / a;
            const float y = origin.y + t * dir.y;
            if (t >= 0.0f && y >= -halfHeight && y <= halfHeight) {
                best = t;
                const glm::vec3 hit = origin + t * dir;
                bestNormal = glm::normalize(glm::vec3(hit.x, 0.0f, hit.z));
            }
        }
    }
    // The caps.
    for (float capY : {-halfHeight, halfHeight}) {
        const glm::vec3 capCenter(0.0f, capY, 0.0f);
        if (auto t = RaySphere(origin, dir, capCenter, radius); t && (!best || *t < *best)) {
            const glm::vec3 hit = origin + *t * dir;
            // Only the outer half of each cap sphere is the capsule's surface.
            if ((capY > 0 && hit.y >= capY) || (capY < 0 && hit.y <= capY)) {
                best = t;
                bestNormal = glm::normalize(hit - capCenter);
            }
        }
    }
    if (best && normal) *normal = bestNormal;
    return best;
}

// ---- World
// ---------------------------------------------------------------------------------------------------

ColliderId PhysicsWorld::AddCollider(const ColliderDef& def) {
    uint32_t index;
    // A recycled slot keeps the generation that RemoveCollider advanced, so ids from its former
    // use stay dead.
    if (!mFree.empty()) {
        index = mFree.back();
        mFree.pop_back();
    } else {
        index = static_cast<uint32_t>(mSlots.size());
        mSlots.emplace_back();
    }
    Slot& slot = mSlots[index];
    slot.def = def;
    slot.alive = true;
    return ColliderId{index + 1, slot.generation};
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
    if (!IsAlive(id)) return;
    Slot& slot = mSlots[id.index1 - 1];
    slot.alive = false;
    // Outdates the ids handed out for this use of the slot. A second removal then fails IsAlive,
    // so the index cannot enter mFree twice.
    ++slot.generation;
    mFree.push_back(id.index1 - 1);
}

bool PhysicsWorld::IsAlive(ColliderId id) const {
    // Zero is ruled out before the subtraction below, which would wrap. index1 is one-based, so a
    // value equal to the size means the last slot.
    if (!id.IsValid() || id.index1 > mSlots.size()) return false;
    const Slot& slot = mSlots[id.index1 - 1];
    return slot.alive && slot.generation == id.generation;
}

// The pointer leads into mSlots, so an AddCollider that grows the vector leaves it dangling.
const ColliderDef* PhysicsWorld::Get(ColliderId id) const {
    return IsAlive(id) ? &mSlots[id.index1 - 1].def : nullptr;
}

// Replaces the whole pose: a call that leaves out scale sets it back to 1.
void PhysicsWorld::SetPose(ColliderId id, const glm::vec3& position, const glm::quat& rotation,
                           const glm::vec3& scale) {
    if (!IsAlive(id)) return;
    ColliderDef& def = mSlots[id.index1 - 1].def;
    def.position = position;
    def.rotation = rotation;
    def.scale = scale;
}

// A disabled collider keeps its slot and id and still counts in ColliderCount.
void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    if (IsAlive(id)) mSlots[id.index1 - 1].def.enabled = enabled;
}

void PhysicsWorld::SetLayers(ColliderId id, uint32_t layers) {
    if (IsAlive(id)) mSlots[id.index1 - 1].def.layers = layers;
}

int PhysicsWorld::ColliderCount() const {
    return static_cast<int>(
        std::count_if(mSlots.begin(), mSlots.end(), [](const Slot& s) { return s.alive; }));
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                                float maxDistance, uint32_t layerMask) const {
    const float dirLen = glm::length(direction);
    // Written as negations so that NaN is refused too.
    if (!(dirLen > 0.0f) || !(maxDistance >= 0.0f)) return std::nullopt;
    const glm::vec3 dir = direction / dirLen;
    std::optional<RaycastHit> best;
    for (uint32_t i = 0; i < mSlots.size(); ++i) {
        const Slot& slot = mSlots[i];
        const ColliderDef& def = slot.def;
        if (!slot.alive || !def.enabled || (def.layers & layerMask) == 0) continue;
        // Into the shape's frame: rotation undone; scale folded into the shape's size, not the ray, so
        // distances stay world distances.
        const glm::quat inverse = glm::inverse(def.rotation);
        // Sizes use the scale's magnitude, while the centre offset below keeps its sign: centre
        // (1, 0, 0) under scale (-2, 1, 1) moves to x = -2, yet a box is simply twice as wide.
        const glm::vec3 s = glm::abs(def.scale);
        const glm::vec3 center = def.position + def.rotation * (def.center * def.scale);
        const glm::vec3 localOrigin = inverse * (origin - center);
        // A unit rotation keeps this at unit length, as the shape tests need.
        const glm::vec3 localDir = inverse * dir;
        std::optional<float> t;
        glm::vec3 localNormal(0.0f);
        switch (def.shape) {
            case ColliderShape::Sphere: {
                const float r = def.radius * std::max(s.x, std::max(s.y, s.z));
                t = RaySphere(localOrigin, localDir, glm::vec3(0.0f), r);
                // The sphere sits at the local origin, so the hit point already lies along its
                // outward normal.
                if (t) localNormal = glm::normalize(localOrigin + *t * localDir);
                break;
            }
            case ColliderShape::Box:
                t = RayBox(localOrigin, localDir, def.halfExtents * s, &localNormal);
                break;
            case ColliderShape::Capsule:
                t = RayCapsule(localOrigin, localDir, def.radius * MaxAbs(s.x, s.z), def.halfHeight * s.y,
                               &localNormal);
                break;
        }
        if (!t || *t > maxDistance) continue;
        if (best && *t >= best->distance) continue;  // equal distance: the older collider stays
        RaycastHit hit;
        hit.collider = ColliderId{i + 1, slot.generation};
        hit.distance = *t;
        hit.point = origin + dir * *t;
        // Rotation alone is enough, since the scale went into the shape's size.
        hit.normal = def.rotation * localNormal;
        hit.userData = def.userData;
        best = hit;
    }
    return best;
}

}  // namespace platform
