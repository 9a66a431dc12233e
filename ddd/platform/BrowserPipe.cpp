#include "ddd/platform/BrowserPipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ddd/platform/Process.h"

namespace ddd::platform {
namespace {

// A pipe whose ends sit above the descriptors the child expects (3 and 4), so the dup2 of the
// spawn never meets a descriptor that is already in place.
bool highPipe(int fds[2]) {
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        return false;
    }
    return true;
}

// The browser's error log, above the descriptors the child expects; -1 without one.
int logFile(const std::string& path) {
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

// A descriptor that becomes readable when the process ends (-1 where the system has none): a
// helper of the browser that still holds the reply pipe keeps it from ending when the browser
// itself is killed.
int processEndFd(int pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

}  // namespace

void NulFramer::feed(std::string_view chunk, const std::function<void(std::string&&)>& onMessage) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = chunk.find('\0', start);
        if (nul == std::string_view::npos) break;
        partial_.append(chunk.substr(start, nul - start));
        std::string message;
        message.swap(partial_);
        onMessage(std::move(message));
        start = nul + 1;
    }
    partial_.append(chunk.substr(start));
}

BrowserPipe::~BrowserPipe() { stop(2000); }

int BrowserPipe::start(const std::string& program, const std::vector<std::string>& argv,
                       MessageHandler onMessage, EndHandler onEnd, const std::string& errorLog,
                       const std::vector<std::string>& environment) {
    // A browser that ends while we write must not kill this process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int commands[2], replies[2];
    if (!highPipe(commands)) return errno != 0 ? errno : EMFILE;
    if (!highPipe(replies)) {
        const int error = errno != 0 ? errno : EMFILE;
        ::close(commands[0]);
        ::close(commands[1]);
        return error;
    }
    SpawnOptions options;
    options.extraFds = {{commands[0], 3}, {replies[1], 4}};
    // The browser's own log lines would bury the program's diagnostic lines; kept in a file of
    // their own, they can say why a browser ended while it started.
    options.silenceErrors = true;
    const int errorFd = logFile(errorLog);
    if (errorFd >= 0) options.extraFds.emplace_back(errorFd, 2);
    options.newProcessGroup = true;
    options.environment = environment;
    const SpawnResult child = spawnProcess(program, argv, options);
    ::close(commands[0]);
    ::close(replies[1]);
    if (errorFd >= 0) ::close(errorFd);
    if (child.pid < 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        return child.error != 0 ? child.error : ENOEXEC;
    }
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
    pid_ = child.pid;
    commandFd_ = commands[1];
    replyFd_ = replies[0];
    endFd_ = processEndFd(pid_);
    reader_ = std::thread([this, onMessage = std::move(onMessage), onEnd = std::move(onEnd)]() mutable {
        readLoop(std::move(onMessage), std::move(onEnd));
    });
    return 0;
}

void BrowserPipe::readLoop(MessageHandler onMessage, EndHandler onEnd) {
    NulFramer framer;
    std::string buffer(1 << 16, '\0');
    bool browserEnded = false;
    for (;;) {
        pollfd fds[3] = {{replyFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}, {browserEnded ? -1 : endFd_, POLLIN, 0}};
        // Once the browser has ended, only what it wrote before is still read.
        if (::poll(fds, 3, browserEnded ? 0 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents != 0) {
            browserEnded = true;
            continue;
        }
        // Data still waiting is read before a wake-up or the browser's end ends the loop.
        if (fds[0].revents == 0 && (fds[1].revents != 0 || browserEnded)) break;
        const ssize_t got = ::read(replyFd_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), onMessage);
    }
    if (onEnd) onEnd();
}

bool BrowserPipe::send(std::string_view message) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (commandFd_ < 0) return false;
    auto writeAll = [this](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::write(commandFd_, data, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    };
    return writeAll(message.data(), message.size()) && writeAll("", 1);
}

void BrowserPipe::stop(int graceMs) {
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (commandFd_ >= 0) ::close(commandFd_);
        commandFd_ = -1;
    }
    if (pid_ > 0) {
        stopProcessGroup(pid_, graceMs);
        pid_ = -1;
    }
    // The browser is gone; a helper of it that still holds the reply pipe must not keep the
    // reader waiting, so the reader is woken as well.
    if (wakeFds_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t put = ::write(wakeFds_[1], &byte, 1);
    }
    if (reader_.joinable()) reader_.join();
    for (int& fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (replyFd_ >= 0) ::close(replyFd_);
    replyFd_ = -1;
    if (endFd_ >= 0) ::close(endFd_);
    endFd_ = -1;
}

}  // namespace ddd::platform
