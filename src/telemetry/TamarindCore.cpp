#include "telemetry/TamarindCore.h"

#include "platform/log/Log.h"
#include "telemetry/Tamarind.h"

namespace {
platform::Ref<TamarindCore> gInstance;
}

TamarindCore* TamarindCore::Instance() { return gInstance.Get(); }

void TamarindCore::Awake() {
    TamarindCore* existing = gInstance.Get();
    if (existing && existing != this) {
        GetWorld().Destroy(&Object());
        return;
    }
    gInstance = this;
    GetWorld().DontDestroyOnLoad(Object());
    if (SessionId == 0) SessionId = Utils::Timestamp();
}

void TamarindCore::OnDestroy() {
    if (gInstance.Get() == this) gInstance = nullptr;
}

void TamarindCore::AddToQueue(TamarindRequest request) {
    if (RecordSink) {
        const std::string path = request.url.size() >= BaseUrl.size() ? request.url.substr(BaseUrl.size()) : request.url;
        RecordSink(path, request.data);
    }
    mQueue.push_back(std::move(request));
}
