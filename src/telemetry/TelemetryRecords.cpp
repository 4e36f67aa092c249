#include "telemetry/TelemetryRecords.h"

using nlohmann::ordered_json;

void WriteBase(ordered_json& j, const BaseData& d) {
    j["platform"] = d.platform;
    j["idfa"] = d.idfa;
    j["idfv"] = d.idfv;
    j["bundle"] = d.bundle;
    j["lang"] = d.lang;
    j["app_version"] = d.app_version;
    j["os_version"] = d.os_version;
    j["sdk_version"] = d.sdk_version;
    j["device_model"] = d.device_model;
    j["user_tag"] = d.user_tag;
    j["create_date"] = d.create_date;
    j["session_id"] = d.session_id;
}

ordered_json ToJson(const EventData& d) {
    ordered_json j = ordered_json::object();
    WriteBase(j, d);
    j["type"] = d.type;
    j["level"] = d.level;
    j["key_string1"] = d.key_string1;
    j["value_string1"] = d.value_string1;
    j["key_string2"] = d.key_string2;
    j["value_string2"] = d.value_string2;
    j["key_int1"] = d.key_int1;
    j["value_int1"] = d.value_int1;
    j["key_int2"] = d.key_int2;
    j["value_int2"] = d.value_int2;
    j["key_double1"] = d.key_double1;
    j["value_double1"] = d.value_double1;
    j["key_double2"] = d.key_double2;
    j["value_double2"] = d.value_double2;
    j["custom_data"] = d.custom_data;
    return j;
}

ordered_json ToJson(const TransactionData& d) {
    ordered_json j = ordered_json::object();
    WriteBase(j, d);
    j["type"] = d.type;
    j["amount"] = d.amount;
    j["final_amount"] = d.final_amount;
    j["source"] = d.source;
    j["level"] = d.level;
    return j;
}

ordered_json ToJson(const TamarindRequest& r) {
    ordered_json j = ordered_json::object();
    j["url"] = r.url;
    j["data"] = r.data;
    j["tryCount"] = r.tryCount;
    j["lastTryTS"] = r.lastTryTS;
    return j;
}

bool FromJson(const nlohmann::json& j, TamarindRequest& out) {
    if (!j.is_object() || !j.contains("url") || !j["url"].is_string() || !j.contains("data") ||
        !j["data"].is_string())
        return false;
    out.url = j["url"].get<std::string>();
    out.data = j["data"].get<std::string>();
    out.tryCount = j.value("tryCount", 0);
    out.lastTryTS = j.value("lastTryTS", int64_t{0});
    return true;
}
