/*
 * Takes the player from the first frame to the game scene, driven by the core's onOpen event.
 * Start shows the loader and starts the service; if no consent is needed, onOpen leads straight to
 * the scene switch, otherwise the consent view waits for the accept button. Once mPlaying is set,
 * both click handlers do nothing.
 */
#include "telemetry/TamarindUI.h"

#include "platform/log/Log.h"
#include "platform/ui/Widgets.h"
#include "telemetry/Tamarind.h"
#include "telemetry/TamarindCore.h"

void TamarindUI::Start() {
    if (SetTargetFrameRate) SetTargetFrameRate(TargetFrameRate);
    ShowOnly(LoaderView);
    // Subscribes before Init, so that an event raised during the start-up finds its handler.
    if (TamarindCore* core = TamarindCore::Instance()) {
        mInitializedId = core->onInitialized.Add([] { platform::Log::Info("Tamarind: initialised"); });
        mOpenId = core->onOpen.Add([this](bool consentRequired) { OnOpen(consentRequired); });
        mConfigLoadedId = core->onRemoteConfigLoaded.Add(
            [] { platform::Log::Info("Tamarind: remote configuration loaded"); });
    }
    // Not an old user unless the service finds the old-user file; consent is supported.
    Tamarind::Init(false, true);
}

void TamarindUI::OnDestroy() {
    if (TamarindCore* core = TamarindCore::Instance()) {
        core->onInitialized.Remove(mInitializedId);
        // This handler captures a bare this and the core outlives the scene, so it must not stay
        // subscribed once the screen is gone.
        core->onOpen.Remove(mOpenId);
        core->onRemoteConfigLoaded.Remove(mConfigLoadedId);
    }
}

void TamarindUI::OnOpen(bool consentRequired) {
    if (!consentRequired) {
        OnClickPlay();
        return;
    }
    if (TamarindCore* core = TamarindCore::Instance()) {
        const OpenResponse& answer = core->GetOpenResponse();
        ConsentBodyText = answer.gdpr_body_text;
        ConsentOptions = {answer.gdpr_option_1, answer.gdpr_option_2, answer.gdpr_option_3};
    }
    SetLabel(BodyTextName, ConsentBodyText);
    for (size_t i = 0; i < ConsentOptions.size(); ++i)
        SetLabel("Option" + std::to_string(i + 1) + "Text", ConsentOptions[i]);
    ShowOnly(ConsentView);
}

void TamarindUI::OnClickAcceptConsent() {
    // Tested before SendConsent, so a second tap queues no second consent record.
    if (mPlaying) return;
    if (TamarindCore* core = TamarindCore::Instance()) core->SendConsent();
    OnClickPlay();
}

void TamarindUI::OnClickPlay() {
    // A second tap in the frame before the switch must not queue the switch twice.
    if (mPlaying) return;
    mPlaying = true;
    GetWorld().LoadScene(GameScene);
}

void TamarindUI::ShowOnly(const platform::ObjRef& view) {
    // Compares addresses: pass the LoaderView or ConsentView member itself, since a copy would
    // match neither and hide both.
    for (const platform::ObjRef* v : {&LoaderView, &ConsentView})
        if (platform::GameObject* o = v->Get()) o->SetActive(v == &view);
}

void TamarindUI::SetLabel(std::string_view name, const std::string& text) {
    platform::GameObject* view = ConsentView.Get();
    platform::GameObject* label = view ? view->Find(name) : nullptr;
    if (platform::Text* t = label ? label->GetComponent<platform::Text>() : nullptr) t->text = text;
}
