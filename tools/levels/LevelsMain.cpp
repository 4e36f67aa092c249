// knotless_levels: makes, bakes, proves and shows the levels.
//
//   knotless_levels generate --out DIR [--from A] [--to B] [--seed S] [--attempts K] [--jobs N]
//       writes level_AAA.json .. level_BBB.json of the pack's curve (both forms and a proven Solution)
//   knotless_levels bake [--settle S] [--jobs N] FILE|DIR ...      action form -> stored form, in place
//   knotless_levels prove [--jobs N] FILE|DIR ...                  finds and writes each level's Solution;
//       its last line, prove_speed, is the game seconds played per second of one worker's wall time
//   knotless_levels stats FILE|DIR ...                             index, ropes, rods, locks, moves, bound
//   knotless_levels sheet --out PNG [--game EXE] [--cols C] [--jobs N] FILE|DIR ...
//       one picture of every level's start, drawn by the game's own renderer (SDL_VIDEODRIVER=offscreen)
//
// Every long run shows a progress bar on stderr and ends with a summary line.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Generator.h"
#include "LevelTools.h"
#include "Planner.h"
#include "Sheet.h"

using namespace leveltools;
namespace fs = std::filesystem;

namespace {
struct Args {
    std::string command;
    std::vector<std::string> files;
    std::string out, game;
    int from = 0, to = 70, jobs = DefaultJobs(), attempts = 60, cols = 8;
    uint64_t seed = 1;
    double settle = 3.0;
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: knotless_levels generate --out DIR [--from A] [--to B] [--seed S] [--attempts K] [--jobs N]\n"
        "       knotless_levels bake [--settle S] [--jobs N] FILE|DIR ...\n"
        "       knotless_levels prove [--jobs N] FILE|DIR ...\n"
        "       knotless_levels stats FILE|DIR ...\n"
        "       knotless_levels sheet --out PNG [--game EXE] [--cols C] [--jobs N] FILE|DIR ...\n");
    return 2;
}

bool ParseArgs(int argc, char** argv, Args& a) {
    if (argc < 2) return false;
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string s = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (s == "--out") {
            if (!value(a.out)) return false;
        } else if (s == "--game") {
            if (!value(a.game)) return false;
        } else if (s == "--from" || s == "--to" || s == "--jobs" || s == "--attempts" || s == "--cols" ||
                   s == "--seed" || s == "--settle") {
            if (!value(v)) return false;
            try {
                if (s == "--from") a.from = std::stoi(v);
                if (s == "--to") a.to = std::stoi(v);
                if (s == "--jobs") a.jobs = std::clamp(std::stoi(v), 1, 64);
                if (s == "--attempts") a.attempts = std::stoi(v);
                if (s == "--cols") a.cols = std::max(1, std::stoi(v));
                if (s == "--seed") a.seed = std::stoull(v);
                if (s == "--settle") a.settle = std::stod(v);
            } catch (...) {
                return false;
            }
        } else if (!s.empty() && s[0] == '-') {
            return false;
        } else {
            a.files.push_back(s);
        }
    }
    return true;
}

// Files as given; a folder stands for its *.json files sorted by name (the level order).
std::vector<std::string> LevelFiles(const std::vector<std::string>& given) {
    std::vector<std::string> out;
    for (const std::string& g : given) {
        std::error_code ec;
        if (fs::is_directory(g, ec)) {
            for (const fs::path& p : LevelFilesIn(g)) out.push_back(p.string());
        } else {
            out.push_back(g);
        }
    }
    return out;
}

// The level number the game gives a file when its folder is the level folder: its place among the folder's
// *.json files by name. A level is proved and reported by that number however it is named on the command line
// (alone, or among files of other folders), so the first and the seventh keep their tutorial rules and no
// other level takes them on. A file the folder listing does not show keeps its place in the list given.
std::vector<int> LevelNumbers(const std::vector<std::string>& files) {
    std::vector<int> numbers(files.size());
    std::map<std::string, std::vector<fs::path>> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        const fs::path file(files[i]);
        const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
        auto it = folders.find(folder);
        if (it == folders.end()) it = folders.emplace(folder, LevelFilesIn(folder)).first;
        // The listing is of the file's own folder, so its name alone finds it there.
        const auto& listed = it->second;
        const auto at = std::find_if(listed.begin(), listed.end(), [&file](const fs::path& l) {
            return l.filename() == file.filename();
        });
        numbers[i] = static_cast<int>(at == listed.end() ? i : at - listed.begin());
    }
    return numbers;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Locks(const LevelDoc& d) {
    int n = 0;
    for (const StickData& s : d.level.StickDatas) n += s.IsLocked ? 1 : 0;
    return n;
}

std::string StatsLine(int index, const LevelDoc& d, const std::string& extra) {
    const SlotBoard b = d.hasLoaded ? SlotBoard::FromLoaded(d.loaded) : SlotBoard::FromLevel(d.level);
    char line[256];
    std::snprintf(line, sizeof line, "%3d  ropes %d  rods %d  locks %d  moves %2s  bound %2d%s", index,
                  d.level.RopeCount(), static_cast<int>(d.level.StickDatas.size()), Locks(d),
                  d.hasSolution ? std::to_string(d.solution.size()).c_str() : "-", MoveLowerBound(b),
                  extra.c_str());
    return line;
}

int Generate(const Args& a) {
    if (a.out.empty()) return Usage();
    fs::create_directories(a.out);
    const double start = Now();
    const int count = a.to - a.from + 1;
    int made = 0, failed = 0;
    std::vector<std::string> lines(count);
    RunParallel(
        count, a.jobs, "generate",
        [&](int i) {
            const int index = a.from + i;
            const Generated g =
                GenerateLevel(PackTier(index), a.seed * 7919ULL + static_cast<uint64_t>(index), a.attempts,
                              ScratchDir("gen"));
            nlohmann::json j;
            j["ok"] = g.ok;
            j["why"] = g.why;
            j["attempts"] = g.attempts;
            j["pairs"] = g.pairs;
            j["source"] = g.source;
            if (g.ok) j["text"] = LevelText(g.doc);
            return j.dump();
        },
        [&](int i, const std::string& answer) {
            const int index = a.from + i;
            const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
            char name[32];
            std::snprintf(name, sizeof name, "level_%03d.json", index);
            if (j.is_discarded() || !j.value("ok", false)) {
                ++failed;
                lines[i] =
                    std::to_string(index) + ": not made (" +
                    (j.is_discarded() ? std::string("the worker died") : j.value("why", std::string())) + ")";
                return;
            }
            std::ofstream((fs::path(a.out) / name).string(), std::ios::binary)
                << j["text"].get<std::string>();
            LevelDoc d;
            std::string error;
            ReadLevel((fs::path(a.out) / name).string(), d, error);
            ++made;
            lines[i] = StatsLine(index, d,
                                 "  pairs " + std::to_string(j.value("pairs", 0)) + "  tries " +
                                     std::to_string(j.value("attempts", 0)) + "  " +
                                     j.value("source", std::string()));
        });
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::printf("generate: %d made, %d not made, %.1f s with %d workers\n", made, failed, Now() - start,
                a.jobs);
    return failed == 0 ? 0 : 1;
}

int Bake(const Args& a) {
    const std::vector<std::string> files = LevelFiles(a.files);
    if (files.empty()) return Usage();
    const std::vector<int> numbers = LevelNumbers(files);
    const double start = Now();
    int ok = 0, failed = 0;
    std::vector<std::string> lines(files.size());
    RunParallel(
        static_cast<int>(files.size()), a.jobs, "bake",
        [&](int i) {
            LevelDoc d;
            std::string error;
            if (!ReadLevel(files[i], d, error)) return "failed: " + error;
            const BakeResult b = leveltools::Bake(d.level, a.settle, ScratchDir("bake"));
            if (!b.ok) return "failed: " + b.why;
            d.loaded = b.loaded;
            d.hasLoaded = true;
            if (!WriteLevel(files[i], d, error)) return "failed: " + error;
            const PlayResult start = Play(d, numbers[i], {}, false, ScratchDir("bake"), 3.0);
            std::string tangled;
            for (auto [x, y] : start.tangledPairs)
                tangled += " " + std::to_string(x) + "+" + std::to_string(y);
            return "ok: built at " + std::to_string(b.builtAt).substr(0, 5) +
                   " s, tangled:" + (tangled.empty() ? " none" : tangled);
        },
        [&](int i, const std::string& answer) {
            (answer.rfind("ok", 0) == 0 ? ok : failed)++;
            lines[i] = files[i] + ": " + (answer.empty() ? "failed: the worker died" : answer);
        });
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::printf("bake: %d baked, %d failed, %.1f s with %d workers\n", ok, failed, Now() - start, a.jobs);
    return failed == 0 ? 0 : 1;
}

int Prove(const Args& a) {
    const std::vector<std::string> files = LevelFiles(a.files);
    if (files.empty()) return Usage();
    const std::vector<int> numbers = LevelNumbers(files);
    const double start = Now();
    int ok = 0, failed = 0;
    double simulated = 0, busy = 0;  // game seconds played and workers' wall seconds, over all levels
    std::vector<std::string> lines(files.size());
    RunParallel(
        static_cast<int>(files.size()), a.jobs, "prove",
        [&](int i) {
            const double begun = Now();
            nlohmann::json j;
            auto answer = [&](const std::string& line, double played) {
                j["line"] = line;
                j["simulated"] = played;
                j["wall"] = Now() - begun;
                return j.dump();
            };
            LevelDoc d;
            std::string error;
            if (!ReadLevel(files[i], d, error)) return answer("failed: " + error, 0);
            if (!d.hasLoaded) return answer("failed: no stored form (bake it first)", 0);
            const ProveResult p = leveltools::Prove(d, numbers[i], ScratchDir("prove"));
            if (!p.ok) return answer("failed: " + p.why, p.simulated);
            d.solution = p.solution;
            d.hasSolution = true;
            if (!WriteLevel(files[i], d, error)) return answer("failed: " + error, p.simulated);
            char text[160];
            std::snprintf(text, sizeof text, "ok: %zu moves (%s, %.1f s): ", p.solution.size(),
                          p.source.c_str(), p.seconds);
            return answer(text + MovesText(p.solution), p.simulated);
        },
        [&](int i, const std::string& answer) {
            const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
            const std::string line = j.is_object() ? j.value("line", std::string()) : std::string();
            (line.rfind("ok", 0) == 0 ? ok : failed)++;
            lines[i] = files[i] + ": " + (line.empty() ? "failed: the worker died" : line);
            if (j.is_object()) {
                simulated += j.value("simulated", 0.0);
                busy += j.value("wall", 0.0);
            }
        });
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::printf("prove: %d proven, %d failed, %.1f s with %d workers\n", ok, failed, Now() - start, a.jobs);
    // The prover's speed: game seconds played per second of one worker's wall time.
    std::printf("prove_speed: %.1f simulated s per wall s (%.0f s of play in %.1f s of worker time)\n",
                busy > 0 ? simulated / busy : 0.0, simulated, busy);
    return failed == 0 ? 0 : 1;
}

int Stats(const Args& a) {
    const std::vector<std::string> files = LevelFiles(a.files);
    if (files.empty()) return Usage();
    const std::vector<int> numbers = LevelNumbers(files);
    int ropes = 0, moves = 0, bad = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        LevelDoc d;
        std::string error;
        if (!ReadLevel(files[i], d, error)) {
            std::printf("%3d  %s\n", numbers[i], error.c_str());
            ++bad;
            continue;
        }
        std::printf("%s  %s\n", StatsLine(numbers[i], d, "").c_str(), fs::path(files[i]).filename().c_str());
        ropes += d.level.RopeCount();
        moves += static_cast<int>(d.solution.size());
    }
    std::printf("stats: %zu levels, %d ropes, %d solution moves, %d unreadable\n", files.size(), ropes, moves,
                bad);
    return bad == 0 ? 0 : 1;
}

int SheetCommand(const Args& a, const char* argv0) {
    const std::vector<std::string> files = LevelFiles(a.files);
    if (files.empty() || a.out.empty()) return Usage();
    std::string game = a.game;
    if (game.empty()) {
        // Beside this tool in the build tree: build/tools/levels -> build/src/app/knotless.
        const fs::path self = fs::weakly_canonical(fs::path(argv0));
        game = (self.parent_path().parent_path().parent_path() / "src" / "app" / "knotless").string();
    }
    SheetRequest request;
    request.files = files;
    request.out = a.out;
    request.game = game;
    request.cols = a.cols;
    request.jobs = a.jobs;
    const double start = Now();
    std::string error;
    const int drawn = MakeSheet(request, error);
    if (drawn < 0) {
        std::fprintf(stderr, "sheet: %s\n", error.c_str());
        return 1;
    }
    std::printf("sheet: %d of %zu levels drawn into %s, %.1f s with %d workers%s%s\n", drawn, files.size(),
                a.out.c_str(), Now() - start, a.jobs, error.empty() ? "" : "; ", error.c_str());
    return drawn == static_cast<int>(files.size()) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, a)) return Usage();
    if (a.command == "generate") return Generate(a);
    if (a.command == "bake") return Bake(a);
    if (a.command == "prove") return Prove(a);
    if (a.command == "stats") return Stats(a);
    if (a.command == "sheet") return SheetCommand(a, argv[0]);
    return Usage();
}
