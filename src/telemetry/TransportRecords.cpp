#include "telemetry/TransportRecords.h"

#include "platform/json/JsonRecord.h"

// The common head, listed flat in each record so the members come out in one object, head first.
#define TAMARIND_BASE_FIELDS                                                                          \
    platform, idfa, idfv, bundle, lang, app_version, os_version, sdk_version, device_model, user_tag, \
        create_date, session_id

KNOTLESS_JSON_RECORD(SessionData, TAMARIND_BASE_FIELDS, start_time, end_time)
KNOTLESS_JSON_RECORD(OpenData, TAMARIND_BASE_FIELDS, is_old_user, gdpr_supported)
KNOTLESS_JSON_RECORD(GDPRRequest, TAMARIND_BASE_FIELDS, gdpr_ad_consent, gdpr_analytics_consent,
                     gdpr_privacy_consent)
KNOTLESS_JSON_RECORD(GDPROptionDetailModel, action, data)
KNOTLESS_JSON_RECORD(OpenResponse, consent_required, gdpr_body_text, consent_status, gdpr_option_1,
                     gdpr_option_2, gdpr_option_3, gdpr_option_1_data, gdpr_option_2_data, gdpr_option_3_data,
                     remote_config_json)
KNOTLESS_JSON_RECORD(TamarindData, data, current_session_id)

std::string ToJsonText(const SessionData& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const OpenData& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const GDPRRequest& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const TamarindData& d) {
    return platform::ToJsonText(d);
}
std::string ToJsonText(const OpenResponse& d) {
    return platform::ToJsonText(d);
}

// The requests go through their own text form, so the saved list and a request's JSON never differ.
std::string ToJsonText(const QueueData& d) {
    std::string text = "{\"queue\":[";
    for (size_t i = 0; i < d.queue.size(); ++i) {
        if (i) text += ',';
        text += ToJsonText(d.queue[i]);
    }
    return text + "]}";
}

bool ToEndpointPath(std::string& url) {
    std::string_view path = url;
    // An address written by an older build: only its path is kept, so a record is never posted to a host
    // other than the configured one.
    if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        const size_t slash = path.find('/', scheme + 3);
        if (slash == std::string_view::npos) return false;
        path.remove_prefix(slash);
    }
    static constexpr std::string_view kPaths[] = {"/v2/open", "/v2/gdpr", "/v2/event", "/v2/session",
                                                  "/v2/transaction"};
    for (std::string_view known : kPaths) {
        if (path == known) {
            url = std::string(path);
            return true;
        }
    }
    return false;
}

std::optional<OpenResponse> OpenResponseFromJsonText(const std::string& text, std::string* error) {
    platform::JsonResult<OpenResponse> r = platform::FromJsonText<OpenResponse>(text);
    if (r.ok) return std::move(r.value);
    if (error) *error = r.error;
    return std::nullopt;
}

std::optional<QueueData> QueueDataFromJsonText(const std::string& text, std::string* error, size_t* skipped) {
    platform::JsonResult<platform::OrderedJson> parsed = platform::ParseJson(text);
    auto fail = [error](std::string why) -> std::optional<QueueData> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!parsed.ok) return fail(parsed.error);
    const platform::OrderedJson& j = parsed.value;
    if (!j.is_object() || !j.contains("queue") || !j["queue"].is_array()) return fail("no queue list");
    // One bad entry costs only itself: the good records around it are kept.
    QueueData data;
    size_t bad = 0;
    for (const platform::OrderedJson& entry : j["queue"]) {
        TamarindRequest request;
        if (!FromJsonText(entry.dump(), request) || !ToEndpointPath(request.url)) {
            ++bad;
            continue;
        }
        data.queue.push_back(std::move(request));
    }
    if (skipped) *skipped = bad;
    return data;
}
