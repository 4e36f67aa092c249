#include "app/layout/GameView.h"

#include <cmath>
#include <tuple>

#include "base/looks/PieceMeshes.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/World.h"

using namespace platform;

namespace {
GameObject& Piece(World& world, const char* name, GameObject* parent, MeshPtr mesh, const Color& color,
                  const Vec3& pos, const Vec3& scale) {
    GameObject& o = world.Create(name, parent);
    o.SetLocalPosition(pos);
    o.SetLocalScale(scale);
    auto& r = o.AddComponent<MeshRenderer>(std::move(mesh), MakeMaterial(color, name));
    r.material->smoothness = 0.2f;
    return o;
}

GameObject& Pose(World& world, const char* name, const Vec3& pos) {
    GameObject& o = world.Create(name);
    o.SetPosition(pos);
    o.LookAt(Vec3(0));
    return o;
}
}  // namespace

Color DefaultRopeColor(int index) {
    static const Color colors[] = {
        {0.98f, 0.45f, 0.45f, 1}, {0.36f, 0.62f, 0.96f, 1}, {0.36f, 0.80f, 0.58f, 1},
        {1.00f, 0.78f, 0.28f, 1}, {0.66f, 0.50f, 0.93f, 1}, {1.00f, 0.58f, 0.30f, 1},
        {0.96f, 0.52f, 0.78f, 1}, {0.25f, 0.76f, 0.80f, 1},
    };
    const int n = static_cast<int>(sizeof colors / sizeof colors[0]);
    return colors[((index % n) + n) % n];
}

GameView BuildGameView(World& world) {
    GameView v;
    // About 60 degrees down onto the board from its near side, 2.5 from the centre.
    const float elevation = glm::radians(62.0f);
    const Vec3 camPos(0, 2.5f * std::sin(elevation), -2.5f * std::cos(elevation));
    v.normalPoint = &Pose(world, "NormalPoint", camPos);
    v.storeRopePoint = &Pose(world, "StoreRopePoint", Vec3(0, 1.5f, -1.6f));
    v.storeEnvironmentPoint = &Pose(world, "StoreEnvironmentPoint", Vec3(0, 3.4f, -2.4f));

    GameObject& cam = world.Create("Main Camera");
    cam.SetPosition(camPos);
    cam.LookAt(Vec3(0));
    Camera& c = cam.AddComponent<Camera>();
    c.fieldOfView = 72.7f;  // the fit for 1080 x 1920 with a 45 degree horizontal view
    c.backgroundTop = {0.74f, 0.84f, 0.95f, 1};
    c.backgroundBottom = {0.98f, 0.90f, 0.84f, 1};
    v.camera = &cam;

    GameObject& light = world.Create("Directional Light");
    // From high on the left and a little behind the board, so shadows fall to the right and slightly
    // towards the camera. Seen from the camera, a rod leans away from the screen's middle (its top further
    // out than its foot, the more so the taller the screen); a shadow thrown up the screen would hide behind
    // the rods on the right, one thrown right and down is clear of every rod at every window shape.
    light.SetRotation(LookRotation(glm::normalize(Vec3(0.55f, -1.0f, -0.15f))));
    Light& l = light.AddComponent<Light>();
    l.intensity = 1.05f;
    l.skyAmbient = {0.70f, 0.74f, 0.82f, 1};
    l.groundAmbient = {0.52f, 0.47f, 0.44f, 1};
    l.shadowStrength = 0.6f;
    v.light = &light;

    // The board: a soft cream slab on a slightly darker plinth.
    GameObject& board = world.Create("Board");
    GameObject& top = Piece(world, "BoardTop", &board, looks::BoardMesh(), {0.94f, 0.89f, 0.82f, 1}, Vec3(0),
                            Vec3(2.1f, 1, 2.1f));
    top.GetComponent<MeshRenderer>()->castShadows = false;  // it receives; nothing lies under it
    Piece(world, "BoardBase", &board, looks::BoardMesh(), {0.84f, 0.74f, 0.66f, 1}, Vec3(0, -0.1f, 0),
          Vec3(2.2f, 1.2f, 2.2f))
        .GetComponent<MeshRenderer>()
        ->castShadows = false;
    v.board = &board;

    // The default environment: a soft rug under the board and two pebbles at its sides; the camera's gradient
    // is the sky.
    GameObject& env = world.Create("Environment");
    Piece(world, "Rug", &env, looks::BoardMesh(), {0.96f, 0.86f, 0.80f, 1}, Vec3(0, -0.3f, 0.2f),
          Vec3(4.2f, 1, 4.6f))
        .GetComponent<MeshRenderer>()
        ->castShadows = false;
    // The pebbles cast no shadow: the shadow map then covers only the board, and its shadows stay sharp.
    for (auto [name, colour, pos, scale] : {std::tuple{"PebbleLeft", Color{0.80f, 0.86f, 0.95f, 1},
                                                       Vec3(-1.45f, -0.3f, 1.2f), Vec3(0.5f, 0.3f, 0.5f)},
                                            std::tuple{"PebbleRight", Color{0.95f, 0.82f, 0.85f, 1},
                                                       Vec3(1.5f, -0.3f, 0.9f), Vec3(0.42f, 0.26f, 0.42f)}})
        Piece(world, name, &env, BuiltinMesh(MeshKind::Sphere), colour, pos, scale)
            .GetComponent<MeshRenderer>()
            ->castShadows = false;
    v.environment = &env;
    return v;
}
