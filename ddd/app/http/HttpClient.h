#pragma once

// A small blocking HTTP client for the update check and the usage statistics, over the
// system's HTTP library loaded at run time. One exchange per call, on the caller's (worker)
// thread; no cookies, caching, retries or progress. Nothing is shown or logged: the result says
// only whether a response arrived, and each caller judges the status itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ddd::platform {
struct CurlApi;
}

namespace ddd::app::http {

// The sending function of the statistics: address, JSON body, time-out in milliseconds, status
// out, response out; true when a response arrived.
using PostFunction =
    std::function<bool(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
                       int& status, std::string& response)>;
// The fetching function of the update check: address, time-out, status out, body out.
using GetFunction = std::function<bool(const std::string& address, std::uint32_t timeoutMs,
                                       int& status, std::string& body)>;

// Responses are cut after this many bytes (the rest is dropped, the call still succeeds).
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// The text the client names itself with: "QUORVELIN-DDD/" + the program version + " (linux)".
std::string agentText();

class Client {
  public:
    // library: the file name of the HTTP library; caFile: a file of trusted certificates used
    // instead of the system's (tests only; empty: the system's).
    explicit Client(std::string library = "libcurl.so.4", std::string caFile = {});
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Status and body are reset first (0, empty). True once a status arrived, also when the
    // body broke off or was cut at kMaxBodyBytes; false with status 0 and an empty body for an
    // address that the splitter refuses, a missing library (then for every later call of this
    // client too, without touching the network) and any failure before a response. The
    // connect phase is limited to timeoutMs, a read stalled for that long ends the exchange,
    // and the whole exchange ends after four times timeoutMs. Redirects are followed up to 5
    // times, from https only to https.
    bool get(const std::string& address, std::uint32_t timeoutMs, int& status,
             std::string& body) const;
    // A POST with the header "Content-Type: application/json".
    bool postJson(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
                  int& status, std::string& response) const;
    // A POST with the given header lines (each without its line end; none for an empty list).
    bool request(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
                 int& status, std::string& response, const std::vector<std::string>& headers) const;

  private:
    bool exchange(const std::string& address, const std::string* postBody,
                  const std::vector<std::string>& headers, std::uint32_t timeoutMs, int& status,
                  std::string& body) const;
    const platform::CurlApi* api() const;

    std::string library_;
    std::string caFile_;
    mutable std::once_flag loadOnce_;
    mutable const platform::CurlApi* api_ = nullptr;
};

// The program's client: the system library, the system's certificates.
const Client& systemClient();

// get and postJson of systemClient().
bool get(const std::string& address, std::uint32_t timeoutMs, int& status, std::string& body);
bool postJson(const std::string& address, const std::string& body, std::uint32_t timeoutMs,
              int& status, std::string& response);

}  // namespace ddd::app::http
