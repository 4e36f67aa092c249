#include "base/looks/PieceMeshes.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

using platform::Mat4;
using platform::MeshData;
using platform::MeshPtr;
using platform::ProfilePoint;
using platform::Vec3;

namespace looks {

namespace {

constexpr float kPi = glm::pi<float>();

MeshPtr Share(MeshData m) {
    return std::make_shared<const MeshData>(std::move(m));
}

MeshData RotateToZ(MeshData m) {
    // Turn a y-up shape so that its axis runs along +z.
    const Mat4 r = glm::rotate(Mat4(1), kPi / 2, Vec3(1, 0, 0));
    MeshData out;
    out.Append(m, r);
    out.ComputeBounds();
    return out;
}

MeshData MakeRodMesh() {
    MeshData m;
    std::vector<ProfilePoint> p;
    p.push_back({0, 0, {0, -1}});
    p.push_back({0.5f, 0, {0, -1}});
    p.push_back({0.5f, 0, {1, 0}});
    p.push_back({0.5f, 0.9f, {1, 0}});
    for (int k = 1; k <= 3; ++k) {
        const float a = kPi / 2 * k / 3;
        p.push_back({0.5f * std::cos(a), 0.9f + 0.1f * std::sin(a), {std::cos(a), std::sin(a)}});
    }
    platform::AppendRevolved(m, p, 12);
    return RotateToZ(m);
}

MeshData MakeStandingRodMesh(float radius, float height, float footGap) {
    // The profile upwards from the board (y = -footGap): socket, pin, foot, body, top.
    MeshData m;
    std::vector<ProfilePoint> p;
    const float board = -footGap;
    const float socket = 1.8f * radius, socketTop = board + 0.08f * radius;
    // The pin stays inside what a rope resting at the foot leaves free: held off the rounded foot, a rope
    // about as thick as the rod comes no nearer the axis than half the rod's radius.
    const float pin = 0.4f * radius;
    p.push_back({0, board, {0, -1}});
    p.push_back({socket, board, {0, -1}});
    p.push_back({socket, board, {1, 0}});
    p.push_back({socket, socketTop, {1, 0}});
    p.push_back({socket, socketTop, {0, 1}});
    p.push_back({pin, socketTop, {0, 1}});
    p.push_back({pin, socketTop, {1, 0}});
    // The foot's hemisphere meets the pin where its radius is the pin's.
    const float meet = std::asin(pin / radius);  // angle from straight down
    p.push_back({pin, radius - radius * std::cos(meet), {1, 0}});
    constexpr int kArc = 4;
    for (int k = 0; k <= kArc; ++k) {
        const float a = meet + (kPi / 2 - meet) * k / kArc;
        p.push_back({radius * std::sin(a), radius - radius * std::cos(a), {std::sin(a), -std::cos(a)}});
    }
    for (int k = 0; k <= kArc; ++k) {
        const float a = kPi / 2 * k / kArc;
        p.push_back(
            {radius * std::cos(a), height - radius + radius * std::sin(a), {std::cos(a), std::sin(a)}});
    }
    platform::AppendRevolved(m, p, 12);
    return RotateToZ(m);
}

MeshData MakeHandleMesh() {
    MeshData m;
    std::vector<ProfilePoint> p;
    const float h = 0.35f, r = 0.5f, b = 0.12f;
    p.push_back({0, -h, {0, -1}});
    for (int k = 0; k <= 2; ++k) {
        const float a = -kPi / 2 + kPi / 2 * k / 2;
        p.push_back({r - b + b * std::cos(a), -h + b + b * std::sin(a), {std::cos(a), std::sin(a)}});
    }
    for (int k = 0; k <= 2; ++k) {
        const float a = kPi / 2 * k / 2;
        p.push_back({r - b + b * std::cos(a), h - b + b * std::sin(a), {std::cos(a), std::sin(a)}});
    }
    p.push_back({0, h, {0, 1}});
    platform::AppendRevolved(m, p, 12);
    return RotateToZ(m);
}

MeshData MakePadlockMesh() {
    MeshData m;
    MeshData body = platform::MakeRoundedSlab(0.9f, 0.5f, 0.7f, 0.15f, 4);
    // Slab: xz footprint, y from -0.7 to 0; stand it up so its face looks along -y and its top is +z.
    // Rotating +90 degrees about x sends the slab's thickness (-y) down along -z: top face at +z.
    m.Append(body, glm::rotate(glm::translate(Mat4(1), Vec3(0, 0, 0.3f)), kPi / 2, Vec3(1, 0, 0)));
    // The shackle's ring already lies in xz, facing the viewer of an upright rod; its lower half hides in
    // the body.
    MeshData shackle = platform::MakeTorus(0.26f, 0.075f, 16, 6);
    m.Append(shackle, glm::translate(Mat4(1), Vec3(0, 0, 0.3f)));
    m.ComputeBounds();
    return m;
}

MeshData MakeLinkMesh() {
    // A stadium-shaped ring: two half tori joined by straight wires, long axis z, lying in the yz plane.
    MeshData m;
    MeshData torus = platform::MakeTorus(0.22f, 0.08f, 12, 5);
    const Mat4 stand = glm::rotate(Mat4(1), kPi / 2, Vec3(0, 0, 1));  // ring plane xz -> yz
    m.Append(torus, glm::scale(stand, Vec3(1, 1, 1.0f / 0.6f)));
    m.ComputeBounds();
    return m;
}

MeshData MakeSlotRingMesh() {
    MeshData m = platform::MakeTorus(0.42f, 0.08f, 12, 4);
    MeshData out;
    out.Append(m, glm::rotate(Mat4(1), kPi / 2, Vec3(1, 0, 0)));
    out.ComputeBounds();
    return out;
}

}  // namespace

MeshPtr BoardMesh() {
    static const MeshPtr mesh = Share(platform::MakeRoundedSlab(1, 1, 0.1f, 0.08f, 6));
    return mesh;
}

MeshPtr RodMesh() {
    static const MeshPtr mesh = Share(MakeRodMesh());
    return mesh;
}

MeshPtr StandingRodMesh(float radius, float height, float footGap) {
    return Share(MakeStandingRodMesh(radius, height, footGap));
}

MeshPtr HandleMesh() {
    static const MeshPtr mesh = Share(MakeHandleMesh());
    return mesh;
}

MeshPtr PadlockMesh() {
    static const MeshPtr mesh = Share(MakePadlockMesh());
    return mesh;
}

MeshPtr SlotRingMesh() {
    static const MeshPtr mesh = Share(MakeSlotRingMesh());
    return mesh;
}

MeshPtr LinkMesh() {
    static const MeshPtr mesh = Share(MakeLinkMesh());
    return mesh;
}

}  // namespace looks
