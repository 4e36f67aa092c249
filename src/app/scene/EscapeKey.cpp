/*
 * Checks for Escape once per frame and acts on one panel at most: the first open one ends the
 * method, so the order of the checks is the closing priority.
 */
#include "app/scene/EscapeKey.h"

#include "core/GameManager.h"
#include "platform/input/Input.h"
#include "store/Store.h"

using namespace platform;

void EscapeKey::Update() {
    if (!Input::Instance().KeyDown(Key::Escape)) return;
    GameManager* gm = GameManager::Instance();
    if (gm && gm->rateUsContent && gm->rateUsContent->ActiveInHierarchy()) {
        gm->CloseRateUs();
        return;
    }
    if (SettingsManager* s = settings.Get(); s && s->IsOpen()) {
        s->OpenCloseSettingsPanel();
        return;
    }
    if (gm && gm->Store && gm->Store->Object().ActiveSelf()) gm->OpenCloseStore();
}
