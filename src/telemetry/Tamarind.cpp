/*
 * Builds event and transaction records and hands them to the TamarindCore instance, which stores
 * and sends them. A record starts with the shared base data under the current session's id, then
 * takes its own fields, and is queued as JSON text. Without a core, nothing is built or queued.
 */
#include "telemetry/Tamarind.h"

#include <cmath>
#include <limits>

#include "platform/log/Log.h"
#include "telemetry/TamarindCore.h"

namespace {
TamarindCore* CoreOrLog() {
    TamarindCore* core = TamarindCore::Instance();
    if (!core) platform::Log::Error("Tamarind: the TamarindCore component is missing from the first scene");
    return core;
}
}  // namespace

// Works without a core too: the device fields are then defaults, while the tag and time are still
// filled.
void Tamarind::FillBaseData(BaseData& d, int64_t sessionId) {
    TamarindCore::FillBaseData(d, sessionId);
}

EventData Tamarind::CreateEventData(int64_t sessionId) {
    EventData d;
    FillBaseData(d, sessionId);
    return d;
}

TransactionData Tamarind::CreateTransactionData(int64_t sessionId) {
    TransactionData d;
    FillBaseData(d, sessionId);
    return d;
}

// A record has two slots per type, filled in the order the keys were first set; a third string,
// int or double is left out. With "item" = "rope_3" and "count" = 2, the item goes to string slot
// 1 and the count to int slot 1.
void Tamarind::MapParams(EventData& d, const Params& p) {
    d.custom_data = p.customData;
    const auto& s = p.stringVals.Entries();
    if (s.size() > 0) d.key_string1 = s[0].first, d.value_string1 = s[0].second;
    if (s.size() > 1) d.key_string2 = s[1].first, d.value_string2 = s[1].second;
    const auto& i = p.intVals.Entries();
    if (i.size() > 0) d.key_int1 = i[0].first, d.value_int1 = i[0].second;
    if (i.size() > 1) d.key_int2 = i[1].first, d.value_int2 = i[1].second;
    const auto& f = p.doubleVals.Entries();
    if (f.size() > 0) d.key_double1 = f[0].first, d.value_double1 = f[0].second;
    if (f.size() > 1) d.key_double2 = f[1].first, d.value_double2 = f[1].second;
}

void Tamarind::Event(const std::string& type, int level, const Params* params) {
    TamarindCore* core = CoreOrLog();
    if (!core) return;
    EventData d = CreateEventData(core->GetCurrentSession().session_id);
    d.type = type;
    d.level = level;
    if (params) MapParams(d, *params);
    // AddToQueue strips the base address again and writes the record to disk before it returns.
    core->AddToQueue(TamarindRequest(core->BaseUrl + EventPath, ToJsonText(d)));
}

void Tamarind::Transaction(const std::string& type, int level, int64_t amount, int64_t finalAmount,
                           const std::string& source) {
    TamarindCore* core = CoreOrLog();
    if (!core) return;
    TransactionData d = CreateTransactionData(core->GetCurrentSession().session_id);
    d.type = type;
    d.level = level;
    d.amount = amount;
    d.final_amount = finalAmount;
    d.source = source;
    core->AddToQueue(TamarindRequest(core->BaseUrl + TransactionPath, ToJsonText(d)));
}

int64_t Tamarind::Amount(double coins) {
    if (std::isnan(coins)) return 0;
    // 2^63 as a double; every double below it (and above -2^63) converts exactly after truncation.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits are tested before the cast, because casting a double outside the int64_t range is
    // undefined. 12.9 passes both tests and gives 12.
    if (coins >= kLimit) return std::numeric_limits<int64_t>::max();
    if (coins <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(coins);
}

// Asks for the instance directly, so a missing core means no consent and logs nothing.
bool Tamarind::UserGDPRConsent() {
    TamarindCore* core = TamarindCore::Instance();
    return core ? core->UserGDPRConsent() : false;
}

void Tamarind::Init(bool isOldUser, bool gdprSupported) {
    if (TamarindCore* core = CoreOrLog()) core->Init(isOldUser, gdprSupported);
}
