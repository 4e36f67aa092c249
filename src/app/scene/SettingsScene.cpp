// The haptics controls, the settings panel with its haptics and sound switches, and the tutorial's guidance:
// their components wired to the objects
// of the screen files (the top bar of game.json, settings.json, lessons.json).

#include "app/scene/EscapeKey.h"
#include "app/scene/Scenes.h"
#include "base/SoundManager.h"
#include "base/VibrationsManager.h"
#include "core/settings/SettingsManager.h"
#include "core/settings/ToggleControl.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "tutorial/TutorialManager.h"

using namespace platform;

namespace {
GameObject* Need(GameObject& canvas, const char* path) {
    GameObject* o = canvas.Find(path);
    if (!o) Log::Error(std::string("Game layout: no ") + path);
    return o;
}

template <typename C>
void OnTap(GameObject* control, Ref<C> target, void (C::*op)()) {
    if (Button* b = control ? control->GetComponent<Button>() : nullptr)
        b->AddListener([target, op] {
            if (C* c = target.Get()) (c->*op)();
        });
}
}  // namespace

void BuildSettingsAndLessons(World& world, GameObject& canvas, VibrationsManager& vibrations,
                             SoundManager& sounds, TutorialManager& tutorial) {
    // Haptics: the on/off buttons of the top bar. The iOS entry to the settings is not part of this layout;
    // here the settings control of the top bar opens the panel.
    vibrations.VibrationsOnButton = Need(canvas, "TopBar/VibrationsOnButton");
    vibrations.VibrationsOffButton = Need(canvas, "TopBar/VibrationsOffButton");
    vibrations.RestartButton = Need(canvas, "TopBar/RestartButton");
    const Ref<VibrationsManager> haptics(&vibrations);
    OnTap(vibrations.VibrationsOnButton.Get(), haptics, &VibrationsManager::OpenCloseHapticAndroid);
    OnTap(vibrations.VibrationsOffButton.Get(), haptics, &VibrationsManager::OpenCloseHapticAndroid);

    // The settings panel and its switch.
    SettingsManager& settings = world.Create("SettingsManager").AddComponent<SettingsManager>();
    settings.SettingsPanel = Need(canvas, "SettingsPanel");
    const Ref<SettingsManager> panel(&settings);
    OnTap(Need(canvas, "TopBar/SettingsButton"), panel, &SettingsManager::OpenCloseSettingsPanel);
    OnTap(Need(canvas, "SettingsPanel/Card/CloseButton"), panel, &SettingsManager::OpenCloseSettingsPanel);
    settings.Object().AddComponent<EscapeKey>().settings = panel;
    auto addSwitch = [&](const char* path) -> ToggleControl* {
        GameObject* sw = Need(canvas, path);
        if (!sw) return nullptr;
        ToggleControl& toggle = sw->AddComponent<ToggleControl>();
        toggle.toggleBgImage = sw->GetComponent<Image>();
        toggle.toggle = sw->GetComponent<RectTransform>();
        toggle.handle = Need(*sw, "Handle");
        toggle.onIcon = Need(*sw, "OnIcon");
        toggle.offIcon = Need(*sw, "OffIcon");
        OnTap(sw, Ref<ToggleControl>(&toggle), &ToggleControl::Switching);
        return &toggle;
    };
    if (ToggleControl* t = addSwitch("SettingsPanel/Card/HapticsRow/Toggle")) t->vibrations = &vibrations;
    if (ToggleControl* t = addSwitch("SettingsPanel/Card/SoundRow/Toggle")) t->sounds = &sounds;

    // The tutorial's guidance.
    if (GameObject* hand = Need(canvas, "Tutorial/HandSpace/Hand"))
        tutorial.mHand = hand->GetComponent<RectTransform>();
    tutorial.mLeftHighlight = Need(canvas, "Tutorial/HandSpace/LeftHighlight");
    tutorial.mRightHighlight = Need(canvas, "Tutorial/HandSpace/RightHighlight");
    tutorial.mKnodText = Need(canvas, "Tutorial/KnodText");
    tutorial.mTutorialArrow = Need(canvas, "Tutorial/TutorialArrow");
    tutorial.mLetsUntangleItFirst = Need(canvas, "Tutorial/LetsUntangleItFirst");

    // Wired: the haptics manager reads the stored choice and places the top-bar controls.
    vibrations.Object().SetActive(true);
}
