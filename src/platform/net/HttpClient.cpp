/*
 * Runs HTTP POSTs through one curl multi handle shared by the client's requests. Post builds a
 * Request that owns its easy handle, header list and body, and StartWaiting hands it to curl when
 * the concurrency limit allows. Poll drives the transfers, records each outcome through Finish,
 * takes the finished requests out of mRequests and then runs their callbacks. curl holds raw
 * pointers into a Request, which stay valid as the list grows because it stores unique_ptrs. A
 * started request must leave the multi handle before it is destroyed.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform {
namespace {

CURLM* Multi(void* p) {
    return static_cast<CURLM*>(p);
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long Milliseconds(double seconds) {
    // To curl a total time-out of 0 means no limit, so a small positive value is raised to 1 ms:
    // 0.0004 s would otherwise truncate to 0.
    return seconds <= 0 ? 0L : std::max(1L, static_cast<long>(seconds * 1000.0));
}

}  // namespace

struct HttpClient::Request {
    HttpRequestId id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;  // curl reads it in place, so it lives as long as the transfer
    std::string received;
    std::size_t maxBytes = 0;
    // Set when OnData itself stopped the transfer, so that Poll can report the size limit instead
    // of curl's plain write error.
    bool tooLong = false;
    std::string failure;   // set when the request failed before it could start
    bool started = false;  // handed to curl; until then it waits its turn
    bool done = false;
    HttpResponse response;
    HttpCallback onDone;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Request() {
        // The easy handle goes first because it still refers to the header list, which curl does
        // not copy.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    static size_t OnData(char* data, size_t size, size_t count, void* self) {
        auto* r = static_cast<Request*>(self);
        size_t n = size * count;
        // Checked before appending, so a body of exactly maxBytes passes and one byte more fails.
        if (r->received.size() + n > r->maxBytes) {
            r->tooLong = true;
            return 0;  // makes curl stop the transfer with a write error
        }
        r->received.append(data, n);
        return n;
    }
};

HttpClient::HttpClient(HttpSettings settings) : mSettings(std::move(settings)) {
    InitCurlOnce();
    mMulti = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Only started requests are attached to the multi handle. They are detached before clear()
    // frees their easy handles, and the multi handle itself is cleaned up last.
    for (auto& r : mRequests)
        if (r->started) curl_multi_remove_handle(Multi(mMulti), r->easy);
    mRequests.clear();
    if (mMulti) curl_multi_cleanup(Multi(mMulti));
}

HttpRequestId HttpClient::Post(const std::string& url, std::string body, std::vector<HttpHeader> headers,
                               HttpCallback onDone) {
    auto r = std::make_unique<Request>();
    r->id = mNextId++;
    r->body = std::move(body);
    r->maxBytes = mSettings.maxResponseBytes;
    r->onDone = std::move(onDone);

    if (url.empty()) {
        r->failure = "no server address";
    } else if (!mMulti || !(r->easy = curl_easy_init())) {
        r->failure = "cannot start an HTTP request";
    } else {
        CURL* e = r->easy;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, which is why the body was moved into the
        // Request first. The explicit size below lets the body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
        for (const HttpHeader& h : headers)
            r->headers = curl_slist_append(r->headers, (h.name + ": " + h.value).c_str());
        // Without this curl waits up to a second for a "100 Continue" before sending a larger body.
        r->headers = curl_slist_append(r->headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "knotless");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Request::OnData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
        // Refuses a body whose declared length is over the cap before it is downloaded; OnData
        // enforces the cap on the bytes that actually arrive.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxBytes));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(mSettings.connectTimeoutSeconds));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(mSettings.totalTimeoutSeconds));
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!mSettings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, mSettings.caFile.c_str());
        // Time-outs by signal would reach the whole process; curl's threaded resolver needs none.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->errorText);
        // Lets Poll get from a curl completion message back to its Request.
        curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
    }
    HttpRequestId id = r->id;
    mRequests.push_back(std::move(r));
    StartWaiting();
    return id;
}

bool HttpClient::StartWaiting() {
    std::size_t active = 0;
    for (const auto& r : mRequests) active += r->started && !r->done;
    bool any = false;
    for (auto& r : mRequests) {
        // Requests start in list order until the slots are full: with a limit of 2, one active and
        // three waiting, one starts and two stay queued.
        if (mSettings.maxConcurrentRequests && active >= mSettings.maxConcurrentRequests) break;
        if (r->started || r->done || !r->failure.empty()) continue;
        if (curl_multi_add_handle(Multi(mMulti), r->easy) != CURLM_OK) {
            // The request is not tried again; the failure text makes the next Poll report it.
            r->failure = "cannot start an HTTP request";
            continue;
        }
        r->started = true;
        ++active;
        any = true;
    }
    return any;
}

void HttpClient::Cancel(HttpRequestId id) {
    auto it = std::find_if(mRequests.begin(), mRequests.end(), [id](const auto& r) { return r->id == id; });
    if (it == mRequests.end()) return;
    if ((*it)->started) curl_multi_remove_handle(Multi(mMulti), (*it)->easy);
    mRequests.erase(it);
    // The cancelled request may have held a slot, so the next one in line can start at once.
    StartWaiting();
}

void HttpClient::Finish(Request& r, HttpResponse response) {
    r.done = true;
    r.response = std::move(response);
}

void HttpClient::Poll() {
    if (mRequests.empty()) return;
    // Requests that failed before they started are reported now, before anything posted during the callbacks.
    for (auto& r : mRequests) {
        if (r->failure.empty()) continue;
        HttpResponse response;
        response.networkError = true;
        response.errorMessage = r->failure;
        Finish(*r, std::move(response));
    }

    int running = 0;
    curl_multi_perform(Multi(mMulti), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(mMulti), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Request* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (!r) continue;
        HttpResponse response;
        // Read on failure too, so a transfer that broke off after its status line still reports
        // that status.
        curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &response.status);
        CURLcode code = msg->data.result;
        if (code == CURLE_OK) {
            response.body = std::move(r->received);
        } else {
            response.networkError = true;
            // The limit can be hit in OnData or in curl's own length check, and both give the same
            // message.
            if (r->tooLong || code == CURLE_FILESIZE_EXCEEDED)
                response.errorMessage = "response body longer than " + std::to_string(r->maxBytes) + " bytes";
            else
                response.errorMessage = r->errorText[0] ? r->errorText : curl_easy_strerror(code);
        }
        // Removing the handle invalidates msg, so the result code was copied out before this.
        // Clearing started then keeps the handle from being removed a second time.
        curl_multi_remove_handle(Multi(mMulti), r->easy);
        r->started = false;
        Finish(*r, std::move(response));
    }

    // Taken out of the list before any callback runs: a callback may post or cancel freely.
    std::vector<std::unique_ptr<Request>> finished;
    // The stable partition keeps list order, so requests that finish in the same Poll get their
    // callbacks in the order they were posted, not the order they completed.
    auto firstDone =
        std::stable_partition(mRequests.begin(), mRequests.end(), [](const auto& r) { return !r->done; });
    std::move(firstDone, mRequests.end(), std::back_inserter(finished));
    mRequests.erase(firstDone, mRequests.end());
    // The next in line start now rather than a frame later.
    if (StartWaiting()) curl_multi_perform(Multi(mMulti), &running);
    for (auto& r : finished)
        if (r->onDone) r->onDone(r->response);
}

bool HttpClient::Flush(double maxSeconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
    // Polls once before looking at the clock, so even a maxSeconds of 0 moves the transfers along.
    Poll();
    while (!mRequests.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // Sleeps until there is socket activity, for at most 50 ms at a time: with 120 ms left it
        // waits up to 50, with 20 left up to 20.
        curl_multi_poll(Multi(mMulti), nullptr, 0, static_cast<int>(std::min<long long>(left, 50)), nullptr);
        // Requests posted by callbacks in here join the list and are waited for under the same
        // deadline.
        Poll();
    }
    return mRequests.empty();
}

std::size_t HttpClient::InFlight() const {
    return mRequests.size();
}

}  // namespace platform
