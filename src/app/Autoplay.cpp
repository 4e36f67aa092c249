/*
 * Proves level solutions by playing them in headless games. RunAutoplay walks a level folder,
 * reads each file's moves with ParseSolution and hands them to PlayLevel, which starts a new
 * GameApp, steps it until the board takes input and then sends taps on a timetable in game time.
 * The small helpers read the running game through the GameManager instance and check for a missing
 * manager first. A run ends early, with a reason, when the game departs from the expected play.
 */
#include "app/Autoplay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "app/GameApp.h"
#include "app/Script.h"
#include "app/puzzle/PuzzleSetup.h"
#include "base/Constants.h"
#include "core/GameManager.h"
#include "gameplay/GameplayStateMachine.h"
#include "platform/files/DataFiles.h"
#include "platform/input/Input.h"
#include "platform/json/ContentReader.h"
#include "platform/log/Log.h"
#include "puzzle/LevelManager.h"
#include "puzzle/Rod.h"
#include "puzzle/Rope.h"
#include "puzzle/RopeCollisionManager.h"
#include "store/PlayerPreferences.h"
#include "tutorial/TutorialManager.h"

using namespace platform;
namespace fs = std::filesystem;

// An empty list is accepted. When a later entry is malformed, the moves before it stay in `out`,
// so callers must go by the return value.
bool ParseSolution(const std::string& levelText, std::vector<SolutionMove>& out, std::string& error) {
    out.clear();
    nlohmann::json j;
    if (!ParseJsonText(levelText, j, error)) return false;
    if (!j.is_object()) {
        error = "not valid JSON";
        return false;
    }
    if (!j.contains("Solution")) {
        error = "no Solution";
        return false;
    }
    const nlohmann::json& s = j["Solution"];
    if (!s.is_array()) {
        error = "Solution is not a list";
        return false;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        const nlohmann::json& m = s[i];
        // Only whole JSON numbers pass: 2 is accepted, 2.0 and "2" are not. Whether the rods exist
        // is checked in PlayLevel, where the rod count is known.
        if (!m.is_object() || !m.contains("From") || !m.contains("To") || !m["From"].is_number_integer() ||
            !m["To"].is_number_integer()) {
            error = "Solution[" + std::to_string(i) + "] is not {\"From\": rod, \"To\": rod}";
            return false;
        }
        out.push_back({m["From"].get<int>(), m["To"].get<int>()});
    }
    return true;
}

namespace {
GameManager* Manager() {
    return GameManager::Instance();
}

// True when a tap can pick a source rod: the level is built, has rods, and the state machine rests
// in SelectState. The pointer tests are needed because this is polled from before the first frame.
bool Ready() {
    GameManager* gm = Manager();
    return gm && gm->LevelManager && gm->LevelManager->LevelCreated && !gm->LevelManager->IsBuilding() &&
           !gm->LevelManager->Rods.empty() && gm->GameplayStateMachine &&
           gm->GameplayStateMachine->SelectState &&
           gm->GameplayStateMachine->IsCurrent(gm->GameplayStateMachine->SelectState.Get()) &&
           !(gm->TutorialManager && gm->TutorialManager->InputClosed());  // the knot lesson's opening
}

bool Passed() {
    GameManager* gm = Manager();
    return gm && gm->GameplayStateMachine && gm->GameplayStateMachine->InGameOver();
}

int FullSlots(const Rod& rod) {
    int n = 0;
    for (const PathPtr& p : rod.Paths) n += p->IsFull() ? 1 : 0;
    return n;
}

// Gives one list per rod, even for a missing one, so that indices match rod numbers. A full slot
// for which no rope is found shows as 0.
std::vector<std::vector<int>> Stacks() {
    std::vector<std::vector<int>> out;
    GameManager* gm = Manager();
    if (!gm || !gm->LevelManager) return out;
    for (const Ref<Rod>& r : gm->LevelManager->Rods) {
        std::vector<int> s;
        if (const Rod* rod = r.Get())
            for (const PathPtr& p : rod->Paths)
                if (p->IsFull()) s.push_back(Rod::RopeOf(*p) ? Rod::RopeOf(*p)->RopeIndex : 0);
        out.push_back(std::move(s));
    }
    return out;
}

// The set sorts and removes repeats: 3, 1, 1, 2 becomes 1, 2, 3.
std::vector<int> Tangled() {
    std::set<int> s;
    GameManager* gm = Manager();
    if (gm && gm->CollisionManager)
        s.insert(gm->CollisionManager->CollidingActors().begin(),
                 gm->CollisionManager->CollidingActors().end());
    return {s.begin(), s.end()};
}

// Reads CollidingActors as a flat list of pairs: entries 0 and 1, then 2 and 3. Putting the
// smaller number first merges both orders, so 3, 1, 1, 3 gives the single pair (1, 3).
std::vector<std::pair<int, int>> TangledPairs() {
    std::set<std::pair<int, int>> s;
    GameManager* gm = Manager();
    if (gm && gm->CollisionManager) {
        const auto& c = gm->CollisionManager->CollidingActors();
        for (size_t i = 0; i + 1 < c.size(); i += 2)
            s.insert({std::min(c[i], c[i + 1]), std::max(c[i], c[i + 1])});
    }
    return {s.begin(), s.end()};
}

// A rope whose object is gone counts as finished. Its RopeIndex can no longer be read, so its
// position plus one stands in: a missing first entry is reported as rope 1.
std::vector<int> Finished() {
    std::vector<int> out;
    GameManager* gm = Manager();
    if (gm && gm->LevelManager)
        for (size_t k = 0; k < gm->LevelManager->Ropes.size(); ++k) {
            const Rope* rope = gm->LevelManager->Ropes[k].Get();
            if (!rope || rope->IsFinished) out.push_back(rope ? rope->RopeIndex : static_cast<int>(k + 1));
        }
    return out;
}

std::string List(const std::vector<int>& v) {
    std::string out;
    for (int x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
    return out;
}

// Why the board has not passed: the unfinished ropes and the tangled ones.
std::string Unfinished() {
    std::vector<int> open;
    GameManager* gm = Manager();
    if (gm && gm->LevelManager)
        for (const Ref<Rope>& r : gm->LevelManager->Ropes)
            if (const Rope* rope = r.Get(); rope && !rope->IsFinished) open.push_back(rope->RopeIndex);
    std::string why =
        "not passed: rope" + std::string(open.size() == 1 ? " " : "s ") + List(open) + " unfinished";
    const std::vector<int> tangled = Tangled();
    if (!tangled.empty()) why += ", tangled " + List(tangled);
    return why;
}

// Uses the script command, so a played solution takes the same path as a tap-rod line in a
// scenario script.
bool Tap(GameApp& app, int rod) {
    ScriptLine line;
    line.command = "tap-rod";
    line.args = {std::to_string(rod)};
    std::string error;
    return ScriptCommands::Instance().Run(app, line, error);
}
}  // namespace

PlayResult PlayLevel(const PlayRequest& request) {
    PlayResult result;
    std::error_code ec;
    // Progress saved by an earlier run would change this one. The error code is not read here;
    // Init reports a data folder it cannot use.
    fs::remove_all(request.scratchDir, ec);
    fs::create_directories(request.scratchDir, ec);
    AppOptions options;
    options.headless = true;
    options.seed = request.seed;
    options.dataDir = (fs::path(request.scratchDir) / "data").string();
    options.levelsDir = request.levelsDir;
    if (request.animated) {
        options.configFile = (fs::path(request.scratchDir) / "config.json").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Init reads it.
        std::ofstream(options.configFile)
            << R"({"tag":"autoplay","data":{"keys":["animation"],"values":["true"]}})";
    }
    // Input is shared by the whole process, so it is reset before each new game.
    Input::Instance().Reset();
    GameApp app;
    std::string error;
    if (!app.Init(options, error)) {
        result.why = error;
        return result;
    }
    // Must come after Init, which opens the preferences, and before the first frame.
    app.Prefs().SetInt(Constants::LevelString, request.levelIndex);
    // A run that starts far into the game would open with the one-time coin gift; these runs are about the
    // level, so the gift counts as taken.
    app.Prefs().SetInt(PlayerPreferences::claimCoinString, 1);
    auto now = [&app] { return app.World().Time().gameTime; };
    auto step = [&app] { app.Frame(GameApp::kHeadlessFrameTime); };
    // Start-up scene, then the build (an animated build replays every action).
    const double buildLimit = 240.0;
    while (!Ready() && now() < buildLimit && !app.QuitRequested()) step();
    if (!Ready()) {
        result.why = "the board was not ready for a press within " + std::to_string(int(buildLimit)) + " s";
        return result;
    }
    result.built = true;
    const double readyAt = now();
    result.readyAt = readyAt;
    // Steps until game time t, and returns false as soon as the level passes. The pass is tested
    // only after a step, so a time already reached returns true at once; a requested quit also
    // returns true. The 1e-9 absorbs rounding in the summed frame times, which could otherwise
    // cost an extra frame.
    auto runUntil = [&](double t) {
        while (now() + 1e-9 < t && !app.QuitRequested()) {
            step();
            if (Passed()) return false;
        }
        return true;
    };
    // Takes the closing snapshot while the game still exists. `passed` stays false unless set
    // beforehand, so the early returns in the move loop count as failures.
    auto finish = [&] {
        result.seconds = now() - readyAt;
        result.tangled = Tangled();
        result.tangledPairs = TangledPairs();
        result.finished = Finished();
        result.stacks = Stacks();
        return result;
    };

    if (request.watchOnly) {
        runUntil(readyAt + *request.watchOnly);
        result.passed = Passed();
        if (!result.passed) result.why = Unfinished();
        return finish();
    }

    const PlayTiming& t = request.timing;
    for (size_t i = 0; i < request.moves.size(); ++i) {
        const SolutionMove m = request.moves[i];
        const std::string which = "move " + std::to_string(i + 1) + " (" + std::to_string(m.from) + " -> " +
                                  std::to_string(m.to) + ")";
        // Each move has its own fixed start time, so delays do not add up: with the default timing
        // the first taps fall 1, 4.5 and 8 s after the board is ready.
        if (!runUntil(readyAt + t.firstTap + t.moveGap * static_cast<double>(i))) {
            result.why = "passed before " + which;
            return finish();
        }
        LevelManager& levels = *Manager()->LevelManager;
        const int rodCount = static_cast<int>(levels.Rods.size());
        if (m.from < 0 || m.from >= rodCount || m.to < 0 || m.to >= rodCount || m.from == m.to) {
            result.why = which + ": no such pair of rods";
            return finish();
        }
        Rod& from = *levels.Rods[m.from];
        Rod& to = *levels.Rods[m.to];
        PathPtr slot;
        // The move is checked before any tap, so that a wrong solution gets a precise reason.
        if (!from.TopElement(slot)) {
            result.why = which + ": rod " + std::to_string(m.from) + " has no handle to lift";
            return finish();
        }
        if (!to.GetEmptyPath(slot)) {
            result.why = which + ": rod " + std::to_string(m.to) + " is full";
            return finish();
        }
        if (!Manager()->GameplayStateMachine->IsCurrent(Manager()->GameplayStateMachine->SelectState.Get())) {
            result.why = which + ": the previous move had not ended";
            return finish();
        }
        const int before = FullSlots(to);
        Tap(app, m.from);
        if (!runUntil(now() + t.tapGap)) {
            result.why = "passed during " + which;
            return finish();
        }
        Tap(app, m.to);
        // The move has ended once the state machine waits for the next pick again.
        const double end = readyAt + t.firstTap + t.moveGap * static_cast<double>(i + 1);
        // Waits at most until the next move's start time; the last move gets the same span.
        while (
            now() + 1e-9 < end && !Passed() &&
            !Manager()->GameplayStateMachine->IsCurrent(Manager()->GameplayStateMachine->SelectState.Get()))
            step();
        result.movesPlayed = static_cast<int>(i + 1);
        const bool last = i + 1 == request.moves.size();
        if (Passed() && !last) {
            result.why = "passed after " + which + " of " + std::to_string(request.moves.size());
            return finish();
        }
        // A completed move adds exactly one full slot to the target rod; the same count as before
        // means the rope did not arrive. After a pass the count is not compared.
        if (!Passed() && FullSlots(to) != before + 1) {
            result.why = which + " was turned back (an overstretched rope?)";
            return finish();
        }
    }
    // Without moves the result stays failed even if the board passes by itself; only the reason
    // differs.
    if (request.moves.empty()) {
        runUntil(readyAt + t.finalWait);
        result.why = Passed() ? "passed without a move" : Unfinished();
        return finish();
    }
    // Three moves with the default timing give 1 + 3.5 * 2 + 1.5 + 6 = 15.5 s after the board was
    // ready. The list is not empty here, so the subtraction cannot wrap.
    const double limit = readyAt + t.firstTap + t.moveGap * static_cast<double>(request.moves.size() - 1) +
                         t.tapGap + t.finalWait;
    runUntil(limit);
    result.passed = Passed();
    if (!result.passed) result.why = Unfinished();
    return finish();
}

// File i supplies the moves while saved level counter i selects the board, so LevelFilesIn and the
// game's own level loading must agree on the order. Returns 2 when there is nothing to play and 1
// when a level failed.
int RunAutoplay(const AppOptions& options) {
    const std::string folder = options.levelsDir.empty() ? AssetsDir() + "/levels" : options.levelsDir;
    const std::vector<fs::path> files = LevelFilesIn(folder);
    if (files.empty()) {
        std::fprintf(stderr, "knotless: %s holds no level files\n", folder.c_str());
        return 2;
    }
    // The process id keeps parallel runs apart. Under --data-dir a subfolder is used, because the
    // whole scratch folder is deleted at the end.
    const fs::path scratch = options.dataDir.empty() ? fs::temp_directory_path() /
                                                           ("knotless_autoplay_" + std::to_string(::getpid()))
                                                     : fs::path(options.dataDir) / "autoplay";
    if (options.logOut.empty()) Log::SetConsole(false);
    int passed = 0, failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        PlayRequest request;
        request.levelsDir = folder;
        request.levelIndex = static_cast<int>(i);
        request.seed = options.seed;
        request.scratchDir = (scratch / "run").string();
        std::string error;
        PlayResult r;
        const FileRead file = ReadFile(files[i]);
        // An unreadable file or a malformed solution fails this level only, and the loop goes on.
        if (!file.Ok()) {
            r.why = file.message;
        } else if (!ParseSolution(file.text, request.moves, error)) {
            r.why = error;
        } else {
            r = PlayLevel(request);
        }
        if (r.passed)
            ++passed;
        else
            ++failed;
        std::printf("level %zu (%s): %d moves, %.1f s, %s%s%s\n", i, files[i].filename().string().c_str(),
                    static_cast<int>(request.moves.size()), r.seconds, r.passed ? "passed" : "failed",
                    r.passed ? "" : ": ", r.passed ? "" : r.why.c_str());
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
