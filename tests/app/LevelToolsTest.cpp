// The level tool from the command line: a level is numbered as the game numbers it, by its place in its
// folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(KNOTLESS_BINARY_DIR) + "/tools/levels/knotless_levels";

struct ToolRun {
    int status = -1;
    std::string out;
};

ToolRun RunTool(const std::string& args, const std::string& name) {
    const std::string outFile = std::string(KNOTLESS_BINARY_DIR) + "/test-data/levels-tool-" + name + ".txt";
    const int raw = std::system((kTool + " " + args + " >" + outFile + " 2>/dev/null").c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(outFile);
    std::ostringstream text;
    text << in.rdbuf();
    r.out = text.str();
    return r;
}

TEST(LevelTool, AFileNamedAloneIsProvedAndListedByItsPlaceInItsFolder) {
    // The first two levels of the pack in a folder of their own. The second, named alone, is level 1: the
    // first level's tutorial rules (only the shown move is taken) would turn its moves back.
    const fs::path dir = fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "levels-numbered";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"level_000.json", "level_001.json"})
        fs::copy_file(fs::path(KNOTLESS_ASSETS_DIR) / "levels" / name, dir / name);
    const std::string second = (dir / "level_001.json").string();

    const ToolRun prove = RunTool("prove --jobs 1 " + second, "prove");
    EXPECT_EQ(prove.status, 0) << prove.out;
    EXPECT_NE(prove.out.find("prove: 1 proven, 0 failed"), std::string::npos) << prove.out;

    const ToolRun stats = RunTool("stats " + second + " " + (dir / "level_000.json").string(), "stats");
    EXPECT_EQ(stats.status, 0) << stats.out;
    EXPECT_EQ(stats.out.rfind("  1  ropes", 0), 0u) << stats.out;
    EXPECT_NE(stats.out.find("\n  0  ropes"), std::string::npos) << stats.out;
}

}  // namespace
