// The telemetry core without a working backend: no address at all (records wait for one, quietly), or the
// address of a loopback port where nothing listens (every send is refused at once).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "TransportHarness.h"
#include "platform/files/DataFiles.h"
#include "platform/log/Log.h"
#include "telemetry/TransportRecords.h"
#include "telemetry/Utils.h"

namespace transport_test {
namespace {

using platform::LogCapture;

// A loopback port where nothing listens: every request is refused at once.
const char* const kRefused = "https://127.0.0.1:1";

class TransportCoreTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::Log::SetConsole(false); }
    void TearDown() override {
        Utils::SetFixedTimestamp(0);
        platform::Log::SetConsole(true);
    }
    std::string ReadData(const std::string& name) const {
        std::ifstream in(mFolder.Path() / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteData(const std::string& name, const std::string& text) const {
        std::ofstream(mFolder.Path() / name) << text;
    }
    std::vector<std::string> BrokenCopies(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(mFolder.Path()))
            if (e.path().filename().string().rfind(name + ".broken-", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }
    static std::string TypeOf(const TamarindRequest& r) {
        auto j = nlohmann::json::parse(r.data);
        return j.value("type", std::string()) +
               (j.contains("source") ? ":" + j["source"].get<std::string>() : "");
    }

    TempFolder mFolder;
};

TEST_F(TransportCoreTest, WithNoAddressTheGameStartsAtOnceAndRecordsWaitQuietlyOnDisk) {
    LogCapture log;
    std::vector<std::string> expected = {"", "coin:initial", "level_started"};  // "": the session record
    for (int frame = 0; frame < 600; frame += 50) expected.push_back("e" + std::to_string(frame));
    std::sort(expected.begin(), expected.end());
    {
        TransportRun run(mFolder.Path(), Settings("", ""));
        ASSERT_TRUE(run.RunUntilInGame(2));
        EXPECT_LT(run.world->Time().frame, 10) << "the start-up waited for a backend that does not exist";
        EXPECT_EQ(run.targetFrameRate, 60);
        EXPECT_TRUE(run.Core()->SdkIsReady());
        ASSERT_TRUE(run.RunUntilSent(2));
        // A while of play: records now and then, the window losing and regaining the focus, many frames in
        // which nothing may be tried.
        for (int frame = 0; frame < 600; ++frame) {
            if (frame % 50 == 0) Tamarind::Event("e" + std::to_string(frame), 1);
            if (frame == 300) run.host.OnFocus(false);
            if (frame == 310) run.host.OnFocus(true);
            run.Frame();
            ASSERT_EQ(run.Core()->InFlightCount(), 0u) << "frame " << frame << ": a send with no address";
        }
        for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;
        EXPECT_EQ(log.Count("will be retried"), 0);
        EXPECT_EQ(log.Count("records wait for a backend address"), 1);
        // Every record made is waiting, never tried, and in the queue file.
        std::vector<std::string> waiting;
        for (const TamarindRequest& r : run.Core()->FailedQueue()) {
            EXPECT_EQ(r.tryCount, 0) << TypeOf(r);
            waiting.push_back(TypeOf(r));
        }
        std::sort(waiting.begin(), waiting.end());
        EXPECT_EQ(waiting, expected);
        auto onDisk = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
        ASSERT_TRUE(onDisk.has_value());
        std::vector<std::string> stored;
        for (const TamarindRequest& r : onDisk->queue) stored.push_back(TypeOf(r));
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, expected);
        // Every record made went to the record sink, the open record first.
        ASSERT_GE(run.sunk.size(), 3u);
        EXPECT_EQ(run.sunk[0].first, "/v2/open");
        EXPECT_EQ(run.sunk[1].first, "/v2/event");
        EXPECT_EQ(run.sunk[2].first, "/v2/transaction");
    }

    // The next run without an address says it once again, and waits with the same records.
    log.Clear();
    TransportRun next(mFolder.Path(), Settings("", ""));
    ASSERT_TRUE(next.RunUntilSent(2));
    next.Frames(120);
    EXPECT_EQ(log.Count("records wait for a backend address"), 1);
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;
    EXPECT_EQ(next.Core()->FailedQueue().size(), expected.size() + 2) << "its own two records besides";
}

TEST_F(TransportCoreTest, BackoffDoublesUpToThirtyTwoSecondsThenStartsAgainFromOne) {
    int64_t now = 1'700'000'000'000;
    Utils::SetFixedTimestamp(now);
    TransportRun run(mFolder.Path(), Settings(kRefused, ""));
    ASSERT_TRUE(run.RunUntilSent(2));
    // Steps of 100 ms: a retry goes out in the first step where more than its back-off has passed.
    std::vector<int64_t> tries;
    int lastCount = 0;
    for (int step = 0; step < 1000 && tries.size() < 9; ++step) {
        for (const TamarindRequest& r : run.Core()->FailedQueue()) {
            if (TypeOf(r) != "level_started" || r.tryCount == lastCount) continue;
            lastCount = r.tryCount;
            tries.push_back(r.lastTryTS);
        }
        now += 100;
        Utils::SetFixedTimestamp(now);
        run.Frame();
    }
    ASSERT_EQ(tries.size(), 9u);
    const int64_t expectedGaps[] = {2100, 4100, 8100, 16100, 32100, 1100, 2100, 4100};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("after try " + std::to_string(i + 1));
        EXPECT_EQ(tries[i + 1] - tries[i], expectedGaps[i]);
    }
}

TEST_F(TransportCoreTest, AtMostAHundredRecordsWaitAndTheNewestBeyondThemAreDropped) {
    struct Case {
        const char* name;
        const char* baseUrl;
        int events;           // made after the game's first two records
        const char* dropped;  // the line that says so
        int lines;            // how often it is said
    };
    const Case cases[] = {
        {"refused, one too many", kRefused, 99, "100 requests already wait for retry; a /v2/event record", 1},
        {"no address, many too many", "", 150, "100 records already wait for a backend address", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Utils::SetFixedTimestamp(1'700'000'000'000);  // no back-off ends during the test
        LogCapture log;
        TransportRun run(folder.Path(), Settings(c.baseUrl, ""));
        ASSERT_TRUE(run.RunUntilSent(2));
        ASSERT_EQ(run.Core()->FailedQueue().size(), 2u);
        for (int i = 0; i < c.events; ++i) {
            Tamarind::Event("e" + std::to_string(i), 1);
            if (i % 10 == 0) run.Frame();
        }
        ASSERT_TRUE(run.RunUntilSent(2));
        EXPECT_EQ(run.Core()->FailedQueue().size(), 100u);
        EXPECT_EQ(log.Count(c.dropped), c.lines);
        // The oldest are kept, in memory and in the queue file alike.
        EXPECT_EQ(TypeOf(run.Core()->FailedQueue().back()), "e97");
        std::ifstream in(folder.Path() / TamarindCore::QueueFileName());
        auto onDisk = QueueDataFromJsonText(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(onDisk.has_value());
        ASSERT_EQ(onDisk->queue.size(), 100u);
        EXPECT_EQ(TypeOf(onDisk->queue.back()), "e97");
    }
}

TEST_F(TransportCoreTest, RebuildingOnTheFirstFrameAndOnFocusGainQueuesEachSavedRequestOnce) {
    Utils::SetFixedTimestamp(1'700'000'000'000);
    QueueData saved;
    for (const char* type : {"a", "b", "c"})
        saved.queue.push_back(TamarindRequest("/v2/event", std::string("{\"type\":\"") + type + "\"}"));
    const std::string text = ToJsonText(saved);
    WriteData(TamarindCore::QueueFileName(), text);

    TransportRun run(mFolder.Path(), Settings("", ""));
    run.Frame();             // the core's first frame rebuilds the retry list
    run.host.OnFocus(true);  // and the window gains focus right after start
    run.host.OnFocus(true);  // a repeated event changes nothing
    ASSERT_TRUE(run.RunUntilSent(2));
    std::map<std::string, int> count;
    for (const TamarindRequest& r : run.Core()->FailedQueue()) ++count[TypeOf(r)];
    EXPECT_EQ(count["a"], 1);
    EXPECT_EQ(count["b"], 1);
    EXPECT_EQ(count["c"], 1);
    EXPECT_EQ(count["level_started"], 1);
    // The file holds every record not yet delivered, the saved ones and those made since: a kill now loses
    // nothing.
    {
        auto onDisk = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
        ASSERT_TRUE(onDisk.has_value());
        std::map<std::string, int> stored;
        for (const TamarindRequest& r : onDisk->queue) ++stored[TypeOf(r)];
        EXPECT_EQ(stored, (std::map<std::string, int>{
                              {"a", 1}, {"b", 1}, {"c", 1}, {"coin:initial", 1}, {"level_started", 1}}));
    }

    run.host.OnFocus(false);
    auto written = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
    ASSERT_TRUE(written.has_value());
    count.clear();
    for (const TamarindRequest& r : written->queue) ++count[TypeOf(r)];
    EXPECT_EQ(count["a"], 1);
    EXPECT_EQ(count["coin:initial"], 1);
    EXPECT_EQ(count[""], 1);  // the session record
    EXPECT_TRUE(run.Core()->FailedQueue().empty());
    // Gaining the focus again brings the saved requests back, once.
    run.host.OnFocus(true);
    EXPECT_EQ(run.Core()->FailedQueue().size(), written->queue.size());
}

// The queue file keeps each record's tries, so a restart goes on with its back-off rather than from the
// start.
TEST_F(TransportCoreTest, TheQueueFileKeepsEachRecordsTriesAcrossARestart) {
    int64_t now = 1'700'000'000'000;
    Utils::SetFixedTimestamp(now);
    TransportRun run(mFolder.Path(), Settings(kRefused, ""));
    ASSERT_TRUE(run.RunUntilSent(2));
    int tries = 0;
    for (int step = 0; step < 200 && tries < 3; ++step) {
        now += 100;
        Utils::SetFixedTimestamp(now);
        run.Frame();
        for (const TamarindRequest& r : run.Core()->FailedQueue())
            if (TypeOf(r) == "level_started") tries = r.tryCount;
    }
    ASSERT_GE(tries, 3);
    run.host.OnQuit();
    auto written = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
    ASSERT_TRUE(written.has_value());
    bool found = false;
    for (const TamarindRequest& r : written->queue) {
        if (TypeOf(r) != "level_started") continue;
        found = true;
        EXPECT_EQ(r.tryCount, tries);
        EXPECT_GT(r.lastTryTS, 0);
    }
    EXPECT_TRUE(found);
}

TEST_F(TransportCoreTest, QuittingInTheBackgroundKeepsWhatTheFocusLossSavedAndWhatCameSince) {
    Utils::SetFixedTimestamp(1'700'000'000'000);
    TransportRun run(mFolder.Path(), Settings("", ""));
    ASSERT_TRUE(run.RunUntilSent(2));
    run.host.OnFocus(false);
    Tamarind::Event("after_focus_loss", 1);  // a desktop game goes on running in the background
    ASSERT_TRUE(run.RunUntilSent(2));
    run.host.OnQuit();
    auto written = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
    ASSERT_TRUE(written.has_value());
    std::vector<std::string> types;
    for (const TamarindRequest& r : written->queue) types.push_back(TypeOf(r));
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"", "after_focus_loss", "coin:initial", "level_started"}));
}

TEST_F(TransportCoreTest, FilesThatDoNotParseAreLoggedSetAsideAndIgnored) {
    struct Case {
        const char* file;
        std::string text;
    };
    // Nested far deeper than copying or writing a value can recurse through: refused while parsing.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const Case cases[] = {
        {TamarindCore::REMOTE_CONFIG_FILE, "{not json"},
        {TamarindCore::REMOTE_CONFIG_FILE, "{\"tag\":\"t\",\"data\":" + deep + "}"},
        {TamarindCore::QUEUE_DATA_FILE, "[]"},
        {TamarindCore::QUEUE_DATA_FILE, "{\"queue\":" + deep + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.text.substr(0, 40));
        TempFolder folder;
        const std::string name =
            std::string(c.file) == TamarindCore::QUEUE_DATA_FILE ? TamarindCore::QueueFileName() : c.file;
        std::ofstream(folder.Path() / name) << c.text;
        LogCapture log;
        TransportRun run(folder.Path(), Settings("", ""));
        ASSERT_TRUE(run.RunUntilInGame(2));
        EXPECT_TRUE(log.ContainsError(name + " cannot be read")) << name;
        int broken = 0;
        for (const auto& e : fs::directory_iterator(folder.Path())) {
            if (e.path().filename().string().rfind(name + ".broken-", 0) != 0) continue;
            ++broken;
            std::ifstream in(e.path());
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(kept, c.text);
        }
        EXPECT_EQ(broken, 1);
        EXPECT_EQ(RemoteConfig::GetInstance().GetInt("repeat_last_level", 20), 20);
    }
}

TEST_F(TransportCoreTest, BadQueueEntriesAreSkippedOneByOneAndAddressesBecomeEndpointPaths) {
    Utils::SetFixedTimestamp(1'700'000'000'000);
    // Good entries around bad ones; an address of another host keeps only its endpoint path, so it goes to
    // the configured backend and nowhere else; try counts from outside are held in range.
    WriteData(
        TamarindCore::QueueFileName(),
        R"({"queue":[{"url":"/v2/event","data":"{\"type\":\"a\"}","tryCount":-2147483648},)"
        R"({"url":5},"not a request",)"
        R"({"url":"https://elsewhere.example/v2/event","data":"{\"type\":\"b\"}","tryCount":2147483647},)"
        R"({"url":"/v2/unknown","data":"{}"},)"
        R"({"url":"/v2/transaction","data":"{\"type\":\"c\"}","tryCount":-1}]})");
    LogCapture log;
    TransportRun run(mFolder.Path(), Settings(kRefused, ""));
    run.Frame();
    EXPECT_TRUE(BrokenCopies(TamarindCore::QueueFileName()).empty()) << "the good records are not set aside";
    EXPECT_EQ(log.Count("3 entries of TAMARIND_DATA_QUEUE_custom_events are not requests"), 1);
    ASSERT_TRUE(run.RunUntilSent(2));
    std::map<std::string, std::string> urls;
    for (const TamarindRequest& r : run.Core()->FailedQueue()) {
        urls[TypeOf(r)] = r.url;
        EXPECT_GE(r.tryCount, 1) << TypeOf(r);
    }
    EXPECT_EQ(urls["a"], "/v2/event");
    EXPECT_EQ(urls["b"], "/v2/event");
    EXPECT_EQ(urls["c"], "/v2/transaction");
    // Their back-off is one of the six steps whatever the count said.
    for (int count : {-2147483647 - 1, -7, -1, 0, 5, 2147483647}) {
        const int64_t backoff = TamarindCore::BackoffMilliseconds(count);
        EXPECT_TRUE(backoff >= 1000 && backoff <= 32000) << count;
    }
}

TEST_F(TransportCoreTest, EveryRecordIsOnDiskBeforeItIsSentSoAKillLosesNothing) {
    // A child makes records and is killed at once, before any focus loss or quit could save them.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Utils::SetFixedTimestamp(1'700'000'000'000);
        TransportRun run(mFolder.Path(), Settings("", ""));
        run.RunUntilSent(2);
        Tamarind::Event("made_before_the_kill", 1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto onDisk = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
    ASSERT_TRUE(onDisk.has_value());
    std::vector<std::string> types;
    for (const TamarindRequest& r : onDisk->queue) types.push_back(TypeOf(r));
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"coin:initial", "level_started", "made_before_the_kill"}));
}

TEST_F(TransportCoreTest, ReadsTheSettingsAndSaysWhatIsWrongWithThem) {
    struct Case {
        const char* json;
        bool ok;
        const char* errorPart;
    };
    const Case cases[] = {
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"https://h:1","CaFile":"ca.pem"}})",
         true, ""},
        {R"({"TamarindSettings":{"GameID":"g"},"Other":1})", true, ""},
        {R"({"Attribution":{}})", false, "no TamarindSettings"},
        {R"({"TamarindSettings":{"GameID":7}})", false, "GameID"},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://example.com"}})", false,
         "plain http is only for loopback addresses"},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://127.0.0.1.example.com"}})",
         false, "plain http"},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://localhost.example.com:80"}})",
         false, "plain http"},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://127.0.0.1:8080"}})", true,
         ""},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://[::1]:8080"}})", true, ""},
        // No host at all, or an unclosed bracket: nothing to call loopback.
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://"}})", false, "plain http"},
        {R"({"TamarindSettings":{"GameID":"g","GameSecret":"s","BaseUrl":"http://[::1"}})", false,
         "plain http"},
        {R"({"TamarindSettings":[]})", false, "TamarindSettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        auto s = ReadTamarindSettings(nlohmann::json::parse(c.json), &error);
        EXPECT_EQ(s.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
    // A secret given as a number: the error names the member, never its value.
    std::string error;
    EXPECT_FALSE(ReadTamarindSettings(
        nlohmann::json::parse(R"({"TamarindSettings":{"GameSecret":918273645}})"), &error));
    EXPECT_NE(error.find("GameSecret"), std::string::npos) << error;
    EXPECT_EQ(error.find("918273645"), std::string::npos) << error;
    auto full = ReadTamarindSettings(nlohmann::json::parse(cases[0].json));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->BaseUrl, "https://h:1");
    EXPECT_EQ(full->CaFile, "ca.pem");
}

TEST_F(TransportCoreTest, MissingSettingsAreLoggedByNameAndTheGameStillStarts) {
    struct Case {
        nlohmann::json settings;
        const char* error;
    };
    const Case cases[] = {
        {nlohmann::json::object(), "the TamarindSettings data is missing"},
        {Settings("", "", "", "x"), "TamarindSettings has no GameID"},
        {Settings("", "", "", ""), "TamarindSettings has no GameID and GameSecret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempFolder folder;
        LogCapture log;
        TransportRun run(folder.Path(), c.settings);
        ASSERT_TRUE(run.RunUntilInGame(2));
        EXPECT_TRUE(log.ContainsError(c.error));
    }
}

TEST_F(TransportCoreTest, AProcessKilledWhileSavingLeavesAQueueFileThatParses) {
    // A full retry list of large records, so a save takes long enough for the kill to land inside one.
    QueueData saved;
    for (int i = 0; i < 100; ++i)
        saved.queue.push_back(TamarindRequest(
            "https://h/v2/event",
            "{\"type\":\"e" + std::to_string(i) + "\",\"pad\":\"" + std::string(4000, 'x') + "\"}"));
    WriteData(TamarindCore::QueueFileName(), ToJsonText(saved));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The core's own save path, over and over: read the file back, save it again.
            Utils::SetFixedTimestamp(1'700'000'000'000);
            TransportRun run(mFolder.Path(), Settings("", ""));
            run.Frame();
            for (;;) {
                run.Core()->SaveQueues();
                run.Core()->RebuildQueue();
            }
        }
        ::usleep(50'000 + 20'000 * round);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string why;
        auto read = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()), &why);
        ASSERT_TRUE(read.has_value()) << why;
        EXPECT_GE(read->queue.size(), 100u);
    }
}

}  // namespace
}  // namespace transport_test
