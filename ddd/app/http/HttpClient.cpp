/*
 * Runs one blocking HTTP exchange per call through libcurl. The free functions go to the shared
 * client, and its get, postJson and request all end in exchange, which splits the address, loads
 * the library on first need, sets up a new handle, performs the transfer and reads the status.
 * appendBody fills the caller's string meanwhile. No handle is kept between calls; the loaded
 * library is the only state a client gains after construction.
 */
#include "ddd/app/http/HttpClient.h"

#include <algorithm>

#include "ddd/app/http/Address.h"
#include "ddd/common/Version.h"
#include "ddd/platform/CurlLoader.h"

namespace ddd::app::http {
namespace {

namespace curl = platform::curl;

constexpr long kMaxRedirects = 5;

struct BodySink {
    std::string* body;
};

// Keeps what fits under the cap; a piece beyond it ends the transfer (the library then
// reports a write error, and what was kept stands).
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    // The inner min keeps the unsigned subtraction from wrapping if the body is ever longer than
    // the cap.
    const std::size_t room = kMaxBodyBytes - std::min(kMaxBodyBytes, sink->body->size());
    sink->body->append(data, std::min(bytes, room));
    // libcurl takes any count other than the one it passed as an error, so 0 stops the transfer. A
    // piece that exactly fills the room is accepted; the next non-empty one ends it.
    return bytes <= room ? bytes : 0;
}

// Frees the handle and the header list when the exchange ends, however it ends.
struct Handles {
    const platform::CurlApi& api;
    void* easy = nullptr;
    void* headers = nullptr;
    ~Handles() {
        // The handle goes first, because it may still point to the header list, which libcurl does
        // not copy.
        if (easy != nullptr) api.easyCleanup(easy);
        if (headers != nullptr) api.slistFreeAll(headers);
    }
};

}  // namespace

std::string agentText() { return "QUORVELIN-DDD/" + std::string(kProgramVersion) + " (linux)"; }

Client::Client(std::string library, std::string caFile)
    : library_(std::move(library)), caFile_(std::move(caFile)) {}

const platform::CurlApi* Client::api() const {
    // Threads that call at the same time wait for one load attempt. A null result is kept as well,
    // so a failed load is not tried again.
    std::call_once(loadOnce_, [this] { api_ = platform::loadCurl(library_.c_str()); });
    return api_;
}

bool Client::exchange(const std::string& address, const std::string* postBody,
                      const std::vector<std::string>& headers, std::uint32_t timeoutMs, int& status,
                      std::string& body) const {
    status = 0;
    body.clear();
    // Split before the library is asked for, so a refused address does not cause a load.
    const auto split = splitAddress(address);
    if (!split) return false;
    const platform::CurlApi* lib = api();
    if (lib == nullptr) return false;
    // Set up before the handle exists, so that every return below frees whatever has been made by
    // then.
    Handles h{*lib};
    h.easy = lib->easyInit();
    if (h.easy == nullptr) return false;
    for (const std::string& line : headers) {
        // A failed append returns null and leaves the old list intact; h.headers is replaced only
        // after the check, so the destructor can still free that list.
        void* grown = lib->slistAppend(h.headers, line.c_str());
        if (grown == nullptr) return false;
        h.headers = grown;
    }

    const std::string url = addressText(*split);
    const std::string agent = agentText();
    // libcurl reads its numeric options as long, so the value must have that type when passed.
    const long timeout = static_cast<long>(timeoutMs);
    // The stall limit takes whole seconds, so the time is rounded up: 1500 ms gives 2. At least 1
    // is used, since 0 would switch the limit off.
    const long stalledSeconds = std::max<long>(1, static_cast<long>((timeoutMs + 999) / 1000));
    BodySink sink{&body};
    platform::CurlWriteCallback writer = &appendBody;
    void* e = h.easy;
    // Every option must take; a library that refuses one (say, the protocol limits) is not used.
    bool ok = lib->easySetopt(e, curl::kOptUrl, url.c_str()) == curl::kOk &&
              lib->easySetopt(e, curl::kOptProtocolsStr, "http,https") == curl::kOk &&
              lib->easySetopt(e, curl::kOptRedirProtocolsStr,
                              split->https ? "https" : "http,https") == curl::kOk &&
              lib->easySetopt(e, curl::kOptFollowLocation, 1L) == curl::kOk &&
              lib->easySetopt(e, curl::kOptMaxRedirs, kMaxRedirects) == curl::kOk &&
              lib->easySetopt(e, curl::kOptNoSignal, 1L) == curl::kOk &&
              lib->easySetopt(e, curl::kOptUserAgent, agent.c_str()) == curl::kOk &&
              lib->easySetopt(e, curl::kOptConnectTimeoutMs, timeout) == curl::kOk &&
              lib->easySetopt(e, curl::kOptLowSpeedLimit, 1L) == curl::kOk &&
              lib->easySetopt(e, curl::kOptLowSpeedTime, stalledSeconds) == curl::kOk &&
              lib->easySetopt(e, curl::kOptTimeoutMs, 4 * timeout) == curl::kOk &&
              lib->easySetopt(e, curl::kOptSslVerifyPeer, 1L) == curl::kOk &&
              lib->easySetopt(e, curl::kOptSslVerifyHost, 2L) == curl::kOk &&
              lib->easySetopt(e, curl::kOptWriteFunction, writer) == curl::kOk &&
              lib->easySetopt(e, curl::kOptWriteData, static_cast<void*>(&sink)) == curl::kOk;
    if (ok && !caFile_.empty())
        ok = lib->easySetopt(e, curl::kOptCaInfo, caFile_.c_str()) == curl::kOk;
    if (ok && h.headers != nullptr)
        ok = lib->easySetopt(e, curl::kOptHttpHeader, h.headers) == curl::kOk;
    if (ok && postBody != nullptr) {
        // The size is set before the copy, because libcurl copies that many bytes; a body
        // containing a zero byte is then sent whole.
        ok = lib->easySetopt(e, curl::kOptPost, 1L) == curl::kOk &&
             lib->easySetopt(e, curl::kOptPostFieldSize, static_cast<long>(postBody->size())) ==
                 curl::kOk &&
             lib->easySetopt(e, curl::kOptCopyPostFields, postBody->c_str()) == curl::kOk;
    } else if (ok) {
        ok = lib->easySetopt(e, curl::kOptHttpGet, 1L) == curl::kOk;
    }
    if (!ok) {
        body.clear();
        return false;
    }

    // The result is ignored on purpose: a body cut at the cap or broken off ends in an error here
    // although a status has arrived. The response code below decides instead.
    lib->easyPerform(e);
    long code = 0;
    // The code stays 0 when no response came, for instance after a failed connect. If the redirect
    // limit is reached, the last redirect's own status is reported.
    if (lib->easyGetinfo(e, curl::kInfoResponseCode, &code) != curl::kOk || code <= 0) {
        body.clear();
        return false;
    }
    status = static_cast<int>(code);
    return true;
}

bool Client::get(const std::string& address, std::uint32_t timeoutMs, int& status,
                 std::string& body) const {
    // The null body pointer is what selects GET.
    return exchange(address, nullptr, {}, timeoutMs, status, body);
}

bool Client::postJson(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
                      int& status, std::string& response) const {
    // "Expect:" stops the library from waiting for a go-ahead before larger bodies.
    return request(address, body, timeoutMs, status, response,
                   {"Content-Type: application/json", "Expect:"});
}

bool Client::request(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
                     int& status, std::string& response,
                     const std::vector<std::string>& headers) const {
    // The pointer is never null here, so an empty body is still sent as a POST.
    return exchange(address, &body, headers, timeoutMs, status, response);
}

const Client& systemClient() {
    // Built on first use, which the language makes safe between threads; all callers share its
    // single library load.
    static const Client client;
    return client;
}

bool get(const std::string& address, std::uint32_t timeoutMs, int& status, std::string& body) {
    return systemClient().get(address, timeoutMs, status, body);
}

bool postJson(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
              int& status, std::string& response) {
    return systemClient().postJson(address, body, timeoutMs, status, response);
}

}  // namespace ddd::app::http
