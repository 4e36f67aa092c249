#pragma once
// The store overlay (thin for now). Its object is active exactly while the store is open.

#include <vector>

#include "platform/scene/World.h"

struct StorePage {
    float OpenCoinValue = 0;
};

class Store : public platform::ComponentT<Store> {
public:
    static constexpr std::string_view kTypeName = "Store";
    std::vector<StorePage> mPages;
    std::vector<platform::ObjRef> TabExclamations;
};
