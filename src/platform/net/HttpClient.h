#pragma once
// HTTP(S) POST requests that never block the frame loop.
//
// Post() only queues a request; Poll(), called once per frame on the main thread, lets the transfers make
// progress without waiting and calls each finished request's callback from inside Poll. So every callback
// runs on the main thread, and never from inside Post: a request that fails at once (no address, a malformed
// one) is reported on the next Poll like any other network error.
//
// Certificate and host-name checks are always on for HTTPS. A CA file can replace the system's certificate
// store (the tests' own certificate authority). Every request has a connect time-out and a total time-out, so
// a server that accepts and then stays silent cannot hold a request for ever, and the response body is capped
// in size.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct HttpSettings {
    double connectTimeoutSeconds = 5.0;  // seconds of real time to reach the server (DNS, TCP, TLS)
    double totalTimeoutSeconds = 15.0;   // seconds of real time for the whole request, from its start
    std::string caFile;                  // PEM bundle of trusted authorities; empty: the system's store
    std::size_t maxResponseBytes = 1024 * 1024;  // a longer body fails the request as a network error
    // Requests under way at once; 0 is no limit. The others wait their turn in the order they were posted,
    // and their time-outs start when they do: with 1, requests reach the server one after the other, in
    // order.
    std::size_t maxConcurrentRequests = 0;
};

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpResponse {
    // True when no complete HTTP answer arrived: refused, timed out, TLS refused, body too long, no address.
    // `status` is then 0 or whatever status line had arrived, and `errorMessage` says what went wrong.
    bool networkError = false;
    std::string errorMessage;
    long status = 0;
    std::string body;
};

using HttpCallback = std::function<void(const HttpResponse&)>;
using HttpRequestId = std::uint64_t;  // zero is none

class HttpClient {
  public:
    explicit HttpClient(HttpSettings settings = {});
    // Abandons the requests still running without calling their callbacks.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Applies to requests posted from now on.
    void SetSettings(const HttpSettings& settings) { mSettings = settings; }
    const HttpSettings& Settings() const { return mSettings; }

    // Queues a POST of `body` (sent as is, UTF-8 for text) to `url` with these headers; `onDone` runs from a
    // later Poll. The id can cancel the request.
    HttpRequestId Post(const std::string& url, std::string body, std::vector<HttpHeader> headers,
                       HttpCallback onDone);
    // Drops a request; its callback is never called. Unknown or finished ids are ignored.
    void Cancel(HttpRequestId id);

    // Moves every transfer along as far as it can go without waiting, then calls the callbacks of those that
    // finished. Cheap when nothing is in flight.
    void Poll();

    // Waits for the requests in flight, calling Poll, for at most `maxSeconds` of real time; returns true
    // when none is left. This blocks: it is for the moment the game goes to the background, when the last
    // records are sent and the process may be stopped right after, and never for the frame loop.
    bool Flush(double maxSeconds);

    // Requests posted and not yet reported.
    std::size_t InFlight() const;

  private:
    struct Request;
    void Finish(Request& request, HttpResponse response);
    // Hands waiting requests to curl while the concurrency limit allows; true when one was started.
    bool StartWaiting();

    HttpSettings mSettings;
    void* mMulti = nullptr;  // CURLM*, kept opaque so the game never sees libcurl's headers
    HttpRequestId mNextId = 1;
    std::vector<std::unique_ptr<Request>> mRequests;
};

}  // namespace platform
