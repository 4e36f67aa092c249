/*
 * Turns a catalogue item into a visible look: an operation name is matched against a fixed table
 * and the matching member runs with the item. For ropes, link or material names are resolved in
 * the scene's libraries and the result goes to the level manager's ropes and templates, while an
 * environment is passed on by its id. Nothing is saved here.
 */
#include "store/SkinManager.h"

#include "platform/log/Log.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rope.h"
#include "store/EnvironmentManager.h"

using namespace platform;

namespace {
struct Operation {
    std::string_view name;
    void (SkinManager::*run)(const InventoryItem&);
};
// HasOperation and Invoke both search this table, so an operation that a catalogue names needs a
// row here as well as its member function.
constexpr Operation kOperations[] = {
    {"SetRopeActive", &SkinManager::SetRopeActive},
    {"SetEnvironmentActive", &SkinManager::SetEnvironmentActive},
};
}  // namespace

bool SkinManager::HasOperation(std::string_view operation) {
    for (const Operation& op : kOperations)
        if (op.name == operation) return true;
    return false;
}

bool SkinManager::Invoke(std::string_view operation, const InventoryItem& item) {
    for (const Operation& op : kOperations)
        if (op.name == operation) {
            (this->*op.run)(item);
            return true;
        }
    Log::Error("SkinManager: no operation \"" + std::string(operation) + "\"");
    return false;
}

// Missing names are logged and dropped, so the result can be shorter than RopeLinks: three names
// with one unknown give two links, in the same order.
std::vector<ObjRef> SkinManager::LinksOf(const InventoryItem& item) const {
    std::vector<ObjRef> links;
    for (const std::string& name : item.RopeLinks) {
        auto it = LinkTemplates.find(name);
        if (it != LinkTemplates.end() && it->second)
            links.push_back(it->second);
        else
            Log::Error("SkinManager: no link template \"" + name + "\" for " + item.itemName);
    }
    return links;
}

MaterialPtr SkinManager::MaterialOf(const InventoryItem& item) const {
    auto it = RopeMaterials.find(item.RopeMaterial);
    if (it != RopeMaterials.end()) return it->second;
    Log::Error("SkinManager: no rope material \"" + item.RopeMaterial + "\" for " + item.itemName);
    return nullptr;
}

void SkinManager::SetRopeActive(const InventoryItem& item) {
    // The choice goes by the links found, not the links named. An item whose link names all fail
    // falls back to its RopeMaterial, and when that is unknown too, every rope keeps its present
    // look.
    const std::vector<ObjRef> links = item.RopeLinks.empty() ? std::vector<ObjRef>{} : LinksOf(item);
    const bool chain = !links.empty();
    const MaterialPtr material = chain ? nullptr : MaterialOf(item);
    if (!chain && !material) return;
    LevelManager* levels = mLevelManager.Get();
    if (!levels) return;
    // Both loops below share this, so live ropes and templates differ only in the inGame flag.
    auto apply = [&](Rope& rope, bool inGame) {
        if (chain)
            rope.CreateChainLinks(links, item.LinkScale, inGame);
        else
            rope.CreateRopeSkin(material, inGame);
    };
    for (const Ref<Rope>& r : levels->Ropes)
        if (Rope* rope = r.Get()) apply(*rope, true);
    for (const ObjRef& t : levels->mRopeTemplates)
        if (Rope* rope = t ? t->GetComponent<Rope>() : nullptr) apply(*rope, false);
}

void SkinManager::SetEnvironmentActive(const InventoryItem& item) {
    if (EnvironmentManager* env = mEnvironmentManager.Get()) env->SetEnvoriment(item.ItemID);
}

void SkinManager::OnCloned(const CloneMap& map) {
    mLevelManager.Remap(map);
    mEnvironmentManager.Remap(map);
}
