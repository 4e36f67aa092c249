#pragma once
// The records of the telemetry transport: the session, open and consent records sent to the backend, the open
// answer, the envelope every request is posted in, and the saved retry list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/TelemetryRecords.h"

struct SessionData : BaseData {
    int64_t start_time = 0;  // milliseconds since 1970; also the session's id
    int64_t end_time = 0;
};

struct OpenData : BaseData {
    bool is_old_user = false;
    bool gdpr_supported = false;
};

struct GDPRRequest : BaseData {
    bool gdpr_ad_consent = false;
    bool gdpr_analytics_consent = false;
    bool gdpr_privacy_consent = false;
};

struct GDPROptionDetailModel {
    std::string action;
    std::string data;
};

// The backend's answer to the open request.
struct OpenResponse {
    bool consent_required = false;
    std::string gdpr_body_text;
    bool consent_status = false;
    std::string gdpr_option_1;
    std::string gdpr_option_2;
    std::string gdpr_option_3;
    GDPROptionDetailModel gdpr_option_1_data;
    GDPROptionDetailModel gdpr_option_2_data;
    GDPROptionDetailModel gdpr_option_3_data;
    std::string remote_config_json;  // a ConfigResponse as text
};

// What is actually posted: the request's record as text, and the session it is sent in.
struct TamarindData {
    std::string data;
    int64_t current_session_id = 0;
};

// The saved retry list.
struct QueueData {
    std::vector<TamarindRequest> queue;
};

std::string ToJsonText(const SessionData& d);
std::string ToJsonText(const OpenData& d);
std::string ToJsonText(const GDPRRequest& d);
std::string ToJsonText(const TamarindData& d);
std::string ToJsonText(const QueueData& d);
std::string ToJsonText(const OpenResponse& d);
// Nothing, with the reason in `error`, when the text is not such a record.
std::optional<OpenResponse> OpenResponseFromJsonText(const std::string& text, std::string* error = nullptr);
// The queue file: nothing when it is not a QueueData at all; otherwise its requests, each entry that is not a
// request of one of the backend's endpoints skipped (counted in `skipped`). Entries come back with their
// endpoint path as url.
std::optional<QueueData> QueueDataFromJsonText(const std::string& text, std::string* error = nullptr,
                                               size_t* skipped = nullptr);
// Makes `url` the endpoint path it names ("/v2/event"), from a path or a full address; false when it names
// none of the backend's endpoints.
bool ToEndpointPath(std::string& url);
