#include "app/layout/GameLayout.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "platform/log/Log.h"
#include "platform/render/Material.h"
#include "platform/ui/Ui.h"

using namespace platform;
using Json = nlohmann::ordered_json;

namespace {

// A content error: the member's path and what was wrong.
struct LayoutError {
    std::string member, what;
};

Vec2 ReadVec2(const Json& j, const std::string& member) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw LayoutError{member, "expected two numbers"};
    return Vec2(j[0].get<float>(), j[1].get<float>());
}

Color ReadColor(const Json& j, const std::string& member) {
    Color c;
    if (!j.is_string() || !ParseHexColor(j.get<std::string>(), c))
        throw LayoutError{member, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\""};
    return c;
}

float ReadFloat(const Json& j, const std::string& member) {
    if (!j.is_number()) throw LayoutError{member, "expected a number"};
    return j.get<float>();
}

bool ReadBool(const Json& j, const std::string& member) {
    if (!j.is_boolean()) throw LayoutError{member, "expected true or false"};
    return j.get<bool>();
}

std::string ReadString(const Json& j, const std::string& member) {
    if (!j.is_string()) throw LayoutError{member, "expected a text"};
    return j.get<std::string>();
}

// Every member of `obj` must be one of `known`.
void CheckMembers(const Json& obj, const std::string& where, std::initializer_list<const char*> known) {
    if (!obj.is_object()) throw LayoutError{where, "expected an object"};
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) throw LayoutError{where + "." + it.key(), "unknown member"};
    }
}

TextAnchor ReadAlign(const Json& j, const std::string& member) {
    static const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    const std::string s = ReadString(j, member);
    for (int i = 0; i < 9; ++i)
        if (s == names[i]) return static_cast<TextAnchor>(i);
    throw LayoutError{member, "unknown alignment \"" + s + "\""};
}

UiAnimation ReadAnimation(const Json& j, const std::string& member) {
    static const std::pair<const char*, UiAnimation> names[] = {
        {"None", UiAnimation::None},       {"ScalePulse", UiAnimation::ScalePulse},
        {"FadeIn", UiAnimation::FadeIn},   {"FadeOut", UiAnimation::FadeOut},
        {"SlideIn", UiAnimation::SlideIn}, {"PopIn", UiAnimation::PopIn}};
    const std::string s = ReadString(j, member);
    for (const auto& [n, a] : names)
        if (s == n) return a;
    throw LayoutError{member, "unknown animation \"" + s + "\""};
}

GameObject& BuildElement(World& world, GameObject& canvas, const Json& e, const std::string& where) {
    CheckMembers(e, where,
                 {"path", "active", "anchor", "anchorMin", "anchorMax", "pivot", "anchoredPosition",
                  "sizeDelta", "stretch", "image", "text", "button", "group", "animator", "comment"});
    if (!e.contains("path")) throw LayoutError{where + ".path", "missing"};
    const std::string path = ReadString(e["path"], where + ".path");
    const size_t slash = path.rfind('/');
    GameObject* parent = &canvas;
    if (slash != std::string::npos) {
        parent = canvas.Find(path.substr(0, slash));
        if (!parent)
            throw LayoutError{where + ".path", "parent \"" + path.substr(0, slash) + "\" not made yet"};
    }
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) throw LayoutError{where + ".path", "empty name"};
    if (parent->Find(name)) throw LayoutError{where + ".path", "\"" + path + "\" made twice"};
    GameObject& o = world.Create(name, parent);

    auto& rt = o.AddComponent<RectTransform>();
    if (e.contains("anchor")) rt.anchorMin = rt.anchorMax = ReadVec2(e["anchor"], where + ".anchor");
    if (e.contains("anchorMin")) rt.anchorMin = ReadVec2(e["anchorMin"], where + ".anchorMin");
    if (e.contains("anchorMax")) rt.anchorMax = ReadVec2(e["anchorMax"], where + ".anchorMax");
    if (e.contains("pivot")) rt.pivot = ReadVec2(e["pivot"], where + ".pivot");
    if (e.contains("anchoredPosition"))
        rt.anchoredPosition = ReadVec2(e["anchoredPosition"], where + ".anchoredPosition");
    if (e.contains("sizeDelta")) rt.sizeDelta = ReadVec2(e["sizeDelta"], where + ".sizeDelta");
    if (e.contains("stretch")) {
        const Json& s = e["stretch"];
        if (!s.is_array() || s.size() != 4) throw LayoutError{where + ".stretch", "expected four numbers"};
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = ReadFloat(s[i], where + ".stretch");
        rt.Stretch(Vec2(v[0], v[1]), Vec2(v[2], v[3]));
    }

    if (e.contains("image")) {
        const Json& j = e["image"];
        const std::string w = where + ".image";
        CheckMembers(j, w,
                     {"color", "cornerRadius", "shadowColor", "shadowOffset", "sprite", "fill", "raycast"});
        Image& img = o.AddComponent<Image>();
        if (j.contains("color")) img.color = ReadColor(j["color"], w + ".color");
        if (j.contains("cornerRadius")) img.cornerRadius = ReadFloat(j["cornerRadius"], w + ".cornerRadius");
        if (j.contains("shadowColor")) img.shadowColor = ReadColor(j["shadowColor"], w + ".shadowColor");
        if (j.contains("shadowOffset")) img.shadowOffset = ReadFloat(j["shadowOffset"], w + ".shadowOffset");
        if (j.contains("sprite")) img.sprite = ReadString(j["sprite"], w + ".sprite");
        if (j.contains("raycast")) img.raycastTarget = ReadBool(j["raycast"], w + ".raycast");
        if (j.contains("fill")) {
            const Json& f = j["fill"];
            CheckMembers(f, w + ".fill", {"method", "amount", "origin"});
            const std::string m =
                f.contains("method") ? ReadString(f["method"], w + ".fill.method") : "Horizontal";
            if (m == "Horizontal")
                img.fillMethod = FillMethod::Horizontal;
            else if (m == "Vertical")
                img.fillMethod = FillMethod::Vertical;
            else if (m == "None")
                img.fillMethod = FillMethod::None;
            else
                throw LayoutError{w + ".fill.method", "expected Horizontal, Vertical or None"};
            if (f.contains("amount")) img.fillAmount = ReadFloat(f["amount"], w + ".fill.amount");
            if (f.contains("origin"))
                img.fillOrigin = static_cast<int>(ReadFloat(f["origin"], w + ".fill.origin"));
        }
    }
    if (e.contains("text")) {
        const Json& j = e["text"];
        const std::string w = where + ".text";
        CheckMembers(j, w,
                     {"text", "fontSize", "color", "bold", "align", "outlineColor", "outlineWidth",
                      "shadowColor", "shadowOffset", "wrap", "raycast"});
        Text& t = o.AddComponent<Text>();
        if (j.contains("text")) t.text = ReadString(j["text"], w + ".text");
        if (j.contains("fontSize")) t.fontSize = ReadFloat(j["fontSize"], w + ".fontSize");
        if (j.contains("color")) t.color = ReadColor(j["color"], w + ".color");
        if (j.contains("bold")) t.bold = ReadBool(j["bold"], w + ".bold");
        if (j.contains("align")) t.alignment = ReadAlign(j["align"], w + ".align");
        if (j.contains("outlineColor")) t.outlineColor = ReadColor(j["outlineColor"], w + ".outlineColor");
        if (j.contains("outlineWidth")) t.outlineWidth = ReadFloat(j["outlineWidth"], w + ".outlineWidth");
        if (j.contains("shadowColor")) t.shadowColor = ReadColor(j["shadowColor"], w + ".shadowColor");
        if (j.contains("shadowOffset")) t.shadowOffset = ReadVec2(j["shadowOffset"], w + ".shadowOffset");
        if (j.contains("wrap")) t.wrap = ReadBool(j["wrap"], w + ".wrap");
        if (j.contains("raycast")) t.raycastTarget = ReadBool(j["raycast"], w + ".raycast");
    }
    if (e.contains("button")) {
        const Json& j = e["button"];
        CheckMembers(j, where + ".button", {"interactable"});
        Button& b = o.AddComponent<Button>();
        if (j.contains("interactable"))
            b.interactable = ReadBool(j["interactable"], where + ".button.interactable");
    }
    if (e.contains("group")) {
        const Json& j = e["group"];
        const std::string w = where + ".group";
        CheckMembers(j, w, {"alpha", "interactable", "blocksRaycasts"});
        CanvasGroup& g = o.AddComponent<CanvasGroup>();
        if (j.contains("alpha")) g.alpha = ReadFloat(j["alpha"], w + ".alpha");
        if (j.contains("interactable")) g.interactable = ReadBool(j["interactable"], w + ".interactable");
        if (j.contains("blocksRaycasts"))
            g.blocksRaycasts = ReadBool(j["blocksRaycasts"], w + ".blocksRaycasts");
    }
    if (e.contains("animator")) {
        const Json& j = e["animator"];
        const std::string w = where + ".animator";
        CheckMembers(j, w, {"states", "triggers", "replay"});
        Animator& a = o.AddComponent<Animator>();
        if (j.contains("replay")) a.replayOnEnable = ReadBool(j["replay"], w + ".replay");
        if (j.contains("states")) {
            if (!j["states"].is_array()) throw LayoutError{w + ".states", "expected a list"};
            for (size_t i = 0; i < j["states"].size(); ++i) {
                const Json& s = j["states"][i];
                const std::string sw = w + ".states[" + std::to_string(i) + "]";
                CheckMembers(s, sw, {"name", "animation", "duration", "loop", "amount", "offset", "next"});
                if (!s.contains("name")) throw LayoutError{sw + ".name", "missing"};
                UiAnimState st(ReadString(s["name"], sw + ".name"));
                if (s.contains("animation")) st.animation = ReadAnimation(s["animation"], sw + ".animation");
                if (s.contains("duration")) st.duration = ReadFloat(s["duration"], sw + ".duration");
                if (s.contains("loop")) st.loop = ReadBool(s["loop"], sw + ".loop");
                if (s.contains("amount")) st.amount = ReadFloat(s["amount"], sw + ".amount");
                if (s.contains("offset")) st.offset = ReadVec2(s["offset"], sw + ".offset");
                if (s.contains("next")) st.next = ReadString(s["next"], sw + ".next");
                a.AddState(std::move(st));
            }
        }
        if (j.contains("triggers")) {
            if (!j["triggers"].is_object()) throw LayoutError{w + ".triggers", "expected an object"};
            for (auto it = j["triggers"].begin(); it != j["triggers"].end(); ++it)
                a.AddTrigger(it.key(), ReadString(it.value(), w + ".triggers." + it.key()));
        }
    }
    if (e.contains("active")) o.SetActive(ReadBool(e["active"], where + ".active"));
    return o;
}

bool ReadDocument(const std::string& file, Json& doc, std::string& message) {
    std::ifstream in(file);
    if (!in) {
        message = file + ": cannot read the file";
        return false;
    }
    try {
        doc = Json::parse(in);
    } catch (const nlohmann::json::exception& ex) {
        message = file + ": not JSON: " + ex.what();
        return false;
    }
    return true;
}

// Builds the file's elements under `canvas`, recording every object made. Throws LayoutError.
void BuildElements(World& world, GameObject& canvas, const Json& doc, std::vector<GameObject*>& made) {
    if (!doc.contains("elements") || !doc["elements"].is_array())
        throw LayoutError{"elements", "missing or not a list"};
    const Json& elements = doc["elements"];
    for (size_t i = 0; i < elements.size(); ++i)
        made.push_back(&BuildElement(world, canvas, elements[i], "elements[" + std::to_string(i) + "]"));
}

}  // namespace

GameObject* LoadLayout(World& world, const std::string& file, std::string* error) {
    auto fail = [&](const std::string& message) -> GameObject* {
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    };
    Json doc;
    std::string message;
    if (!ReadDocument(file, doc, message)) return fail(message);
    GameObject& canvas = world.Create("Canvas");
    std::vector<GameObject*> made;
    try {
        CheckMembers(doc, "(top)", {"referenceResolution", "elements", "comment"});
        Canvas& c = canvas.AddComponent<Canvas>();
        if (doc.contains("referenceResolution"))
            c.referenceResolution = ReadVec2(doc["referenceResolution"], "referenceResolution");
        canvas.AddComponent<UiEventSystem>();
        BuildElements(world, canvas, doc, made);
    } catch (const LayoutError& e) {
        // Hidden at once; gone at the end of the frame.
        canvas.SetActive(false);
        world.Destroy(&canvas);
        return fail(file + ": " + e.member + ": " + e.what);
    } catch (const nlohmann::json::exception& ex) {
        canvas.SetActive(false);
        world.Destroy(&canvas);
        return fail(file + ": " + ex.what());
    }
    return &canvas;
}

bool AddLayout(World& world, GameObject& canvas, const std::string& file, std::string* error) {
    auto fail = [&](const std::string& message) {
        Log::Error(message);
        if (error) *error = message;
        return false;
    };
    Json doc;
    std::string message;
    if (!ReadDocument(file, doc, message)) return fail(message);
    std::unordered_set<ObjectId> before;
    std::function<void(const GameObject&)> note = [&](const GameObject& o) {
        before.insert(o.Id());
        for (ObjectId id : o.Children())
            if (const GameObject* c = world.Get(id)) note(*c);
    };
    note(canvas);
    std::vector<GameObject*> made;
    try {
        CheckMembers(doc, "(top)", {"referenceResolution", "elements", "comment"});
        if (doc.contains("referenceResolution")) {
            const Vec2 r = ReadVec2(doc["referenceResolution"], "referenceResolution");
            const Canvas* c = canvas.GetComponent<Canvas>();
            if (c && r != c->referenceResolution)
                throw LayoutError{"referenceResolution", "differs from the screen it is added to"};
        }
        BuildElements(world, canvas, doc, made);
    } catch (const LayoutError& e) {
        message = file + ": " + e.member + ": " + e.what;
    } catch (const nlohmann::json::exception& ex) {
        message = file + ": " + ex.what();
    }
    if (message.empty()) return true;
    // Take away what this file made, the half-made element included: the new objects whose parent is older.
    std::vector<GameObject*> added;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        for (ObjectId id : o.Children())
            if (GameObject* c = world.Get(id)) {
                if (!before.count(id))
                    added.push_back(c);
                else
                    walk(*c);
            }
    };
    walk(canvas);
    for (GameObject* o : added) {
        o->SetActive(false);
        world.Destroy(o);
    }
    return fail(message);
}

std::string GameLayoutFile() {
    const char* env = std::getenv("KNOTLESS_ASSETS");
    const std::string dir = env && *env ? env : KNOTLESS_LAYOUT_ASSETS_DIR;
    return dir + "/layout/game.json";
}

std::vector<std::string> GameLayoutFiles() {
    namespace fs = std::filesystem;
    const fs::path main = GameLayoutFile();
    std::vector<std::string> more;
    std::error_code ec;
    for (fs::directory_iterator it(main.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".json" || p.filename() == main.filename() || p.filename() == "startup.json")
            continue;
        more.push_back(p.string());
    }
    std::sort(more.begin(), more.end());
    more.insert(more.begin(), main.string());
    return more;
}

GameObject* BuildGameLayout(World& world, std::string* error) {
    const std::vector<std::string> files = GameLayoutFiles();
    GameObject* canvas = LoadLayout(world, files.front(), error);
    if (!canvas) return nullptr;
    // A broken screen file is logged and left out; the others still load.
    for (size_t i = 1; i < files.size(); ++i) AddLayout(world, *canvas, files[i], error);
    return canvas;
}
