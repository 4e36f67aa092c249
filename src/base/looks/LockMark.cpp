#include "base/looks/LockMark.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "base/looks/PieceMeshes.h"
#include "platform/render/Camera.h"

using namespace platform;

namespace looks {

namespace {

constexpr float kPi = glm::pi<float>();

// The padlock is modelled facing +z with y up, 1 wide: a body 1 x 0.8 x 0.36 centred on the origin, the
// shackle's arch rising 0.36 over its top, the keyhole on its front face.
MeshPtr PadlockBodyMesh() {
    static const MeshPtr mesh = [] {
        MeshData m;
        // The slab's outline lies in xz with its top at y = 0: stood up, its top faces +z.
        const MeshData slab = MakeRoundedSlab(1.0f, 0.8f, 0.36f, 0.16f, 4);
        m.Append(slab, glm::rotate(glm::translate(Mat4(1), Vec3(0, 0, 0.18f)), kPi / 2, Vec3(1, 0, 0)));
        m.ComputeBounds();
        return std::make_shared<const MeshData>(std::move(m));
    }();
    return mesh;
}

MeshPtr PadlockShackleMesh() {
    static const MeshPtr mesh = [] {
        MeshData m;
        // A ring in the xy plane whose lower half sits inside the body.
        const MeshData ring = MakeTorus(0.27f, 0.085f, 20, 8);
        m.Append(ring, glm::rotate(glm::translate(Mat4(1), Vec3(0, 0.4f, 0)), kPi / 2, Vec3(1, 0, 0)));
        m.ComputeBounds();
        return std::make_shared<const MeshData>(std::move(m));
    }();
    return mesh;
}

MeshPtr PadlockKeyholeMesh() {
    static const MeshPtr mesh = [] {
        MeshData m;
        // A round hole over a tapering slot, standing just proud of the front face.
        const Mat4 face = glm::rotate(glm::translate(Mat4(1), Vec3(0, 0.06f, 0.19f)), kPi / 2, Vec3(1, 0, 0));
        m.Append(MakeCylinder(0.11f, 0.03f, 16), face);
        m.Append(MakeCube(),
                 glm::scale(glm::translate(Mat4(1), Vec3(0, -0.1f, 0.19f)), Vec3(0.09f, 0.24f, 0.03f)));
        m.ComputeBounds();
        return std::make_shared<const MeshData>(std::move(m));
    }();
    return mesh;
}

MeshRenderer& Part(World& world, GameObject& parent, const char* name, MeshPtr mesh, const Color& color) {
    GameObject& o = world.Create(name, &parent);
    return o.AddComponent<MeshRenderer>(std::move(mesh), MakeMaterial(color, name));
}

}  // namespace

GameObject& BuildLockMark(World& world, GameObject& handle, float handleSize, const Color& body,
                          bool active) {
    GameObject& mark = world.Create("Locked", &handle);
    // The plug first: the rope tints the first renderer of its handle looks.
    GameObject& plug = world.Create("Plug", &mark);
    plug.SetLocalScale({handleSize * 1.5f, handleSize * 1.5f, handleSize * 1.4f});
    plug.AddComponent<MeshRenderer>(HandleMesh(), MakeMaterial(body, "LockedPlug"));

    // The padlock keeps a uniform scale under an unscaled mark, so turning it to the camera never skews it.
    const float width = handleSize * 2.2f;
    GameObject& padlock = world.Create(std::string(kPadlockName), &mark);
    padlock.SetLocalScale(Vec3(width));
    padlock.AddComponent<MeshRenderer>(PadlockBodyMesh(), MakeMaterial(body, "Padlock"));
    LockFacing& facing = padlock.AddComponent<LockFacing>();
    // In front of the rod (its radius is half a handle) and the plug, a little above the slot.
    facing.Forward = handleSize * 2.2f;
    facing.Lift = handleSize * 0.1f;
    Part(world, padlock, "Shackle", PadlockShackleMesh(), kPadlockShackle);
    Part(world, padlock, "Keyhole", PadlockKeyholeMesh(), kPadlockShackle);
    mark.SetActive(active);
    return mark;
}

MeshRenderer* LockPadlock(const GameObject& lockMark) {
    if (const GameObject* padlock = lockMark.Find(kPadlockName))
        if (MeshRenderer* r = padlock->GetComponent<MeshRenderer>()) return r;
    return lockMark.GetComponent<MeshRenderer>();
}

void LockFacing::LateUpdate() {
    const GameObject* mark = Object().Parent();
    const Camera* camera = Camera::Main(GetWorld());
    if (!mark || !camera) return;
    const Vec3 at = mark->Position();
    const Vec3 eye = camera->Object().Position();
    Vec3 across(eye.x - at.x, 0, eye.z - at.z);
    const float len = glm::length(across);
    across = len > 1e-6f ? across / len : Vec3(0, 0, -1);
    const Vec3 p = at + across * Forward + Vec3(0, Lift, 0);
    Object().SetPosition(p);
    Object().LookAt(eye);
}

}  // namespace looks
