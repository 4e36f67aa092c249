// The remote configuration, both ways it reaches the game: as the cached copy or a --config file (the text
// applied as it is), and as the backend's open answer, whose configuration text is then applied. Every value
// applied is read back through the typed lookups the game uses.

#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "platform/log/Log.h"
#include "telemetry/RemoteConfig.h"
#include "telemetry/TransportRecords.h"

namespace {

// A fresh configuration holding one value, as the cache may have left it; then the text. A text that is
// refused leaves the values as they were.
void Apply(std::string_view text) {
    RemoteConfig config;
    if (!config.Init(R"({"tag":"before","data":{"keys":["kept"],"values":["1"]}})"))
        fuzz::Broken("the starting configuration is refused");
    const auto before = config.Variables();
    platform::LogCapture log;
    if (!config.Init(text)) {
        if (config.Variables() != before || config.GetTag() != "before")
            fuzz::Broken("a refused configuration changed the values");
        fuzz::Refused(log.Lines().empty() ? std::string("configuration refused") : log.Lines().back().text);
        return;
    }
    for (const auto& [key, value] : config.Variables()) {
        (void)config.Get(key, "");
        (void)config.GetInt(key, 0);
        (void)config.GetLong(key, 0);
        (void)config.GetBool(key, false);
    }
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fuzz::Quiet(), true);
    (void)ready;
    const std::string text(fuzz::Text(data, size));
    Apply(text);

    std::string why;
    const std::optional<OpenResponse> answer = OpenResponseFromJsonText(text, &why);
    if (!answer) {
        if (why.empty() || why.find('\n') != std::string::npos)
            fuzz::Broken("a refused open answer is not one line", why);
        fuzz::Refused("open answer: " + why);
        return 0;
    }
    if (!answer->remote_config_json.empty()) Apply(answer->remote_config_json);
    // The answer as the game keeps it reads back the same.
    const std::optional<OpenResponse> again = OpenResponseFromJsonText(ToJsonText(*answer));
    if (!again || again->remote_config_json != answer->remote_config_json ||
        again->gdpr_body_text != answer->gdpr_body_text ||
        again->consent_required != answer->consent_required)
        fuzz::Broken("an open answer written out does not read back");
    return 0;
}
