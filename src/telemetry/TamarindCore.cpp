#include "telemetry/TamarindCore.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/Utils.h"

using platform::Log;

namespace {
platform::Ref<TamarindCore> gInstance;
}

TamarindCore* TamarindCore::Instance() {
    return gInstance.Get();
}

void TamarindCore::FillBaseData(BaseData& d, int64_t sessionId) {
    TamarindCore* core = Instance();
    TamarindDeviceInfo info = core ? core->Device : TamarindDeviceInfo{};
    d.platform = info.platform;
    d.idfa = info.idfa;
    d.idfv = info.idfv;
    d.bundle = info.bundle;
    d.lang = info.lang;
    d.app_version = info.app_version;
    d.os_version = info.os_version;
    d.sdk_version = SDK_VERSION;
    d.device_model = info.device_model;
    d.user_tag = RemoteConfig::GetInstance().GetTag();
    d.create_date = Utils::Timestamp();
    d.session_id = sessionId;
}

// ---- Lifecycle

void TamarindCore::Awake() {
    TamarindCore* existing = gInstance.Get();
    if (existing && existing != this) {
        GetWorld().Destroy(&Object());
        return;
    }
    gInstance = this;
    GetWorld().DontDestroyOnLoad(Object());
    mAlive = std::make_shared<char>();
    if (DeviceFacts) {
        Device.platform = DeviceFacts->Platform();
        Device.bundle = DeviceFacts->AppIdentifier();
        Device.lang = DeviceFacts->Language();
        Device.app_version = DeviceFacts->AppVersion();
        Device.os_version = DeviceFacts->OsVersion();
        Device.device_model = DeviceFacts->DeviceModel();
    }
}

void TamarindCore::Start() {
    RebuildQueue();
    processQueues = true;
}

void TamarindCore::LateUpdate() {
    ProcessQueues(false);
}

void TamarindCore::OnDestroy() {
    mAlive.reset();
    if (gInstance.Get() == this) gInstance = nullptr;
}

// ---- Start-up

void TamarindCore::Init(bool isOldUser, bool gdprSupported_) {
    gdprSupported = gdprSupported_;
    if (!SettingsAsset) {
        Log::Error("TamarindCore: the TamarindSettings data is missing");
    } else {
        GameID = SettingsAsset->GameID;
        GameSecret = SettingsAsset->GameSecret;
        std::string missing;
        if (GameID.empty()) missing = "GameID";
        if (GameSecret.empty()) missing += missing.empty() ? "GameSecret" : " and GameSecret";
        if (!missing.empty()) Log::Error("TamarindCore: TamarindSettings has no " + missing);
    }
    StartTask(*this, InitSDK(isOldUser), "InitSDK");
}

platform::Task TamarindCore::InitSDK(bool isOldUser) {
    mIsOldUser = isOldUser || Utils::IsFileExists(OLD_TAMARIND_FILE);

    std::optional<std::string> cached = ConfigOverride;
    if (ConfigOverride.empty()) cached = Utils::ReadFromFile(REMOTE_CONFIG_FILE);
    openResponse = OpenResponse{};
    if (cached && !cached->empty()) {
        if (RemoteConfig::GetInstance().Init(*cached))
            openResponse.remote_config_json = *cached;
        else if (ConfigOverride.empty())
            Utils::SetAsideBrokenFile(REMOTE_CONFIG_FILE, "not a configuration");
    }

    openRequestWaiting = true;
    const double start = GetWorld().Time().realTime;
    RequestIDFAAndOpen();
    while (openRequestWaiting && GetWorld().Time().realTime - start < OpenWaitSeconds)
        co_await platform::NextFrame();

    // An empty text means no configuration: nothing to apply, and the cache is emptied to match.
    const std::string config = openResponse.remote_config_json;
    if (config.empty() || RemoteConfig::GetInstance().Init(config))
        Utils::SaveToFile(REMOTE_CONFIG_FILE, config);
    currentSession.user_tag = RemoteConfig::GetInstance().GetTag();

    if (onOpen.Empty())
        Log::Info("TamarindSDK onOpen event is not handled");
    else
        onOpen.Invoke(openResponse.consent_required);
    sdkIsReady = true;
    onRemoteConfigLoaded.Invoke();
}

void TamarindCore::RequestIDFAAndOpen() {
    Device.idfv = DeviceFacts ? DeviceFacts->DeviceIdentifier() : std::string();
    if (!DeviceFacts) {
        Device.idfa.clear();
        OpenRequest();
        return;
    }
    std::weak_ptr<char> alive = mAlive;
    DeviceFacts->RequestAdvertisingIdentifier([this, alive](const platform::AdvertisingIdAnswer& answer) {
        if (alive.expired()) return;
        Device.idfa = answer.advertisingId;
        OpenRequest();
    });
}

void TamarindCore::OpenRequest() {
    onInitialized.Invoke();
    StartSession(Utils::Timestamp());
    OpenData open;
    FillBaseData(open, currentSession.session_id);
    open.is_old_user = mIsOldUser;
    open.gdpr_supported = gdprSupported;
    const std::string data = ToJsonText(open);
    if (RecordSink) RecordSink(OpenPath, data);
    if (BaseUrl.empty()) {
        // Nothing to open: the game goes on with the cached configuration, and the records wait.
        SayRecordsWait();
        openRequestWaiting = false;
        return;
    }
    if (!Http) {
        Log::Error("Request Error: no HTTP client");
        openRequestWaiting = false;
        return;
    }
    const std::string body = ToJsonText(TamarindData{data, currentSession.session_id});
    std::weak_ptr<char> alive = mAlive;
    Http->Post(UrlOf(OpenPath), body, Headers(body), [this, alive](const platform::HttpResponse& r) {
        if (alive.expired()) return;
        if (r.networkError) {
            Log::Error("Request Error: " + r.errorMessage);
        } else if (r.status == 200) {
            std::string why;
            if (std::optional<OpenResponse> answer = OpenResponseFromJsonText(r.body, &why))
                openResponse = std::move(*answer);
            else
                Log::Info("Tamarind: the open answer is not an OpenResponse (" + why + "); ignored");
        }
        openRequestWaiting = false;
    });
}

// ---- Records and sending

void TamarindCore::AddToQueue(TamarindRequest request) {
    // Kept by endpoint path and joined to the base address when sent: records made before a backend address
    // was set are delivered by the first run that has one.
    request.url = PathOf(request.url);
    Store(request);
    WriteStored();
    // Handed on once it is on disk: what the record sink saw is never lost by a kill.
    if (RecordSink) RecordSink(request.url, request.data);
    _queue.push_back(std::move(request));
}

void TamarindCore::SayRecordsWait() {
    if (mSaidRecordsWait) return;
    mSaidRecordsWait = true;
    Log::Info("Tamarind: no BaseUrl is set; records wait for a backend address in " + QueueFileName());
}

void TamarindCore::Wait(TamarindRequest request) {
    SayRecordsWait();
    if (_failedQueue.size() < static_cast<size_t>(MAX_FAILED_COUNT)) {
        _failedQueue.push_back(std::move(request));
        return;
    }
    if (!mSaidWaitingFull)
        Log::Info("Tamarind: " + std::to_string(MAX_FAILED_COUNT) +
                  " records already wait for a backend address; newer records are dropped");
    mSaidWaitingFull = true;
    Unstore(request);
    WriteStored();
}

void TamarindCore::Store(const TamarindRequest& request) {
    const std::string key = KeyOf(request);
    if (mStoredKeys.insert(key).second) {
        mStored.push_back(request);
        return;
    }
    // Already in the file: it keeps its place and takes the latest tries, so a restart goes on with its
    // back-off.
    for (TamarindRequest& stored : mStored)
        if (KeyOf(stored) == key) {
            stored.tryCount = request.tryCount;
            stored.lastTryTS = request.lastTryTS;
            return;
        }
}

void TamarindCore::Unstore(const TamarindRequest& request) {
    if (mStoredKeys.erase(KeyOf(request)) == 0) return;
    const std::string key = KeyOf(request);
    std::erase_if(mStored, [&](const TamarindRequest& r) { return KeyOf(r) == key; });
}

void TamarindCore::WriteStored() {
    Utils::SaveToFile(QueueFileName(), ToJsonText(QueueData{mStored}));
}

void TamarindCore::SendConsent() {
    GDPRRequest consent;
    FillBaseData(consent, currentSession.session_id);
    consent.gdpr_ad_consent = consent.gdpr_analytics_consent = consent.gdpr_privacy_consent = true;
    AddToQueue(TamarindRequest(UrlOf(GdprPath), ToJsonText(consent)));
}

std::vector<platform::HttpHeader> TamarindCore::Headers(const std::string& body) const {
    return {{"Content-Type", "application/json"},
            {"Authorization", Utils::SignString(body, GameSecret)},
            {"GameID", GameID}};
}

std::string TamarindCore::PathOf(const std::string& url) const {
    return !BaseUrl.empty() && url.compare(0, BaseUrl.size(), BaseUrl) == 0 ? url.substr(BaseUrl.size())
                                                                            : url;
}

void TamarindCore::ProcessQueues(bool forceToSend) {
    if (!forceToSend && !(processQueues && sdkIsReady)) return;
    if (BaseUrl.empty()) {
        // Nowhere to send: new records join the waiting ones, and nothing is tried.
        while (!_queue.empty()) {
            TamarindRequest request = std::move(_queue.front());
            _queue.pop_front();
            Wait(std::move(request));
        }
        return;
    }
    const int64_t now = Utils::Timestamp();
    // Walked from the back, so removing an element leaves the ones still to visit where they were; the
    // requests that are due are then sent oldest first, so a backend that comes back receives them in their
    // order.
    std::vector<TamarindRequest> due;
    for (size_t i = _failedQueue.size(); i-- > 0;) {
        if (now - _failedQueue[i].lastTryTS <= BackoffMilliseconds(_failedQueue[i].tryCount)) continue;
        due.push_back(std::move(_failedQueue[i]));
        _failedQueue.erase(_failedQueue.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (auto it = due.rbegin(); it != due.rend(); ++it) Post(std::move(*it));
    while (!_queue.empty()) {
        TamarindRequest request = std::move(_queue.front());
        _queue.pop_front();
        Post(std::move(request));
    }
}

void TamarindCore::Post(TamarindRequest request) {
    if (request.tryCount < std::numeric_limits<int>::max()) request.tryCount += 1;
    request.lastTryTS = Utils::Timestamp();
    mInFlight.emplace(mNextPostId++, std::move(request));
    SendNext();
}

// One request on the wire at a time, and the next only once the answer of the last is on disk: a kill then
// finds at most one record delivered and not yet struck from the queue file, the one sent again by the
// next run.
void TamarindCore::SendNext() {
    while (mOnWire == 0 && !mInFlight.empty()) {
        auto first = mInFlight.begin();
        if (!Http) {
            // Without a client nothing can answer; the request fails as a network error would.
            TamarindRequest request = std::move(first->second);
            mInFlight.erase(first);
            Answered(std::move(request), platform::HttpResponse{true, "no HTTP client", 0, {}});
            continue;
        }
        const uint64_t postId = first->first;
        const std::string body = ToJsonText(TamarindData{first->second.data, currentSession.session_id});
        mOnWire = postId;
        std::weak_ptr<char> alive = mAlive;
        Http->Post(BaseUrl + first->second.url, body, Headers(body),
                   [this, alive, postId](const platform::HttpResponse& r) {
                       if (!alive.expired()) OnPostDone(postId, r);
                   });
    }
}

void TamarindCore::OnPostDone(uint64_t postId, const platform::HttpResponse& response) {
    auto it = mInFlight.find(postId);
    if (it == mInFlight.end()) return;
    TamarindRequest request = std::move(it->second);
    mInFlight.erase(it);
    if (mOnWire == postId) mOnWire = 0;
    Answered(std::move(request), response);
    SendNext();
}

void TamarindCore::Answered(TamarindRequest request, const platform::HttpResponse& response) {
    if (!response.networkError && response.status == 200) {
        Unstore(request);
        WriteStored();
        return;
    }
    if (request.tryCount == 1) {
        Log::Info(
            "Tamarind: sending to " + PathOf(request.url) + " failed (" +
            (response.networkError ? response.errorMessage : "status " + std::to_string(response.status)) +
            "); it will be retried");
    }
    if (_failedQueue.size() < static_cast<size_t>(MAX_FAILED_COUNT)) {
        _failedQueue.push_back(std::move(request));
    } else {
        // The record that failed last is the one given up, from memory and from the queue file.
        Log::Info("Tamarind: " + std::to_string(MAX_FAILED_COUNT) + " requests already wait for retry; a " +
                  PathOf(request.url) + " record is dropped");
        Unstore(request);
        WriteStored();
    }
}

// ---- Sessions and persistence

void TamarindCore::StartSession(int64_t startTime) {
    currentSession = SessionData{};
    FillBaseData(currentSession, startTime);
    currentSession.start_time = startTime;
}

void TamarindCore::OnApplicationFocus(bool focused) {
    if (mFocused == focused) return;
    mFocused = focused;
    if (focused) {
        StartSession(Utils::Timestamp());
        RebuildQueue();
        return;
    }
    currentSession.end_time = Utils::Timestamp();
    AddToQueue(TamarindRequest(UrlOf(SessionPath), ToJsonText(currentSession)));
    ProcessQueues(true);
    if (Http) Http->Flush(FocusLossFlushSeconds);
    SaveQueues();
}

void TamarindCore::OnApplicationQuit() {
    if (mFocused != false) {
        OnApplicationFocus(false);
        return;
    }
    // Already in the background: the queue file holds what the focus loss saved, and records made since are
    // in memory. Both go out now, and whatever is left is saved together.
    RebuildQueue();
    ProcessQueues(true);
    if (Http) Http->Flush(FocusLossFlushSeconds);
    SaveQueues();
}

void TamarindCore::SaveQueues() {
    while (!_queue.empty()) {
        _failedQueue.push_back(std::move(_queue.front()));
        _queue.pop_front();
    }
    // The file holds every record not yet answered, those in flight included: if the process ends before
    // they are answered, the next run sends them again rather than losing them; when their answer comes,
    // they leave the file.
    for (const TamarindRequest& request : _failedQueue) Store(request);
    for (const auto& [id, request] : mInFlight) Store(request);
    WriteStored();
    _failedQueue.clear();
}

void TamarindCore::RebuildQueue() {
    std::optional<std::string> text = Utils::ReadFromFile(QueueFileName());
    if (!text) return;
    std::string why;
    size_t skipped = 0;
    std::optional<QueueData> saved = QueueDataFromJsonText(*text, &why, &skipped);
    if (!saved) {
        Utils::SetAsideBrokenFile(QueueFileName(), why);
        return;
    }
    if (skipped > 0)
        Log::Error("Tamarind: " + std::to_string(skipped) + " entries of " + QueueFileName() +
                   " are not requests of the backend's endpoints; skipped");
    // What the file holds that is already known (queued, waiting, in flight) is not queued a second time;
    // one set of keys, so a long file reloads in linear time. A request read back is due at once: a new
    // start or a return to the game is the moment to try again, whatever the back-off said when it was
    // saved. Its try count stays (held within 0 and the int range), so further failures keep backing off
    // from where they were.
    std::unordered_set<std::string> known;
    for (const auto& r : _queue) known.insert(KeyOf(r));
    for (const auto& r : _failedQueue) known.insert(KeyOf(r));
    for (const auto& [id, r] : mInFlight) known.insert(KeyOf(r));
    for (TamarindRequest& request : saved->queue) {
        if (!known.insert(KeyOf(request)).second) continue;
        request.lastTryTS = 0;
        request.tryCount = std::max(0, request.tryCount);
        Store(request);
        _failedQueue.push_back(std::move(request));
    }
}
