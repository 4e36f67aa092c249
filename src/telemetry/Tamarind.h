#pragma once
// The telemetry facade: named player events and coin transactions. Safe to call at any time; without a
// TamarindCore in the scene each call logs an error and does nothing more.

#include <cstdint>
#include <string>

#include "telemetry/Params.h"
#include "telemetry/TelemetryRecords.h"
#include "telemetry/Utils.h"

struct Tamarind {
    Tamarind() = delete;
    static constexpr const char* LEVEL_STARTED = "level_started";
    static constexpr const char* LEVEL_COMPLETED = "level_completed";
    static constexpr const char* LEVEL_FAILED = "level_failed";
    static constexpr const char* EventPath = "/v2/event";
    static constexpr const char* TransactionPath = "/v2/transaction";

    static void Event(const std::string& type, int level, const Params* params = nullptr);
    static void Event(const std::string& type, int level, const Params& params) {
        Event(type, level, &params);
    }
    static void LevelStarted(int level, const Params* params = nullptr) {
        Event(LEVEL_STARTED, level, params);
    }
    static void LevelCompleted(int level, const Params* params = nullptr) {
        Event(LEVEL_COMPLETED, level, params);
    }
    static void LevelFailed(int level, const Params* params = nullptr) { Event(LEVEL_FAILED, level, params); }
    static void Transaction(const std::string& type, int level, int64_t amount, int64_t finalAmount,
                            const std::string& source);
    // A coin balance (kept as a float) as a transaction amount: truncated like a cast, but NaN is 0 and a
    // balance beyond the 64-bit range (a saved 1e300 reads as infinity) is held at its end.
    static int64_t Amount(double coins);
    static bool UserGDPRConsent();
    // Brings the service up: forwards to TamarindCore::Init. Called once, by the start-up screen.
    static void Init(bool isOldUser, bool gdprSupported);

    // Record making, exposed for tests.
    static EventData CreateEventData(int64_t sessionId);
    static TransactionData CreateTransactionData(int64_t sessionId);
    static void FillBaseData(BaseData& d, int64_t sessionId);
    static void MapParams(EventData& d, const Params& params);
};
