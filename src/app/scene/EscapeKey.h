#pragma once
// Escape (the back key of a desktop window) closes the topmost open panel as its own close control would:
// the star prompt, then the settings, then the store. The level-complete screen has no close and stays; with
// nothing open the key does nothing.

#include "core/settings/SettingsManager.h"
#include "platform/scene/World.h"

class EscapeKey : public platform::ComponentT<EscapeKey> {
  public:
    static constexpr std::string_view kTypeName = "EscapeKey";
    platform::Ref<SettingsManager> settings;
    void Update() override;
};
