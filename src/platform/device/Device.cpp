/*
 * Collects the facts once, in the constructor, from small system files, uname and the environment,
 * trying a fallback whenever a source comes back empty. The helpers report a missing source as an
 * empty string, which is what the fallback chains test for. Advertising requests are the
 * exception: they wait in a queue that Poll empties.
 */
#include "platform/device/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/crypto/Hmac.h"

#ifndef KNOTLESS_APP_VERSION
#define KNOTLESS_APP_VERSION "0.0.0"
#endif

namespace platform {
namespace {

std::string Trim(std::string s) {
    // Takes unsigned char because std::isspace is undefined for negative values, which plain char
    // can hold for non-ASCII bytes.
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && isSpace(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// A file that is missing, unreadable or blank on its first line gives an empty string, and callers
// move on to their next source.
std::string ReadFirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// PRETTY_NAME from os-release, unquoted.
std::string OsName(const std::filesystem::path& osRelease) {
    std::ifstream in(osRelease);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // 12 is the length of "PRETTY_NAME=".
        std::string value = Trim(line.substr(12));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// An unset variable and an empty one look the same to the caller.
std::string EnvironmentValue(const DeviceSources& sources, const char* name) {
    if (sources.environment) return sources.environment(name);
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

Device::Device(const DeviceSources& sources) {
    utsname uts{};
    bool haveUts = ::uname(&uts) == 0;

    std::string os = OsName(sources.osReleaseFile);
    std::string kernel = haveUts ? std::string(uts.sysname) + " " + uts.release : std::string();
    mOsVersion = os.empty() ? kernel : (kernel.empty() ? os : os + ", " + kernel);
    if (mOsVersion.empty()) mOsVersion = "Linux";

    std::string vendor = ReadFirstLine(sources.dmiFolder / "sys_vendor");
    std::string product = ReadFirstLine(sources.dmiFolder / "product_name");
    // Trimming drops the joining space when one half is missing; when both are, the result is
    // empty and the "PC" form is used.
    std::string model = Trim(vendor + " " + product);
    mDeviceModel = model.empty() ? std::string("PC ") + (haveUts ? uts.machine : "unknown") : model;

    // The message language wins over the general locale, as gettext has it.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = EnvironmentValue(sources, name);
        if (!locale.empty()) break;
    }
    mLanguage = LanguageFromLocale(locale);

    mAppIdentifier = sources.appIdentifier;
    mAppVersion = sources.appVersion.empty() ? KNOTLESS_APP_VERSION : sources.appVersion;

    std::string machineId;
    for (const auto& path : sources.machineIdFiles) {
        machineId = ReadFirstLine(path);
        if (!machineId.empty()) break;
    }
    // Containers sometimes have no machine id; the host name is the next most stable fact we have.
    if (machineId.empty()) {
        // One byte is held back so that the zeroed buffer stays terminated even if a long name is
        // cut. The "host:" prefix keeps a host name from hashing like a machine id with the same
        // text.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0 && host[0]) machineId = std::string("host:") + host;
    }
    if (!machineId.empty()) mDeviceIdentifier = IdentifierFromMachineId(machineId);
}

// Uses the first 32 of the 64 hash digits, cut 8-4-4-4-12. The salt, the cuts and the upper case
// all shape the result, so changing any of them gives every device a new identifier.
std::string Device::IdentifierFromMachineId(const std::string& machineId) {
    std::string hex = Sha256Hex("knotless device id\n" + machineId);
    std::string id = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                     hex.substr(16, 4) + "-" + hex.substr(20, 12);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::string Device::LanguageFromLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        if (c == '_' || c == '.' || c == '@' || c == '-') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // "pt-BR" stops at the dash and gives "pt"; "C.UTF-8" leaves "c", one letter, and an empty
    // locale leaves nothing, so both give "en".
    bool letters = code.size() == 2 || code.size() == 3;
    for (char c : code) letters = letters && c >= 'a' && c <= 'z';
    return letters ? code : "en";
}

void Device::RequestAdvertisingIdentifier(std::function<void(const AdvertisingIdAnswer&)> onAnswer) {
    // Null handlers are dropped here, so Poll can call each entry unchecked.
    if (onAnswer) mPendingAdvertisingRequests.push_back(std::move(onAnswer));
}

void Device::Poll() {
    if (mPendingAdvertisingRequests.empty()) return;
    // Swapped out first: an answer handler that asks again is answered on the next poll, not in this loop.
    auto pending = std::move(mPendingAdvertisingRequests);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly
    // before handlers can add to it.
    mPendingAdvertisingRequests.clear();
    AdvertisingIdAnswer answer;
    answer.error = "no advertising identifier on this platform";
    for (auto& onAnswer : pending) onAnswer(answer);
}

}  // namespace platform
