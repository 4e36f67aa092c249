/*
 * Builds the game screen's objects from JSON layout files and takes back what a broken file had
 * made. BuildGameLayout lists the files, has LoadLayout make the canvas from the first and
 * AddLayout hang the others under it; both go through BuildElements and BuildElement. Those two
 * return nothing: problems gather in the file's ContentReader, and its Ok() decides at the end
 * whether the new objects stay. After a file succeeds the smallest button is measured again over
 * the whole canvas.
 */
#include "app/layout/GameLayout.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "platform/json/ContentReader.h"
#include "platform/log/Log.h"
#include "platform/render/Material.h"
#include "platform/ui/Ui.h"

using namespace platform;

namespace {

// Shared by every layout and read at the moment a button is built, so it has to be set before the
// layout that needs it is loaded.
LayoutButtonMaker gButtonMaker;

constexpr NamedValue<TextAnchor> kAlignments[] = {
    {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight}};
constexpr NamedValue<UiAnimation> kAnimations[] = {
    {"None", UiAnimation::None},       {"ScalePulse", UiAnimation::ScalePulse},
    {"FadeIn", UiAnimation::FadeIn},   {"FadeOut", UiAnimation::FadeOut},
    {"SlideIn", UiAnimation::SlideIn}, {"PopIn", UiAnimation::PopIn}};
constexpr NamedValue<FillMethod> kFillMethods[] = {
    {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}, {"None", FillMethod::None}};

// The assets folder of a layout file (the folder above its "layout" folder): what sprites are named from.
std::string AssetsFolderOf(const std::string& layoutFile) {
    // Works on the text of the path alone: "assets/layout/game.json" loses its file name, then
    // "layout", and leaves "assets".
    return std::filesystem::path(layoutFile).parent_path().parent_path().string();
}

// A sprite is named from the assets folder and stays inside it.
bool ReadSprite(const ContentNode& node, const std::string& assetsDir, std::string& sprite) {
    std::string rel;
    if (!node.Read(rel)) return false;
    const std::filesystem::path p(rel);
    bool inside = !rel.empty() && p.is_relative();
    // Compares whole path parts, so "ui/../../x.png" is refused while "ui/a..b.png" passes. The
    // relative test above matters because joining an absolute path with `/` would drop assetsDir
    // altogether. On a refusal `sprite` keeps its old value.
    for (const auto& part : p) inside = inside && part != "..";
    if (!inside) {
        node.Fail("expected a picture's path inside the assets folder");
        return false;
    }
    sprite = (std::filesystem::path(assetsDir) / p).string();
    return true;
}

// Builds one element; a problem goes to the element's reader (the object may then be half made).
void BuildElement(World& world, GameObject& canvas, const ContentNode& e, const std::string& assetsDir) {
    e.OnlyMembers({"path", "active", "anchor", "anchorMin", "anchorMax", "pivot", "anchoredPosition",
                   "sizeDelta", "stretch", "image", "text", "button", "group", "animator", "comment"});
    std::string path;
    e.Require("path", path);
    // The path checks from here on all come before world.Create, so an element refused for its
    // path leaves no object behind.
    if (!e.Ok()) return;
    // The last slash parts parent from name: "TopBar/CoinPanel/CoinText" is CoinText under
    // "TopBar/CoinPanel". A path without a slash hangs directly on the canvas.
    const size_t slash = path.rfind('/');
    GameObject* parent = &canvas;
    if (slash != std::string::npos) {
        parent = canvas.Find(path.substr(0, slash));
        if (!parent) {
            e["path"].Fail("parent \"" + path.substr(0, slash) + "\" not made yet");
            return;
        }
    }
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Reached by an empty path and by one that ends in a slash, such as "TopBar/".
    if (name.empty()) {
        e["path"].Fail("empty name");
        return;
    }
    // Parents are found by path, so two children of the same name would make a path ambiguous. In
    // a file added later this also catches a name that an earlier file has used.
    if (parent->Find(name)) {
        e["path"].Fail("\"" + path + "\" made twice");
        return;
    }
    GameObject& o = world.Create(name, parent);

    auto& rt = o.AddComponent<RectTransform>();
    Vec2 anchor;
    // Shorthand for a point anchor: it sets both corners. The two members read after it can still
    // move either corner alone.
    if (e["anchor"].Present() && e["anchor"].ReadNumbers(anchor)) rt.anchorMin = rt.anchorMax = anchor;
    e["anchorMin"].ReadNumbers(rt.anchorMin);
    e["anchorMax"].ReadNumbers(rt.anchorMax);
    e["pivot"].ReadNumbers(rt.pivot);
    e["anchoredPosition"].ReadNumbers(rt.anchoredPosition);
    e["sizeDelta"].ReadNumbers(rt.sizeDelta);
    Vec4 insets;
    // The insets [10, 20, 30, 40] go in as (10, 20) for left and bottom and (30, 40) for right and
    // top. This runs after the single members, so whatever Stretch sets replaces their values.
    if (e["stretch"].Present() && e["stretch"].ReadNumbers(insets))
        rt.Stretch(Vec2(insets.x, insets.y), Vec2(insets.z, insets.w));

    if (const ContentNode j = e["image"]; j.Present()) {
        j.OnlyMembers({"color", "cornerRadius", "shadowColor", "shadowOffset", "sprite", "fill", "raycast"});
        Image& img = o.AddComponent<Image>();
        j.Read("color", img.color);
        j.Read("cornerRadius", img.cornerRadius);
        j.Read("shadowColor", img.shadowColor);
        j.Read("shadowOffset", img.shadowOffset);
        if (j["sprite"].Present()) ReadSprite(j["sprite"], assetsDir, img.sprite);
        j.Read("raycast", img.raycastTarget);
        if (const ContentNode f = j["fill"]; f.Present()) {
            f.OnlyMembers({"method", "amount", "origin"});
            // Giving "fill" at all turns on a horizontal fill, so {"amount": 0.5} works without a
            // method. A "method" read next replaces it, "None" included.
            img.fillMethod = FillMethod::Horizontal;
            f["method"].ReadEnum(img.fillMethod, kFillMethods);
            f.Read("amount", img.fillAmount);
            // Read as a float and cut toward zero, so 1.0 and 1.9 both give 1.
            float origin = static_cast<float>(img.fillOrigin);
            if (f.Read("origin", origin)) img.fillOrigin = static_cast<int>(origin);
        }
    }
    if (const ContentNode j = e["text"]; j.Present()) {
        j.OnlyMembers({"text", "fontSize", "color", "bold", "align", "outlineColor", "outlineWidth",
                       "shadowColor", "shadowOffset", "wrap", "raycast"});
        Text& t = o.AddComponent<Text>();
        j.Read("text", t.text);
        j.Read("fontSize", t.fontSize);
        j.Read("color", t.color);
        j.Read("bold", t.bold);
        j["align"].ReadEnum(t.alignment, kAlignments);
        j.Read("outlineColor", t.outlineColor);
        j.Read("outlineWidth", t.outlineWidth);
        j.Read("shadowColor", t.shadowColor);
        j["shadowOffset"].ReadNumbers(t.shadowOffset);
        j.Read("wrap", t.wrap);
        j.Read("raycast", t.raycastTarget);
    }
    if (const ContentNode j = e["button"]; j.Present()) {
        j.OnlyMembers({"interactable"});
        // The maker must add the component itself and return a reference to it. By now the object
        // has its RectTransform and any image and text, but not yet its group or animator.
        Button& b = gButtonMaker ? gButtonMaker(o) : o.AddComponent<Button>();
        j.Read("interactable", b.interactable);
    }
    if (const ContentNode j = e["group"]; j.Present()) {
        j.OnlyMembers({"alpha", "interactable", "blocksRaycasts"});
        CanvasGroup& g = o.AddComponent<CanvasGroup>();
        j.Read("alpha", g.alpha);
        j.Read("interactable", g.interactable);
        j.Read("blocksRaycasts", g.blocksRaycasts);
    }
    if (const ContentNode j = e["animator"]; j.Present()) {
        j.OnlyMembers({"states", "triggers", "replay"});
        Animator& a = o.AddComponent<Animator>();
        j.Read("replay", a.replayOnEnable);
        // States are added in file order, and that order counts: "replay" enters the first one at
        // each showing. A state without a name ends the loop.
        for (const ContentNode s : j["states"].Elements()) {
            s.OnlyMembers({"name", "animation", "duration", "loop", "amount", "offset", "next"});
            std::string stateName;
            if (!s.Require("name", stateName)) break;
            UiAnimState st(stateName);
            s["animation"].ReadEnum(st.animation, kAnimations);
            s.Read("duration", st.duration);
            s.Read("loop", st.loop);
            s.Read("amount", st.amount);
            s["offset"].ReadNumbers(st.offset);
            s.Read("next", st.next);
            a.AddState(std::move(st));
        }
        // Each member maps a trigger to a state: {"Show": "Open"} calls AddTrigger("Show",
        // "Open").
        for (const auto& [trigger, state] : j["triggers"].Members()) {
            std::string target;
            if (!state.Required().Read(target)) break;
            a.AddTrigger(std::string(trigger), target);
        }
    }
    // Applied last, when the components are in place. Without the member SetActive is not called
    // at all.
    bool active = true;
    if (e["active"].Present() && e.Read("active", active)) o.SetActive(active);
}

// The largest side of a canvas, in canvas units.
constexpr float kMaxCanvasSide = 100000;

// Builds the file's elements under `canvas`, one after the other until the first problem.
void BuildElements(World& world, GameObject& canvas, const ContentNode& doc, const std::string& file) {
    const std::string assetsDir = AssetsFolderOf(file);
    // File order matters: an element can only hang on an object that already exists.
    for (const ContentNode element : doc["elements"].Required().Elements()) {
        if (!element.Ok()) break;
        BuildElement(world, canvas, element, assetsDir);
    }
}

// The canvas keeps its smallest tap control readable on small screens: the side of the smallest button, in
// canvas units (its rectangle at the reference size). Taps that cover the whole screen do not count.
void NoteSmallestControl(const World& world, GameObject& canvasObj) {
    Canvas* canvas = canvasObj.GetComponent<Canvas>();
    if (!canvas) return;
    canvas->smallestControl = 0;  // measured at scale 1: pixels are canvas units
    const int w = static_cast<int>(canvas->referenceResolution.x);
    const int h = static_cast<int>(canvas->referenceResolution.y);
    float smallest = 0;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        UiRect r;
        if (o.GetComponent<Button>() && UiScreenRect(o, w, h, r)) {
            const float side = std::min(r.Size().x, r.Size().y);
            // Both sides must reach nine tenths. On a 1080 x 1920 canvas a 1000 x 1800 button is
            // left out (limits 972 and 1728), but a 1080 x 200 bar counts, with side 200.
            const bool wholeScreen = r.Size().x >= 0.9f * w && r.Size().y >= 0.9f * h;
            // Zero stands for "none found yet", so rectangles without an extent are skipped and
            // cannot become the minimum. With no button that counts, the canvas keeps 0.
            if (side > 0 && !wholeScreen) smallest = smallest > 0 ? std::min(smallest, side) : side;
        }
        for (ObjectId id : o.Children())
            if (const GameObject* c = world.Get(id)) walk(*c);
    };
    walk(canvasObj);
    canvas->smallestControl = smallest;
}

}  // namespace

// Affects only buttons built afterwards; an empty function brings back the plain Button.
void SetLayoutButtonMaker(LayoutButtonMaker maker) {
    gButtonMaker = std::move(maker);
}

GameObject* LoadLayout(World& world, const std::string& file, std::string* error) {
    auto fail = [&](const std::string& message) -> GameObject* {
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    };
    ContentReader reader;
    // Nothing has been made at this point, so a file that does not load needs no clean-up.
    if (!reader.Load(file)) return fail(reader.Error());
    const ContentNode doc = reader.Root();
    GameObject& canvas = world.Create("Canvas");
    doc.OnlyMembers({"referenceResolution", "elements", "comment"});
    Canvas& c = canvas.AddComponent<Canvas>();
    doc["referenceResolution"].ReadNumbers(c.referenceResolution);
    // The screen is measured in whole canvas units (a float that far out is no int).
    const Vec2 size = c.referenceResolution;
    // Written as a negated range so that a NaN, which compares false with everything, would be
    // refused too. Ok() comes first so that the range is not judged after an earlier problem.
    if (reader.Ok() && !(size.x >= 1 && size.x <= kMaxCanvasSide && size.y >= 1 && size.y <= kMaxCanvasSide))
        doc["referenceResolution"].Fail("expected a width and a height from 1 to " +
                                        std::to_string(static_cast<int>(kMaxCanvasSide)));
    canvas.AddComponent<UiEventSystem>();
    BuildElements(world, canvas, doc, file);
    if (!reader.Ok()) {
        // Hidden at once; gone at the end of the frame.
        canvas.SetActive(false);
        world.Destroy(&canvas);
        return fail(reader.Error());
    }
    NoteSmallestControl(world, canvas);
    return &canvas;
}

bool AddLayout(World& world, GameObject& canvas, const std::string& file, std::string* error) {
    auto fail = [&](const std::string& message) {
        Log::Error(message);
        if (error) *error = message;
        return false;
    };
    ContentReader reader;
    if (!reader.Load(file)) return fail(reader.Error());
    // The ids present before the file is built. A file may put children under older objects at any
    // depth, so looking at the canvas's direct children would not be enough to undo it.
    std::unordered_set<ObjectId> before;
    std::function<void(const GameObject&)> note = [&](const GameObject& o) {
        before.insert(o.Id());
        for (ObjectId id : o.Children())
            if (const GameObject* c = world.Get(id)) note(*c);
    };
    // Has to run before BuildElements, or the new objects would count as old and stay after a
    // failure.
    note(canvas);
    const ContentNode doc = reader.Root();
    doc.OnlyMembers({"referenceResolution", "elements", "comment"});
    Vec2 resolution;
    if (doc["referenceResolution"].Present() && doc["referenceResolution"].ReadNumbers(resolution)) {
        // A canvas object without a Canvas component has no size to compare, so any resolution is
        // accepted there.
        const Canvas* c = canvas.GetComponent<Canvas>();
        if (c && resolution != c->referenceResolution)
            doc["referenceResolution"].Fail("differs from the screen it is added to");
    }
    BuildElements(world, canvas, doc, file);
    if (reader.Ok()) {
        NoteSmallestControl(world, canvas);
        return true;
    }
    // Take away what this file made, the half-made element included: the new objects whose parent is older.
    std::vector<GameObject*> added;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        for (ObjectId id : o.Children())
            if (GameObject* c = world.Get(id)) {
                // Goes down only through older objects and stops at the first new one. If the file
                // made "TopBar/Badge" and "TopBar/Badge/Count", only Badge is collected.
                if (!before.count(id))
                    added.push_back(c);
                else
                    walk(*c);
            }
    };
    walk(canvas);
    // Removal waits until the walk is over, so child lists are not changed while they are being
    // read.
    for (GameObject* o : added) {
        o->SetActive(false);
        world.Destroy(o);
    }
    return fail(reader.Error());
}

std::string GameLayoutFile() {
    const char* env = std::getenv("KNOTLESS_ASSETS");
    // An empty variable counts as unset. With "/data/assets" the result is
    // "/data/assets/layout/game.json".
    const std::string dir = env && *env ? env : KNOTLESS_LAYOUT_ASSETS_DIR;
    return dir + "/layout/game.json";
}

std::vector<std::string> GameLayoutFiles() {
    namespace fs = std::filesystem;
    const fs::path main = GameLayoutFile();
    std::vector<std::string> more;
    // With an error code the iterator does not throw: a folder that cannot be opened gives no
    // further files, and the main file is still returned for LoadLayout to report on.
    std::error_code ec;
    for (fs::directory_iterator it(main.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".json" || p.filename() == main.filename() || p.filename() == "startup.json")
            continue;
        more.push_back(p.string());
    }
    // Directory order is unspecified; sorting fixes which screen is drawn over which.
    std::sort(more.begin(), more.end());
    // Put in after the sort because it must lead whatever the other names are: "bonus.json" would
    // sort ahead of "game.json".
    more.insert(more.begin(), main.string());
    return more;
}

GameObject* BuildGameLayout(World& world, std::string* error) {
    const std::vector<std::string> files = GameLayoutFiles();
    // The list holds at least the main file, so front() is valid.
    GameObject* canvas = LoadLayout(world, files.front(), error);
    if (!canvas) return nullptr;
    // A broken screen file is logged and left out; the others still load.
    for (size_t i = 1; i < files.size(); ++i) AddLayout(world, *canvas, files[i], error);
    // `error` may hold a message even though a canvas is returned: that of the last later file
    // that failed, since each failure overwrites the one before.
    return canvas;
}
