// The game binary, headless, passing levels against the local telemetry backend, killed with SIGKILL at
// random moments (seeded) and started again on the same data folder, many times over. After every kill:
//   - the preference file passes SQLite's integrity check and opens without being set aside;
//   - the saved level is one the game wrote (a level some pass reported), never lower than after the kill
//     before, and the balance is a finite number that never went down;
//   - the telemetry queue file parses, every entry of it;
//   - every record the game made (what its --telemetry-out file shows; a record goes there once it is in the
//     queue file) is at the backend or still in the queue file.
// At the end one more run delivers what is left, and every record made has arrived; a record may arrive
// twice only when a kill came while it was in flight, at most one for each kill.
//
// KNOTLESS_SOAK_KILLS (30) and KNOTLESS_SOAK_SEED (1) set the kills and the seed; KNOTLESS_SOAK_DIR a
// folder for the run (the build's test-data otherwise).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "telemetry/TamarindCore.h"
#include "telemetry/TransportRecords.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kGame = std::string(KNOTLESS_BINARY_DIR) + "/src/app/knotless";
const char* const kGameId = "knotless-soak";
const char* const kSecret = "soak-secret";
// A session lives this long, in milliseconds of wall-clock time, before its kill; every tenth lives
// kLongLife, so a slow build on a loaded machine passes levels too.
constexpr int kShortestLife = 30;
constexpr int kLongestLife = 1500;
constexpr int kLongLife = 4000;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::optional<std::string> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A record as one text, whatever the order or spacing of its members: its endpoint path and its JSON.
std::string Key(const std::string& path, const json& record) {
    return path + " " + record.dump();
}

// On every board of the one-move levels: rod 0 onto rod 1, then taps on the level-complete screen until it
// lets the game go on (a tap before it is shown finds no control and is only logged). One level every 15 s
// of game time, which runs far faster than the wall clock here.
std::string Script() {
    std::string text;
    for (int cycle = 0; cycle < 230; ++cycle) {
        const double t = 1.0 + 15.0 * cycle;
        text += std::to_string(t) + " tap-rod 0\n" + std::to_string(t + 0.6) + " tap-rod 1\n";
        for (int i = 0; i < 24; ++i) text += std::to_string(t + 6.0 + 0.25 * i) + " click TapToContinue\n";
    }
    return text;
}

struct Figures {
    int kills = 0;
    int integrityFailures = 0;
    int progressAnomalies = 0;
    int queueParseFailures = 0;
    int setAside = 0;  // files of the data folder the game moved aside as unreadable
    int lost = 0;      // records made that were neither delivered nor queued after a kill, or at the end
    int doubled = 0;   // deliveries beyond the first
    int mostDoubledInOneKill = 0;
    int unlisted = 0;  // delivered, and not in the record file of the session that made it
    int mostUnlistedInOneKill = 0;
    int recordsMade = 0;
    int levelsPassed = 0;  // the saved level at the end
    int tempFilesLeft = 0;
};

class KillSoak : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Log::SetConsole(false);
        const char* dir = std::getenv("KNOTLESS_SOAK_DIR");
        mRoot = dir && *dir ? fs::path(dir) : fs::path(KNOTLESS_BINARY_DIR) / "test-data" / "kill-soak";
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "certs");
        mData = mRoot / "data";
        std::string error;
        ASSERT_TRUE(tools::GenerateTestCertificates(mRoot / "certs", "soak", &mCerts, &error)) << error;
        tools::BackendOptions o;
        o.gameId = kGameId;
        o.gameSecret = kSecret;
        o.certificate = mCerts.certificate;
        o.privateKey = mCerts.privateKey;
        // The level-complete screen that a tap anywhere closes, and the three levels played in a loop.
        o.openResponseJson = json{{"remote_config_json",
                                   R"({"tag":"soak","data":{"keys":["claimx3_type","repeat_last_level"],)"
                                   R"("values":["no_claimx3","3"]}})"}}
                                 .dump();
        mBackend = std::make_unique<tools::TelemetryBackend>(o);
        ASSERT_TRUE(mBackend->Start(&error)) << error;
        std::ofstream(mRoot / "settings.json") << json{
            {"TamarindSettings",
             {{"GameID", kGameId},
              {"GameSecret", kSecret},
              {"BaseUrl", mBackend->BaseUrl()},
              {"CaFile", mCerts.authority.string()}}}}.dump();
        std::ofstream(mRoot / "play.txt") << Script();
        // A player who has rated the game already: the star prompt would hold the second level's input.
        platform::PreferenceStore prefs;
        ASSERT_EQ(prefs.OpenInFolder(mData), platform::PreferenceOpenStatus::Opened);
        ASSERT_TRUE(prefs.SetInt("RATE_US", 1));
    }
    void TearDown() override {
        mBackend.reset();
        platform::Log::SetConsole(true);
    }

    // Starts a session; its output goes to session-N.log, its records to session-N.jsonl.
    pid_t Spawn(int session, bool play) {
        const std::string sink = (mRoot / ("session-" + std::to_string(session) + ".jsonl")).string();
        const std::string log = (mRoot / ("session-" + std::to_string(session) + ".log")).string();
        std::vector<std::string> args = {kGame,
                                         "--headless",
                                         "--levels",
                                         std::string(KNOTLESS_TESTS_DIR) + "/fixtures/one_move_levels",
                                         "--data-dir",
                                         mData.string(),
                                         "--settings",
                                         (mRoot / "settings.json").string(),
                                         "--telemetry-out",
                                         sink,
                                         "--seed",
                                         std::to_string(session + 1),
                                         "--seconds",
                                         play ? "3500" : "100000"};
        if (play) args.insert(args.end(), {"--script", (mRoot / "play.txt").string()});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, kGame.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        mSinks.push_back(sink);
        return rc == 0 ? pid : -1;
    }
    // Kills the session; false (with its log) when it had already ended on its own.
    bool Kill(pid_t pid, int session) {
        const bool alive = ::waitpid(pid, nullptr, WNOHANG) == 0;
        if (alive) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (alive && WIFSIGNALED(status)) return true;
        ADD_FAILURE() << "session " << session << " ended on its own (status " << status << "):\n"
                      << ReadAll(mRoot / ("session-" + std::to_string(session) + ".log")).value_or("");
        return false;
    }

    // What the sessions so far made, from their record files: a last line cut by the kill is no record.
    void ReadMade() {
        mMade.clear();
        mPassed.clear();
        for (const std::string& sink : mSinks) {
            std::istringstream in(ReadAll(sink).value_or(""));
            for (std::string line; std::getline(in, line);) {
                json j = json::parse(line, nullptr, false);
                if (j.is_discarded() || !j.is_object() || !j.contains("record")) continue;
                const std::string path = j["path"];
                if (path == TamarindCore::OpenPath) continue;  // the handshake of each start is never kept
                mMade.insert(Key(path, j["record"]));
                if (path == "/v2/event" && j["record"].value("type", "") == "level_completed")
                    mPassed.insert(j["record"].value("level", -1));
            }
        }
    }
    std::multiset<std::string> Delivered() const {
        std::multiset<std::string> out;
        for (const auto& r : mBackend->Records())
            if (r.path != TamarindCore::OpenPath) out.insert(Key(r.path, json::parse(r.data)));
        return out;
    }
    // The queue file's records; nothing when it does not parse. No file is an empty queue.
    std::optional<std::set<std::string>> Queued(std::string* why) const {
        std::optional<std::string> text = ReadAll(mData / TamarindCore::QueueFileName());
        if (!text) return std::set<std::string>{};
        size_t skipped = 0;
        std::optional<QueueData> queue = QueueDataFromJsonText(*text, why, &skipped);
        if (!queue || skipped > 0) {
            if (queue) *why = std::to_string(skipped) + " entries skipped";
            return std::nullopt;
        }
        std::set<std::string> out;
        for (const TamarindRequest& r : queue->queue) out.insert(Key(r.url, json::parse(r.data)));
        return out;
    }

    static std::string IntegrityCheck(const fs::path& file) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::string why = db ? sqlite3_errmsg(db) : "cannot open";
            sqlite3_close(db);
            return why;
        }
        std::string result;
        auto collect = [](void* out, int n, char** values, char**) {
            for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += values[i] ? values[i] : "NULL";
            return 0;
        };
        char* error = nullptr;
        if (sqlite3_exec(db, "PRAGMA integrity_check", collect, &result, &error) != SQLITE_OK) {
            result = error ? error : "integrity_check failed";
            sqlite3_free(error);
        }
        sqlite3_close(db);
        return result;
    }

    // Everything checked after a kill; each fault is counted and the first few described.
    void CheckAfterKill(int kill) {
        SCOPED_TRACE("after kill " + std::to_string(kill));
        const fs::path prefsFile = mData / platform::PreferenceStore::FileName;
        if (const std::string result = IntegrityCheck(prefsFile); result != "ok") {
            ++mFigures.integrityFailures;
            ADD_FAILURE() << "integrity check: " << result;
        }
        mFigures.tempFilesLeft = 0;
        for (const auto& e : fs::directory_iterator(mData)) {
            const std::string name = e.path().filename().string();
            if (name.find(".broken-") != std::string::npos || name.find(".corrupt-") != std::string::npos) {
                if (mSetAside.insert(name).second) {
                    ++mFigures.setAside;
                    ADD_FAILURE() << name << " was set aside";
                }
            }
            if (name[0] == '.' && name.find(".tmp-") != std::string::npos) ++mFigures.tempFilesLeft;
        }

        ReadMade();
        {
            platform::PreferenceStore prefs;
            const platform::PreferenceOpenStatus status = prefs.Open(prefsFile);
            const int level = prefs.GetInt("LastLevel", 0);
            const float coin = prefs.GetFloat("COIN", 0.0f);
            prefs.Close();
            const int lastPass = mPassed.empty() ? 0 : *mPassed.rbegin();
            std::string anomaly;
            if (status != platform::PreferenceOpenStatus::Opened)
                anomaly = "the preference file did not open as it was";
            else if (level != 0 && !mPassed.count(level))
                anomaly = "LastLevel " + std::to_string(level) + " is no level a pass reported";
            else if (level < mLevel)
                anomaly =
                    "LastLevel went down from " + std::to_string(mLevel) + " to " + std::to_string(level);
            else if (level < lastPass - 1)
                anomaly = "LastLevel " + std::to_string(level) + " but level " + std::to_string(lastPass) +
                          " was passed";
            else if (!std::isfinite(coin) || coin < mCoin)
                anomaly = "COIN went from " + std::to_string(mCoin) + " to " + std::to_string(coin);
            if (!anomaly.empty()) {
                ++mFigures.progressAnomalies;
                ADD_FAILURE() << anomaly;
            }
            mLevel = std::max(mLevel, level);
            if (std::isfinite(coin)) mCoin = std::max(mCoin, coin);
        }

        std::string why;
        std::optional<std::set<std::string>> queued = Queued(&why);
        if (!queued) {
            ++mFigures.queueParseFailures;
            ADD_FAILURE() << "the queue file does not parse: " << why;
            return;
        }
        const std::multiset<std::string> delivered = Delivered();
        int missing = 0;
        for (const std::string& record : mMade)
            if (!delivered.count(record) && !queued->count(record) && mLost.insert(record).second) {
                if (++missing <= 3) ADD_FAILURE() << "lost: " << record.substr(0, 300);
            }
        mFigures.lost = static_cast<int>(mLost.size());
    }

    fs::path mRoot, mData;
    tools::CertificateFiles mCerts;
    std::unique_ptr<tools::TelemetryBackend> mBackend;
    std::vector<std::string> mSinks;
    std::set<std::string> mMade, mLost, mSetAside;
    std::set<int> mPassed;
    int mLevel = 0;
    float mCoin = 0.0f;
    Figures mFigures;
};

TEST_F(KillSoak, KillsAtRandomMomentsLoseNoProgressNoFileAndNoRecord) {
    const int kills = EnvInt("KNOTLESS_SOAK_KILLS", 30);
    const int seed = EnvInt("KNOTLESS_SOAK_SEED", 1);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_int_distribution<int> life(kShortestLife, kLongestLife);
    for (int kill = 1; kill <= kills; ++kill) {
        const pid_t pid = Spawn(kill, true);
        ASSERT_GT(pid, 0) << "cannot start " << kGame;
        const int lifetime = life(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(kill % 10 == 0 ? kLongLife : lifetime));
        ASSERT_TRUE(Kill(pid, kill));
        ++mFigures.kills;
        CheckAfterKill(kill);
    }

    // One more run, with nothing to play, delivers whatever is left.
    const int last = kills + 1;
    const pid_t pid = Spawn(last, false);
    ASSERT_GT(pid, 0);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(90);
    bool drained = false;
    while (!drained && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string why;
        std::optional<std::set<std::string>> queued = Queued(&why);
        ReadMade();
        const std::multiset<std::string> delivered = Delivered();
        drained = queued && queued->empty() && !mMade.empty();
        for (const std::string& record : mMade) drained = drained && delivered.count(record);
    }
    ASSERT_TRUE(Kill(pid, last));
    EXPECT_TRUE(drained) << "the last run did not deliver everything within 90 s";
    CheckAfterKill(last);

    // A delivery followed by another of the same record was in flight when its session was killed: each
    // one counts against the session that sent it.
    std::map<std::string, std::vector<int64_t>> senders;
    for (const auto& r : mBackend->Records())
        if (r.path != TamarindCore::OpenPath)
            senders[Key(r.path, json::parse(r.data))].push_back(r.currentSessionId);
    std::map<int64_t, int> doubledBySession, unlistedBySession;
    for (const auto& [record, sessions] : senders) {
        for (size_t i = 0; i + 1 < sessions.size(); ++i) {
            ++mFigures.doubled;
            ++doubledBySession[sessions[i]];
        }
        // A record goes to the record file just after the queue file: a kill in between leaves one record
        // that only the backend shows, made by the session killed then.
        if (!mMade.count(record)) {
            ++mFigures.unlisted;
            const json made = json::parse(record.substr(record.find(' ') + 1));
            ++unlistedBySession[made.value("session_id", int64_t{0})];
        }
    }
    for (const auto& [session, n] : unlistedBySession)
        mFigures.mostUnlistedInOneKill = std::max(mFigures.mostUnlistedInOneKill, n);
    for (const auto& [session, n] : doubledBySession)
        mFigures.mostDoubledInOneKill = std::max(mFigures.mostDoubledInOneKill, n);
    mFigures.recordsMade = static_cast<int>(mMade.size());
    mFigures.levelsPassed = mLevel;

    const Figures& f = mFigures;
    std::printf(
        "kill soak (seed %d): %d kills, %d levels passed, %d records made | integrity failures %d, progress "
        "anomalies %d, queue parse failures %d, files set aside %d, records lost %d, records doubled %d (at "
        "most "
        "%d in one kill), delivered but cut from the record file %d, temp files left %d\n",
        seed, f.kills, f.levelsPassed, f.recordsMade, f.integrityFailures, f.progressAnomalies,
        f.queueParseFailures, f.setAside, f.lost, f.doubled, f.mostDoubledInOneKill, f.unlisted,
        f.tempFilesLeft);
    EXPECT_EQ(f.integrityFailures, 0);
    EXPECT_EQ(f.progressAnomalies, 0);
    EXPECT_EQ(f.queueParseFailures, 0);
    EXPECT_EQ(f.setAside, 0);
    EXPECT_EQ(f.lost, 0);
    EXPECT_LE(f.mostDoubledInOneKill, 1) << "more than the one request in flight was sent again";
    EXPECT_LE(f.doubled, f.kills);
    EXPECT_LE(f.mostUnlistedInOneKill, 1) << "records the backend got that no session made";
    // A soak that never got past the start-up would prove nothing.
    EXPECT_GT(f.levelsPassed, 0);
    EXPECT_GT(f.recordsMade, f.kills);
}

}  // namespace
