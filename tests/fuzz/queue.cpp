// The telemetry queue file, read back as a start reads it (the telemetry core's queue rebuild from the data
// folder). A file that is no queue at all is set aside; otherwise its requests wait for retry, are sent once
// (with no backend, so each fails and waits again), are saved, and a second start reads back the same list.

#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "platform/files/DataFiles.h"
#include "platform/scene/World.h"
#include "telemetry/TamarindCore.h"
#include "telemetry/TransportRecords.h"
#include "telemetry/Utils.h"

namespace {

// A waiting request by what it delivers: its endpoint and its record.
using Entry = std::pair<std::string, std::string>;

// One start of the telemetry core over the data folder: its queue rebuilt, then, when `send`, every waiting
// request sent at once and the queue saved. Returns what waits for retry. A file that is no queue must be
// gone (set aside) once the queue is rebuilt.
std::vector<Entry> Start(bool send, bool isQueue, const platform::DataFiles& files) {
    platform::World world;
    platform::GameObject& object = world.Create("TamarindCore");
    object.SetActive(false);
    TamarindCore& core = object.AddComponent<TamarindCore>();
    object.SetActive(true);
    world.Frame(1.0f / 60);
    if (!isQueue && files.Exists(TamarindCore::QueueFileName()))
        fuzz::Broken("a file that is no queue was not set aside");
    if (send) core.ProcessQueues(true);
    std::vector<Entry> waiting;
    for (const TamarindRequest& r : core.FailedQueue()) {
        std::string path = r.url;
        if (!ToEndpointPath(path) || path != r.url)
            fuzz::Broken("a queued request is not kept by its path", r.url);
        if (r.tryCount < 0) fuzz::Broken("a queued request has a negative try count");
        if (TamarindCore::BackoffMilliseconds(r.tryCount) < 1000 ||
            TamarindCore::BackoffMilliseconds(r.tryCount) > 32000)
            fuzz::Broken("a back-off beyond 1 to 32 s");
        waiting.emplace_back(r.url, r.data);
    }
    if (send) core.SaveQueues();
    return waiting;
}

}  // namespace

KNOTLESS_FUZZ_JSON_MUTATOR

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::DataFiles files((fuzz::Scratch() / "data"));
    static const bool ready = [] {
        fuzz::Quiet();
        Utils::SetFixedTimestamp(1'700'000'000'000);
        Utils::UseDataFiles(&files);
        return true;
    }();
    (void)ready;
    fuzz::ResetScratch();
    const std::string text(fuzz::Text(data, size));
    const std::string name = TamarindCore::QueueFileName();
    fuzz::WriteScratch("data/" + name, text);

    std::string why;
    const bool isQueue = QueueDataFromJsonText(text, &why).has_value();
    const std::vector<Entry> first = Start(true, isQueue, files);
    if (!isQueue) {
        fuzz::Refused("set aside: " + why);
        if (!first.empty()) fuzz::Broken("a file that is no queue gave requests");
        return 0;
    }
    if (first.size() > static_cast<size_t>(TamarindCore::MAX_FAILED_COUNT))
        fuzz::Broken("more requests wait than the retry cap");
    const std::vector<Entry> second = Start(false, true, files);
    if (second != first)
        fuzz::Broken(
            "the saved queue does not read back as it was",
            std::to_string(first.size()) + " saved, " + std::to_string(second.size()) + " read back");
    return 0;
}
