#pragma once
// The gift screen (thin for now).

#include "platform/scene/World.h"

class GiftController : public platform::ComponentT<GiftController> {
public:
    static constexpr std::string_view kTypeName = "GiftController";
};
