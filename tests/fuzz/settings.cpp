// The settings overlay (--settings): read as the game reads it (a JSON object), laid member by member over
// the shipped settings, then read by every service that takes its part of the settings.

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "ads/AdsSettings.h"
#include "platform/ads/LocalAdService.h"
#include "platform/json/ContentReader.h"
#include "telemetry/TamarindStartup.h"

namespace {

nlohmann::json ReadShipped() {
    const std::string path = fuzz::Assets() + "/settings.json";
    platform::ContentReader reader;
    if (!reader.Load(path) || !reader.Root().IsObject())
        fuzz::Broken("the shipped settings do not load", reader.Error());
    // Reached only with an object loaded, since Broken does not return. The new value outlives the
    // local reader.
    return nlohmann::json(*reader.Document());
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (fuzz::Quiet(), true);
    (void)ready;
    // Read once and kept unchanged; each input patches its own copy, so no overlay leaks into the
    // next.
    static const nlohmann::json shipped = ReadShipped();

    const std::string name = "overlay.json";
    platform::ContentReader reader;
    // Text that parses to something else, such as [1], is reported through the reader too, so the
    // Ok check below handles it along with syntax errors.
    if (reader.Parse(name, fuzz::Text(data, size)) && !reader.Root().IsObject())
        reader.Root().Mismatch("an object");
    if (!reader.Ok()) {
        fuzz::ExpectOneLineNaming(name, reader.Error());
        return 0;
    }
    nlohmann::json settings = shipped;
    // A merge patch merges objects, replaces arrays whole and drops members given as null. An
    // overlay of {"TamarindSettings":null} therefore removes that section, which is why the code
    // below asks whether it is still there.
    settings.merge_patch(nlohmann::json(*reader.Document()));

    std::string error;
    const std::optional<TamarindSettings> telemetry = ReadTamarindSettings(settings, &error);
    if (!telemetry && settings.contains("TamarindSettings")) {
        fuzz::Refused(error);
        if (error.find('\n') != std::string::npos)
            fuzz::Broken("a refused TamarindSettings takes more than one line", error);
        // The signing key never reaches a log line, whatever form it was given in.
        const nlohmann::json& t = settings["TamarindSettings"];
        if (t.is_object() && t.contains("GameSecret")) {
            const nlohmann::json& secret = t["GameSecret"];
            // A string is searched for without its quotes, any other value as its JSON text.
            const std::string text = secret.is_string() ? secret.get<std::string>() : secret.dump();
            // Texts under 8 characters are skipped, since something like `null` or `1` could
            // appear in a message by chance.
            if (text.size() >= 8 && error.find(text) != std::string::npos)
                fuzz::Broken("the settings error shows the secret", error);
        }
    }

    AdsSettings ads;
    // The string is shared by all three readers, so it is emptied to keep an earlier message out
    // of the next refusal. A refused ads part does not end the run; the ad service part is still
    // read.
    error.clear();
    if (ReadAdsSettings(settings, ads, &error))
        (void)RevenueLogUrl(ads.RevenueLogHost);
    else
        fuzz::Refused(error);

    platform::AdServiceBehaviour behaviour;
    error.clear();
    if (settings.contains("AdService")) {
        if (!ReadAdServiceBehaviour(settings["AdService"], behaviour, &error)) {
            fuzz::Refused(error);
            return 0;
        }
        // Zero is an acceptable time. The finite test catches NaN, which is not less than zero.
        for (double seconds : {behaviour.InitSeconds, behaviour.LoadSeconds, behaviour.VideoSeconds,
                               behaviour.RewardDelaySeconds, behaviour.ExpireSeconds})
            if (!std::isfinite(seconds) || seconds < 0)
                fuzz::Broken("an accepted ad service time is no time");
    }
    return 0;
}
