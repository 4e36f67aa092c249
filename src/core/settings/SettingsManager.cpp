/*
 * Toggles the settings panel and keeps the input block in step with it, both under the one reason
 * kInputBlock.
 */
#include "core/settings/SettingsManager.h"

#include "base/Controls.h"
#include "core/GameManager.h"
#include "gameplay/InputManager.h"
#include "store/Store.h"

using namespace platform;

bool SettingsManager::IsOpen() const {
    const GameObject* panel = SettingsPanel.Get();
    return panel && panel->ActiveSelf();
}

void SettingsManager::OpenCloseSettingsPanel() {
    GameManager* gm = GameManager::Instance();
    InputManager* input = gm ? gm->InputManager.Get() : nullptr;
    if (IsOpen()) {
        if (input) input->UnblockInput(kInputBlock);
        Controls::Show(SettingsPanel.Get(), false);
        return;
    }
    // OpenCloseStore is a toggle too, so it is called only while the store is active; otherwise it
    // would open it.
    if (gm && gm->Store && gm->Store->Object().ActiveSelf()) gm->OpenCloseStore();
    if (input) input->BlockInput(kInputBlock);
    Controls::Show(SettingsPanel.Get(), true);
}
