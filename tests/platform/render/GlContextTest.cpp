// The GL context's set-up of Mesa's software rasteriser: as many threads as the process has cores to run on
// when it is pinned to fewer than the machine has, and whatever the user set otherwise.

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/render/GlContext.h"

using namespace platform;

namespace {

TEST(GlContextTest, SoftwareThreadsFollowTheCoresTheProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int cores = CPU_COUNT(&all);
    if (cores < 2 || static_cast<unsigned>(cores) < std::thread::hardware_concurrency())
        GTEST_SKIP() << "needs every core of a machine with two or more";
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    const struct {
        const char* what;
        const char* set;  // LP_NUM_THREADS before, nullptr for none
        bool pinned;      // to one core
        const char* expected;
    } cases[] = {
        {"pinned to one core", nullptr, true, "1"},
        {"the user's choice stays", "3", true, "3"},
        {"every core: Mesa's own choice", nullptr, false, nullptr},
    };
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.set)
            setenv("LP_NUM_THREADS", c.set, 1);
        else
            unsetenv("LP_NUM_THREADS");
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, c.pinned ? &one : &all), 0);
        {
            GlContext gl;
            std::string error;
            const bool made = gl.Create(64, 64, false, "test", &error);
            ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
            ASSERT_TRUE(made) << error;
        }
        const char* now = std::getenv("LP_NUM_THREADS");
        if (c.expected)
            EXPECT_STREQ(now, c.expected);
        else
            EXPECT_EQ(now, nullptr);
    }
    unsetenv("LP_NUM_THREADS");
}

}  // namespace
