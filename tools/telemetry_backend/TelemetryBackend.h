#pragma once
// A local stand-in for the analytics backend, for tests and for watching a game session by hand.
//
// It serves the five telemetry paths (/v2/open, /v2/gdpr, /v2/event, /v2/session, /v2/transaction), checks
// the "GameID" header and the "Authorization" signature (HMAC-SHA256 of the exact body under the game secret,
// in lowercase hexadecimal), checks that the body is the envelope {"data": "<record JSON>",
// "current_session_id": N}, answers the open request with a configurable OpenResponse, and records every
// accepted body, in memory and as one JSON line in a file:
//
//   {"path": "/v2/event", "current_session_id": 1766470000000, "record": {...the record...}}
//
// (the same shape as the game's own --telemetry-out lines, plus the session id). It also serves the revenue
// log,
// "/revenue_log": a bare JSON record, neither signed nor in an envelope, that must be one object of the
// strings user_id, bundle, version, platform and data (in that order, data holding an impression's JSON
// object) sent as "application/json"; it is recorded with session id 0. Faults can be switched on at any
// time, from the owning thread or with "POST /control/fault" (body "none", "500", "garbage", "slow" or
// "drop").
//
// The server runs on threads of its own; every public call is safe from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tools {

enum class BackendFault {
    None,
    ServerError,  // answers 500 and records nothing
    Garbage,      // answers 200 with a body that is not JSON; the record counts as accepted
    Slow,         // waits `slowSeconds` before answering normally
    Drop,         // starts a 200 answer and closes the connection in the middle; records nothing
};

const char* FaultName(BackendFault fault);
// "none", "500", "garbage", "slow", "drop"; false for anything else.
bool ParseFault(const std::string& text, BackendFault* fault);

struct ReceivedRecord {
    std::string path;
    std::string body;  // the exact body that was signed
    std::string data;  // the envelope's "data" text: the record's JSON (the revenue log: the body itself)
    std::int64_t currentSessionId = 0;
};

struct BackendOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    std::string gameId;
    std::string gameSecret;
    std::filesystem::path certificate;  // PEM; both empty: plain HTTP
    std::filesystem::path privateKey;
    std::string
        openResponseJson;  // the OpenResponse answered to /v2/open; empty: no consent, no configuration
    std::filesystem::path recordFile;  // JSON lines of accepted bodies, appended; empty: memory only
    BackendFault fault = BackendFault::None;
    double slowSeconds = 30.0;  // seconds of real time the Slow fault holds each answer
    bool printRecords = false;  // also print each accepted line and each refusal to stdout
    // Called with each accepted record after it is recorded and before it is answered, on a thread of the
    // server: a test can look at the game's files at the moment a record arrives.
    std::function<void(const ReceivedRecord&)> onAccepted;
};

struct Refusal {
    std::string path;
    int status = 0;
    std::string reason;
};

class TelemetryBackend {
  public:
    explicit TelemetryBackend(BackendOptions options);
    ~TelemetryBackend();  // stops
    TelemetryBackend(const TelemetryBackend&) = delete;
    TelemetryBackend& operator=(const TelemetryBackend&) = delete;

    // Binds and starts serving on a thread. The port of a previous start is reused, so a test can stop the
    // backend and bring it back at the same address.
    bool Start(std::string* error = nullptr);
    // Stops serving and waits for the server's threads; answers held by the Slow fault end at once.
    void Stop();
    bool Running() const;

    int Port() const;
    std::string BaseUrl() const;  // "https://127.0.0.1:PORT", or "http://..." without a certificate

    void SetFault(BackendFault fault);
    BackendFault Fault() const;
    void SetSlowSeconds(double seconds);
    void SetOpenResponse(std::string openResponseJson);

    std::vector<ReceivedRecord> Records() const;
    std::vector<ReceivedRecord> RecordsAt(const std::string& path) const;
    std::vector<Refusal> Refusals() const;
    // Every request that reached one of the five telemetry paths or the revenue log, accepted or not.
    int RequestCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace tools
