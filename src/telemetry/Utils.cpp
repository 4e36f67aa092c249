/*
 * Gives the telemetry code its time, its request signatures and its text files. Two file-level
 * variables carry the shared state: a pinned time and a pointer to the data folder. The file
 * helpers all go through that pointer, so UseDataFiles comes before the first read or write, and
 * each of them tests it for null.
 */
#include "telemetry/Utils.h"

#include <chrono>

#include "platform/crypto/Hmac.h"
#include "platform/files/DataFiles.h"
#include "platform/log/Log.h"

namespace {
int64_t gFixedTimestamp = 0;
// Borrowed and not deleted here: the folder object has to outlive its use, or be taken out again
// with UseDataFiles(nullptr).
platform::DataFiles* gFiles = nullptr;
}  // namespace

int64_t Utils::Timestamp() {
    // Zero doubles as "not pinned", so the instant 0 itself cannot be pinned.
    if (gFixedTimestamp != 0) return gFixedTimestamp;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Utils::SetFixedTimestamp(int64_t ms) {
    gFixedTimestamp = ms;
}

std::string Utils::SignString(std::string_view data, std::string_view secretKey) {
    // The arguments change places: the key goes first here. Both are string views, so a mix-up
    // would compile and give another signature.
    return platform::HmacSha256Hex(secretKey, data);
}

void Utils::UseDataFiles(platform::DataFiles* files) {
    gFiles = files;
}
platform::DataFiles* Utils::DataFiles() {
    return gFiles;
}

bool Utils::SaveToFile(const std::string& name, const std::string& text) {
    if (!gFiles) {
        platform::Log::Error("Tamarind: no data folder to save " + name + " in");
        return false;
    }
    std::string error;
    if (gFiles->Write(name, text, &error)) return true;
    platform::Log::Error("Tamarind: cannot save " + name + ": " + error);
    return false;
}

std::optional<std::string> Utils::ReadFromFile(const std::string& name) {
    if (!gFiles) {
        platform::Log::Error("Tamarind: no data folder to read " + name + " from");
        return std::nullopt;
    }
    platform::FileRead read = gFiles->Read(name);
    if (read.Ok()) return std::move(read.text);
    if (read.status == platform::FileRead::Status::Failed)
        platform::Log::Error("Tamarind: cannot read " + name + ": " + read.message);
    return std::nullopt;
}

bool Utils::IsFileExists(const std::string& name) {
    return gFiles && gFiles->Exists(name);
}

void Utils::SetAsideBrokenFile(const std::string& name, const std::string& why) {
    std::string error;
    auto aside = gFiles ? gFiles->MoveAside(name, &error) : std::nullopt;
    platform::Log::Error(
        "Tamarind: " + name + " cannot be read (" + why + "); " +
        (aside ? "kept as " + aside->filename().string() : "could not be moved aside: " + error));
}
