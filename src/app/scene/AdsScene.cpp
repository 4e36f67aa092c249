/*
 * Turns the app's settings into ad objects: a local service that survives scene changes, the
 * wrapper that looks for it, and the manager that holds the ad units. Each object is switched off
 * before its component is added and switched on once its fields are filled, so the component wakes
 * with its values in place. Settings that cannot be read are logged, and building goes on.
 */
#include "ads/AdManager.h"
#include "ads/AdsSettings.h"
#include "ads/QBAdvertisementManager.h"
#include "app/GameApp.h"
#include "app/scene/Scenes.h"
#include "platform/ads/LocalAdService.h"
#include "platform/log/Log.h"

using namespace platform;

void BuildAdServices(World& world, GameApp& app) {
    const nlohmann::json& settings = app.Settings();
    const std::string file = app.Options().settingsFile.empty() ? "settings" : app.Options().settingsFile;

    // The service first: the wrapper looks for it on its first frame.
    AdServiceBehaviour behaviour;
    std::string error;
    // A missing "AdService" section is no error: nothing is logged and the behaviour stays
    // default-constructed. Only a section that is present but unreadable reaches the log.
    if (settings.contains("AdService") && !ReadAdServiceBehaviour(settings["AdService"], behaviour, &error))
        Log::Error(file + ": " + error + "; the ad service keeps its defaults");
    GameObject& serviceObject = world.Create("LocalAdService");
    serviceObject.SetActive(false);
    serviceObject.AddComponent<LocalAdService>().SetBehaviour(behaviour);
    world.DontDestroyOnLoad(serviceObject);
    serviceObject.SetActive(true);

    AdsSettings ads;
    if (!ReadAdsSettings(settings, ads, &error))
        Log::Error(file + ": " + error + "; no ad settings are used");
    GameObject& wrapperObject = world.Create("QBAdvertisementManager");
    wrapperObject.SetActive(false);
    QBAdvertisementManager& wrapper = wrapperObject.AddComponent<QBAdvertisementManager>();
    wrapper.MediatedNetworks = ads.MediatedNetworks;
    wrapper.RewardedShownEventToken = ads.RewardedShownEventToken;
    wrapper.InterstitialShownEventToken = ads.InterstitialShownEventToken;
    wrapper.TAMARIND_REVENUE_URL = RevenueLogUrl(ads.RevenueLogHost);
    // The wrapper gets the addresses of the telemetry's own HTTP and device objects, not new ones
    // made for ads.
    wrapper.Http = &app.Telemetry().Http();
    wrapper.DeviceFacts = &app.Telemetry().Device();
    wrapperObject.SetActive(true);
}

AdManager& BuildAdManager(World& world, GameApp& app, GameObject* skipButton) {
    AdsSettings ads;
    // The settings are parsed again here because the first result was local to BuildAdServices.
    ReadAdsSettings(app.Settings(), ads);  // a broken member was logged when the wrapper was made
    GameObject& o = world.Create("AdManager");
    o.SetActive(false);
    AdManager& manager = o.AddComponent<AdManager>();
    manager._rewardedVideoAdUnits = ads.RewardedVideoAdUnits;
    manager._bannerAdUnits = ads.BannerAdUnits;
    manager._interstitialAdUnits = ads.InterstitialAdUnits;
    manager.SkipButton = skipButton;
    o.SetActive(true);
    return manager;
}
