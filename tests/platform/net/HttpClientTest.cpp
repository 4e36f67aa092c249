// The HTTP client against the local telemetry backend over loopback, with certificates made for each test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "SilentServer.h"
#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "platform/crypto/Hmac.h"
#include "platform/net/HttpClient.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The backend is started with this id and secret, so a request carrying SignedHeaders is accepted
// unless a test sets a fault or breaks a header on purpose.
const char* const kGameId = "knotless-test";
const char* const kSecret = "test-secret";
// The data field is itself JSON packed into a string, hence the escaped inner quotes. The session
// id 7 is read back from the backend's record in the first test.
const std::string kBody = R"({"data":"{\"type\":\"level_started\"}","current_session_id":7})";

// The signature is computed over the exact bytes of the body, so callers must post the same string
// they pass here; a single changed character would turn the answer into a 401.
std::vector<HttpHeader> SignedHeaders(const std::string& body) {
    return {{"Content-Type", "application/json"},
            {"Authorization", HmacSha256Hex(kSecret, body)},
            {"GameID", kGameId}};
}

// Gives each test its own temporary folder with two unrelated certificate authorities. Clients
// from Trusting() accept only the first, so a backend started with mOther stands for a server that
// must be refused.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so after the call the string holds the
        // real folder name and can be used as the root.
        std::string pattern = (fs::temp_directory_path() / "knotless-net-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        std::string error;
        ASSERT_TRUE(tools::GenerateTestCertificates(mRoot / "trusted", "trusted", &mTrusted, &error))
            << error;
        ASSERT_TRUE(tools::GenerateTestCertificates(mRoot / "other", "other", &mOther, &error)) << error;
    }
    void TearDown() override {
        // The backend goes first because it was given paths to certificate files inside the folder
        // that is deleted next.
        mBackend.reset();
        fs::remove_all(mRoot);
    }

    // Starts a backend that accepts the test's id and secret, replacing the one from an earlier
    // call. A reference returned before is dead after the next call, so tests that start several
    // must take the new one or go through mBackend.
    tools::TelemetryBackend& StartBackend(const tools::CertificateFiles& certs,
                                          const std::string& host = "127.0.0.1") {
        tools::BackendOptions o;
        o.host = host;
        o.gameId = kGameId;
        o.gameSecret = kSecret;
        o.certificate = certs.certificate;
        o.privateKey = certs.privateKey;
        mBackend = std::make_unique<tools::TelemetryBackend>(o);
        std::string error;
        // An ASSERT cannot be used here, since it returns without a value and this function has to
        // return a reference.
        EXPECT_TRUE(mBackend->Start(&error)) << error;
        return *mBackend;
    }

    HttpSettings Trusting() const {
        HttpSettings s;
        // Only the authority is handed to the client, not the server's own certificate, so the
        // tests exercise the chain check as well as the host name check.
        s.caFile = mTrusted.authority.string();
        return s;
    }

    // Polls like the frame loop would, every millisecond, until the response arrives or `seconds` pass. Also
    // measures the longest single Poll, which must stay far below the time-outs (a loaded machine may pause
    // it).
    std::optional<HttpResponse> Await(HttpClient& client, HttpRequestId& id, const std::string& url,
                                      const std::string& body, std::vector<HttpHeader> headers,
                                      double seconds = 10) {
        std::optional<HttpResponse> got;
        std::thread::id mainThread = std::this_thread::get_id();
        id = client.Post(url, body, std::move(headers), [&](const HttpResponse& r) {
            // Callbacks have to run on the thread that calls Poll, because callers such as this
            // lambda touch their state without a lock.
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            got = r;
        });
        // Checked before the first Poll, so even a request that fails at once has to wait for a
        // later Poll to be reported.
        EXPECT_FALSE(got.has_value()) << "a callback ran inside Post";
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!got && Clock::now() < end) {
            auto before = Clock::now();
            client.Poll();
            // The time includes callbacks run inside Poll. The maximum is kept over all waits of a
            // test and is not reset between them.
            mLongestPoll = std::max(mLongestPoll, Clock::now() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Empty when the time ran out, which is why the tests assert has_value() before they look
        // into the response.
        return got;
    }
    std::optional<HttpResponse> Await(HttpClient& client, const std::string& url, const std::string& body,
                                      std::vector<HttpHeader> headers, double seconds = 10) {
        HttpRequestId id;
        return Await(client, id, url, body, std::move(headers), seconds);
    }

    fs::path mRoot;
    tools::CertificateFiles mTrusted, mOther;
    std::unique_ptr<tools::TelemetryBackend> mBackend;
    Clock::duration mLongestPoll{};
};

TEST_F(HttpClientTest, PostsBodyAndHeadersAndDeliversTheAnswerFromPoll) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    HttpClient client(Trusting());
    auto r = Await(client, backend.BaseUrl() + "/v2/open", kBody, SignedHeaders(kBody));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->networkError) << r->errorMessage;
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("\"consent_required\":false"), std::string::npos) << r->body;
    // An ASSERT, because the next lines index the first record and would read past the end of an
    // empty list.
    ASSERT_EQ(backend.Records().size(), 1u);
    EXPECT_EQ(backend.Records()[0].body, kBody);
    EXPECT_EQ(backend.Records()[0].currentSessionId, 7);
    // A delivered request no longer counts as in flight.
    EXPECT_EQ(client.InFlight(), 0u);
    EXPECT_LT(mLongestPoll, std::chrono::milliseconds(250));
}

// An answer with any status, even 401 or 500, must leave networkError false; that flag is kept for
// requests that got no usable answer. Callers can then tell a refusal by the server from a lost
// connection.
TEST_F(HttpClientTest, HttpErrorsAreAnswersAndNotNetworkErrors) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    HttpClient client(Trusting());
    struct Case {
        const char* name;
        std::vector<HttpHeader> headers;
        tools::BackendFault fault;
        long status;
    };
    // The first three rows each break one part of the authentication, and the last two are signed
    // correctly but meet a backend fault.
    const Case cases[] = {
        {"wrong signature",
         {{"Authorization", std::string(64, '0')}, {"GameID", kGameId}},
         tools::BackendFault::None,
         401},
        {"wrong game",
         {{"Authorization", HmacSha256Hex(kSecret, kBody)}, {"GameID", "other"}},
         tools::BackendFault::None,
         401},
        {"upper-case signature",
         {{"Authorization",
           [] {
               // The digest is right and only the case of its hex letters differs, so the 401
               // shows that the signature is compared case-sensitively.
               std::string s = HmacSha256Hex(kSecret, kBody);
               for (char& c : s) c = static_cast<char>(std::toupper(c));
               return s;
           }()},
          {"GameID", kGameId}},
         tools::BackendFault::None,
         401},
        {"server error", SignedHeaders(kBody), tools::BackendFault::ServerError, 500},
        {"garbage", SignedHeaders(kBody), tools::BackendFault::Garbage, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, including None, so a fault cannot carry over from one case to the
        // next.
        backend.SetFault(c.fault);
        auto r = Await(client, backend.BaseUrl() + "/v2/event", kBody, c.headers);
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->networkError) << r->errorMessage;
        EXPECT_EQ(r->status, c.status);
    }
    // These are the three 401 rows. The 500 row counts neither as a refusal nor as a record.
    EXPECT_EQ(backend.Refusals().size(), 3u);
    EXPECT_EQ(backend.Records().size(), 1u);  // only the garbage answer accepted the record
}

TEST_F(HttpClientTest, NetworkFailuresAreReportedOnALaterPoll) {
    HttpClient client(Trusting());
    // No address: a network error, never reported from inside Post.
    auto noAddress = Await(client, "", kBody, {});
    ASSERT_TRUE(noAddress.has_value());
    EXPECT_TRUE(noAddress->networkError);
    // Zero marks that no HTTP status was received at all.
    EXPECT_EQ(noAddress->status, 0);

    // Nobody listening on a port that was just in use.
    int port = StartBackend(mTrusted).Port();
    mBackend->Stop();
    auto refused = Await(client, "https://127.0.0.1:" + std::to_string(port) + "/v2/event", kBody, {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->networkError);
    EXPECT_FALSE(refused->errorMessage.empty());

    // A connection dropped in the middle of the answer.
    StartBackend(mTrusted).SetFault(tools::BackendFault::Drop);
    auto dropped = Await(client, mBackend->BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody));
    ASSERT_TRUE(dropped.has_value());
    EXPECT_TRUE(dropped->networkError);
    // The request was signed correctly, so the empty list shows that a dropped answer also means
    // the event was not recorded. A caller may send it again without making a duplicate here.
    EXPECT_TRUE(mBackend->Records().empty());
}

TEST_F(HttpClientTest, RefusesServersItCannotVerify) {
    struct Case {
        const char* name;
        bool otherAuthority;
        const char* host;
    };
    // Signed by an authority the client does not trust; or trusted but for another address (the certificate
    // names 127.0.0.1, localhost and ::1 only).
    const Case cases[] = {{"untrusted authority", true, "127.0.0.1"}, {"wrong host", false, "127.0.0.2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::TelemetryBackend& backend = StartBackend(c.otherAuthority ? mOther : mTrusted, c.host);
        HttpClient client(Trusting());
        auto r = Await(client, backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->networkError);
        // Verification has to fail during the TLS handshake, before the signed headers and the
        // body are sent.
        EXPECT_EQ(backend.RequestCount(), 0) << "the request reached a server that was not verified";
        // A refused connection would also set networkError, so the message is checked to make sure
        // that the certificate was the reason.
        EXPECT_NE(r->errorMessage.find("certificate"), std::string::npos) << r->errorMessage;
    }
    // Without a CA file the system's store applies, which does not know the test authority either.
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    HttpClient system{HttpSettings{}};
    auto r = Await(system, backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->networkError);
}

TEST_F(HttpClientTest, ASilentServerTimesOutWithoutHoldingTheFrameLoop) {
    tools::SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    HttpSettings s = Trusting();
    // Far shorter than the 10 seconds Await allows, so the client's own time-out must end the
    // request and not the test's patience.
    s.totalTimeoutSeconds = 0.5;
    HttpClient client(s);
    auto start = Clock::now();
    auto r = Await(client, "https://127.0.0.1:" + std::to_string(silent.Port()) + "/v2/event", kBody, {}, 10);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(r.has_value()) << "the request was never given up";
    EXPECT_TRUE(r->networkError);
    // Slightly under the 0.5 seconds configured, to allow for timer rounding; the upper bound of 3
    // leaves room for a busy machine.
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 3.0);
    // The wait has to be spread over many short polls. A Poll that blocked until the time-out
    // would take about 500 ms and fail here.
    EXPECT_LT(mLongestPoll, std::chrono::milliseconds(250));
}

TEST_F(HttpClientTest, CapsTheResponseBody) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    // The JSON around the text adds 21 characters, so this answer is 4021 bytes and fits under the
    // cap of 4096, while the later one with 5000 is 5021 and does not.
    backend.SetOpenResponse("{\"gdpr_body_text\":\"" + std::string(4000, 'x') + "\"}");
    HttpSettings s = Trusting();
    s.maxResponseBytes = 4096;
    HttpClient client(s);
    auto fits = Await(client, backend.BaseUrl() + "/v2/open", kBody, SignedHeaders(kBody));
    ASSERT_TRUE(fits.has_value());
    EXPECT_FALSE(fits->networkError) << fits->errorMessage;

    backend.SetOpenResponse("{\"gdpr_body_text\":\"" + std::string(5000, 'x') + "\"}");
    auto tooLong = Await(client, backend.BaseUrl() + "/v2/open", kBody, SignedHeaders(kBody));
    ASSERT_TRUE(tooLong.has_value());
    EXPECT_TRUE(tooLong->networkError);
    // An answer over the cap is dropped whole, so a caller never parses a truncated body.
    EXPECT_TRUE(tooLong->body.empty());
    EXPECT_NE(tooLong->errorMessage.find("4096"), std::string::npos) << tooLong->errorMessage;
}

TEST_F(HttpClientTest, FlushWaitsForRequestsInFlightUpToItsLimit) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    backend.SetFault(tools::BackendFault::Slow);
    // Long enough that the request is still open when Flush starts, and far below the 5 seconds
    // Flush may wait.
    backend.SetSlowSeconds(0.3);
    HttpClient client(Trusting());
    int done = 0;
    client.Post(backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody), [&](const HttpResponse& r) {
        EXPECT_EQ(r.status, 200);
        ++done;
    });
    EXPECT_TRUE(client.Flush(5.0));
    // Poll is not called in this test, so Flush itself must have run the callback before it
    // returned.
    EXPECT_EQ(done, 1);

    backend.SetSlowSeconds(3.0);
    client.Post(backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody),
                [&](const HttpResponse&) { ++done; });
    auto start = Clock::now();
    EXPECT_FALSE(client.Flush(0.2));
    // The backend holds its answer for 3 seconds, so returning within 1.5 shows that Flush kept to
    // its own limit of 0.2.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(done, 1);
    // Giving up does not cancel: the request stays in flight and its callback has not run.
    EXPECT_EQ(client.InFlight(), 1u);
}

TEST_F(HttpClientTest, CancelledRequestsAreNeverReportedAndCallbacksMayPostAgain) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    HttpClient client(Trusting());
    int cancelledCalls = 0, chained = 0;
    HttpRequestId id = client.Post(backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody),
                                   [&](const HttpResponse&) { ++cancelledCalls; });
    // Cancelled before any Poll, so its callback has had no chance to run yet.
    client.Cancel(id);
    // The empty address fails without a server, which gives a callback that posts from inside the
    // delivery of another. The client's list of requests therefore changes while it is being
    // worked through.
    client.Post("", kBody, {}, [&](const HttpResponse& first) {
        EXPECT_TRUE(first.networkError);
        client.Post(backend.BaseUrl() + "/v2/event", kBody, SignedHeaders(kBody),
                    [&](const HttpResponse& second) { chained = static_cast<int>(second.status); });
    });
    // Flush must also wait for the request added by the callback; if it counted only those open at
    // the start, chained would still be 0.
    EXPECT_TRUE(client.Flush(5.0));
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(chained, 200);
}

TEST_F(HttpClientTest, OneAtATimeRequestsArriveInTheOrderPosted) {
    tools::TelemetryBackend& backend = StartBackend(mTrusted);
    HttpSettings s = Trusting();
    // With one request at a time the next starts only after the one before has finished, which is
    // what makes the order certain.
    s.maxConcurrentRequests = 1;
    HttpClient client(s);
    std::vector<int> answered;
    for (int i = 0; i < 12; ++i) {
        std::string body = "{\"data\":\"{\\\"n\\\":" + std::to_string(i) + "}\",\"current_session_id\":1}";
        client.Post(backend.BaseUrl() + "/v2/event", body, SignedHeaders(body),
                    [&answered, i](const HttpResponse& r) {
                        EXPECT_EQ(r.status, 200) << r.errorMessage;
                        answered.push_back(i);
                    });
    }
    ASSERT_TRUE(client.Flush(10));
    std::vector<int> expected(12);
    for (int i = 0; i < 12; ++i) expected[i] = i;
    EXPECT_EQ(answered, expected);
    std::vector<int> arrived;
    // Skips the five characters before the number; stoi then stops at the closing brace, so
    // {"n":11} gives 11.
    for (const auto& r : backend.Records()) arrived.push_back(std::stoi(r.data.substr(5)));
    EXPECT_EQ(arrived, expected);
}

}  // namespace
}  // namespace platform
