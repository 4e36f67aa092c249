#include "app/store/StoreContent.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/looks/EffectLooks.h"
#include "base/looks/PieceMeshes.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleEffect.h"
#include "store/EnvironmentManager.h"
#include "store/SkinManager.h"

using namespace platform;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Reads members of one file; the first complaint names the file and the member's path. Every read returns
// false once something was wrong, so a chain of reads stops at the first problem.
struct Reader {
    std::string file;
    std::string error;

    bool Fail(const std::string& member, const std::string& what) {
        if (error.empty()) error = file + ": " + member + ": " + what;
        return false;
    }
    bool Load(Json& out) {
        std::ifstream in(file);
        if (!in) return Fail("(file)", "cannot be read");
        std::stringstream ss;
        ss << in.rdbuf();
        out = Json::parse(ss.str(), nullptr, false);
        if (out.is_discarded() || !out.is_object()) return Fail("(file)", "not a JSON object");
        return true;
    }
    const Json* Member(const Json& j, const char* key, const std::string& path, bool required) {
        if (!j.is_object()) {
            Fail(path, "expected an object");
            return nullptr;
        }
        if (!j.contains(key)) {
            if (required) Fail(path + key, "missing");
            return nullptr;
        }
        return &j[key];
    }
    bool String(const Json& j, const char* key, const std::string& path, std::string& out,
                bool required = true) {
        const Json* v = Member(j, key, path, required);
        if (!v) return error.empty();
        if (!v->is_string()) return Fail(path + key, "expected a text");
        out = v->get<std::string>();
        return true;
    }
    bool Int(const Json& j, const char* key, const std::string& path, int& out, bool required = true) {
        const Json* v = Member(j, key, path, required);
        if (!v) return error.empty();
        if (!v->is_number_integer()) return Fail(path + key, "expected a whole number");
        out = v->get<int>();
        return true;
    }
    bool Float(const Json& j, const char* key, const std::string& path, float& out, bool required = true) {
        const Json* v = Member(j, key, path, required);
        if (!v) return error.empty();
        if (!v->is_number()) return Fail(path + key, "expected a number");
        out = v->get<float>();
        return true;
    }
    bool Bool(const Json& j, const char* key, const std::string& path, bool& out) {
        const Json* v = Member(j, key, path, false);
        if (!v) return error.empty();
        if (!v->is_boolean()) return Fail(path + key, "expected true or false");
        out = v->get<bool>();
        return true;
    }
    bool ColorOf(const Json& j, const char* key, const std::string& path, Color& out, bool required = true) {
        const Json* v = Member(j, key, path, required);
        if (!v) return error.empty();
        if (!v->is_string() || !ParseHexColor(v->get<std::string>(), out))
            return Fail(path + key, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        return true;
    }
    template <int N>
    bool Floats(const Json& j, const char* key, const std::string& path, float (&out)[N], bool required) {
        const Json* v = Member(j, key, path, required);
        if (!v) return error.empty();
        if (!v->is_array() || v->size() != N)
            return Fail(path + key, "expected " + std::to_string(N) + " numbers");
        for (int i = 0; i < N; ++i) {
            if (!(*v)[static_cast<size_t>(i)].is_number()) return Fail(path + key, "expected numbers");
            out[i] = (*v)[static_cast<size_t>(i)].get<float>();
        }
        return true;
    }
    bool Vec3Of(const Json& j, const char* key, const std::string& path, Vec3& out, bool required = false) {
        float f[3] = {out.x, out.y, out.z};
        if (!Floats(j, key, path, f, required)) return false;
        out = Vec3(f[0], f[1], f[2]);
        return true;
    }
    bool Vec2Of(const Json& j, const char* key, const std::string& path, Vec2& out) {
        float f[2] = {out.x, out.y};
        if (!Floats(j, key, path, f, false)) return false;
        out = Vec2(f[0], f[1]);
        return true;
    }
    // A picture under the assets folder that must exist.
    bool Picture(const Json& j, const char* key, const std::string& path, const std::string& assetsDir,
                 std::string& out, bool required) {
        std::string rel;
        if (!String(j, key, path, rel, required)) return false;
        if (rel.empty()) return true;
        out = (fs::path(assetsDir) / rel).string();
        return true;
    }
};

bool MeshOf(Reader& r, const std::string& name, const std::string& member, MeshPtr& out) {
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
    return r.Fail(member, "unknown mesh \"" + name + "\"");
}

// {"Color", "Smoothness", "Emission", "Texture", "TextureScale"}
bool ReadMaterial(Reader& r, const Json& j, const std::string& path, const std::string& assetsDir,
                  const std::string& name, MaterialPtr& out) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->emission = Color{0, 0, 0, 1};
    if (!r.ColorOf(j, "Color", path, m->color) || !r.Float(j, "Smoothness", path, m->smoothness, false) ||
        !r.ColorOf(j, "Emission", path, m->emission, false) ||
        !r.Picture(j, "Texture", path, assetsDir, m->texture, false) ||
        !r.Vec2Of(j, "TextureScale", path, m->textureScale))
        return false;
    if (!m->texture.empty() && !fs::exists(m->texture))
        return r.Fail(path + "Texture", "no picture at " + m->texture);
    out = m;
    return true;
}

bool ReadMaterials(Reader& r, const Json& doc, const std::string& assetsDir,
                   std::map<std::string, MaterialPtr, std::less<>>& out) {
    const Json* mats = r.Member(doc, "Materials", "", false);
    if (!mats) return r.error.empty();
    if (!mats->is_object()) return r.Fail("Materials", "expected an object of materials by name");
    for (auto it = mats->begin(); it != mats->end(); ++it) {
        MaterialPtr m;
        if (!ReadMaterial(r, it.value(), "Materials." + it.key() + ".", assetsDir, it.key(), m)) return false;
        out[it.key()] = m;
    }
    return true;
}

}  // namespace

bool ReadInventoryItemList(const std::string& file, const std::string& assetsDir, InventoryItemList& out,
                           std::string& error) {
    Reader r{file, {}};
    Json doc;
    std::string name;
    if (!r.Load(doc) || !r.String(doc, "Name", "", name)) {
        error = r.error;
        return false;
    }
    out = InventoryItemList{};
    if (name == "ROPES")
        out.Name = PageName::ROPES;
    else if (name == "ENVIRONMENTS")
        out.Name = PageName::ENVIRONMENTS;
    else
        r.Fail("Name", "expected \"ROPES\" or \"ENVIRONMENTS\"");
    const Json* events = r.Member(doc, "PageEvent", "", true);
    if (events && !events->is_array()) r.Fail("PageEvent", "expected a list of operation names");
    for (size_t i = 0; r.error.empty() && events && i < events->size(); ++i) {
        if (!(*events)[i].is_string())
            r.Fail("PageEvent[" + std::to_string(i) + "]", "expected a text");
        else
            out.PageEvent.push_back((*events)[i].get<std::string>());
    }
    const Json* items = r.error.empty() ? r.Member(doc, "itemList", "", true) : nullptr;
    if (items && (!items->is_array() || items->empty())) r.Fail("itemList", "expected a non-empty list");
    std::set<int32_t> ids;
    for (size_t i = 0; r.error.empty() && items && i < items->size(); ++i) {
        const Json& e = (*items)[i];
        const std::string p = "itemList[" + std::to_string(i) + "].";
        InventoryItem item;
        int id = 0;
        if (!r.Int(e, "ItemID", p, id) || !r.String(e, "itemName", p, item.itemName) ||
            !r.Picture(e, "itemIcon", p, assetsDir, item.itemIcon, true) ||
            !r.String(e, "RopeMaterial", p, item.RopeMaterial, false) ||
            !r.Vec3Of(e, "LinkScale", p, item.LinkScale))
            break;
        item.ItemID = id;
        if (!ids.insert(id).second) r.Fail(p + "ItemID", "the id " + std::to_string(id) + " appears twice");
        if (const Json* links = r.Member(e, "RopeLinks", p, false)) {
            if (!links->is_array()) r.Fail(p + "RopeLinks", "expected a list of link template names");
            for (size_t k = 0; r.error.empty() && k < links->size(); ++k) {
                if (!(*links)[k].is_string())
                    r.Fail(p + "RopeLinks[" + std::to_string(k) + "]", "expected a text");
                else
                    item.RopeLinks.push_back((*links)[k].get<std::string>());
            }
        }
        if (out.Name == PageName::ROPES && item.RopeLinks.empty() && item.RopeMaterial.empty())
            r.Fail(p + "RopeMaterial", "a rope skin needs a RopeMaterial or RopeLinks");
        if (item.LinkScale.x <= 0 || item.LinkScale.y <= 0 || item.LinkScale.z <= 0)
            r.Fail(p + "LinkScale", "expected three positive numbers");
        out.itemList.push_back(std::move(item));
    }
    const int32_t required = out.Name == PageName::ROPES ? 0 : 5;
    if (r.error.empty() && !ids.count(required))
        r.Fail("itemList", "the page must hold item " + std::to_string(required) + ", everyone's first");
    error = r.error;
    return error.empty();
}

bool ReadStorePages(const std::string& assetsDir, std::vector<InventoryItemList>& pages, std::string& error) {
    pages.assign(2, {});
    const std::string ropes = assetsDir + "/store/ropes.json", envs = assetsDir + "/store/environments.json";
    if (!ReadInventoryItemList(ropes, assetsDir, pages[0], error) ||
        !ReadInventoryItemList(envs, assetsDir, pages[1], error))
        return false;
    if (pages[0].Name != PageName::ROPES)
        error = ropes + ": Name: the first page is the rope page";
    else if (pages[1].Name != PageName::ENVIRONMENTS)
        error = envs + ": Name: the second page is the environment page";
    return error.empty();
}

bool LoadStoreLooks(World& world, const std::string& assetsDir, const InventoryItemList& ropePage,
                    SkinManager& skins, std::string& error) {
    Reader r{assetsDir + "/store/looks.json", {}};
    Json doc;
    if (!r.Load(doc) || !ReadMaterials(r, doc, assetsDir, skins.RopeMaterials)) {
        error = r.error;
        return false;
    }
    const Json* links = r.Member(doc, "Links", "", true);
    if (links && !links->is_object()) r.Fail("Links", "expected an object of link templates by name");
    for (auto it = links ? links->cbegin() : doc.cend(); r.error.empty() && links && it != links->cend();
         ++it) {
        const std::string p = "Links." + it.key() + ".";
        std::string meshName, materialName;
        MeshPtr mesh;
        Vec3 scale(1);
        if (!r.String(it.value(), "Mesh", p, meshName) || !MeshOf(r, meshName, p + "Mesh", mesh) ||
            !r.Vec3Of(it.value(), "Scale", p, scale) || !r.String(it.value(), "Material", p, materialName))
            break;
        auto m = skins.RopeMaterials.find(materialName);
        if (m == skins.RopeMaterials.end()) {
            r.Fail(p + "Material", "no material \"" + materialName + "\"");
            break;
        }
        // Each template draws with its own copy; the links of one rope share a further copy (ChainRenderer).
        GameObject& t = world.CreateTemplate(it.key());
        t.SetLocalScale(scale);
        MeshRenderer& mr = t.AddComponent<MeshRenderer>();
        mr.SetMesh(mesh);
        mr.material = CloneMaterial(m->second);
        skins.LinkTemplates[it.key()] = &t;
    }
    // Every look the rope page names.
    for (size_t i = 0; r.error.empty() && i < ropePage.itemList.size(); ++i) {
        const InventoryItem& item = ropePage.itemList[i];
        for (const std::string& l : item.RopeLinks)
            if (!skins.LinkTemplates.count(l))
                r.Fail("Links", "no link template \"" + l + "\" for the rope skin " + item.itemName);
        if (item.RopeLinks.empty() && !skins.RopeMaterials.count(item.RopeMaterial))
            r.Fail("Materials",
                   "no material \"" + item.RopeMaterial + "\" for the rope skin " + item.itemName);
    }
    error = r.error;
    return error.empty();
}

namespace {

bool BuildProps(World& world, const std::string& assetsDir, GameObject& root, std::string& error) {
    Reader r{assetsDir + "/environments/props.json", {}};
    Json doc;
    if (!r.Load(doc)) {
        error = r.error;
        return false;
    }
    const Json* pieces = r.Member(doc, "Pieces", "", true);
    if (pieces && !pieces->is_array()) r.Fail("Pieces", "expected a list");
    for (size_t i = 0; r.error.empty() && pieces && i < pieces->size(); ++i) {
        const Json& e = (*pieces)[i];
        const std::string p = "Pieces[" + std::to_string(i) + "].";
        std::string path, meshName;
        Vec3 position(0), rotation(0), scale(1);
        bool active = true, shadows = true;
        if (!r.String(e, "Path", p, path) || !r.Vec3Of(e, "Position", p, position) ||
            !r.Vec3Of(e, "Rotation", p, rotation) || !r.Vec3Of(e, "Scale", p, scale) ||
            !r.Bool(e, "Active", p, active) || !r.Bool(e, "Shadows", p, shadows) ||
            !r.String(e, "Mesh", p, meshName, false))
            break;
        const size_t slash = path.rfind('/');
        GameObject* parent = slash == std::string::npos ? &root : root.Find(path.substr(0, slash));
        if (!parent) {
            r.Fail(p + "Path", "parent \"" + path.substr(0, slash) + "\" not made yet");
            break;
        }
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (parent->Find(name)) {
            r.Fail(p + "Path", "\"" + path + "\" made twice");
            break;
        }
        GameObject& o = world.Create(name, parent);
        o.SetLocalPosition(position);
        o.SetLocalEulerAngles(rotation);
        o.SetLocalScale(scale);
        if (!meshName.empty()) {
            MeshPtr mesh;
            MaterialPtr material;
            if (!MeshOf(r, meshName, p + "Mesh", mesh) || !ReadMaterial(r, e, p, assetsDir, name, material))
                break;
            auto& mr = o.AddComponent<MeshRenderer>();
            mr.SetMesh(mesh);
            mr.material = material;
            mr.castShadows = shadows;
        }
        if (const Json* burst = r.Member(e, "Burst", p, false)) {
            const std::string b = p + "Burst.";
            ParticleSettings s = looks::Confetti();
            float size = s.startSize;
            std::string shape = "Square";
            if (!r.Int(*burst, "Count", b, s.count) || !r.Float(*burst, "Lifetime", b, s.lifetime) ||
                !r.Float(*burst, "Speed", b, s.speed) || !r.Float(*burst, "Spread", b, s.spread) ||
                !r.Float(*burst, "Gravity", b, s.gravity) || !r.Float(*burst, "Drag", b, s.drag) ||
                !r.Float(*burst, "Size", b, size) || !r.String(*burst, "Shape", b, shape, false))
                break;
            s.startSize = s.endSize = size;
            s.shape = shape == "SoftDisc" ? ParticleShape::SoftDisc : ParticleShape::Square;
            const Json* colours = r.Member(*burst, "Colors", b, true);
            if (!colours || !colours->is_array() || colours->empty()) {
                r.Fail(b + "Colors", "expected a list of colours");
                break;
            }
            s.colors.clear();
            for (size_t k = 0; k < colours->size(); ++k) {
                Color c;
                if (!(*colours)[k].is_string() || !ParseHexColor((*colours)[k].get<std::string>(), c)) {
                    r.Fail(b + "Colors[" + std::to_string(k) + "]", "expected a colour");
                    break;
                }
                s.colors.push_back(c);
            }
            auto& fx = o.AddComponent<ParticleEffect>(s);
            fx.playOnEnable = true;
        }
        if (!active) o.SetActive(false);
    }
    error = r.error;
    return error.empty();
}

bool ReadEnvironment(World& world, const std::string& file, const std::string& assetsDir, int maxRopes,
                     int ropeTemplates, CompleteEnvoriment& out, std::string& error) {
    Reader r{file, {}};
    Json doc;
    std::map<std::string, MaterialPtr, std::less<>> materials;
    if (!r.Load(doc) || !r.String(doc, "Name", "", out.Name) ||
        !ReadMaterials(r, doc, assetsDir, materials)) {
        error = r.error;
        return false;
    }
    if (const Json* b = r.Member(doc, "Backdrop", "", true)) {
        out.Look.set = r.ColorOf(*b, "Top", "Backdrop.", out.Look.backdropTop) &&
                       r.ColorOf(*b, "Bottom", "Backdrop.", out.Look.backdropBottom);
    }
    if (const Json* l = r.error.empty() ? r.Member(doc, "Light", "", true) : nullptr) {
        r.ColorOf(*l, "Color", "Light.", out.Look.light) &&
            r.Float(*l, "Intensity", "Light.", out.Look.lightIntensity) &&
            r.ColorOf(*l, "Sky", "Light.", out.Look.skyAmbient) &&
            r.ColorOf(*l, "Ground", "Light.", out.Look.groundAmbient);
    }
    const Json* pieces = r.error.empty() ? r.Member(doc, "Envoriments", "", true) : nullptr;
    if (pieces && !pieces->is_array()) r.Fail("Envoriments", "expected a list of pieces");
    for (size_t i = 0; r.error.empty() && pieces && i < pieces->size(); ++i) {
        const Json& e = (*pieces)[i];
        const std::string p = "Envoriments[" + std::to_string(i) + "].";
        std::string path, materialName;
        EnvorimentInfo info;
        if (!r.String(e, "Object", p, path) || !r.Bool(e, "Close", p, info.Close) ||
            !r.Bool(e, "instantiate", p, info.instantiate) ||
            !r.String(e, "Material", p, materialName, false))
            break;
        info.Object = world.Find(path);
        if (!info.Object) {
            r.Fail(p + "Object", "no scene piece \"" + path + "\"");
            break;
        }
        if (!materialName.empty()) {
            auto m = materials.find(materialName);
            if (m == materials.end()) {
                r.Fail(p + "Material", "no material \"" + materialName + "\" in Materials");
                break;
            }
            info.Material = m->second;
        }
        out.Envoriments.push_back(std::move(info));
    }
    const Json* ropes = r.error.empty() ? r.Member(doc, "RopeMaterials", "", true) : nullptr;
    if (ropes && !ropes->is_array()) r.Fail("RopeMaterials", "expected a list of rope colours");
    for (size_t i = 0; r.error.empty() && ropes && i < ropes->size(); ++i) {
        Color c;
        if (!(*ropes)[i].is_string() || !ParseHexColor((*ropes)[i].get<std::string>(), c))
            r.Fail("RopeMaterials[" + std::to_string(i) + "]", "expected a colour \"#RRGGBB\"");
        else
            out.RopeMaterials.push_back(MakeMaterial(c, out.Name + " rope " + std::to_string(i)));
    }
    const int colours = static_cast<int>(out.RopeMaterials.size());
    if (r.error.empty() && colours < maxRopes)
        r.Fail("RopeMaterials",
               std::to_string(colours) + " colours, but a level has " + std::to_string(maxRopes) + " ropes");
    if (r.error.empty() && colours > ropeTemplates)
        r.Fail("RopeMaterials", std::to_string(colours) + " colours, but there are only " +
                                    std::to_string(ropeTemplates) + " rope templates");
    error = r.error;
    return error.empty();
}

}  // namespace

bool BuildEnvironments(World& world, const std::string& assetsDir, GameObject& environmentRoot,
                       const InventoryItemList& environmentPage, int maxRopes, int ropeTemplates,
                       EnvironmentManager& environments, std::string& error) {
    if (!BuildProps(world, assetsDir, environmentRoot, error)) return false;
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(assetsDir + "/environments", ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".json" && name != "props.json")
            files.push_back(entry.path().string());
    }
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
        if (id < 0 || id >= count) {
            error = assetsDir + "/store/environments.json: itemList[" + std::to_string(i) +
                    "].ItemID: no environment " + std::to_string(id) + " (there are " +
                    std::to_string(count) + " files in assets/environments)";
            return false;
        }
    }
    return true;
}
