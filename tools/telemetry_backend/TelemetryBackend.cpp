/*
 * Runs an HTTP or HTTPS server that stands in for the telemetry service, checks what clients post
 * and can misbehave on request. A post goes through Serve or ServeRevenueLog, which count it and
 * check its form; bad ones end in Refuse, good ones in Accept, which applies the current fault,
 * records the body and answers. Handlers run on the server's threads while a test calls the public
 * methods, so the lists, the fault and the answers are shared under one mutex. Start binds and
 * launches the listening thread, and Stop wakes waiting requests before it joins that thread.
 */
#include "TelemetryBackend.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/crypto/Hmac.h"
#include "platform/json/ContentReader.h"

namespace tools {
namespace {

// A body parsed within the game's own limits; a discarded value when it is not JSON or too deep.
nlohmann::ordered_json ParseBody(const std::string& text) {
    nlohmann::ordered_json out;
    std::string why;
    // The reason is dropped. Callers test the result with is_object(), which a discarded value
    // fails.
    if (!platform::ParseJsonText(text, out, why))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return out;
}

// The paths whose posts are signed envelopes; Start gives each of them to Serve. The revenue log
// has another form and its own handler.
const char* const kPaths[] = {"/v2/open", "/v2/gdpr", "/v2/event", "/v2/session", "/v2/transaction"};
const char* const kRevenueLogPath = "/revenue_log";

// What an open request is answered with when no OpenResponse was given: no consent needed, no configuration.
const char* const kDefaultOpenResponse =
    R"({"consent_required":false,"gdpr_body_text":"","consent_status":true,"gdpr_option_1":"","gdpr_option_2":"",)"
    R"("gdpr_option_3":"","gdpr_option_1_data":{"action":"","data":""},"gdpr_option_2_data":{"action":"","data":""},)"
    R"("gdpr_option_3_data":{"action":"","data":""},"remote_config_json":""})";

}  // namespace

// These names are also what the control path accepts, since ParseFault compares against them.
const char* FaultName(BackendFault fault) {
    switch (fault) {
        case BackendFault::None:
            return "none";
        case BackendFault::ServerError:
            return "500";
        case BackendFault::Garbage:
            return "garbage";
        case BackendFault::Slow:
            return "slow";
        case BackendFault::Drop:
            return "drop";
    }
    return "none";
}

// Writes `*fault` only on a match. A new fault has to join this list as well as FaultName, or it
// cannot be chosen by name.
bool ParseFault(const std::string& text, BackendFault* fault) {
    for (BackendFault f : {BackendFault::None, BackendFault::ServerError, BackendFault::Garbage,
                           BackendFault::Slow, BackendFault::Drop}) {
        if (text == FaultName(f)) {
            *fault = f;
            return true;
        }
    }
    return false;
}

// All of the server's state, kept apart from the public class. Records, refusals and the request
// count outlive Stop, so a test can read them after the server is gone.
struct TelemetryBackend::Impl {
    // Set in the constructor and only read afterwards, which is why handlers use it without the
    // lock.
    BackendOptions options;

    mutable std::mutex mutex;  // guards everything below
    // Signalled when the fault changes or the server stops; slow requests in Accept wait on it.
    std::condition_variable wake;
    bool stopping = false;
    BackendFault fault = BackendFault::None;
    double slowSeconds = 30.0;
    std::string openResponse;
    std::vector<ReceivedRecord> records;
    std::vector<Refusal> refusals;
    int requestCount = 0;
    std::ofstream recordFile;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // With 0, the first Start takes a free port and stores it here. Stop leaves it alone, so a
    // later Start asks for the same port and clients can keep their address.
    int port = 0;

    // Refused requests do not reach Accept, so they meet no fault and are not among the records.
    // The lock covers only the list, not the printing.
    void Refuse(const std::string& path, int status, const std::string& reason, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            refusals.push_back({path, status, reason});
        }
        if (options.printRecords)
            std::cout << "refused " << path << " (" << status << "): " << reason << std::endl;
        res.status = status;
        res.set_content(reason + "\n", "text/plain");
    }

    void Serve(const std::string& path, const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted before the checks, so the total includes refused and failed requests. Posts
            // to the control path are not counted.
            ++requestCount;
        }
        if (req.get_header_value("GameID") != options.gameId) return Refuse(path, 401, "wrong GameID", res);
        // The signature is taken over the bytes as they arrived. Parsing the body and writing it
        // out again could change spacing or escapes, and then the two would no longer agree.
        if (req.get_header_value("Authorization") != platform::HmacSha256Hex(options.gameSecret, req.body))
            return Refuse(path, 401, "the signature does not match the body", res);

        // JSON is nested as text here: in {"data":"{\"a\":1}","current_session_id":7} the data
        // member is a string that has to be parsed a second time. Each member is looked up only
        // after contains() has found it.
        nlohmann::ordered_json envelope = ParseBody(req.body);
        if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_string() ||
            !envelope.contains("current_session_id") || !envelope["current_session_id"].is_number_integer())
            return Refuse(path, 400, "not an envelope of data and current_session_id", res);
        ReceivedRecord received{path, req.body, envelope["data"].get<std::string>(),
                                envelope["current_session_id"].get<std::int64_t>()};
        nlohmann::ordered_json record = ParseBody(received.data);
        if (!record.is_object()) return Refuse(path, 400, "the data member is not a JSON object", res);
        Accept(std::move(received), record, res);
    }

    // The revenue log: a bare JSON record, not signed and not in an envelope.
    void ServeRevenueLog(const httplib::Request& req, httplib::Response& res) {
        const std::string path = kRevenueLogPath;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requestCount;
        }
        // Compared as a whole, so a header with a charset added is refused too.
        if (req.get_header_value("Content-Type") != "application/json")
            return Refuse(path, 415, "the Content-Type is not application/json", res);
        nlohmann::ordered_json record = ParseBody(req.body);
        static const char* const members[] = {"user_id", "bundle", "version", "platform", "data"};
        // The size is checked first, which keeps `i` inside `members`. The loop then wants the
        // same names in the same order, which works because ordered_json keeps members as they
        // were sent; it stops at the first that differs.
        bool shaped = record.is_object() && record.size() == std::size(members);
        size_t i = 0;
        for (auto it = record.begin(); shaped && it != record.end(); ++it, ++i)
            shaped = it.key() == members[i] && it.value().is_string();
        if (!shaped)
            return Refuse(
                path, 400,
                "not a revenue log: one object of the strings user_id, bundle, version, platform, data", res);
        if (!ParseBody(record["data"].get<std::string>()).is_object())
            return Refuse(path, 400, "the data member does not hold an impression's JSON object", res);
        // There is no envelope, so the whole body also serves as the data, and the session id is
        // 0.
        Accept(ReceivedRecord{path, req.body, req.body, 0}, record, res);
    }

    // Applies the fault in force, then records the accepted body and answers it.
    void Accept(ReceivedRecord received, const nlohmann::ordered_json& record, httplib::Response& res) {
        const std::string path = received.path;
        // A unique_lock, because the wait below has to release it and it is unlocked early before
        // the callback.
        std::unique_lock<std::mutex> lock(mutex);
        BackendFault now = fault;
        if (now == BackendFault::Slow) {
            auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(slowSeconds);
            // The mutex is free during the wait, so other requests and the setters carry on. Only
            // stopping ends it early. The deadline is fixed beforehand, so a new slowSeconds
            // counts for later requests only.
            wake.wait_until(lock, until, [this] { return stopping; });
            if (stopping) {
                res.status = 503;
                return;
            }
            // The fault may have changed during the wait, and the new one applies: a switch to
            // ServerError turns this request into a 500. If it is still Slow, the request has
            // waited long enough and is answered normally.
            now = fault;
            if (now == BackendFault::Slow) now = BackendFault::None;
        }
        // ServerError and Drop return before anything is recorded, so a client that retries later
        // does not leave the same body in the records twice.
        if (now == BackendFault::ServerError) {
            res.status = 500;
            res.set_content("{\"error\":\"the backend is told to fail\"}", "application/json");
            return;
        }
        if (now == BackendFault::Drop) {
            // Promises a body, sends part of it and gives up: the client sees the connection close
            // mid-answer.
            res.set_content_provider(
                1024, "application/json",
                [](std::size_t, std::size_t, httplib::DataSink& sink) {
                    // Ten bytes of the promised 1024; returning false then tells the library to
                    // give up on the answer.
                    sink.write("{\"status\":", 10);
                    return false;
                },
                nullptr);
            return;
        }

        // One line of JSON per accepted body, such as
        // {"path":"/v2/event","current_session_id":7,"record":{...}}.
        nlohmann::ordered_json line;
        line["path"] = path;
        line["current_session_id"] = received.currentSessionId;
        line["record"] = record;
        std::string text = line.dump();
        // Written under the lock, so lines of parallel requests do not mix and the file has the
        // same order as `records`. The flush lets a reader see each line at once.
        if (recordFile.is_open()) recordFile << text << '\n' << std::flush;
        if (options.printRecords) std::cout << text << std::endl;
        records.push_back(received);

        std::string answer = path == "/v2/open" ? openResponse : std::string("{\"status\":\"ok\"}");
        // Released before the callback, which may then call Records() or SetFault(); with the lock
        // still held, those would block on this same thread.
        lock.unlock();
        if (options.onAccepted) options.onAccepted(received);
        // Garbage spoils only the answer. The body has been recorded and the status stays 200, so
        // the client meets a success it cannot parse.
        if (now == BackendFault::Garbage) answer = "<html>\x01\x02 not json {{{";
        res.status = 200;
        res.set_content(answer, "application/json");
    }

    void Control(const httplib::Request& req, httplib::Response& res) {
        std::string text = req.body;
        // Trailing line ends and spaces are cut off, so "slow\n" is read as "slow".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        BackendFault parsed;
        if (!ParseFault(text, &parsed)) {
            res.status = 400;
            res.set_content("fault must be one of: none, 500, garbage, slow, drop\n", "text/plain");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            fault = parsed;
        }
        wake.notify_all();
        if (options.printRecords) std::cout << "fault: " << FaultName(parsed) << std::endl;
        res.set_content(std::string("fault: ") + FaultName(parsed) + "\n", "text/plain");
    }
};

// Only stores settings; nothing is bound before Start. The values that can change later are copied
// out of the stored options, since the parameter itself has been moved from.
TelemetryBackend::TelemetryBackend(BackendOptions options) : mImpl(std::make_unique<Impl>()) {
    mImpl->options = std::move(options);
    mImpl->fault = mImpl->options.fault;
    mImpl->slowSeconds = mImpl->options.slowSeconds;
    mImpl->openResponse =
        mImpl->options.openResponseJson.empty() ? kDefaultOpenResponse : mImpl->options.openResponseJson;
    mImpl->port = mImpl->options.port;
}

// The thread must be joined before Impl goes, because destroying a joinable std::thread ends the
// program.
TelemetryBackend::~TelemetryBackend() {
    Stop();
}

bool TelemetryBackend::Start(std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (Running()) return true;
    Impl& m = *mImpl;
    const BackendOptions& o = m.options;
    // Either of the two being set chooses TLS.
    if (!o.certificate.empty() || !o.privateKey.empty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(o.certificate.c_str(), o.privateKey.c_str());
        if (!ssl->is_valid()) return fail("cannot load the certificate or key");
        m.server = std::move(ssl);
    } else {
        m.server = std::make_unique<httplib::Server>();
    }
    // The file stays open across Stop, so a restart goes on with the same stream. Append mode
    // keeps what earlier runs wrote.
    if (!o.recordFile.empty() && !m.recordFile.is_open()) {
        m.recordFile.open(o.recordFile, std::ios::app);
        if (!m.recordFile) return fail("cannot open " + o.recordFile.string());
    }
    for (const char* path : kPaths) {
        // Copied into the handler, which needs the path for its record and its answer.
        std::string p = path;
        m.server->Post(path, [this, p](const httplib::Request& req, httplib::Response& res) {
            mImpl->Serve(p, req, res);
        });
    }
    m.server->Post(kRevenueLogPath, [this](const httplib::Request& req, httplib::Response& res) {
        mImpl->ServeRevenueLog(req, res);
    });
    m.server->Post("/control/fault",
                   [this](const httplib::Request& req, httplib::Response& res) { mImpl->Control(req, res); });
    // Short enough that a test stopping the server does not wait on idle connections for long.
    m.server->set_keep_alive_timeout(1);
    // Answers are written in pieces; without this each one waits for the client's delayed acknowledgement.
    m.server->set_tcp_nodelay(true);

    if (m.port == 0) {
        m.port = m.server->bind_to_any_port(o.host);
        if (m.port <= 0) {
            // Back to 0, so that another try asks for a free port again and not for the library's
            // error value.
            m.port = 0;
            return fail("cannot bind " + o.host);
        }
    } else if (!m.server->bind_to_port(o.host, m.port)) {
        return fail("cannot bind " + o.host + ":" + std::to_string(m.port));
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        // Cleared before the thread listens; left over from a previous Stop, it would make slow
        // requests end in 503 at once.
        m.stopping = false;
    }
    // The thread holds a plain pointer to the server. That works because Stop joins it before
    // resetting the server.
    m.thread = std::thread([server = m.server.get()] { server->listen_after_bind(); });
    // listen_after_bind only flags itself running once its loop starts; wait so Running() is true on return.
    for (int i = 0; i < 2000 && !m.server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The order matters. The flag and the wake-up come first, so that a slow request returns instead
// of holding up the join for its full wait. The server is released only after the join. A second
// call, or one without a Start, returns at once.
void TelemetryBackend::Stop() {
    Impl& m = *mImpl;
    if (!m.server) return;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.stopping = true;
    }
    m.wake.notify_all();
    m.server->stop();
    if (m.thread.joinable()) m.thread.join();
    m.server.reset();
}

bool TelemetryBackend::Running() const {
    return mImpl->server && mImpl->server->is_running();
}
int TelemetryBackend::Port() const {
    return mImpl->port;
}

std::string TelemetryBackend::BaseUrl() const {
    const char* scheme = mImpl->options.certificate.empty() ? "http" : "https";
    std::string host = mImpl->options.host.find(':') != std::string::npos ? "[" + mImpl->options.host + "]"
                                                                          : mImpl->options.host;
    return std::string(scheme) + "://" + host + ":" + std::to_string(mImpl->port);
}

// Also reaches requests that are waiting as Slow: they read the new fault when their time is up.
void TelemetryBackend::SetFault(BackendFault fault) {
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->fault = fault;
    }
    mImpl->wake.notify_all();
}

BackendFault TelemetryBackend::Fault() const {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->fault;
}

void TelemetryBackend::SetSlowSeconds(double seconds) {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    mImpl->slowSeconds = seconds;
}

// An empty string brings back the default answer.
void TelemetryBackend::SetOpenResponse(std::string openResponseJson) {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    mImpl->openResponse = openResponseJson.empty() ? kDefaultOpenResponse : std::move(openResponseJson);
}

// Returns a copy, so the caller can go through it while new requests are being recorded.
std::vector<ReceivedRecord> TelemetryBackend::Records() const {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->records;
}

std::vector<ReceivedRecord> TelemetryBackend::RecordsAt(const std::string& path) const {
    std::vector<ReceivedRecord> out;
    // Records() takes the lock itself, so it must not be held here. The elements belong to that
    // temporary copy, so moving them out leaves the stored records whole.
    for (ReceivedRecord& r : Records())
        if (r.path == path) out.push_back(std::move(r));
    return out;
}

std::vector<Refusal> TelemetryBackend::Refusals() const {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->refusals;
}

int TelemetryBackend::RequestCount() const {
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    return mImpl->requestCount;
}

}  // namespace tools
