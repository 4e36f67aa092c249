/*
 * Turns level data into files, games and proofs. A level read from disk becomes a LevelDoc. Baking
 * runs its action form in a headless game and reads the settled board back as the stored form, and
 * proving replays candidate move lists until one passes. Bake and Play each lay out a throwaway
 * level folder in the scratch directory, run one game on it and remove the folder, so successive
 * calls in a process can share one scratch path. RunParallel forks a process for each item, so
 * each worker has its own copy of the game's singletons.
 */
#include "LevelTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Planner.h"
#include "app/GameApp.h"
#include "app/puzzle/PuzzleSetup.h"
#include "core/GameManager.h"
#include "platform/files/DataFiles.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/render/Camera.h"
#include "puzzle/Extensions.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeActorComponent.h"

using namespace platform;
namespace fs = std::filesystem;

namespace leveltools {

// Parses the same text twice, once for the two level forms and once for the solution. A file with
// no solution is still a success, but a malformed one makes the read fail, and by then `out`
// already holds the level.
bool ReadLevel(const std::string& path, LevelDoc& out, std::string& error) {
    const FileRead read = ReadFile(path);
    if (!read.Ok()) {
        error = read.message;
        return false;
    }
    const std::string& text = read.text;
    LevelFile file;
    if (!ParseLevelFile(text, path, file, error)) return false;
    out = LevelDoc{};
    out.level = std::move(file.level);
    out.loaded = std::move(file.loadedLevel);
    out.hasLoaded = file.hasLoadedLevel;
    std::string why;
    out.hasSolution = ParseSolution(text, out.solution, why);
    // This compares against the exact wording ParseSolution gives for a missing solution.
    // Rewording that message there would make every unsolved level unreadable.
    if (!out.hasSolution && why != "no Solution") {
        error = path + ": " + why;
        return false;
    }
    return true;
}

// Goes through ordered_json because it keeps insertion order: the keys of the level writer stay as
// they were and "Solution" lands last. A plain json object would sort them by name.
std::string LevelText(const LevelDoc& doc) {
    nlohmann::ordered_json j =
        nlohmann::ordered_json::parse(WriteLevelFile(doc.level, doc.hasLoaded ? &doc.loaded : nullptr));
    if (doc.hasSolution) {
        nlohmann::ordered_json s = nlohmann::ordered_json::array();
        for (const SolutionMove& m : doc.solution) s.push_back({{"From", m.from}, {"To", m.to}});
        j["Solution"] = s;
    }
    return j.dump();
}

bool WriteLevel(const std::string& path, const LevelDoc& doc, std::string& error) {
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces the old level in one step. This matters because the tools usually write over their
    // own input.
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream, and so flushes it, before the rename below.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << LevelText(doc);
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

// hardware_concurrency may return 0 when the count is unknown, which is taken as one worker. A
// machine with 16 threads gets 6, one with 4 gets 4.
int DefaultJobs() {
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hw == 0 ? 1u : hw, 1u, 6u));
}

namespace {
void DrawProgress(const std::string& title, int done, int count, double seconds, bool final) {
    static const bool tty = isatty(2);
    // A terminal redraws one line with a carriage return. A log gets a new line only about every
    // tenth of the run: with 71 items the step is 7, so it prints at 0, 7, 14 and so on, plus the
    // final one.
    if (!tty && !final && done % std::max(1, count / 10) != 0) return;
    const int width = 30;
    // Integer division rounds down, so 35 of 71 fills 14 of the 30 cells. An empty run shows a
    // full bar and avoids dividing by zero.
    const int filled = count > 0 ? done * width / count : width;
    std::fprintf(stderr, "%s%-8s [%s%s] %d/%d  %.1f s%s", tty ? "\r" : "", title.c_str(),
                 std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), done, count,
                 seconds, (!tty || final) ? "\n" : "");
    std::fflush(stderr);
}
}  // namespace

// The parent starts workers up to the limit, then sleeps in select until some pipe has data or
// closes. `done` runs in the parent in order of finishing, not of index, so callers must file
// answers by the index they are given. Whatever `work` changes in memory stays in the child; only
// its returned string and what it writes to disk come back.
void RunParallel(int count, int jobs, const std::string& title, const std::function<std::string(int)>& work,
                 const std::function<void(int, const std::string&)>& done) {
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    jobs = std::max(1, jobs);
    struct Worker {
        int index;
        int fd;
        std::string answer;
    };
    std::map<pid_t, Worker> running;
    int next = 0, finished = 0;
    DrawProgress(title, 0, count, 0, count == 0);
    std::fflush(stdout);
    while (finished < count) {
        while (next < count && static_cast<int>(running.size()) < jobs) {
            int fds[2];
            if (pipe(fds) != 0) break;
            // Both streams are emptied before the fork, since the child would otherwise inherit a
            // copy of buffered text and print it a second time.
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const std::string answer = work(next);
                size_t off = 0;
                // A pipe may accept only part of a long answer, so the rest is offered again from
                // `off`.
                while (off < answer.size()) {
                    const ssize_t w = write(fds[1], answer.data() + off, answer.size() - off);
                    if (w <= 0) break;
                    off += static_cast<size_t>(w);
                }
                close(fds[1]);
                std::fflush(stdout);
                // _exit skips the exit handlers and static destructors inherited from the parent.
                // It also skips the stdio flush, hence the explicit one just before.
                _exit(0);
            }
            // The parent must drop its copy of the write end. While any copy stays open the read
            // below never sees end of file, and later workers would inherit it too.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                break;
            }
            running[pid] = {next, fds[0], {}};
            ++next;
        }
        // Read whichever worker has something to say; a closed pipe means it is done.
        fd_set set;
        // select overwrites the set with the descriptors that are ready, so it is rebuilt on every
        // pass.
        FD_ZERO(&set);
        int top = -1;
        for (auto& [pid, w] : running) {
            FD_SET(w.fd, &set);
            top = std::max(top, w.fd);
        }
        if (top < 0) break;
        if (select(top + 1, &set, nullptr, nullptr, nullptr) < 0) continue;
        for (auto it = running.begin(); it != running.end();) {
            Worker& w = it->second;
            if (!FD_ISSET(w.fd, &set)) {
                ++it;
                continue;
            }
            char buf[65536];
            // One read per ready worker and pass, so a long answer arrives in pieces and is joined
            // in `answer`. Reading while the worker still runs also keeps it from blocking on a
            // full pipe.
            const ssize_t r = read(w.fd, buf, sizeof buf);
            if (r > 0) {
                w.answer.append(buf, static_cast<size_t>(r));
                ++it;
                continue;
            }
            close(w.fd);
            int status = 0;
            // The worker closes its pipe just before exiting, so this wait is short, and it keeps
            // finished children from piling up as zombies.
            waitpid(it->first, &status, 0);
            // A crash or a nonzero exit discards even a partly received answer, so `done` sees
            // either the worker's text or an empty string.
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            done(w.index, ok ? w.answer : std::string());
            ++finished;
            DrawProgress(title, finished, count, elapsed(), finished == count);
            it = running.erase(it);
        }
    }
}

// The process id keeps parallel workers apart. Within one process the same tag gives the same path
// each time.
std::string ScratchDir(const std::string& tag) {
    return (fs::temp_directory_path() / ("knotless_" + tag + "_" + std::to_string(::getpid()))).string();
}

namespace {
// Ropes and rods are written in the manager's order, and a missing one still gets a default entry
// so that later entries keep their positions.
LoadedLevel Capture(const LevelManager& levels, const Level& level) {
    LoadedLevel out;
    for (const Ref<Rope>& r : levels.Ropes) {
        RopeData d;
        if (Rope* rope = r.Get()) {
            if (const RopeActorComponent* actor = rope->mRopeActor.Get())
                d.RopeSolverData = Extensions::GetRopeSolverValues(*actor);
            for (const ObjRef& h : rope->Handles) {
                // A missing handle gets a zero position and the identity rotation, keeping the
                // positions and rotations paired by index.
                d.RopeHandlePositions.push_back(h.Get() ? h->Position() : Vec3(0));
                d.RopeHandleRotations.push_back(h.Get() ? h->Rotation() : QuatIdentity());
            }
            d.RopeIndex = rope->RopeIndex;
        }
        out.Ropes.push_back(std::move(d));
    }
    for (size_t k = 0; k < levels.Rods.size(); ++k) {
        RodData d;
        if (const Rod* rod = levels.Rods[k].Get()) {
            d.RodPosition = rod->Object().Position();
            d.RodName = rod->RodName;
            for (const PathPtr& p : rod->Paths) {
                RodPathData pd;
                const Rope* owner = Rod::RopeOf(*p);
                // A slot counts as full only if its rope can be found. An empty slot stores rope
                // index 0, which is also a possible rope, so readers must check IsFull first.
                pd.IsFull = p->IsFull() && owner;
                pd.RopeIndex = pd.IsFull ? owner->RopeIndex : 0;
                d.Paths.push_back(pd);
            }
        }
        // The lock comes from the level's own stick data at the same place in the list, not from
        // the rod in the game. Rods past the end of that list are stored as unlocked.
        d.IsLocked = k < level.StickDatas.size() && level.StickDatas[k].IsLocked;
        out.Rods.push_back(std::move(d));
    }
    return out;
}
}  // namespace

BakeResult Bake(const Level& level, double settle, const std::string& scratchDir) {
    BakeResult result;
    const fs::path dir = scratchDir;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "levels", ec);
    // Written without a stored form, so the game has only the actions to build from.
    std::ofstream(dir / "levels" / "000.json") << WriteLevelFile(level, nullptr);
    std::ofstream(dir / "config.json")
        << R"({"tag":"capture","data":{"keys":["animation"],"values":["true"]}})";
    AppOptions options;
    options.headless = true;
    options.dataDir = (dir / "data").string();
    options.levelsDir = (dir / "levels").string();
    options.configFile = (dir / "config.json").string();
    Log::SetConsole(false);
    // The input state belongs to a process-wide instance, so it is cleared before a new game
    // starts.
    Input::Instance().Reset();
    std::string error;
    {
        GameApp app;
        if (!app.Init(options, error)) {
            result.why = error;
            return result;
        }
        double builtAt = -1;
        // At most 14400 frames, which the message below counts as four minutes. The clock for
        // settling starts at the first frame on which the level is created, no longer building and
        // has rods: built at 12.5 s with a settle of 3, the loop stops at the first frame at or
        // past 15.5 s.
        for (int frame = 0; frame < 60 * 240; ++frame) {
            app.Frame(GameApp::kHeadlessFrameTime);
            GameManager* gm = GameManager::Instance();
            LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
            if (builtAt < 0 && levels && levels->LevelCreated && !levels->IsBuilding() &&
                !levels->Rods.empty())
                builtAt = app.World().Time().gameTime;
            if (builtAt >= 0 && app.World().Time().gameTime >= builtAt + settle) break;
        }
        GameManager* gm = GameManager::Instance();
        LevelManager* levels = gm ? gm->LevelManager.Get() : nullptr;
        if (builtAt < 0 || !levels) {
            result.why = "the level was not built within four minutes";
        } else {
            // Must happen while `app` is alive, because the capture reads the live ropes and rods.
            // The block around it ends the game before its folder is removed.
            result.loaded = Capture(*levels, level);
            result.builtAt = builtAt;
            if (const Camera* camera = Camera::Main(app.World())) {
                const float w = static_cast<float>(app.ScreenWidth()),
                            h = static_cast<float>(app.ScreenHeight());
                for (const RopeData& rope : result.loaded.Ropes)
                    for (const Vec3& p : rope.RopeSolverData.Positions) {
                        const Vec3 at = camera->WorldToScreenPoint(p);
                        // Margins are fractions of the screen: at a width of 1000, a particle left
                        // of 30 or right of 970 counts as hidden. Each particle adds at most one,
                        // even when it is outside on two sides.
                        if (at.x < 0.03f * w || at.x > 0.97f * w || at.y < 0.2f * h || at.y > 0.97f * h)
                            ++result.hiddenParticles;
                    }
            }
            result.ok = true;
        }
    }
    fs::remove_all(dir, ec);
    return result;
}

PlayResult Play(const LevelDoc& doc, int index, const std::vector<SolutionMove>& moves, bool animated,
                const std::string& scratchDir, std::optional<double> watchOnly, double firstTap) {
    const fs::path dir = scratchDir;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "levels", ec);
    // The level at every position up to its own, so the saved counter `index` plays it.
    index = std::max(0, index);
    std::ofstream(dir / "level.json") << WriteLevelFile(doc.level, doc.hasLoaded ? &doc.loaded : nullptr);
    // An index of 2 creates 0000.json, 0001.json and 0002.json, all links to the one level file.
    // The zero padding keeps name order equal to number order.
    for (int i = 0; i <= index; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.json", i);
        fs::create_symlink(dir / "level.json", dir / "levels" / name, ec);
    }
    Log::SetConsole(false);
    PlayRequest request;
    request.levelsDir = (dir / "levels").string();
    request.levelIndex = index;
    // Without a stored form the level can only be built from its actions, so the animated build is
    // used even if the caller did not ask for it.
    request.animated = animated || !doc.hasLoaded;
    request.moves = moves;
    request.scratchDir = (dir / "run").string();
    request.watchOnly = watchOnly;
    request.timing.firstTap = firstTap;
    PlayResult r = PlayLevel(request);
    fs::remove_all(dir, ec);
    return r;
}

// Each move has its ends swapped and the list is then turned round: moves 0->1, 2->0 become 0->2,
// 1->0. Placements are left out, since they set the ropes up.
std::vector<SolutionMove> ReversedScramble(const Level& level) {
    std::vector<SolutionMove> out;
    for (const ActionData& a : level.ActionDatas)
        if (!a.IsPlacement()) out.push_back({a.ToName, a.FromName});
    std::reverse(out.begin(), out.end());
    return out;
}

std::string MovesText(const std::vector<SolutionMove>& moves) {
    std::string out;
    for (const SolutionMove& m : moves)
        out += (out.empty() ? "" : " ") + std::to_string(m.from) + "->" + std::to_string(m.to);
    return out;
}

// Tries the candidates in order and stops at the first that passes three plays: stored form,
// stored form started later, animated build. One failed play drops the candidate, and the time of
// every play run is added to `simulated`, including failed ones.
ProveResult Prove(const LevelDoc& doc, int index, const std::string& scratchDir) {
    ProveResult result;
    std::vector<std::pair<std::string, std::vector<SolutionMove>>> candidates;
    // Empty lists and repeats are skipped. A repeated list keeps the name of its first source, so
    // a plan equal to the stored solution is reported as "stored".
    auto add = [&](const std::string& source, const std::vector<SolutionMove>& moves) {
        if (moves.empty()) return;
        for (const auto& c : candidates)
            if (c.second == moves) return;
        candidates.push_back({source, moves});
    };
    if (doc.hasSolution) add("stored", doc.solution);
    std::vector<std::pair<std::string, std::vector<SolutionMove>>> others;
    const SlotBoard board =
        doc.hasLoaded ? SlotBoard::FromLoaded(doc.loaded) : SlotBoard::FromLevel(doc.level);
    const PlanResult plan = PlanSolution(board, kMaxSpan, 400000);
    if (plan.found) others.push_back({"plan", plan.moves});
    others.push_back({"reverse", ReversedScramble(doc.level)});
    // The sort is stable, so on equal length the plan stays ahead of the reversed scramble. With a
    // plan of 5 moves and a scramble of 3, the scramble is tried first.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    for (const auto& o : others) add(o.first, o.second);
    if (candidates.empty()) {
        result.why = "no candidate solution";
        return result;
    }
    for (const auto& [source, moves] : candidates) {
        ++result.tried;
        const PlayResult stored = Play(doc, index, moves, false, scratchDir);
        result.simulated += stored.readyAt + stored.seconds;
        if (!stored.passed) {
            // Reasons of all failed candidates are joined with "; ", and they remain in `why` even
            // if a later candidate succeeds.
            result.why +=
                (result.why.empty() ? "" : "; ") + source + " " + MovesText(moves) + ": " + stored.why;
            continue;
        }
        // A player keeps the beat but not its phase: a later start has to pass too.
        const PlayResult late = Play(doc, index, moves, false, scratchDir, {}, kLateFirstTap);
        result.simulated += late.readyAt + late.seconds;
        if (!late.passed) {
            result.why += (result.why.empty() ? "" : "; ") + source + " " + MovesText(moves) +
                          ": started later: " + late.why;
            continue;
        }
        const PlayResult animated = Play(doc, index, moves, true, scratchDir);
        result.simulated += animated.readyAt + animated.seconds;
        if (!animated.passed) {
            result.why += (result.why.empty() ? "" : "; ") + source + " " + MovesText(moves) +
                          ": animated build: " + animated.why;
            continue;
        }
        result.ok = true;
        result.solution = moves;
        result.source = source;
        result.seconds = stored.seconds;
        return result;
    }
    return result;
}

}  // namespace leveltools
