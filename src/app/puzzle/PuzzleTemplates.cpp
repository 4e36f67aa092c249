#include "app/puzzle/PuzzleTemplates.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/Constants.h"
#include "base/looks/EffectLooks.h"
#include "base/looks/PieceMeshes.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/TubeRenderer.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeResizer.h"

using namespace platform;
using nlohmann::json;

namespace {
// Reads members with the file and the member path in every complaint.
struct Reader {
    std::string file;
    std::string error;

    bool Fail(const std::string& member, const std::string& what) {
        if (error.empty()) error = file + ": " + member + ": " + what;
        return false;
    }
    bool Number(const json& j, const std::string& key, const std::string& path, float& out) {
        if (!j.contains(key)) return Fail(path + key, "missing");
        if (!j[key].is_number()) return Fail(path + key, "expected a number");
        out = j[key].get<float>();
        return true;
    }
    bool Int(const json& j, const std::string& key, const std::string& path, int& out) {
        if (!j.contains(key)) return Fail(path + key, "missing");
        if (!j[key].is_number_integer()) return Fail(path + key, "expected an integer");
        out = j[key].get<int>();
        return true;
    }
    bool ColorOf(const json& j, const std::string& key, const std::string& path, Color& out) {
        if (!j.contains(key)) return Fail(path + key, "missing");
        if (!j[key].is_string() || !ParseHexColor(j[key].get<std::string>(), out))
            return Fail(path + key, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        return true;
    }
    bool VecOf(const json& j, const std::string& key, const std::string& path, Vec3& out) {
        if (!j.contains(key)) return Fail(path + key, "missing");
        const json& v = j[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            return Fail(path + key, "expected [x, y, z]");
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        return true;
    }
};

bool ReadJson(const std::string& path, json& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out = json::parse(ss.str(), nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        error = path + ": not a JSON object";
        return false;
    }
    return true;
}

Vec4 ToVec4(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

bool BuildRod(World& world, const std::string& path, PuzzleTemplates& out, std::string& error) {
    json j;
    if (!ReadJson(path, j, error)) return false;
    Reader r{path, {}};
    float radius = 0, height = 0, tapRadius = 0, obstacleRadius = 0;
    int layer = 0, confettiCount = 0;
    Color color, confettiColor;
    bool ok = r.Number(j, "Radius", "", radius) && r.Number(j, "Height", "", height) &&
              r.ColorOf(j, "Color", "", color);
    if (ok && (!j.contains("SlotHeights") || !j["SlotHeights"].is_array() || j["SlotHeights"].empty()))
        ok = r.Fail("SlotHeights", "expected a non-empty array of heights");
    if (ok && (!j.contains("Collider") || !j["Collider"].is_object())) ok = r.Fail("Collider", "missing");
    if (ok)
        ok = r.Number(j["Collider"], "Radius", "Collider.", tapRadius) &&
             r.Int(j["Collider"], "Layer", "Collider.", layer) &&
             r.Number(j["Collider"], "RopeObstacleRadius", "Collider.", obstacleRadius);
    if (ok && (!j.contains("Confetti") || !j["Confetti"].is_object())) ok = r.Fail("Confetti", "missing");
    if (ok)
        ok = r.Int(j["Confetti"], "Count", "Confetti.", confettiCount) &&
             r.ColorOf(j["Confetti"], "Color", "Confetti.", confettiColor);
    std::vector<float> heights;
    for (size_t i = 0; ok && i < j["SlotHeights"].size(); ++i) {
        const json& h = j["SlotHeights"][i];
        if (!h.is_number())
            ok = r.Fail("SlotHeights[" + std::to_string(i) + "]", "expected a number");
        else if (!heights.empty() && h.get<float>() <= heights.back())
            ok = r.Fail("SlotHeights[" + std::to_string(i) + "]", "slots must rise from the bottom");
        else if (h.get<float>() >= height)
            ok = r.Fail("SlotHeights[" + std::to_string(i) + "]", "a slot must lie below the rod's top");
        else
            heights.push_back(h.get<float>());
    }
    if (!ok) {
        error = r.error;
        return false;
    }

    // The rod's long axis is its local +z: placed with -90 degrees about x it stands upright.
    GameObject& rodObj = world.CreateTemplate(j.value("Name", std::string("Rod")));
    Rod& rod = rodObj.AddComponent<Rod>();
    for (size_t i = 0; i < heights.size(); ++i) {
        GameObject& anchor = world.Create("Slot" + std::to_string(i), &rodObj);
        anchor.SetLocalPosition({0, 0, heights[i]});
        rod.Paths.push_back(std::make_shared<Path>(&anchor));
    }
    // Body and collider stand along the rod: local y of these children is the rod's +z.
    const Vec3 alongRod{90, 0, 0};
    GameObject& body = world.Create("Body", &rodObj);
    body.SetLocalPosition({0, 0, height / 2});
    body.SetLocalEulerAngles(alongRod);
    body.SetLocalScale({2 * radius, height, 2 * radius});
    body.AddComponent<MeshRenderer>(MeshKind::Cylinder, MakeMaterial(color, "Rod"));

    GameObject& colliderObj = world.Create("Collider", &rodObj);
    colliderObj.SetLayer(layer);
    colliderObj.SetLocalPosition({0, 0, height / 2});
    colliderObj.SetLocalEulerAngles(alongRod);
    PhysicsCollider& collider = colliderObj.AddComponent<PhysicsCollider>();
    collider.Def.shape = ColliderShape::Capsule;
    collider.Def.radius = tapRadius;
    collider.Def.halfHeight = std::max(0.0f, height / 2 - tapRadius);
    collider.Def.layers = 1u << layer;
    // The ropes meet the rod's own body, not the fatter tap shape.
    GameObject& obstacleObj = world.Create("RopeObstacle", &rodObj);
    obstacleObj.SetLocalPosition({0, 0, height / 2});
    obstacleObj.SetLocalEulerAngles(alongRod);
    PhysicsCollider& obstacle = obstacleObj.AddComponent<PhysicsCollider>();
    obstacle.Def.shape = ColliderShape::Capsule;
    obstacle.Def.radius = obstacleRadius;
    obstacle.Def.halfHeight = std::max(0.0f, height / 2 - obstacleRadius);
    obstacle.Def.layers = 0;  // no ray sees it
    obstacle.Def.enabled = false;
    obstacle.RopeObstacle = true;

    GameObject& confetti = world.Create("Confetti", &rodObj);
    confetti.SetLocalPosition({0, 0, height});
    ParticleSettings s = looks::Confetti();
    s.count = confettiCount;
    s.colors = {confettiColor};
    confetti.AddComponent<ParticleEffect>(s);
    rod.ConfettiEffect = &confetti;
    out.rod = &rodObj;
    return true;
}

GameObject& HandleLook(World& world, GameObject& handle, const char* name, MeshPtr mesh, float size,
                       const Color& color, bool active) {
    GameObject& look = world.Create(name, &handle);
    // Wider than the rope is thick, so a player sees at a glance where each end sits.
    look.SetLocalScale({size * 1.5f, size * 1.5f, size * 1.4f});
    look.AddComponent<MeshRenderer>(std::move(mesh), MakeMaterial(color, name));
    look.SetActive(active);
    return look;
}

bool BuildRopes(World& world, const std::string& path, PuzzleTemplates& out, std::string& error) {
    json j;
    if (!ReadJson(path, j, error)) return false;
    Reader r{path, {}};
    float handleSize = 0;
    Color lockedColor;
    bool ok = j.contains("Handle") && j["Handle"].is_object() ? true : r.Fail("Handle", "missing");
    ok = ok && r.Number(j["Handle"], "Size", "Handle.", handleSize) &&
         r.ColorOf(j["Handle"], "LockedColor", "Handle.", lockedColor);
    if (ok && (!j.contains("Ropes") || !j["Ropes"].is_array() || j["Ropes"].empty()))
        ok = r.Fail("Ropes", "expected a non-empty array");
    if (!ok) {
        error = r.error;
        return false;
    }
    for (size_t k = 0; k < j["Ropes"].size(); ++k) {
        const json& e = j["Ropes"][k];
        const std::string p = "Ropes[" + std::to_string(k) + "].";
        Vec3 position;
        Color color;
        int particles = 0;
        float radius = 0, h1 = 0, h2 = 0, maxLength = 0;
        if (!e.is_object() || !r.VecOf(e, "Position", p, position) || !r.ColorOf(e, "Color", p, color) ||
            !r.Int(e, "ParticleCount", p, particles) || !r.Number(e, "Radius", p, radius) ||
            !r.Number(e, "Handle1X", p, h1) || !r.Number(e, "Handle2X", p, h2) ||
            !r.Number(e, "MaxRopeLength", p, maxLength)) {
            error =
                r.error.empty() ? path + ": Ropes[" + std::to_string(k) + "]: expected an object" : r.error;
            return false;
        }
        if (particles < 2) {
            error = path + ": " + p + "ParticleCount: at least 2";
            return false;
        }
        GameObject& root = world.CreateTemplate(e.value("Name", "Rope" + std::to_string(k)));
        root.SetLocalPosition(position);
        Rope& rope = root.AddComponent<Rope>();
        rope.MyColor = color;
        rope.Handle1X = h1;
        rope.Handle2X = h2;
        for (int i = 0; i < 2; ++i) {
            GameObject& handle = world.Create("Handle" + std::to_string(i), &root);
            rope.Handles.emplace_back(&handle);
            rope.NormalHandles.emplace_back(&HandleLook(world, handle, "Normal", looks::HandleMesh(), handleSize, color, true));
            rope.LockedHandles.emplace_back(
                &HandleLook(world, handle, "Locked", looks::PadlockMesh(), handleSize * 1.15f, lockedColor, false));
        }
        rope.InitializeHandles();

        GameObject& actorObj = world.Create("Actor", &root);
        RopeActorComponent& actor = actorObj.AddComponent<RopeActorComponent>();
        actor.ParticleCount = particles;
        actor.Radius = radius;
        actor.Color = ToVec4(color);
        actor.StartHandle = rope.Handles[0];
        actor.EndHandle = rope.Handles[1];
        RopeResizer& resizer = actorObj.AddComponent<RopeResizer>();
        resizer.Handles = rope.Handles;
        resizer.MaxRopeLength = maxLength;
        TubeRenderer& tube = actorObj.AddComponent<TubeRenderer>();
        tube.material = MakeMaterial(color, "Rope");
        rope.mRopeActor = &actor;
        rope.mRopeResizer = &resizer;
        rope.mExtrudedRenderer = &tube;
        ChainRenderer& chain = actorObj.AddComponent<ChainRenderer>();
        chain.SetEnabled(false);
        rope.mChainRenderer = &chain;
        rope.myRopeMaterial = tube.material;
        out.ropes.push_back(&root);
    }
    return true;
}
}  // namespace

bool LoadPuzzleTemplates(World& world, const std::string& folder, PuzzleTemplates& out, std::string& error) {
    return BuildRod(world, folder + "/rod.json", out, error) &&
           BuildRopes(world, folder + "/ropes.json", out, error);
}

bool CreateBaseCollider(World& world, const std::string& folder, GameObject& parent, std::string& error) {
    const std::string path = folder + "/board.json";
    json j;
    if (!ReadJson(path, j, error)) return false;
    Reader r{path, {}};
    Vec3 position, half;
    int layer = 0;
    if (!r.VecOf(j, "Position", "", position) || !r.VecOf(j, "HalfExtents", "", half) ||
        !r.Int(j, "Layer", "", layer)) {
        error = r.error;
        return false;
    }
    GameObject& base = world.Create(j.value("Name", std::string("Base")), &parent);
    base.SetActive(false);  // registers with the board's physics once its shape is set
    base.SetLayer(layer);
    base.SetLocalPosition(position);
    PhysicsCollider& c = base.AddComponent<PhysicsCollider>();
    c.Def.shape = ColliderShape::Box;
    c.Def.halfExtents = half;
    c.Def.layers = 1u << layer;
    base.SetActive(true);
    return true;
}
