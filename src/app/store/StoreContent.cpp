/*
 * Reads the store's JSON files and builds what they describe: item pages, rope materials and link
 * templates, scene props and environments. Problems are recorded in a ContentReader, whose text
 * and state become each loader's error and result. Later steps check against earlier ones: rope
 * looks against the rope page, environments against the props already in the world, and the
 * environment page's ids against the number of environment files. The pages must therefore be read
 * first, and the props built before any environment.
 */
#include "app/store/StoreContent.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/looks/EffectLooks.h"
#include "base/looks/PieceMeshes.h"
#include "platform/json/ContentReader.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "store/EnvironmentManager.h"
#include "store/SkinManager.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr NamedValue<PageName> kPageNames[] = {{"ROPES", PageName::ROPES},
                                               {"ENVIRONMENTS", PageName::ENVIRONMENTS}};

// A picture under the assets folder, as a path the renderer opens; "" stays "".
std::string AssetPath(const std::string& assetsDir, const std::string& rel) {
    return rel.empty() ? rel : (fs::path(assetsDir) / rel).string();
}

// Tries the built-in shapes, then the game's own pieces, which are made by calling their function.
// The names are matched exactly. The text at the end lists them by hand, so a new table entry
// needs adding there too.
bool MeshOf(const ContentNode& node, MeshPtr& out) {
    std::string name;
    if (!node.Required().Read(name)) return false;
    static const std::pair<const char*, MeshKind> kinds[] = {{"Cube", MeshKind::Cube},
                                                             {"Sphere", MeshKind::Sphere},
                                                             {"Cylinder", MeshKind::Cylinder},
                                                             {"Torus", MeshKind::Torus},
                                                             {"Quad", MeshKind::Quad}};
    for (const auto& [n, k] : kinds)
        if (name == n) {
            out = BuiltinMesh(k);
            return true;
        }
    static const std::pair<const char*, MeshPtr (*)()> pieces[] = {{"Board", &looks::BoardMesh},
                                                                   {"Rod", &looks::RodMesh},
                                                                   {"Handle", &looks::HandleMesh},
                                                                   {"Link", &looks::LinkMesh}};
    for (const auto& [n, make] : pieces)
        if (name == n) {
            out = make();
            return true;
        }
    return node.MismatchText("one of Cube, Sphere, Cylinder, Torus, Quad, Board, Rod, Handle, Link");
}

// {"Color", "Smoothness", "Emission", "Texture", "TextureScale"}
bool ReadMaterial(const ContentNode& j, const std::string& assetsDir, const std::string& name,
                  MaterialPtr& out) {
    auto m = std::make_shared<Material>();
    m->name = name;
    // Black emission is set before reading, so a material whose file gives no "Emission" does not
    // glow. Of the members read below, only "Color" is mandatory.
    m->emission = Color{0, 0, 0, 1};
    std::string texture;
    if (!j.Require("Color", m->color) || !j.Read("Smoothness", m->smoothness) ||
        !j.Read("Emission", m->emission) || !j.Read("Texture", texture) ||
        !j["TextureScale"].ReadNumbers(m->textureScale))
        return false;
    m->texture = AssetPath(assetsDir, texture);
    // Checked while loading, so a wrong picture path is reported against its "Texture" member and
    // not first noticed when something is drawn.
    if (!m->texture.empty() && !fs::exists(m->texture))
        return j["Texture"].Fail("no picture at " + m->texture);
    out = m;
    return true;
}

bool ReadMaterials(const ContentNode& doc, const std::string& assetsDir,
                   std::map<std::string, MaterialPtr, std::less<>>& out) {
    // Entries are added to `out` without clearing it. The final Ok() also covers errors recorded
    // while walking "Materials" itself, which the loop body would not see.
    for (const auto& [name, node] : doc["Materials"].Members()) {
        MaterialPtr m;
        if (!ReadMaterial(node, assetsDir, std::string(name), m)) return false;
        out[std::string(name)] = m;
    }
    return doc.Ok();
}

}  // namespace

bool ReadInventoryItemList(const std::string& file, const std::string& assetsDir, InventoryItemList& out,
                           std::string& error) {
    ContentReader reader;
    out = InventoryItemList{};
    if (reader.Load(file)) {
        const ContentNode root = reader.Root();
        root["Name"].Required().ReadEnum(out.Name, std::span<const NamedValue<PageName>>(kPageNames));
        root.Require("PageEvent", out.PageEvent);
        const ContentNode items = root["itemList"].Required();
        // The Ok() test keeps a list that is already reported as missing or malformed from being
        // reported again as empty.
        if (reader.Ok() && items.Size() == 0) items.Fail("expected a non-empty list of items");
        std::set<int32_t> ids;
        for (const ContentNode e : items.Elements()) {
            InventoryItem item;
            std::string icon;
            if (!e.Require("ItemID", item.ItemID) || !e.Require("itemName", item.itemName) ||
                !e.Require("itemIcon", icon) || !e.Read("RopeMaterial", item.RopeMaterial) ||
                !e.Read("RopeLinks", item.RopeLinks) || !e["LinkScale"].ReadNumbers(item.LinkScale))
                break;
            item.itemIcon = AssetPath(assetsDir, icon);
            // insert().second is false when the id is already in the set. The Fail calls in this
            // loop do not leave it; the recorded error is what makes the function return false at
            // the end.
            if (!ids.insert(item.ItemID).second)
                e["ItemID"].Fail("the id " + std::to_string(item.ItemID) + " appears twice");
            // Relies on the page name having been read before the items. Either member is enough,
            // and environment items need neither.
            if (out.Name == PageName::ROPES && item.RopeLinks.empty() && item.RopeMaterial.empty())
                e["RopeMaterial"].Fail("a rope skin needs a RopeMaterial or RopeLinks");
            if (item.LinkScale.x <= 0 || item.LinkScale.y <= 0 || item.LinkScale.z <= 0)
                e["LinkScale"].Fail("expected three positive numbers");
            out.itemList.push_back(std::move(item));
        }
        // The item every player starts with has id 0 on the rope page and 5 on the environment
        // page. An environment page holding 0 to 4 fails here, while one that also holds 5 passes.
        const int32_t required = out.Name == PageName::ROPES ? 0 : 5;
        if (reader.Ok() && !ids.count(required))
            items.Fail("the page must hold item " + std::to_string(required) + ", everyone's first");
    }
    error = reader.Error();
    return reader.Ok();
}

bool ReadStorePages(const std::string& assetsDir, std::vector<InventoryItemList>& pages, std::string& error) {
    pages.assign(2, {});
    const std::string ropes = assetsDir + "/store/ropes.json", envs = assetsDir + "/store/environments.json";
    // The second file is read only if the first succeeded, so `error` describes the first problem.
    // Each read also overwrites `error`, which is why the final empty() test is not affected by
    // text the caller left in it.
    if (!ReadInventoryItemList(ropes, assetsDir, pages[0], error) ||
        !ReadInventoryItemList(envs, assetsDir, pages[1], error))
        return false;
    // Page order matters to callers, which receive the pages by index. A file with the other
    // page's name can be valid by itself, so the mismatch is caught only here.
    if (pages[0].Name != PageName::ROPES)
        error = ropes + ": Name: the first page is the rope page";
    else if (pages[1].Name != PageName::ENVIRONMENTS)
        error = envs + ": Name: the second page is the environment page";
    return error.empty();
}

bool LoadStoreLooks(World& world, const std::string& assetsDir, const InventoryItemList& ropePage,
                    SkinManager& skins, std::string& error) {
    ContentReader reader;
    // Materials come first because each link template below looks up its material by name in the
    // map this call fills.
    if (reader.Load(assetsDir + "/store/looks.json") &&
        ReadMaterials(reader.Root(), assetsDir, skins.RopeMaterials)) {
        const ContentNode links = reader.Root()["Links"].Required();
        for (const auto& [name, node] : links.Members()) {
            std::string materialName;
            MeshPtr mesh;
            // Full size unless the file gives a "Scale".
            Vec3 scale(1);
            if (!MeshOf(node["Mesh"], mesh) || !node["Scale"].ReadNumbers(scale) ||
                !node.Require("Material", materialName))
                break;
            auto m = skins.RopeMaterials.find(materialName);
            if (m == skins.RopeMaterials.end()) {
                node["Material"].Fail("no material \"" + materialName + "\" in Materials");
                break;
            }
            // Each template draws with its own copy; the links of one rope share a further copy
            // (ChainRenderer).
            GameObject& t = world.CreateTemplate(std::string(name));
            t.SetLocalScale(scale);
            MeshRenderer& mr = t.AddComponent<MeshRenderer>();
            mr.SetMesh(mesh);
            mr.material = CloneMaterial(m->second);
            skins.LinkTemplates[std::string(name)] = &t;
        }
        // Every look the rope page names.
        for (size_t i = 0; reader.Ok() && i < ropePage.itemList.size(); ++i) {
            const InventoryItem& item = ropePage.itemList[i];
            for (const std::string& l : item.RopeLinks)
                if (!skins.LinkTemplates.count(l))
                    links.Fail("no link template \"" + l + "\" for the rope skin " + item.itemName);
            if (item.RopeLinks.empty() && !skins.RopeMaterials.count(item.RopeMaterial))
                reader.Root()["Materials"].Fail("no material \"" + item.RopeMaterial +
                                                "\" for the rope skin " + item.itemName);
        }
    }
    error = reader.Error();
    return reader.Ok();
}

namespace {

bool BuildProps(World& world, const std::string& assetsDir, GameObject& root, std::string& error) {
    ContentReader reader;
    if (reader.Load(assetsDir + "/environments/props.json")) {
        // Pieces are created in file order, and a parent has to be listed before its children.
        // "A/B/C" looks for "A/B" under the root and creates "C" there; a path without a slash
        // goes directly under the root.
        for (const ContentNode e : reader.Root()["Pieces"].Required().Elements()) {
            std::string path, meshName;
            Vec3 position(0), rotation(0), scale(1);
            bool active = true, shadows = true;
            if (!e.Require("Path", path) || !e["Position"].ReadNumbers(position) ||
                !e["Rotation"].ReadNumbers(rotation) || !e["Scale"].ReadNumbers(scale) ||
                !e.Read("Active", active) || !e.Read("Shadows", shadows))
                break;
            const size_t slash = path.rfind('/');
            GameObject* parent = slash == std::string::npos ? &root : root.Find(path.substr(0, slash));
            if (!parent) {
                e["Path"].Fail("parent \"" + path.substr(0, slash) + "\" not made yet");
                break;
            }
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            // Environments refer to pieces by path, so two siblings with one name would make such
            // a path ambiguous.
            if (parent->Find(name)) {
                e["Path"].Fail("\"" + path + "\" made twice");
                break;
            }
            GameObject& o = world.Create(name, parent);
            o.SetLocalPosition(position);
            o.SetLocalEulerAngles(rotation);
            o.SetLocalScale(scale);
            // A piece without a "Mesh" is a bare object, useful as a parent for others, and its
            // material members are not read. With a mesh, "Color" becomes mandatory through
            // ReadMaterial.
            if (e["Mesh"].Present()) {
                MeshPtr mesh;
                MaterialPtr material;
                if (!MeshOf(e["Mesh"], mesh) || !ReadMaterial(e, assetsDir, name, material)) break;
                auto& mr = o.AddComponent<MeshRenderer>();
                mr.SetMesh(mesh);
                mr.material = material;
                mr.castShadows = shadows;
            }
            if (const ContentNode burst = e["Burst"]; burst.Present()) {
                // The confetti look supplies every setting that the members below do not replace.
                ParticleSettings s = looks::Confetti();
                float size = s.startSize;
                std::string shape = "Square";
                if (!burst.Require("Count", s.count) || !burst.Require("Lifetime", s.lifetime) ||
                    !burst.Require("Speed", s.speed) || !burst.Require("Spread", s.spread) ||
                    !burst.Require("Gravity", s.gravity) || !burst.Require("Drag", s.drag) ||
                    !burst.Require("Size", size) || !burst.Read("Shape", shape) ||
                    !burst.Require("Colors", s.colors))
                    break;
                if (s.colors.empty()) {
                    burst["Colors"].Fail("expected at least one colour");
                    break;
                }
                // One "Size" sets both ends, so particles neither grow nor shrink over their
                // lifetime.
                s.startSize = s.endSize = size;
                // Only the exact text "SoftDisc" selects the disc; any other value gives squares.
                s.shape = shape == "SoftDisc" ? ParticleShape::SoftDisc : ParticleShape::Square;
                o.AddComponent<ParticleEffect>(s).playOnEnable = true;
            }
            if (!active) o.SetActive(false);
        }
    }
    error = reader.Error();
    return reader.Ok();
}

bool ReadEnvironment(World& world, const std::string& file, const std::string& assetsDir, int maxRopes,
                     int ropeTemplates, CompleteEnvoriment& out, std::string& error) {
    ContentReader reader;
    std::map<std::string, MaterialPtr, std::less<>> materials;
    if (reader.Load(file) && reader.Root().Require("Name", out.Name) &&
        ReadMaterials(reader.Root(), assetsDir, materials)) {
        const ContentNode root = reader.Root();
        const ContentNode backdrop = root["Backdrop"].Required(), light = root["Light"].Required();
        // The chain stops at the first member that fails, so `set` is true only when all six
        // values were read.
        out.Look.set =
            backdrop.Require("Top", out.Look.backdropTop) &&
            backdrop.Require("Bottom", out.Look.backdropBottom) && light.Require("Color", out.Look.light) &&
            light.Require("Intensity", out.Look.lightIntensity) &&
            light.Require("Sky", out.Look.skyAmbient) && light.Require("Ground", out.Look.groundAmbient);
        for (const ContentNode e : root["Envoriments"].Required().Elements()) {
            std::string path, materialName;
            EnvorimentInfo info;
            if (!e.Require("Object", path) || !e.Read("Close", info.Close) ||
                !e.Read("instantiate", info.instantiate) || !e.Read("Material", materialName))
                break;
            // Searches the world, not just the environment root, and finds only what exists by
            // now. That is why BuildProps has to run before this function.
            info.Object = world.Find(path);
            if (!info.Object) {
                e["Object"].Fail("no scene piece \"" + path + "\"");
                break;
            }
            // An empty name skips the lookup and leaves the entry's material as it was
            // constructed.
            if (!materialName.empty()) {
                auto m = materials.find(materialName);
                if (m == materials.end()) {
                    e["Material"].Fail("no material \"" + materialName + "\" in Materials");
                    break;
                }
                info.Material = m->second;
            }
            out.Envoriments.push_back(std::move(info));
        }
        std::vector<Color> colours;
        if (root.Require("RopeMaterials", colours)) {
            for (size_t i = 0; i < colours.size(); ++i)
                out.RopeMaterials.push_back(
                    MakeMaterial(colours[i], out.Name + " rope " + std::to_string(i)));
            const int n = static_cast<int>(colours.size());
            // The number of colours must lie between the most ropes a level has and the number of
            // rope templates, both included. With maxRopes 6 and ropeTemplates 8, 5 colours fail,
            // 6 to 8 pass and 9 fail.
            if (n < maxRopes)
                root["RopeMaterials"].Fail(std::to_string(n) + " colours, but a level has " +
                                           std::to_string(maxRopes) + " ropes");
            else if (n > ropeTemplates)
                root["RopeMaterials"].Fail(std::to_string(n) + " colours, but there are only " +
                                           std::to_string(ropeTemplates) + " rope templates");
        }
    }
    error = reader.Error();
    return reader.Ok();
}

}  // namespace

bool BuildEnvironments(World& world, const std::string& assetsDir, GameObject& environmentRoot,
                       const InventoryItemList& environmentPage, int maxRopes, int ropeTemplates,
                       EnvironmentManager& environments, std::string& error) {
    if (!BuildProps(world, assetsDir, environmentRoot, error)) return false;
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception. The id check below then rejects the first item, reporting 0 files.
    for (const auto& entry : fs::directory_iterator(assetsDir + "/environments", ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".json" && name != "props.json")
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified, but an environment's position in this list is the id the
    // store page uses. Sorting makes it repeatable. The order is by text, so "10.json" comes
    // before "2.json", and adding or renaming a file can shift the ids of those after it.
    std::sort(files.begin(), files.end());
    environments.EnvorimentInfo.clear();
    for (const std::string& f : files) {
        CompleteEnvoriment env;
        if (!ReadEnvironment(world, f, assetsDir, maxRopes, ropeTemplates, env, error)) return false;
        environments.EnvorimentInfo.push_back(std::move(env));
    }
    const int count = static_cast<int>(environments.EnvorimentInfo.size());
    for (size_t i = 0; i < environmentPage.itemList.size(); ++i) {
        const int id = environmentPage.itemList[i].ItemID;
        // Ids are indices into the list just built: with 6 files, 0 to 5 are valid and 6 is
        // refused. An environment without a store item is not an error.
        if (id < 0 || id >= count) {
            error = assetsDir + "/store/environments.json: itemList[" + std::to_string(i) +
                    "].ItemID: no environment " + std::to_string(id) + " (there are " +
                    std::to_string(count) + " files in assets/environments)";
            return false;
        }
    }
    return true;
}
