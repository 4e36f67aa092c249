#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/prefs/DataFolder.h"

namespace platform {
namespace {

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

  private:
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(DataFolderTest, FollowsXdgDataHomeAndFallsBackToHome) {
    struct Case {
        std::optional<std::string> xdgDataHome;
        std::string expected;
    };
    const Case cases[] = {
        {"/xdg/data", "/xdg/data/knotless"},
        {std::nullopt, "/home/player/.local/share/knotless"},
        {"", "/home/player/.local/share/knotless"},
        // Relative values are not valid base directories and are ignored.
        {"relative/data", "/home/player/.local/share/knotless"},
    };
    ScopedEnvironment home("HOME", "/home/player");
    for (const Case& c : cases) {
        ScopedEnvironment xdg("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(DefaultDataFolder(), c.expected) << "XDG_DATA_HOME=" << c.xdgDataHome.value_or("<unset>");
    }
}

}  // namespace
}  // namespace platform
