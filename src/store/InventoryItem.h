#pragma once
// The cosmetics' records: the two store pages (rope skins, environments), the items authored on each page,
// and an item the player does not own yet. Plain data: the catalogue files fill them, the store and the saved
// progress read them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Math.h"

// The store pages. The member name is also the preference key of the page's equipped item.
enum class PageName : int32_t { ROPES = 0, ENVIRONMENTS = 1 };

// "ROPES" or "ENVIRONMENTS"; empty for a value that names no page.
constexpr std::string_view PageNameText(PageName page) {
    switch (page) {
        case PageName::ROPES:
            return "ROPES";
        case PageName::ENVIRONMENTS:
            return "ENVIRONMENTS";
    }
    return {};
}

// One cosmetic of a page.
struct InventoryItem {
    int32_t ItemID = 0;    // identity within the page; on the environment page also the environment's index
    std::string itemName;  // sent with the equip event
    std::string itemIcon;  // the icon picture (a PNG under assets/), shown once owned and by the gift box
    std::string RopeMaterial;  // rope surface of a material skin (a material name of the rope templates)
    std::vector<std::string> RopeLinks;  // chain-link templates of a chain skin; empty for a material skin
    platform::Vec3 LinkScale{1, 1, 1};   // scale of each chain link
};

// One store page's catalogue, in display order.
struct InventoryItemList {
    PageName Name = PageName::ROPES;
    // The page's equip actions: names of skin-manager operations that take an item ("SetRopeActive",
    // "SetEnvironmentActive").
    std::vector<std::string> PageEvent;
    std::vector<InventoryItem> itemList;
};

// A cosmetic the player does not own yet.
struct AvailableItem {
    PageName name = PageName::ROPES;  // its page
    int32_t id = 0;                   // its ItemID
    std::string sprite;               // its itemIcon
    friend bool operator==(const AvailableItem&, const AvailableItem&) = default;
};
