// --autoplay plays every level of a folder from its Solution and reports each; a script of taps on the same
// beat passes a shipped level just as the autoplay does.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Autoplay.h"
#include "base/Constants.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "support/HeadlessGame.h"

namespace fs = std::filesystem;

namespace {

const std::string kGame = std::string(KNOTLESS_BINARY_DIR) + "/src/app/knotless";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The fixture's text with a Solution member (JSON text) added, or without one when `solution` is empty.
std::string WithSolution(const std::string& fixture, const std::string& solution) {
    std::string text = ReadAll(std::string(KNOTLESS_TESTS_DIR) + "/fixtures/levels/" + fixture);
    while (!text.empty() && text.back() != '}') text.pop_back();
    if (solution.empty()) return text;
    text.pop_back();
    return text + ",\"Solution\":" + solution + "}";
}

struct RunOutput {
    int status = -1;
    std::vector<std::string> lines;
};

RunOutput Autoplay(const fs::path& levels) {
    const fs::path out = levels.string() + ".out";
    const int raw = std::system((kGame + " --headless --autoplay --levels " + levels.string() +
                                 " --data-dir " + levels.string() + ".data >" + out.string() + " 2>&1")
                                    .c_str());
    RunOutput r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::istringstream in(ReadAll(out));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KNOTLESS_BINARY_DIR) / "test-data" / ("autoplay-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Autoplay, EachLevelGetsALineWithItsVerdictAndOnlyAllPassedExitsZero) {
    struct Case {
        std::string fixture, solution, line;
    };
    const std::vector<Case> cases = {
        // Level 0 is the first-move lesson: rod 0 onto rod 1 only.
        {"000_one_rope.json", R"([{"From":0,"To":1}])", "level 0 (0.json): 1 moves, "},
        {"000_one_rope.json", R"([])", "failed: not passed: rope 1 unfinished"},
        {"000_one_rope.json", R"([{"From":1,"To":0},{"From":0,"To":1}])",
         "failed: passed after move 1 (1 -> 0) of 2"},
        {"000_one_rope.json", R"([{"From":0,"To":7}])", "failed: move 1 (0 -> 7): no such pair of rods"},
        {"003_locked.json", R"([{"From":0,"To":1}])", "failed: move 1 (0 -> 1): rod 0 has no handle to lift"},
        {"005_full_rod.json", R"([{"From":2,"To":0}])", "failed: move 1 (2 -> 0): rod 0 is full"},
        {"000_one_rope.json", "", "failed: no Solution"},
        {"003_locked.json", R"([{"From":1,"To":0}])", "level 7 (7.json): 1 moves, "},
    };
    const fs::path dir = Folder("verdicts");
    for (size_t i = 0; i < cases.size(); ++i)
        std::ofstream(dir / (std::to_string(i) + ".json"))
            << WithSolution(cases[i].fixture, cases[i].solution);
    const RunOutput r = Autoplay(dir);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(r.lines[i].rfind("level " + std::to_string(i) + " (", 0), 0u) << r.lines[i];
        EXPECT_NE(r.lines[i].find(cases[i].line), std::string::npos) << "case " << i << ": " << r.lines[i];
        const bool pass = cases[i].line.find("failed") == std::string::npos;
        EXPECT_EQ(r.lines[i].size() >= 6 && r.lines[i].compare(r.lines[i].size() - 6, 6, "passed") == 0, pass)
            << r.lines[i];
    }
    EXPECT_EQ(r.lines.back(), "2 passed, 6 failed");

    const fs::path good = Folder("all-pass");
    std::ofstream(good / "a.json") << WithSolution("000_one_rope.json", R"([{"From":0,"To":1}])");
    std::ofstream(good / "b.json") << WithSolution("001_crossing.json",
                                                   R"([{"From":3,"To":2},{"From":1,"To":0}])");
    const RunOutput ok = Autoplay(good);
    EXPECT_EQ(ok.status, 0);
    ASSERT_FALSE(ok.lines.empty());
    EXPECT_EQ(ok.lines.back(), "2 passed, 0 failed");
}

// A player's script: the first tap at an arbitrary time after the board is up, a tap every 1.5 s, a move
// every 3.5 s, nothing tied to the moment the board became ready.
TEST(Autoplay, AScriptOfTapsOnTheBeatPassesTheShippedLevelsLikeTheAutoplay) {
    platform::Log::SetConsole(false);
    const std::string levels = std::string(KNOTLESS_ASSETS_DIR) + "/levels";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(levels))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 71u);
    for (const int index : {0, 6, 23, 70}) {
        std::vector<SolutionMove> moves;
        std::string error;
        ASSERT_TRUE(ParseSolution(ReadAll(files[index]), moves, error)) << files[index] << ": " << error;
        std::string script;
        double t = 12.0;  // after the start-up and the knot lesson's opening
        for (const SolutionMove& m : moves) {
            script += std::to_string(t) + " tap-rod " + std::to_string(m.from) + "\n";
            script += std::to_string(t + 1.5) + " tap-rod " + std::to_string(m.to) + "\n";
            t += 3.5;
        }
        HeadlessGame g("script" + std::to_string(index));
        g.options.levelsDir = levels;
        g.options.scriptFile = g.WriteFile("moves.txt", script);
        ASSERT_TRUE(g.Start()) << g.lastError;
        g.app->Prefs().SetInt(Constants::LevelString, index);
        // A player this far in is first offered the one-time coin claim: taken before the first move, as a
        // player would (a tap on its button is the button's, not the rod's under it).
        g.RunSeconds(11.0);
        platform::UiClick(g.app->World(), "ClaimCoinButton");
        g.RunSeconds(t + 6.0 - 11.0);
        const auto done = g.Events("level_completed");
        ASSERT_EQ(done.size(), 1u) << "level " << index;
        EXPECT_EQ(done[0]["level"], index + 1);
        EXPECT_EQ(g.Events("handle_moved").size(), moves.size()) << "level " << index;
    }
}

}  // namespace
