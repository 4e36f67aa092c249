// A store page's catalogue (assets/store/ropes.json, environments.json), read as the store reads its pages.
// A page that is accepted holds item 0 (ropes) or 5 (environments), its ids once each, and rope skins that
// name a look.

#include <set>
#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "app/store/StoreContent.h"

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fuzz::Quiet(), true);
    (void)ready;
    const std::string path = fuzz::WriteScratch("store/page.json", fuzz::Text(data, size));
    InventoryItemList page;
    std::string error;
    if (!ReadInventoryItemList(path, fuzz::Assets(), page, error)) {
        fuzz::ExpectOneLineNaming(path, error);
        return 0;
    }
    std::set<int32_t> ids;
    for (const InventoryItem& item : page.itemList) {
        if (!ids.insert(item.ItemID).second) fuzz::Broken("an accepted page holds an id twice");
        if (page.Name == PageName::ROPES && item.RopeMaterial.empty() && item.RopeLinks.empty())
            fuzz::Broken("an accepted rope skin names no look");
        if (!(item.LinkScale.x > 0 && item.LinkScale.y > 0 && item.LinkScale.z > 0))
            fuzz::Broken("an accepted link scale is not positive");
    }
    if (!ids.count(page.Name == PageName::ROPES ? 0 : 5))
        fuzz::Broken("an accepted page lacks everyone's first item");
    return 0;
}
