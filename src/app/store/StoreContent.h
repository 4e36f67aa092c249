#pragma once
// The store's content, read from its data files and built into the scene:
//   assets/store/looks.json          tube materials and chain-link templates the rope skins name
//   assets/store/ropes.json          the rope page (InventoryItemList)
//   assets/store/environments.json   the environment page
//   assets/environments/props.json   the scene pieces the environments use, built under "Environment"
//   assets/environments/NN_*.json    one environment each (file order gives the index)
// A broken file fails loudly: "file: member: what was wrong".

#include <string>
#include <vector>

#include "platform/scene/World.h"
#include "store/InventoryItem.h"

class SkinManager;
class EnvironmentManager;

// One store page's catalogue. Icons are resolved to paths under `assetsDir`.
bool ReadInventoryItemList(const std::string& file, const std::string& assetsDir, InventoryItemList& out,
                           std::string& error);
// The two pages in tab order (ropes, environments).
bool ReadStorePages(const std::string& assetsDir, std::vector<InventoryItemList>& pages, std::string& error);

// Materials and link templates into the skin manager's look library; every look the rope page names must
// be there.
bool LoadStoreLooks(platform::World& world, const std::string& assetsDir, const InventoryItemList& ropePage,
                    SkinManager& skins, std::string& error);

// The pieces under `environmentRoot` and the environment entries. `maxRopes` (the level with the most ropes)
// and `ropeTemplates` bound each environment's rope colours; every environment the page names must exist.
bool BuildEnvironments(platform::World& world, const std::string& assetsDir,
                       platform::GameObject& environmentRoot, const InventoryItemList& environmentPage,
                       int maxRopes, int ropeTemplates, EnvironmentManager& environments, std::string& error);
