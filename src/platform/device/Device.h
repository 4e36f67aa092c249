#pragma once
// Facts about the device and the app that telemetry records carry: platform, OS version, device model, system
// language, app version and identifier, a stable device identifier, the advertising identifier (answered
// asynchronously) and the screen size.
//
// Everything but the screen size and the advertising identifier is read once, when the Device is made. The
// device identifier is a hash of the machine id salted with the app's name, never the machine id itself: it
// stays the same across runs and reinstalls of the game but cannot be joined with other software's use of the
// machine id.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Where the facts come from. Tests point these at fixtures; the defaults are the real system.
struct DeviceSources {
    std::vector<std::filesystem::path> machineIdFiles = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    std::filesystem::path osReleaseFile = "/etc/os-release";
    std::filesystem::path dmiFolder = "/sys/class/dmi/id";
    // Looks up an environment variable (LC_ALL, LC_MESSAGES, LANG); null means the process environment.
    std::function<std::string(const char*)> environment;
    std::string appIdentifier = "com.knotless.game";
    std::string appVersion;  // empty: the version the game was built as
};

// What the advertising-identifier request answers. The desktop has none: empty, tracking off.
struct AdvertisingIdAnswer {
    std::string advertisingId;
    bool trackingEnabled = false;
    std::string error;
};

class Device {
  public:
    explicit Device(const DeviceSources& sources = {});

    const std::string& Platform() const { return mPlatform; }  // "linux"
    const std::string& OsVersion() const {
        return mOsVersion;
    }  // "Debian GNU/Linux 12 (bookworm), Linux 6.1"
    const std::string& DeviceModel() const { return mDeviceModel; }  // DMI vendor and product, or "PC x86_64"
    const std::string& Language() const { return mLanguage; }        // ISO 639-1 code, "en" when unknown
    const std::string& AppVersion() const { return mAppVersion; }
    const std::string& AppIdentifier() const { return mAppIdentifier; }
    // 36 characters in the 8-4-4-4-12 form of a UUID, upper case; empty when the machine has no id at all.
    const std::string& DeviceIdentifier() const { return mDeviceIdentifier; }

    // The answer comes through `onAnswer` from a later Poll, never from inside this call, as on phones.
    void RequestAdvertisingIdentifier(std::function<void(const AdvertisingIdAnswer&)> onAnswer);
    // Delivers the answers requested before this call. Called once per frame on the main thread.
    void Poll();

    // The front end tells the size of the window or the virtual screen, in pixels.
    void SetScreenSize(int width, int height) {
        mScreenWidth = width;
        mScreenHeight = height;
    }
    int ScreenWidth() const { return mScreenWidth; }
    int ScreenHeight() const { return mScreenHeight; }

    // The identifier form for a given machine id; exposed so tests can check stability without the real id.
    static std::string IdentifierFromMachineId(const std::string& machineId);
    // "de_DE.UTF-8" -> "de"; "C", "POSIX" or anything unreadable -> "en".
    static std::string LanguageFromLocale(const std::string& locale);

  private:
    std::string mPlatform = "linux";
    std::string mOsVersion;
    std::string mDeviceModel;
    std::string mLanguage;
    std::string mAppVersion;
    std::string mAppIdentifier;
    std::string mDeviceIdentifier;
    int mScreenWidth = 0;
    int mScreenHeight = 0;
    std::vector<std::function<void(const AdvertisingIdAnswer&)>> mPendingAdvertisingRequests;
};

}  // namespace platform
