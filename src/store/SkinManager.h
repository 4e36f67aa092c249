#pragma once
// Puts the equipped cosmetics on: a rope skin on every live rope and every rope template (so ropes built for
// later levels come out in the same look), or an environment through the environment manager. The store's
// pages call its operations by the names their catalogues give (`SetRopeActive`, `SetEnvironmentActive`).
//
// A skin names its looks: a tube material (RopeMaterial) or chain-link templates (RopeLinks), both found in
// the look library the scene fills from assets/store/looks.json.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/Material.h"
#include "platform/scene/World.h"
#include "store/InventoryItem.h"

class LevelManager;
class EnvironmentManager;

class SkinManager : public platform::ComponentT<SkinManager> {
  public:
    static constexpr std::string_view kTypeName = "SkinManager";

    // ---- Set in the scene
    platform::Ref<::LevelManager> mLevelManager;
    platform::Ref<::EnvironmentManager> mEnvironmentManager;
    std::map<std::string, platform::MaterialPtr, std::less<>> RopeMaterials;  // tube materials by name
    std::map<std::string, platform::ObjRef, std::less<>> LinkTemplates;       // chain-link templates by name

    // A chain skin when the item names at least one link template, else a tube skin.
    void SetRopeActive(const InventoryItem& item);
    void SetEnvironmentActive(const InventoryItem& item);

    // The operation of that name with `item`. An unknown name is logged ("SkinManager: no operation
    // \"X\"") and ignored: false.
    bool Invoke(std::string_view operation, const InventoryItem& item);
    static bool HasOperation(std::string_view operation);

    // The look of a skin: its link templates (empty for a tube skin) and its material (null when unnamed or
    // unknown).
    std::vector<platform::ObjRef> LinksOf(const InventoryItem& item) const;
    platform::MaterialPtr MaterialOf(const InventoryItem& item) const;

    void OnCloned(const platform::CloneMap& map) override;
};
