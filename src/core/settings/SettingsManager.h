#pragma once
// The settings panel: opened and closed by the settings control and the panel's own close control. While it
// is open the store is closed and no move can be started.

#include "platform/scene/World.h"

class SettingsManager : public platform::ComponentT<SettingsManager> {
  public:
    static constexpr std::string_view kTypeName = "SettingsManager";
    static constexpr std::string_view kInputBlock = "settings";

    platform::ObjRef SettingsPanel;

    bool IsOpen() const;
    void OpenCloseSettingsPanel();

    void OnCloned(const platform::CloneMap& map) override { SettingsPanel.Remap(map); }
};
