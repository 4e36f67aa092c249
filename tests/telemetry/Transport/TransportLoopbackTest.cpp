// The telemetry transport against the local test backend on loopback, over HTTPS with certificates made for
// each test.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "SilentServer.h"
#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "TransportHarness.h"
#include "platform/crypto/Hmac.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Widgets.h"
#include "telemetry/TransportRecords.h"
#include "telemetry/Utils.h"

namespace transport_test {
namespace {

using platform::LogCapture;

// Given to the backend options and, through SettingsFor, to each run, so both ends of the
// signature use the same pair. The first test also searches the log for the secret.
const char* const kGameId = "knotless-test";
const char* const kSecret = "s3cret!";

// Holds what a test's runs share: a certificate folder, a data folder and at most one backend at a
// time. Tests that need a fresh start for each case make their own TempFolder instead of using
// mData, because a second run on the same folder counts as the next start of the game.
class TransportLoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Log::SetConsole(false);
        std::string error;
        ASSERT_TRUE(tools::GenerateTestCertificates(mCerts.Path(), "transport", &mTrusted, &error)) << error;
    }
    void TearDown() override {
        // The fixed timestamp is set through a static call, so it would outlast the test that set
        // it and shift the times seen by the next one.
        Utils::SetFixedTimestamp(0);
        mBackend.reset();
        platform::Log::SetConsole(true);
    }

    // Starts a backend that presents the trusted certificate and keeps it in mBackend. A second
    // call destroys the previous backend, so references to it end there, and its records go with
    // it. That is why tests with several cases call this again inside the loop: each case then
    // counts from zero.
    tools::TelemetryBackend& Backend(int port = 0, std::string openResponse = {},
                                     std::function<void(const tools::ReceivedRecord&)> onAccepted = {}) {
        tools::BackendOptions o;
        o.onAccepted = std::move(onAccepted);
        o.port = port;
        o.gameId = kGameId;
        o.gameSecret = kSecret;
        o.certificate = mTrusted.certificate;
        o.privateKey = mTrusted.privateKey;
        o.openResponseJson = std::move(openResponse);
        mBackend = std::make_unique<tools::TelemetryBackend>(o);
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_TRUE(mBackend->Start(&error)) << error;
        return *mBackend;
    }
    nlohmann::json SettingsFor(const std::string& baseUrl) const {
        // The client gets the file of the authority, not the backend's own certificate, so the
        // connection depends on the chain being verified.
        return Settings(baseUrl, mTrusted.authority.string(), kGameId, kSecret);
    }
    // A file that does not exist reads as an empty string, so a caller that expects content fails
    // at its own comparison.
    std::string ReadData(const std::string& name) const {
        std::ifstream in(mData.Path() / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The records the backend accepted at a path, parsed.
    std::vector<nlohmann::json> Accepted(const std::string& path) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : mBackend->RecordsAt(path)) out.push_back(nlohmann::json::parse(r.data));
        return out;
    }
    // A missing field becomes an empty string, so an event without a source still gets a label:
    // level_started gives "level_started:", while the start-up transaction gives "coin:initial".
    static std::string Label(const nlohmann::json& record) {
        return record.value("type", std::string()) + ":" + record.value("source", std::string());
    }

    TempFolder mCerts, mData;
    tools::CertificateFiles mTrusted;
    std::unique_ptr<tools::TelemetryBackend> mBackend;
};

TEST_F(TransportLoopbackTest, ASessionArrivesSignedInItsEnvelope) {
    LogCapture log;
    tools::TelemetryBackend& backend = Backend();
    {
        TransportRun run(mData.Path(), SettingsFor(backend.BaseUrl()));
        ASSERT_TRUE(run.RunUntilSent());
        // Losing focus closes the session and has to deliver its record before the call returns:
        // the checks on the queue and on the requests in flight follow without another frame in
        // between.
        run.host.OnFocus(false);
        EXPECT_TRUE(run.Core()->Queue().empty());
        EXPECT_EQ(run.Core()->InFlightCount(), 0u);
    }
    // The streamed message is evaluated just when the check fails, so element 0 is not read from
    // an empty list.
    EXPECT_TRUE(backend.Refusals().empty()) << backend.Refusals()[0].reason;
    auto open = Accepted("/v2/open");
    auto events = Accepted("/v2/event");
    auto transactions = Accepted("/v2/transaction");
    auto sessions = Accepted("/v2/session");
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(transactions.size(), 1u);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(open[0]["is_old_user"], false);
    EXPECT_EQ(open[0]["gdpr_supported"], true);
    EXPECT_EQ(events[0]["type"], "level_started");
    EXPECT_EQ(events[0]["level"], 1);
    EXPECT_EQ(transactions[0]["source"], "initial");
    // The probe passes 1, 0 and 100 to Transaction; the 0 is the value that arrives as the amount.
    EXPECT_EQ(transactions[0]["amount"], 0);
    EXPECT_FALSE(events[0]["idfv"].get<std::string>().empty());
    EXPECT_EQ(events[0]["sdk_version"], "1.1.3");
    // The session record: its id is its start, it ended at the focus loss, and it is the one the game's
    // records and every envelope were sent in.
    const nlohmann::json& s = sessions[0];
    EXPECT_EQ(s["session_id"], s["start_time"]);
    EXPECT_GE(s["end_time"].get<int64_t>(), s["start_time"].get<int64_t>());
    EXPECT_EQ(events[0]["session_id"], s["session_id"]);
    for (const auto& r : backend.Records())
        EXPECT_EQ(r.currentSessionId, s["session_id"].get<int64_t>()) << r.path;
    // Each body is exactly the envelope, and its signature (checked by the backend) is over these bytes.
    for (const auto& r : backend.Records()) {
        // Parsed as ordered_json to keep the order of the keys as sent. The plain json type sorts
        // them, which would put "current_session_id" before "data" whatever the body said.
        nlohmann::ordered_json envelope = nlohmann::ordered_json::parse(r.body);
        ASSERT_EQ(envelope.size(), 2u);
        EXPECT_EQ(envelope.begin().key(), "data");
        EXPECT_EQ(std::next(envelope.begin()).key(), "current_session_id");
    }
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
}

TEST_F(TransportLoopbackTest, RecordsQueuedWhileTheBackendIsDownArriveOnceAndInOrderWhenItReturns) {
    // The backend is started once just to obtain a port and then stopped, so the run has a
    // well-formed address where nothing answers. The same object is started again later for the
    // delivery.
    int port = Backend().Port();
    mBackend->Stop();
    TransportRun run(mData.Path(), SettingsFor("https://127.0.0.1:" + std::to_string(port)));
    // This succeeds although nothing was delivered: RunUntilSent waits for the queue and the
    // requests in flight, and leaves the failed queue out of its condition.
    ASSERT_TRUE(run.RunUntilSent());
    for (int i = 1; i <= 5; ++i) Tamarind::Event("e" + std::to_string(i), 1);
    ASSERT_TRUE(run.RunUntilSent());
    // Seven are the probe's event and transaction plus e1 to e5. The open request failed as well
    // but is not kept for a retry.
    ASSERT_EQ(run.Core()->FailedQueue().size(), 7u);

    ASSERT_TRUE(mBackend->Start());
    // Far enough on that every back-off has passed, so all go out together and their order is the test.
    Utils::SetFixedTimestamp(Utils::Timestamp() + 60'000);
    ASSERT_TRUE(
        run.RunUntil([&] { return run.Core()->FailedQueue().empty() && run.Core()->InFlightCount() == 0; }));
    // Extra frames give a record sent twice the time to arrive, so that it would show up in the
    // order below.
    run.Frames(30);
    std::vector<std::string> order;
    for (const auto& r : mBackend->Records())
        order.push_back(r.path + " " + Label(nlohmann::json::parse(r.data)));
    EXPECT_EQ(order, (std::vector<std::string>{"/v2/event level_started:", "/v2/transaction coin:initial",
                                               "/v2/event e1:", "/v2/event e2:", "/v2/event e3:",
                                               "/v2/event e4:", "/v2/event e5:"}));
}

TEST_F(TransportLoopbackTest, RecordsUnsentAtFocusLossAreInTheQueueFileAndSentAfterARestart) {
    int port = Backend().Port();
    mBackend->Stop();
    const auto settings = SettingsFor("https://127.0.0.1:" + std::to_string(port));
    {
        // The first run lives in its own block so that its host and world are gone before the file
        // is read and before the second run starts on the same folder.
        TransportRun first(mData.Path(), settings);
        ASSERT_TRUE(first.RunUntilSent());
        first.host.OnFocus(false);
    }
    auto saved = QueueDataFromJsonText(ReadData(TamarindCore::QueueFileName()));
    ASSERT_TRUE(saved.has_value());
    std::vector<std::string> paths;
    // The port is picked at run time, so just the part from "/v2/" onward is compared. The session
    // record comes last because the focus loss created it after the two game records.
    for (const auto& r : saved->queue) paths.push_back(r.url.substr(r.url.find("/v2/")));
    EXPECT_EQ(paths, (std::vector<std::string>{"/v2/event", "/v2/transaction", "/v2/session"}));

    // Restarted at once, well within the back-off of the saved requests: a new start sends them all the same.
    ASSERT_TRUE(mBackend->Start());
    TransportRun second(mData.Path(), settings);
    second.Frame();
    second.host.OnFocus(true);  // the window gains focus right after start: the file must not be sent twice
    // The session record was saved last, so its arrival is the sign to start counting. The second
    // run does not lose focus before the counts, so the one session expected is that of the first
    // run.
    ASSERT_TRUE(second.RunUntil([&] { return mBackend->RecordsAt("/v2/session").size() == 1; }));
    second.Frames(60);
    EXPECT_EQ(Accepted("/v2/event").size(), 2u);  // one from each run
    EXPECT_EQ(Accepted("/v2/transaction").size(), 2u);
    EXPECT_EQ(Accepted("/v2/session").size(), 1u);
    EXPECT_TRUE(second.Core()->FailedQueue().empty());
}

TEST_F(TransportLoopbackTest, RecordsMadeWithNoAddressAreDeliveredOnceByTheNextRunThatHasOne) {
    enum class End { FocusLost, Quit, Nothing };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"focus lost", End::FocusLost}, {"quit", End::Quit}, {"no goodbye, as at a kill", End::Nothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        // Two runs with no address, then one with the backend's: every record the first two made (the open
        // handshake aside, which is never kept) arrives once.
        std::multiset<std::string> made;
        // Both runs use the same folder, so the second has to keep what the first left there while
        // adding its own records.
        for (int run = 0; run < 2; ++run) {
            LogCapture log;
            TransportRun quiet(data.Path(), SettingsFor(""));
            ASSERT_TRUE(quiet.RunUntilSent());
            Tamarind::Event("made_with_no_address_" + std::to_string(run), 1);
            // In the case without a goodbye, these frames are the last chance for the event to
            // reach the disk, since neither OnFocus nor OnQuit is called.
            quiet.Frames(30);
            if (c.end == End::FocusLost) quiet.host.OnFocus(false);
            if (c.end == End::Quit) quiet.host.OnQuit();
            for (const auto& [path, json] : quiet.sunk)
                if (path != "/v2/open") made.insert(path + " " + json);
            // The capture is made anew for each run, so this asks for one notice per run and not
            // one per record.
            EXPECT_EQ(log.Count("records wait for a backend address"), 1);
            for (const auto& line : log.Lines())
                EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;
        }
        tools::TelemetryBackend& backend = Backend();
        std::multiset<std::string> own;
        {
            TransportRun second(data.Path(), SettingsFor(backend.BaseUrl()));
            ASSERT_TRUE(second.RunUntilSent());
            // RunUntilSent ignores failed requests, so the failed queue is waited for separately
            // before the deliveries are compared.
            ASSERT_TRUE(second.RunUntil(
                [&] { return second.Core()->FailedQueue().empty() && second.Core()->InFlightCount() == 0; }));
            second.Frames(60);
            // The delivering run starts the game too and reports its own event and transaction.
            // They are collected here and added to the expected set, or the comparison would see
            // them as surplus.
            for (const auto& [path, json] : second.sunk)
                if (path != "/v2/open") own.insert(path + " " + json);
        }
        std::multiset<std::string> delivered;
        for (const auto& r : backend.Records())
            if (r.path != "/v2/open") delivered.insert(r.path + " " + r.data);
        std::multiset<std::string> expected = made;
        expected.insert(own.begin(), own.end());
        EXPECT_EQ(delivered, expected);
        // Equality with the expected set would still hold if a record had been both made and
        // delivered twice, so each one is also required to be unique.
        for (const auto& record : delivered) EXPECT_EQ(delivered.count(record), 1u) << record;
        // Delivered records leave the file.
        std::ifstream in(data.Path() / TamarindCore::QueueFileName());
        auto onDisk = QueueDataFromJsonText(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_TRUE(onDisk->queue.empty()) << onDisk->queue.size() << " delivered records still on disk";
    }
}

TEST_F(TransportLoopbackTest, ARecordIsSentOnlyOnceTheDeliveryOfTheOneBeforeIsOnDisk) {
    // As each record arrives, the queue file may still hold that record (its answer is not back yet) but no
    // record delivered before it: a kill at any moment then sends at most one record a second time.
    std::mutex mutex;
    std::set<std::string> accepted;
    std::vector<std::string> stale;
    const fs::path queueFile = mData.Path() / TamarindCore::QueueFileName();
    auto onAccepted = [&](const tools::ReceivedRecord& r) {
        // The open handshake is not kept in the queue file, so it has no part in this test.
        if (r.path == "/v2/open") return;
        std::ifstream in(queueFile);
        std::optional<QueueData> onDisk =
            QueueDataFromJsonText(std::string(std::istreambuf_iterator<char>(in), {}));
        // The callback runs while the test body is driving frames, so the two containers it shares
        // with the body are guarded. The body takes the same lock before it reads them.
        std::lock_guard<std::mutex> lock(mutex);
        if (onDisk)
            for (const TamarindRequest& q : onDisk->queue)
                if (accepted.count(q.url + " " + q.data)) stale.push_back(q.data);
        accepted.insert(r.path + " " + r.data);
    };
    tools::TelemetryBackend& backend = Backend(0, {}, onAccepted);
    TransportRun run(mData.Path(), SettingsFor(backend.BaseUrl()));
    ASSERT_TRUE(run.RunUntilSent());
    for (int i = 0; i < 30; ++i) Tamarind::Event("burst" + std::to_string(i), 1);
    ASSERT_TRUE(run.RunUntil([&] {
        return run.Core()->Queue().empty() && run.Core()->FailedQueue().empty() &&
               run.Core()->InFlightCount() == 0;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    // 30 burst events plus the probe's event and transaction make 32; the open request was left
    // out by the callback.
    EXPECT_EQ(accepted.size(), 32u);
    EXPECT_TRUE(stale.empty()) << stale.size()
                               << " records delivered before another arrived were still on disk, "
                               << "the first: " << stale[0];
}

TEST_F(TransportLoopbackTest, ASilentBackendLetsTheGameStartAfterFiveSecondsWithWhatItHas) {
    struct Case {
        const char* name;
        const char* cache;  // the configuration cached by a previous run, or null on a first run
        int repeatLastLevel;
        const char* tag;
    };
    // On a first run there is no value for repeat_last_level, so the expected 20 is the fallback
    // passed to GetInt below. The cached case expects 7, which differs from that fallback and so
    // must come from the file.
    const Case cases[] = {
        {"first run", nullptr, 20, "NOT_TAGGED"},
        {"cached", R"({"tag":"cohort_b","data":{"keys":["repeat_last_level"],"values":["7"]}})", 7,
         "cohort_b"},
    };
    tools::SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        // The temporary stream closes at the end of the statement, so the cache is complete on
        // disk before the run is constructed.
        if (c.cache) std::ofstream(data.Path() / TamarindCore::REMOTE_CONFIG_FILE) << c.cache;
        // Unpaced frames: the wait counts the world's real-time clock, whatever the wall clock does.
        TransportRun run(data.Path(), SettingsFor("https://127.0.0.1:" + std::to_string(silent.Port())),
                         false);
        // The limit of 5 is in wall-clock seconds, while the wait is in world time. Five world
        // seconds are 300 frames of 1/60 s, and at 300 microseconds of sleep per frame that is
        // about 0.09 s of sleeping, so the limit leaves ample room.
        ASSERT_TRUE(run.RunUntilInGame(5));
        const double started = run.world->Time().realTime;
        EXPECT_GE(started, 5.0);
        // The margin of 0.2 s is 12 frames, enough for the scene change after the wait has run
        // out.
        EXPECT_LT(started, 5.2);
        EXPECT_EQ(RemoteConfig::GetInstance().GetInt("repeat_last_level", 20), c.repeatLastLevel);
        EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), c.tag);
        EXPECT_EQ(run.Core()->GetCurrentSession().user_tag, c.tag);
    }
}

TEST_F(TransportLoopbackTest, AnOpenAnswerThatIsNotAnOpenResponseIsIgnored) {
    const char* cache = R"({"tag":"cached","data":{"keys":["tap_hold"],"values":["true"]}})";
    for (tools::BackendFault fault : {tools::BackendFault::ServerError, tools::BackendFault::Garbage}) {
        SCOPED_TRACE(tools::FaultName(fault));
        TempFolder data;
        std::ofstream(data.Path() / TamarindCore::REMOTE_CONFIG_FILE) << cache;
        tools::TelemetryBackend& backend = Backend();
        backend.SetFault(fault);
        TransportRun run(data.Path(), SettingsFor(backend.BaseUrl()));
        ASSERT_TRUE(run.RunUntilInGame());
        // A backend that does not answer holds the start for five seconds, so staying below four
        // shows that the error answer itself ended the wait.
        EXPECT_LT(run.world->Time().realTime, 4.0) << "an answered open request must not hold the start-up";
        // The fallback is false, so true can come just from the cached configuration: the bad
        // answer neither replaced nor cleared it.
        EXPECT_TRUE(RemoteConfig::GetInstance().GetBool("tap_hold", false));
        EXPECT_EQ(RemoteConfig::GetInstance().GetTag(), "cached");
    }
}

TEST_F(TransportLoopbackTest, ABackendWithAnUntrustedCertificateIsRefused) {
    TempFolder otherFolder;
    tools::CertificateFiles other;
    // This certificate comes from a separate generation with its own authority, while the run
    // below is still configured with the fixture's authority.
    ASSERT_TRUE(tools::GenerateTestCertificates(otherFolder.Path(), "impostor", &other, nullptr));
    tools::BackendOptions o;
    o.gameId = kGameId;
    o.gameSecret = kSecret;
    o.certificate = other.certificate;
    o.privateKey = other.privateKey;
    tools::TelemetryBackend impostor(o);
    ASSERT_TRUE(impostor.Start());
    LogCapture log;
    TransportRun run(mData.Path(), SettingsFor(impostor.BaseUrl()));
    ASSERT_TRUE(run.RunUntilSent());
    EXPECT_TRUE(log.ContainsError("Request Error")) << "the open request went through";
    EXPECT_TRUE(log.Contains("certificate"));
    // The client gives up during the TLS handshake, so the backend does not get to see a request.
    EXPECT_EQ(impostor.RequestCount(), 0);
    // The probe's event and transaction stay for a retry. A refused certificate is treated like
    // another failed request and does not lose records.
    EXPECT_EQ(run.Core()->FailedQueue().size(), 2u);
}

TEST_F(TransportLoopbackTest, ConsentIsAskedWhenTheBackendWantsItAndTheAnswerIsSent) {
    // remote_config_json is a string that itself contains JSON. The test later expects the cache
    // file to hold exactly that text, so it must be stored as received and not written out again
    // from parsed values.
    nlohmann::ordered_json answer = {
        {"consent_required", true},
        {"gdpr_body_text", "May we count your moves?"},
        {"consent_status", true},
        {"gdpr_option_1", "Ads"},
        {"remote_config_json", R"({"tag":"fresh","data":{"keys":["gift_experience"],"values":["15"]}})"}};
    tools::TelemetryBackend& backend = Backend(0, answer.dump());
    TransportRun run(mData.Path(), SettingsFor(backend.BaseUrl()));
    // Waits for the SDK and not for the game scene, because the start-up scene has to stay until
    // the player answers. The ten frames after it give a premature start the time to happen.
    ASSERT_TRUE(run.RunUntil([&] { return run.Core() && run.Core()->SdkIsReady(); }));
    run.Frames(10);
    EXPECT_EQ(run.world->CurrentScene(), 0) << "the game started without the player's consent";
    TamarindUI* screen = run.Screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(run.world->Find("Canvas/ConsentView")->ActiveSelf());
    EXPECT_FALSE(run.world->Find("Canvas/LoaderView")->ActiveSelf());
    EXPECT_EQ(run.world->Find("Canvas/ConsentView/BodyText")->GetComponent<platform::Text>()->text,
              "May we count your moves?");
    EXPECT_EQ(screen->ConsentOptions[0], "Ads");
    EXPECT_TRUE(Tamarind::UserGDPRConsent());
    EXPECT_EQ(RemoteConfig::GetInstance().GetInt("gift_experience", 10), 15);
    EXPECT_EQ(ReadData(TamarindCore::REMOTE_CONFIG_FILE), answer["remote_config_json"].get<std::string>());

    // The script's "click ConsentAcceptButton".
    EXPECT_EQ(platform::UiClick(*run.world, TamarindUI::ConsentAcceptButtonName),
              platform::UiClickResult::Clicked);
    // RunUntilSent first waits for scene 1, so this also shows that the click lets the game start.
    ASSERT_TRUE(run.RunUntilSent());
    auto consent = Accepted("/v2/gdpr");
    ASSERT_EQ(consent.size(), 1u);
    EXPECT_EQ(consent[0]["gdpr_ad_consent"], true);
    EXPECT_EQ(consent[0]["gdpr_analytics_consent"], true);
    EXPECT_EQ(consent[0]["gdpr_privacy_consent"], true);
    EXPECT_EQ(consent[0]["idfv"], run.host.Device().DeviceIdentifier());
    EXPECT_EQ(consent[0]["user_tag"], "fresh");
}

TEST_F(TransportLoopbackTest, RequestsFailedByTheBackendAreRetriedUntilItAccepts) {
    tools::TelemetryBackend& backend = Backend();
    TransportRun run(mData.Path(), SettingsFor(backend.BaseUrl()));
    // The game starts while the backend still works, so the open request and the start-up are not
    // affected by the faults that follow.
    ASSERT_TRUE(run.RunUntilInGame());
    for (tools::BackendFault fault : {tools::BackendFault::ServerError, tools::BackendFault::Drop}) {
        SCOPED_TRACE(tools::FaultName(fault));
        backend.SetFault(fault);
        Tamarind::Event(std::string("during_") + tools::FaultName(fault), 1);
        ASSERT_TRUE(run.RunUntilSent());
        // The event is expected to be kept after its first failed attempt. Nothing drains the
        // failed queue between the two faults, so both events are waiting when the backend
        // recovers.
        EXPECT_FALSE(run.Core()->FailedQueue().empty());
    }
    backend.SetFault(tools::BackendFault::None);
    Utils::SetFixedTimestamp(Utils::Timestamp() + 60'000);
    ASSERT_TRUE(
        run.RunUntil([&] { return run.Core()->FailedQueue().empty() && run.Core()->InFlightCount() == 0; }));
    std::map<std::string, int> seen;
    // Counts arrivals by type. A type that did not arrive reads as 0 from the map, and one
    // delivered again by a retry reads as 2, so the checks for 1 catch both loss and repetition.
    for (const auto& e : Accepted("/v2/event")) ++seen[e["type"]];
    EXPECT_EQ(seen["during_500"], 1);
    EXPECT_EQ(seen["during_drop"], 1);
}

}  // namespace
}  // namespace transport_test
