/*
 * Checks what Device reports about the machine, the language and the app, using a throwaway folder
 * in place of the system's own files. Each test writes the files it needs, then builds a Device
 * from Fixture, which points every source into that folder and replaces the process environment
 * with a map. The last test covers the advertising identifier, whose callback runs from Poll and
 * not from the request.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "platform/device/Device.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string, and the folder's real name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "knotless-device-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        // WriteFile creates no folders, so the dmi folder must exist before a test writes into it.
        fs::create_directory(mRoot / "dmi");
    }
    void TearDown() override { fs::remove_all(mRoot); }

    void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    DeviceSources Fixture(std::map<std::string, std::string> env = {}) {
        DeviceSources s;
        s.machineIdFiles = {mRoot / "machine-id", mRoot / "dbus-machine-id"};
        s.osReleaseFile = mRoot / "os-release";
        s.dmiFolder = mRoot / "dmi";
        // The map is captured by value because the lookup is called after Fixture has returned. An
        // unset variable reads as an empty string.
        s.environment = [env](const char* name) {
            auto it = env.find(name);
            return it == env.end() ? std::string() : it->second;
        };
        s.appVersion = "1.2.3";
        return s;
    }

    fs::path mRoot;
};

TEST_F(DeviceTest, DeviceIdentifierIsAStableHashNeverTheMachineId) {
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    WriteFile(mRoot / "machine-id", machineId + "\n");
    Device first(Fixture()), again(Fixture());
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(first.DeviceIdentifier(), uuid)) << first.DeviceIdentifier();
    EXPECT_EQ(first.DeviceIdentifier(), again.DeviceIdentifier());
    EXPECT_EQ(first.DeviceIdentifier(), Device::IdentifierFromMachineId(machineId));
    std::string flat = first.DeviceIdentifier();
    // Dashes are dropped and letters lowered so that the search below compares like with like: the
    // machine id is lowercase hex, the identifier uppercase with dashes.
    flat.erase(std::remove(flat.begin(), flat.end(), '-'), flat.end());
    for (char& c : flat) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(flat.find(machineId.substr(0, 8)), std::string::npos);
    EXPECT_NE(Device::IdentifierFromMachineId(machineId), Device::IdentifierFromMachineId(machineId + "0"));

    // The dbus copy serves when the main file is missing; no id at all still gives some stable identifier.
    fs::remove(mRoot / "machine-id");
    WriteFile(mRoot / "dbus-machine-id", machineId);
    // This copy was written without the trailing newline the first file had, and the identifier is
    // still the same, so the line ending takes no part in the hash.
    EXPECT_EQ(Device(Fixture()).DeviceIdentifier(), first.DeviceIdentifier());
    fs::remove(mRoot / "dbus-machine-id");
    EXPECT_EQ(Device(Fixture()).DeviceIdentifier(), Device(Fixture()).DeviceIdentifier());
}

TEST_F(DeviceTest, LanguageComesFromTheMessageLocale) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* expected;
    };
    // The rows fix the precedence LC_ALL, then LC_MESSAGES, then LANG. The territory, encoding and
    // modifier are cut off, so pt_BR@euro gives pt. C, POSIX and an empty environment give en, and
    // a three-letter code such as ast stays whole.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, "fr"},
        {{{"LC_ALL", "pt_BR@euro"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de"}}, "pt"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{}, "en"},
        {{{"LANG", "ast_ES"}}, "ast"},
    };
    for (const Case& c : cases) {
        Device device(Fixture(c.env));
        EXPECT_EQ(device.Language(), c.expected);
    }
}

TEST_F(DeviceTest, DescribesTheSystemAndTheApp) {
    WriteFile(mRoot / "os-release",
              "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    WriteFile(mRoot / "dmi" / "sys_vendor", "LENOVO\n");
    WriteFile(mRoot / "dmi" / "product_name", "ThinkPad X1\n");
    Device device(Fixture());
    EXPECT_EQ(device.Platform(), "linux");
    // rfind with position 0 matches only at the start, so this is a prefix test; whatever follows
    // "Linux " is left open.
    EXPECT_EQ(device.OsVersion().rfind("Debian GNU/Linux 12 (bookworm), Linux ", 0), 0u)
        << device.OsVersion();
    EXPECT_EQ(device.DeviceModel(), "LENOVO ThinkPad X1");
    EXPECT_EQ(device.AppVersion(), "1.2.3");
    EXPECT_EQ(device.AppIdentifier(), "com.knotless.game");

    fs::remove_all(mRoot / "dmi");
    fs::remove(mRoot / "os-release");
    Device bare(Fixture());
    // Without the dmi folder the model falls back to text starting with "PC ", and without
    // os-release the version starts directly at "Linux ".
    EXPECT_EQ(bare.DeviceModel().rfind("PC ", 0), 0u);
    EXPECT_EQ(bare.OsVersion().rfind("Linux ", 0), 0u);
    EXPECT_FALSE(Device().AppVersion().empty());
}

TEST_F(DeviceTest, AdvertisingIdentifierIsAnsweredOnALaterPollEmpty) {
    Device device(Fixture());
    int answers = 0;
    AdvertisingIdAnswer got;
    // A value that no answer should carry, so the empty identifier seen later must have come from
    // the callback.
    got.advertisingId = "untouched";
    device.RequestAdvertisingIdentifier([&](const AdvertisingIdAnswer& a) {
        ++answers;
        got = a;
        // Asking again from inside the answer is answered one poll later.
        if (answers == 1) device.RequestAdvertisingIdentifier([&](const AdvertisingIdAnswer&) { ++answers; });
    });
    EXPECT_EQ(answers, 0);
    device.Poll();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(got.advertisingId, "");
    EXPECT_FALSE(got.trackingEnabled);
    // The first poll ran only the outer request, although the inner one was made during it. This
    // poll runs the inner one, giving 2, and the third finds nothing left to answer.
    device.Poll();
    EXPECT_EQ(answers, 2);
    device.Poll();
    EXPECT_EQ(answers, 2);
}

}  // namespace
}  // namespace platform
