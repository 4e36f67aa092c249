/*
 * Builds the rod and rope templates and the board's base collider from JSON files in one folder.
 * Each builder reads its values through a ContentReader, adds range checks of its own with Fail,
 * and tests reader.Ok() before it creates the objects those values describe. A template is a tree
 * of objects whose root component, Rod or Rope, holds references to the children and components
 * made with it. The templates travel out in PuzzleTemplates, while the base collider goes straight
 * under the parent passed in.
 */
#include "app/puzzle/PuzzleTemplates.h"

#include "base/Constants.h"
#include "base/looks/EffectLooks.h"
#include "base/looks/LockMark.h"
#include "base/looks/PieceMeshes.h"
#include "platform/json/ContentReader.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "platform/render/TubeRenderer.h"
#include "puzzle/ChainRenderer.h"
#include "puzzle/LevelData.h"
#include "puzzle/PhysicsCollider.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"
#include "puzzle/RopeResizer.h"

using namespace platform;

namespace {
Vec4 ToVec4(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// A collider's layer is one bit of a 32-bit mask.
bool RequireLayer(const ContentNode& node, int& layer) {
    if (!node.Required().Read(layer)) return false;
    // The callers compute 1u << layer, which is undefined from 32 upwards or for a negative layer.
    // Layer 3, for example, gives the mask 8.
    if (layer < 0 || layer > 31)
        return node.Fail("expected a layer from 0 to 31, found " + std::to_string(layer));
    return true;
}

// Counts a template sizes its pieces by: a file asking for billions would fail the allocation the first time
// a rope is built or a rod's confetti plays.
constexpr int kMaxConfetti = 10000;
constexpr int kMaxRopeParticles = 1000;

// All reading and checking comes before the first object is created, so a bad rod file leaves no
// half-built rod in the world and out.rod untouched.
bool BuildRod(World& world, const std::string& path, PuzzleTemplates& out, std::string& error) {
    ContentReader reader;
    reader.Load(path);
    const ContentNode j = reader.Root();
    float radius = 0, height = 0, tapRadius = 0, obstacleRadius = 0;
    int layer = 0, confettiCount = 0;
    Color color, confettiColor;
    std::vector<float> heights;
    j.Require("Radius", radius);
    j.Require("Height", height);
    j.Require("Color", color);
    j.Require("SlotHeights", heights);
    // Heights is also empty when the read itself failed; asking reader.Ok() first limits this
    // message to an array that was read but holds nothing.
    if (reader.Ok() && heights.empty()) j["SlotHeights"].Fail("expected a non-empty array of heights");
    const ContentNode colliderData = j["Collider"].Required();
    colliderData.Require("Radius", tapRadius);
    RequireLayer(colliderData["Layer"], layer);
    colliderData.Require("RopeObstacleRadius", obstacleRadius);
    const ContentNode confettiData = j["Confetti"].Required();
    confettiData.Require("Count", confettiCount);
    confettiData.Require("Color", confettiColor);
    if (reader.Ok() && (confettiCount < 0 || confettiCount > kMaxConfetti))
        confettiData["Count"].Fail("expected 0 to " + std::to_string(kMaxConfetti) + " pieces");
    // Heights must rise strictly and stay below the rod's top. With a height of 0.6, the slots
    // 0.1, 0.3, 0.3 fail at index 2 because the third does not rise, and 0.1, 0.6 fail at index 1
    // because the second reaches the top. The loop ends once the reader holds an error.
    for (size_t i = 0; reader.Ok() && i < heights.size(); ++i) {
        if (i > 0 && heights[i] <= heights[i - 1])
            j["SlotHeights"][i].Fail("slots must rise from the bottom");
        else if (heights[i] >= height)
            j["SlotHeights"][i].Fail("a slot must lie below the rod's top");
    }
    const std::string name = j.Get("Name", "Rod");
    if (!reader.Ok()) {
        error = reader.Error();
        return false;
    }

    // The rod's long axis is its local +z: placed with -90 degrees about x it stands upright.
    GameObject& rodObj = world.CreateTemplate(name);
    Rod& rod = rodObj.AddComponent<Rod>();
    for (size_t i = 0; i < heights.size(); ++i) {
        // Anchors are made in the file's order, so index 0 in Paths is the lowest slot.
        GameObject& anchor = world.Create("Slot" + std::to_string(i), &rodObj);
        anchor.SetLocalPosition({0, 0, heights[i]});
        rod.Paths.push_back(std::make_shared<Path>(&anchor));
    }
    // The body is drawn in the rope obstacle's own shape, rounded at the foot, standing on a pin in a socket
    // on the board: ropes that rest against the rod meet what is drawn, and none passes through its foot.
    GameObject& body = world.Create("Body", &rodObj);
    const float footGap = StickData().Position().y;  // the rods' feet above the board
    body.AddComponent<MeshRenderer>(looks::StandingRodMesh(obstacleRadius, height, footGap),
                                    MakeMaterial(color, "Rod"));
    // Collider and obstacle stand along the rod: local y of these children is the rod's +z.
    const Vec3 alongRod{90, 0, 0};
    rod.Body = &body;

    GameObject& colliderObj = world.Create("Collider", &rodObj);
    colliderObj.SetLayer(layer);
    // The rod's origin is at its foot, so half the height along z puts the capsule's centre in the
    // middle of the rod.
    colliderObj.SetLocalPosition({0, 0, height / 2});
    colliderObj.SetLocalEulerAngles(alongRod);
    PhysicsCollider& collider = colliderObj.AddComponent<PhysicsCollider>();
    collider.Def.shape = ColliderShape::Capsule;
    collider.Def.radius = tapRadius;
    // The rounded ends count towards the height: height 0.6 and radius 0.1 give 0.2, and 0.2 plus
    // the radius is again half of 0.6. A radius above half the height would make this negative, so
    // it stops at 0.
    collider.Def.halfHeight = std::max(0.0f, height / 2 - tapRadius);
    collider.Def.layers = 1u << layer;
    // The ropes meet the rod's own body, not the fatter tap shape.
    GameObject& obstacleObj = world.Create("RopeObstacle", &rodObj);
    obstacleObj.SetLocalPosition({0, 0, height / 2});
    obstacleObj.SetLocalEulerAngles(alongRod);
    // RodScreenPoint tells this collider from the tap collider by its empty layer mask, so giving
    // it a layer could change where the rod commands aim.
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
    // The shared confetti look supplies the other settings; only the count and the colour come
    // from the rod file.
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

// Each entry is checked and then built before the next is read, so an error in the third leaves
// two finished templates in out.ropes. The list is complete only when the result is true.
bool BuildRopes(World& world, const std::string& path, PuzzleTemplates& out, std::string& error) {
    ContentReader reader;
    reader.Load(path);
    const ContentNode j = reader.Root();
    float handleSize = 0;
    Color lockedColor;
    const ContentNode handleData = j["Handle"].Required();
    handleData.Require("Size", handleSize);
    handleData.Require("LockedColor", lockedColor);
    const ContentNode ropes = j["Ropes"].Required();
    if (reader.Ok() && ropes.Elements().size() == 0) ropes.Fail("expected a non-empty array");
    size_t k = 0;
    for (const ContentNode e : ropes.Elements()) {
        Vec3 position;
        Color color;
        int particles = 0;
        float radius = 0, h1 = 0, h2 = 0, maxLength = 0;
        e["Position"].Required().ReadNumbers(position);
        e.Require("Color", color);
        e.Require("ParticleCount", particles);
        e.Require("Radius", radius);
        e.Require("Handle1X", h1);
        e.Require("Handle2X", h2);
        e.Require("MaxRopeLength", maxLength);
        if (reader.Ok() && (particles < 2 || particles > kMaxRopeParticles))
            e["ParticleCount"].Fail("expected 2 to " + std::to_string(kMaxRopeParticles) + " particles");
        const std::string name = e.Get("Name", "Rope" + std::to_string(k));
        // Leaves the loop rather than the function, so the check after it reports errors from the
        // header and from the entries in one place.
        if (!reader.Ok()) break;
        GameObject& root = world.CreateTemplate(name);
        root.SetLocalPosition(position);
        Rope& rope = root.AddComponent<Rope>();
        rope.MyColor = color;
        rope.Handle1X = h1;
        rope.Handle2X = h2;
        // The three handle lists grow together, so one index means the same rope end in Handles,
        // NormalHandles and LockedHandles.
        for (int i = 0; i < 2; ++i) {
            GameObject& handle = world.Create("Handle" + std::to_string(i), &root);
            rope.Handles.emplace_back(&handle);
            rope.NormalHandles.emplace_back(
                &HandleLook(world, handle, "Normal", looks::HandleMesh(), handleSize, color, true));
            rope.LockedHandles.emplace_back(
                &looks::BuildLockMark(world, handle, handleSize, lockedColor, false));
        }
        // Called once both ends are in all three lists.
        rope.InitializeHandles();

        GameObject& actorObj = world.Create("Actor", &root);
        RopeActorComponent& actor = actorObj.AddComponent<RopeActorComponent>();
        actor.ParticleCount = particles;
        actor.Radius = radius;
        actor.Color = ToVec4(color);
        actor.StartHandle = rope.Handles[0];
        actor.EndHandle = rope.Handles[1];
        RopeResizer& resizer = actorObj.AddComponent<RopeResizer>();
        // The resizer gets the same two handles that the actor uses as its start and end, so both
        // work on the same ends.
        resizer.Handles = rope.Handles;
        resizer.MaxRopeLength = maxLength;
        TubeRenderer& tube = actorObj.AddComponent<TubeRenderer>();
        tube.material = MakeMaterial(color, "Rope");
        rope.mRopeActor = &actor;
        rope.mRopeResizer = &resizer;
        rope.mExtrudedRenderer = &tube;
        ChainRenderer& chain = actorObj.AddComponent<ChainRenderer>();
        // The chain shares the actor's object with the tube but starts disabled, so a new rope
        // begins without it.
        chain.SetEnabled(false);
        rope.mChainRenderer = &chain;
        // This is the material the tube draws with, not a second one made from the same colour.
        rope.myRopeMaterial = tube.material;
        out.ropes.push_back(&root);
        ++k;
    }
    if (!reader.Ok()) {
        error = reader.Error();
        return false;
    }
    return true;
}
}  // namespace

// The ropes are read only if the rod succeeded, so error describes the first file that failed.
bool LoadPuzzleTemplates(World& world, const std::string& folder, PuzzleTemplates& out, std::string& error) {
    return BuildRod(world, folder + "/rod.json", out, error) &&
           BuildRopes(world, folder + "/ropes.json", out, error);
}

// The position is local to the parent, and HalfExtents measures from the centre: 1, 0.1, 1
// describes a box 2 by 0.2 by 2. Nothing is created when a value is missing or the layer is out of
// range.
bool CreateBaseCollider(World& world, const std::string& folder, GameObject& parent, std::string& error) {
    ContentReader reader;
    reader.Load(folder + "/board.json");
    const ContentNode j = reader.Root();
    Vec3 position, half;
    int layer = 0;
    j["Position"].Required().ReadNumbers(position);
    j["HalfExtents"].Required().ReadNumbers(half);
    RequireLayer(j["Layer"], layer);
    const std::string name = j.Get("Name", "Base");
    if (!reader.Ok()) {
        error = reader.Error();
        return false;
    }
    GameObject& base = world.Create(name, &parent);
    base.SetActive(false);  // registers with the board's physics once its shape is set
    base.SetLayer(layer);
    base.SetLocalPosition(position);
    PhysicsCollider& c = base.AddComponent<PhysicsCollider>();
    c.Def.shape = ColliderShape::Box;
    c.Def.halfExtents = half;
    c.Def.layers = 1u << layer;
    // Must stay after the shape, extents and layer mask are filled in, since activation is when
    // the collider registers.
    base.SetActive(true);
    return true;
}
