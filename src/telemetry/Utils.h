#pragma once
// Small helpers of the telemetry service: the clock, request signing, and plain text files in the player's
// data folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class DataFiles;
}

struct Utils {
    Utils() = delete;
    // Milliseconds since 1 January 1970.
    static int64_t Timestamp();
    // Tests pin the clock: 0 returns to the system clock.
    static void SetFixedTimestamp(int64_t ms);

    // HMAC-SHA256 of the UTF-8 bytes of `data` under the UTF-8 bytes of `secretKey`, as 64 lowercase hex
    // digits.
    static std::string SignString(std::string_view data, std::string_view secretKey);

    // The data folder the file helpers use; the front end sets it before the start-up scene. Without one
    // every read finds nothing and every write fails, each logged.
    static void UseDataFiles(platform::DataFiles* files);
    static platform::DataFiles* DataFiles();
    // Replaces the file as one step (temporary file, flush, rename). A failure is logged; returns success.
    static bool SaveToFile(const std::string& name, const std::string& text);
    // The whole file, or nothing: a missing file quietly, any other failure logged.
    static std::optional<std::string> ReadFromFile(const std::string& name);
    static bool IsFileExists(const std::string& name);
    // A file that could not be parsed: logged with the reason, moved aside for inspection, and ignored from
    // now on.
    static void SetAsideBrokenFile(const std::string& name, const std::string& why);
};
