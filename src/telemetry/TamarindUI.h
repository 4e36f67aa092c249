#pragma once
// The start-up screen: brings the telemetry service up in the first scene, shows the loader while it starts,
// asks for consent when the backend wants it, and then switches to the game scene.
//
// The loader view and the consent view come from the start-up layout; only one of them is active at a time.
// The consent view's accept control ("ConsentAcceptButton", a button) calls OnClickAcceptConsent; its labels
// "BodyText" and "Option1Text" .. "Option3Text" show the texts of the open answer.

#include <array>
#include <functional>
#include <string>

#include "platform/scene/World.h"

class TamarindUI : public platform::ComponentT<TamarindUI> {
  public:
    static constexpr std::string_view kTypeName = "TamarindUI";
    static constexpr const char* ConsentAcceptButtonName = "ConsentAcceptButton";
    static constexpr const char* BodyTextName = "BodyText";

    // ---- Set by the scene
    platform::ObjRef LoaderView;
    platform::ObjRef ConsentView;
    int GameScene = 1;
    int TargetFrameRate = 60;
    // The front end's frame pacing; nothing when it has none to set.
    std::function<void(int framesPerSecond)> SetTargetFrameRate;

    // ---- Filled from the open answer when the consent view opens, and shown in its labels
    std::string ConsentBodyText;
    std::array<std::string, 3> ConsentOptions;

    // ---- UI handlers
    // Queues the consent record (all three consents given), then plays.
    void OnClickAcceptConsent();
    // Switches to the game scene.
    void OnClickPlay();

    void Start() override;
    void OnDestroy() override;

  private:
    void OnOpen(bool consentRequired);
    void ShowOnly(const platform::ObjRef& view);
    void SetLabel(std::string_view name, const std::string& text);

    int mInitializedId = 0;
    int mOpenId = 0;
    int mConfigLoadedId = 0;
    bool mPlaying = false;
};
