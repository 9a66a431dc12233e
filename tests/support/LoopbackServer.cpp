/*
 * Runs a small HTTP server on its own thread and records the requests it reads. The constructor
 * has the socket listening before the thread starts, so the port is known and clients can connect
 * at once. For each connection the thread reads a request, stores a copy under the mutex, calls
 * the handler and sends its bytes. The test's thread reads the stored list under the same mutex.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ddd::testing {
namespace {

constexpr std::size_t kMaxRequestBytes = 1 << 20;

int listenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    // The port stays 0, which lets the system pick a free one; getsockname below tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind on loopback");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// False on a time-out and on a poll error. A hang-up counts as readable, so that the recv or
// accept that follows reports it.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Reads one request (head and, by its Content-Length, the body); false when the peer sent none.
bool readRequest(int fd, SeenRequest& out) {
    std::string data;
    std::size_t headEnd = std::string::npos;
    std::size_t want = 0;
    char buffer[8192];
    while (data.size() < kMaxRequestBytes) {
        // With the head's end at 100 and a Content-Length of 20 the request is complete at 124
        // bytes; the 4 are the blank line's "\r\n\r\n".
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
        // A client under the sanitizer on a loaded machine may pause between connecting and sending.
        if (!readable(fd, 30000)) return false;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
        // Searches all data so far, because the blank line may be split between two reads. The
        // head is parsed just once, when its end first appears.
        if (headEnd == std::string::npos &&
            (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineStart = data.find("\r\n") + 2;
            const std::string first = data.substr(0, lineStart - 2);
            const std::size_t space = first.find(' ');
            out.method = first.substr(0, space);
            // The target lies between the first and the last blank: in "GET /a HTTP/1.1" these are
            // at 3 and 6, so 2 characters from 4.
            out.target = first.substr(space + 1, first.rfind(' ') - space - 1);
            while (lineStart < headEnd) {
                const std::size_t lineEnd = data.find("\r\n", lineStart);
                const std::string line = data.substr(lineStart, lineEnd - lineStart);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    // A repeated header keeps its last value.
                    out.headers[lower(line.substr(0, colon))] = value;
                }
                lineStart = lineEnd + 2;
            }
            if (const auto it = out.headers.find("content-length"); it != out.headers.end())
                want = std::stoul(it->second);
        }
    }
    if (headEnd == std::string::npos) return false;
    out.body = data.substr(headEnd + 4, want);
    return true;
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error result instead of a signal that would end the test program.
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;  // the client went away (for example after a cut body)
        done += static_cast<std::size_t>(sent);
    }
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler, std::chrono::seconds lifetime)
    : handler_(std::move(handler)) {
    listenFd_ = listenOnLoopback(port_);
    // Started last, because serve() uses the socket and the handler. The end time is computed
    // here, so the lifetime counts from construction.
    thread_ =
        std::thread([this, until = std::chrono::steady_clock::now() + lifetime] { serve(until); });
}

LoopbackServer::~LoopbackServer() {
    // The order matters: the thread still polls the socket until join returns, so the socket is
    // closed only after that.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

void LoopbackServer::serve(std::chrono::steady_clock::time_point until) {
    while (!stop_ && std::chrono::steady_clock::now() < until) {
        // Wakes every 50 ms while idle to look at the stop flag and the end time.
        if (!readable(listenFd_, 50)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        SeenRequest request;
        if (readRequest(fd, request)) {
            {
                // Stored before the answer goes out, so a client that has its answer finds its
                // request in the list. The lock ends before the handler runs, so a handler may
                // call requests() itself.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            sendAll(fd, handler_(request));
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (requests().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look after the deadline catches a request that came during the final sleep, and makes
    // a zero time-out a single check.
    return requests().size() >= count;
}

std::string httpResponse(int status, const std::string& body, const std::string& extraHeaders) {
    // extraHeaders is either empty or whole lines that each end in "\r\n", since the blank line
    // before the body follows directly.
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

std::uint16_t unusedLoopbackPort() {
    std::uint16_t port = 0;
    ::close(listenOnLoopback(port));
    return port;
}

}  // namespace ddd::testing
