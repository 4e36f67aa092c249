/*
 * Gives the telemetry records their JSON form and reads queued requests back from text. The field
 * lists below decide which members take part, so a field added to a record's struct must be added
 * to its list too.
 */
#include "telemetry/TelemetryRecords.h"

#include "platform/json/JsonRecord.h"

KNOTLESS_JSON_RECORD(BaseData, platform, idfa, idfv, bundle, lang, app_version, os_version, sdk_version,
                     device_model, user_tag, create_date, session_id)
KNOTLESS_JSON_RECORD_WITH_BASE(EventData, BaseData, type, level, key_string1, value_string1, key_string2,
                               value_string2, key_int1, value_int1, key_int2, value_int2, key_double1,
                               value_double1, key_double2, value_double2, custom_data)
KNOTLESS_JSON_RECORD_WITH_BASE(TransactionData, BaseData, type, amount, final_amount, source, level)
KNOTLESS_JSON_RECORD(TamarindRequest, url, data, tryCount, lastTryTS)

nlohmann::ordered_json ToJson(const EventData& d) {
    // The platform:: prefix matters: a plain ToJson(d) would pick this same function and recurse
    // without end.
    return platform::ToJson(d);
}
nlohmann::ordered_json ToJson(const TransactionData& d) {
    return platform::ToJson(d);
}
std::string ToJsonText(const EventData& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const TransactionData& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const TamarindRequest& r) {
    return platform::ToJsonText(r);
}

bool FromJsonText(const std::string& text, TamarindRequest& out) {
    platform::JsonResult<TamarindRequest> r = platform::FromJsonText<TamarindRequest>(text);
    // Text that parses but leaves url empty is refused as well, and out keeps its old value on
    // every failure.
    if (!r.ok || r.value.url.empty()) return false;
    out = std::move(r.value);
    return true;
}
