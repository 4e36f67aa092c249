// Files an attacker (or a bad disk) hands the game: each ends in a one-line error naming the file and the
// member, or in a normal run, and the same again on the next start; never a crash or a freeze. The game runs
// as its own process, so a stack overflow or a hang shows as a signal or a timeout, not as a dead test.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kGame = std::string(KNOTLESS_BINARY_DIR) + "/src/app/knotless";

struct RunResult {
    int status = -1;  // -1: killed by a signal (a crash, or the timeout of a freeze)
    std::string err;
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

RunResult RunGame(const fs::path& dir, const std::string& args) {
    const fs::path errFile = dir / "stderr.txt";
    // 60 s of wall time for a run of half a second of game time: only a freeze reaches it.
    const int raw = std::system(("timeout -s KILL 60 " + kGame + " --headless --seconds 0.5 " + args + " 2>" +
                                 errFile.string() + " >/dev/null")
                                    .c_str());
    RunResult r;
    r.status = WIFEXITED(raw) && WEXITSTATUS(raw) != 137 ? WEXITSTATUS(raw) : -1;
    r.err = ReadText(errFile);
    return r;
}

// Nested `depth` deep: far beyond what copying, merging or writing a value can recurse through.
std::string Deep(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The first fixture level, changed by `edit`.
std::string EditedLevel(const std::function<void(nlohmann::ordered_json&)>& edit) {
    auto level = nlohmann::ordered_json::parse(
        ReadText(std::string(KNOTLESS_TESTS_DIR) + "/fixtures/levels/000_one_rope.json"));
    edit(level);
    return level.dump();
}

TEST(HostileFiles, EndInAClearErrorOrANormalRunTwiceInARow) {
    struct Case {
        const char* what;
        std::string file;  // relative to the case's folder
        std::string text;
        std::string args;   // the file's place on the command line
        std::string error;  // expected in the one error line; empty: the game runs normally
    };
    const std::string deep = Deep(60000);
    auto state = [](nlohmann::ordered_json& l) -> nlohmann::ordered_json& {
        return l["LoadedLevel"]["Ropes"][0]["RopeSolverData"];
    };
    const Case cases[] = {
        {"deep settings", "settings.json", "{\"TamarindSettings\": " + deep + "}", "--settings {}",
         "settings.json: not valid JSON: nested deeper than 512 levels at line 1, column 533"},
        {"deep --config", "config.json", "{\"tag\": \"t\", \"data\": " + deep + "}", "--config {}",
         "config.json: not valid JSON: nested deeper than 512"},
        {"deep level", "levels/000.json", "{\"Level\": " + deep + "}", "--levels {}/levels",
         "000.json: not valid JSON: nested deeper than 512"},
        {"huge particle position", "levels/000.json",
         EditedLevel([&](auto& l) { state(l)["Positions"][3]["x"] = 1e12; }), "--levels {}/levels",
         "000.json: LoadedLevel.Ropes[0].RopeSolverData.Positions[3]: expected a finite point within 100 "
         "units "
         "of the board"},
        {"null velocity", "levels/000.json",
         EditedLevel([&](auto& l) { state(l)["Velocities"][2]["y"] = nullptr; }), "--levels {}/levels",
         "LoadedLevel.Ropes[0].RopeSolverData.Velocities[2]: expected a finite velocity"},
        {"null radius", "levels/000.json",
         EditedLevel([&](auto& l) { state(l)["PrincipalRadii"][0]["x"] = nullptr; }), "--levels {}/levels",
         "LoadedLevel.Ropes[0].RopeSolverData.PrincipalRadii[0]: expected radii above 0"},
        {"null rest position", "levels/000.json",
         EditedLevel([&](auto& l) { state(l)["RestPositions"][1]["z"] = nullptr; }), "--levels {}/levels",
         "LoadedLevel.Ropes[0].RopeSolverData.RestPositions[1]: expected a finite point"},
        {"null handle", "levels/000.json",
         EditedLevel([&](auto& l) { l["LoadedLevel"]["Ropes"][0]["RopeHandlePositions"][1]["x"] = nullptr; }),
         "--levels {}/levels", "LoadedLevel.Ropes[0].RopeHandlePositions[1]: expected a finite point"},
        {"script at nan", "script.txt", "0.1 set \"Level Options.Level\" 2\nnan quit\n", "--script {}",
         "script:2: 'nan' is not a time from 0 to 3600 seconds"},
        {"script at inf", "script.txt", "inf quit\n", "--script {}", "script:1: 'inf' is not a time"},
        {"script at 1e300", "script.txt", "1e300 quit\n", "--script {}", "script:1: '1e300' is not a time"},
        {"script word with terminal controls", "script.txt", "\x1b]0;title\x07\x1b[2J quit\n", "--script {}",
         "script:1: '\\x1b]0;title\\x07\\x1b[2J' is not a time in seconds"},
        {"script word too long to show", "script.txt", std::string(500, '9') + "x quit\n", "--script {}",
         "script:1: '" + std::string(60, '9') + "...' is not a time in seconds"},
        {"deep cached configuration", "data/TAMARIND_REMOTE_CONFIG_DATA",
         "{\"tag\": \"t\", \"data\": " + deep + "}", "", ""},
        {"deep queue file", "data/TAMARIND_DATA_QUEUE_custom_events", "{\"queue\": " + deep + "}", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = c.what;
        std::replace(folder.begin(), folder.end(), ' ', '_');
        const fs::path dir = fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "hostile" / folder;
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        if (!c.text.empty()) WriteText(dir / c.file, c.text);
        std::string args = c.args;
        if (const size_t at = args.find("{}"); at != std::string::npos)
            args.replace(at, 2,
                         args.find("/levels") != std::string::npos ? dir.string() : (dir / c.file).string());
        args += " --data-dir " + (dir / "data").string();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first start" : "second start");
            const RunResult r = RunGame(dir, args);
            ASSERT_NE(r.status, -1) << "crashed or froze: " << r.err;
            if (c.error.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
            } else {
                EXPECT_EQ(r.status, 2);
                EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
                int errors = 0;
                std::istringstream lines(r.err);
                for (std::string line; std::getline(lines, line);) errors += line.rfind("knotless: ", 0) == 0;
                EXPECT_EQ(errors, 1) << r.err;
            }
        }
    }
}

}  // namespace
