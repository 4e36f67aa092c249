#pragma once
// The records sent to the analytics backend. Their JSON members are the field names, in this order.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// The version of the analytics client these records belong to, sent with every record.
inline constexpr const char* kTamarindSdkVersion = "1.1.3";

struct BaseData {
    std::string platform;
    std::string idfa;
    std::string idfv;
    std::string bundle;
    std::string lang;
    std::string app_version;
    std::string os_version;
    std::string sdk_version = kTamarindSdkVersion;
    std::string device_model;
    std::string user_tag;
    int64_t create_date = 0;
    int64_t session_id = 0;
};

struct EventData : BaseData {
    std::string type;
    int level = 0;
    std::string key_string1, value_string1, key_string2, value_string2;
    std::string key_int1;
    int value_int1 = 0;
    std::string key_int2;
    int value_int2 = 0;
    std::string key_double1;
    double value_double1 = 0;
    std::string key_double2;
    double value_double2 = 0;
    std::string custom_data;
};

struct TransactionData : BaseData {
    std::string type;
    int64_t amount = 0;
    int64_t final_amount = 0;
    std::string source;
    int level = 0;
};

// One queued send: the endpoint and the record's JSON.
struct TamarindRequest {
    std::string url;
    std::string data;
    int tryCount = 0;
    int64_t lastTryTS = 0;

    TamarindRequest() = default;
    TamarindRequest(std::string url_, std::string data_) : url(std::move(url_)), data(std::move(data_)) {}
};

// Compact JSON, members in field order.
std::string ToJsonText(const EventData& d);
std::string ToJsonText(const TransactionData& d);
std::string ToJsonText(const TamarindRequest& r);
nlohmann::ordered_json ToJson(const EventData& d);
nlohmann::ordered_json ToJson(const TransactionData& d);
// False when the text is no request (no url, or a member of the wrong type).
bool FromJsonText(const std::string& text, TamarindRequest& out);
