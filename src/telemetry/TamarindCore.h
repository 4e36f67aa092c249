#pragma once
// The telemetry service's core component: owns the send queue. It lives in the start-up scene and survives
// the change to the game scene.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/World.h"
#include "telemetry/TelemetryRecords.h"

// What the records say about this device and app; filled by the front end.
struct TamarindDeviceInfo {
    std::string platform = "Linux";
    std::string idfa;
    std::string idfv;
    std::string bundle = "com.knotless.game";
    std::string lang = "en";
    std::string app_version = "0.1.0";
    std::string os_version;
    std::string device_model;
};

class TamarindCore : public platform::ComponentT<TamarindCore> {
public:
    static constexpr std::string_view kTypeName = "TamarindCore";
    static TamarindCore* Instance();

    // The backend's base address ("https://host:port"); empty means no backend.
    std::string BaseUrl;
    TamarindDeviceInfo Device;
    int64_t SessionId = 0;
    bool ConsentStatus = false;

    // Every record added to the queue is also handed here (the --telemetry-out file).
    std::function<void(const std::string& path, const std::string& recordJson)> RecordSink;

    void AddToQueue(TamarindRequest request);
    const std::vector<TamarindRequest>& Queue() const { return mQueue; }

    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<TamarindRequest> mQueue;
};
