/*
 * Puts a table of addresses through both the plain check and the opener, with launching switched
 * off, and expects one record and a "would open" line for each accepted address, and no record and
 * a "refusing" error for each refused one.
 */
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/url/UrlOpener.h"

namespace platform {
namespace {

TEST(UrlOpenerTest, OnlyPlainHttpsAddressesAreOpened) {
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://play.example.com/store/apps/details?id=com.knotless.game", true},
        {"https://x", true},
        {"http://example.com", false},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"HTTPS://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\"; rm -rf ~", false},
        {"https://example.com/$(reboot)'", false},
        {"https://example.com/\n--help", false},
        {" https://example.com", false},
        {"-https://example.com", false},
    };
    UrlOpener& opener = UrlOpener::Instance();
    opener.SetLaunch(false);
    Log::SetConsole(false);
    for (const auto& c : cases) {
        // The opener is one shared instance, so its record is emptied for each row. Without this,
        // the record of an accepted address would still be counted in the rows after it.
        opener.ClearOpened();
        LogCapture log;
        EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
        EXPECT_EQ(opener.Open(c.url), c.ok) << c.url;
        EXPECT_EQ(opener.Opened().size(), c.ok ? 1u : 0u) << c.url;
        EXPECT_EQ(log.Contains(std::string("Url: would open ") + c.url), c.ok) << c.url;
        EXPECT_EQ(log.ContainsError("refusing"), !c.ok) << c.url;
    }
    Log::SetConsole(true);
}

}  // namespace
}  // namespace platform
