#pragma once
// The telemetry service's core component. It brings the service up in the start-up scene (settings, the
// cached remote configuration, the open request, at most OpenWaitSeconds of waiting), owns the player's
// sessions, and delivers every queued record to the analytics backend: queued while offline, retried with a
// growing back-off, and kept on disk between runs. It survives the change to the game scene.
//
// Call flow:
//   Awake      becomes Instance (a second core destroys itself), keeps itself across scenes
//   Start      rebuilds the retry list from the queue file, allows queue processing
//   Init       (from the start-up screen) reads the settings, starts InitSDK:
//                cached configuration -> advertising id (async) -> OpenRequest (posts /v2/open)
//                -> wait until answered or OpenWaitSeconds of real time -> configuration applied and cached
//                -> onOpen(consent_required) -> ready -> onRemoteConfigLoaded
//   LateUpdate ProcessQueues(false): retries whose back-off has passed, then the whole send queue
//   focus      gained: new session, retry list rebuilt; lost: session record, forced send, queue file written
//
// Everything runs on the main thread: HTTP completions arrive from the HTTP client's Poll, which the front
// end calls once per frame.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/scene/World.h"
#include "platform/signal/Notification.h"
#include "telemetry/TelemetryRecords.h"
#include "telemetry/TransportRecords.h"

namespace platform {
class Device;
}

// What the records say about this device and app; filled from the platform's device facts when the core
// wakes.
struct TamarindDeviceInfo {
    std::string platform = "linux";
    std::string idfa;
    std::string idfv;
    std::string bundle = "com.knotless.game";
    std::string lang = "en";
    std::string app_version = "0.1.0";
    std::string os_version;
    std::string device_model;
};

// The TamarindSettings data: who the game is to the backend, and where the backend is.
struct TamarindSettings {
    std::string GameID;
    std::string GameSecret;  // the signing key: never logged, printed or written anywhere
    std::string BaseUrl;     // "https://host:port"; empty: no backend, records wait on disk for one
    std::string CaFile;      // trusted authorities (PEM); empty: the system's store
};

template <typename... Args>
using TamarindEvent = platform::Notification<Args...>;

class TamarindCore : public platform::ComponentT<TamarindCore> {
  public:
    static constexpr std::string_view kTypeName = "TamarindCore";
    static constexpr int MAX_FAILED_COUNT = 100;
    static constexpr const char* QUEUE_DATA_FILE = "TAMARIND_DATA_QUEUE_";
    static constexpr const char* QUEUE_NAME = "custom_events";
    static constexpr const char* OLD_TAMARIND_FILE = "tamarind.json";
    static constexpr const char* REMOTE_CONFIG_FILE = "TAMARIND_REMOTE_CONFIG_DATA";
    static constexpr const char* SDK_VERSION = kTamarindSdkVersion;
    static constexpr const char* OpenPath = "/v2/open";
    static constexpr const char* GdprPath = "/v2/gdpr";
    static constexpr const char* SessionPath = "/v2/session";
    // Seconds of real time the start-up waits for the open answer before it goes on without it.
    static constexpr double OpenWaitSeconds = 5.0;
    // Seconds of real time the focus loss waits for the answers of the requests it sent: the process may be
    // stopped right after, and a request still in flight then would be lost.
    static constexpr double FocusLossFlushSeconds = 2.0;

    static TamarindCore* Instance();
    // The members every record shares: the device facts of the running service (defaults without one), the
    // SDK version, the configuration tag, the time and the session.
    static void FillBaseData(BaseData& d, int64_t sessionId);
    // "TAMARIND_DATA_QUEUE_custom_events": the retry list, saved at every focus loss.
    static std::string QueueFileName() { return std::string(QUEUE_DATA_FILE) + QUEUE_NAME; }
    // 2^(tryCount mod 6) seconds, in milliseconds: 1, 2, 4, 8, 16, 32 s, then from 1 s again. A negative
    // count (from a hand-edited queue file) counts as its non-negative remainder.
    static int64_t BackoffMilliseconds(int tryCount) { return int64_t{1000} << (((tryCount % 6) + 6) % 6); }

    // ---- Set by the scene and the front end
    std::string BaseUrl;  // the backend's base address
    std::optional<TamarindSettings>
        SettingsAsset;                        // the TamarindSettings data; nothing when the game has none
    platform::HttpClient* Http = nullptr;     // owned by the front end, polled once per frame
    platform::Device* DeviceFacts = nullptr;  // owned by the front end, polled once per frame
    std::string ConfigOverride;               // a configuration given on the command line: the cached copy
    TamarindDeviceInfo Device;
    // Every record the service makes is also handed here (the --telemetry-out file): the path, the record's
    // JSON.
    std::function<void(const std::string& path, const std::string& recordJson)> RecordSink;

    // ---- The service
    void Init(bool isOldUser, bool gdprSupported);
    void AddToQueue(TamarindRequest request);
    const OpenResponse& GetOpenResponse() const { return openResponse; }
    const SessionData& GetCurrentSession() const { return currentSession; }
    bool UserGDPRConsent() const { return openResponse.consent_status; }
    // The consent view's accept: queues a consent record with all three consents given.
    void SendConsent();
    TamarindEvent<> onInitialized;
    TamarindEvent<bool> onOpen;  // consent required
    TamarindEvent<> onRemoteConfigLoaded;

    // ---- Sessions and the queues
    void OnApplicationFocus(bool focused);
    // The process is about to end: what a focus loss does; when the focus is already lost, the records made
    // since are sent and saved with those the focus loss saved.
    void OnApplicationQuit();
    void ProcessQueues(bool forceToSend);
    void SaveQueues();
    void RebuildQueue();
    // Replaces the current session with a new one that starts now (its id is its start time).
    void StartSession(int64_t startTime);

    // ---- State, for the front end and tests
    const std::deque<TamarindRequest>& Queue() const { return _queue; }
    const std::vector<TamarindRequest>& FailedQueue() const { return _failedQueue; }
    size_t InFlightCount() const { return mInFlight.size(); }
    bool SdkIsReady() const { return sdkIsReady; }
    // True while the start-up waits for the open answer; a headless front end keeps its frames at the wall
    // clock's pace meanwhile, so the wait means seconds of the network's time too.
    bool WaitingForBackend() const { return openRequestWaiting && !sdkIsReady; }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    platform::Task InitSDK(bool isOldUser);
    void RequestIDFAAndOpen();
    void OpenRequest();
    void Post(TamarindRequest request);
    void SendNext();
    void OnPostDone(uint64_t postId, const platform::HttpResponse& response);
    void Answered(TamarindRequest request, const platform::HttpResponse& response);
    std::vector<platform::HttpHeader> Headers(const std::string& body) const;
    std::string PathOf(const std::string& url) const;
    std::string UrlOf(const char* path) const { return BaseUrl + path; }
    static std::string KeyOf(const TamarindRequest& r) { return r.url + '\n' + r.data; }
    // The queue file holds every record not yet answered with a 200: written when a record is made, when
    // one is answered or gives up, and at every focus loss, so a kill loses nothing and doubles at most the
    // requests in flight at that moment.
    void Store(const TamarindRequest& request);
    void Unstore(const TamarindRequest& request);
    void WriteStored();
    // With no base address nothing is sent: records wait in the retry list (and the queue file) for a run
    // that has one, up to the retry cap, and the log says so once a run.
    void Wait(TamarindRequest request);
    void SayRecordsWait();

    std::string GameID;
    std::string GameSecret;
    std::deque<TamarindRequest> _queue;
    std::vector<TamarindRequest> _failedQueue;
    std::map<uint64_t, TamarindRequest> mInFlight;  // posted and not answered, by post number: oldest first
    uint64_t mNextPostId = 1;
    uint64_t mOnWire = 0;  // the post number of the one request sent and not yet answered; 0 for none
    std::vector<TamarindRequest> mStored;  // what the queue file holds, oldest first
    std::unordered_set<std::string> mStoredKeys;
    bool mSaidRecordsWait = false;
    bool mSaidWaitingFull = false;
    bool processQueues = false;
    bool sdkIsReady = false;
    bool openRequestWaiting = false;
    bool gdprSupported = false;
    bool mIsOldUser = false;
    std::optional<bool> mFocused;  // nothing until the first focus event
    SessionData currentSession;
    OpenResponse openResponse;
    // HTTP and device answers hold a weak copy: an answer that arrives after the core is gone is dropped.
    std::shared_ptr<char> mAlive;
};
