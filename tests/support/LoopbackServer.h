#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A tiny HTTP server on 127.0.0.1 for tests of the HTTP client: one connection at a time, each
// answered with the raw bytes the handler gives and then closed. Its loop is bounded: it stops
// by itself after its lifetime, and at the latest when the object goes away.
namespace ddd::testing {

struct SeenRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LoopbackServer {
  public:
    // The handler turns a request into the raw response bytes (status line, headers, body).
    using Handler = std::function<std::string(const SeenRequest&)>;

    // Serves until the object goes away, at most for the lifetime: as long as the longest test
    // may run, because a page test on a loaded machine may ask for the second time minutes after
    // the first.
    explicit LoopbackServer(Handler handler,
                            std::chrono::seconds lifetime = std::chrono::seconds(1200));
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    std::uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<SeenRequest> requests() const;
    // Waits up to the time-out until at least `count` requests were seen.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    void serve(std::chrono::steady_clock::time_point until);

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SeenRequest> requests_;
    std::thread thread_;
};

// A complete response with a Content-Length and "Connection: close".
std::string httpResponse(int status, const std::string& body, const std::string& extraHeaders = {});

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
std::uint16_t unusedLoopbackPort();

}  // namespace ddd::testing
