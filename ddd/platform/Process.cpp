/*
 * Starts child processes with posix_spawn, collects their output and reaps them, and answers small
 * questions about the process's surroundings. spawnProcess builds the pipes, descriptors, signal
 * state and environment, and hands the caller a process id and the read ends of the pipes.
 * runAndCapture goes on from there: it drains the pipes first and then waits. The stop functions
 * and reapWhenEnded all rest on waitProcess, which consumes the exit status, so a process id must
 * not be used for the same child after a successful wait.
 */
#include "ddd/platform/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace ddd::platform {
namespace {

// The pointers borrow the strings' own storage, so argv must stay alive and unchanged while they
// are in use. The closing null is what exec needs to find the end; the same layout serves for the
// environment.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// The monotonic clock keeps deadlines unaffected when the system time is set. 1 s and 500000000 ns
// give 1000 + 500 = 1500.
long long nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

void closeBoth(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// Reads both pipes until each has ended, so a child that fills one while we wait on the other
// never blocks.
void drainPipes(int outputFd, std::string& output, int errorFd, std::string& errors) {
    // poll skips negative descriptors and reports no events for them, so a pipe that was not
    // captured (-1) counts as ended from the start.
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    std::string* sinks[2] = {&output, &errors};
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data makes read return
            // 0, which marks the end below.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
    }
}

// This process's environment with the given "NAME=value" entries in place of the variables of
// their names.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    // Without a "=" find gives npos and the whole entry is the name; "PATH=/bin" gives "PATH".
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& change : changes) replaced = replaced || nameOf(change) == nameOf(entry);
        if (!replaced) entries.emplace_back(entry);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

}  // namespace

SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                         const SpawnOptions& options) {
    SpawnResult result;
    if (argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    int out[2] = {-1, -1};
    if (options.captureOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    int err[2] = {-1, -1};
    if (options.captureErrors && ::pipe2(err, O_CLOEXEC) != 0) {
        result.error = errno;
        // The output pipe is already open here and would leak without this.
        closeBoth(out);
        return result;
    }
    const std::string folder = options.workingFolder.empty() ? childWorkingFolder() : options.workingFolder;
    // The child carries out the actions in the order they are added: standard streams, working
    // folder, then extraFds. Among the pairs, a target number must not be one that a later pair
    // still needs as its source.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.captureOutput)
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    else
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.captureErrors)
        ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    else if (options.silenceErrors)
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // dup2 clears close-on-exec on the target; the sources stay close-on-exec and vanish.
    for (const auto& [from, to] : options.extraFds) ::posix_spawn_file_actions_adddup2(&actions, from, to);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask, whatever this process set.
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // Group 0 means a new group whose id is the child's own process id, which is why
    // stopProcessGroup can address it as -pid.
    if (options.newProcessGroup) {
        ::posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&attr, flags);
    auto args = argvPointers(argv);
    // Declared out here because changedPointers points into these strings until the spawn call has
    // returned.
    std::vector<std::string> changed;
    if (!options.environment.empty()) changed = childEnvironment(options.environment);
    auto changedPointers = argvPointers(changed);
    char** env = options.environment.empty() ? environ : changedPointers.data();
    pid_t pid = -1;
    // Both calls return the error number instead of setting errno.
    const int rc = options.searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), env)
                                      : ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the write ends, or a reader would wait for an end of file
    // that cannot come while they are open.
    if (out[1] >= 0) ::close(out[1]);
    if (err[1] >= 0) ::close(err[1]);
    if (rc != 0) {
        if (out[0] >= 0) ::close(out[0]);
        if (err[0] >= 0) ::close(err[0]);
        result.error = rc;
        return result;
    }
    // From here the caller owns both read ends and has to reap the child.
    result.pid = pid;
    result.outputFd = out[0];
    result.errorFd = err[0];
    return result;
}

ProcessOutput runAndCapture(const std::vector<std::string>& argv, bool captureErrors) {
    ProcessOutput result;
    if (argv.empty()) return result;
    SpawnOptions options;
    options.searchPath = true;
    options.captureOutput = true;
    options.captureErrors = captureErrors;
    const SpawnResult child = spawnProcess(argv[0], argv, options);
    if (child.pid < 0) return result;
    result.started = true;
    // Drained before waiting: a child blocked on a full pipe would not end, and the wait has no
    // limit.
    drainPipes(child.outputFd, result.output, child.errorFd, result.errors);
    waitProcess(child.pid, -1, &result.exitCode);
    return result;
}

std::string childWorkingFolder() {
    const char* home = std::getenv("HOME");
    struct stat st{};
    // stat follows links, so a home folder reached through a link is accepted.
    if (home != nullptr && home[0] == '/' && ::stat(home, &st) == 0 && S_ISDIR(st.st_mode)) return home;
    return "/";
}

bool waitProcess(int pid, int timeoutMs, int* exitCode) {
    if (pid <= 0) return false;
    // Unused for a negative timeout, where waitpid blocks and does not return 0.
    const long long end = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (got == pid) {
            if (exitCode != nullptr) *exitCode = exitCodeOf(status);
            return true;
        }
        // Covers a pid that is no child of this process or was already reaped; EINTR tries again.
        if (got < 0 && errno != EINTR) return false;
        if (got == 0) {
            // The deadline is looked at after waitpid, so a timeout of 0 still checks once and a
            // child that ended during the last 10 ms pause is still reaped.
            if (nowMs() >= end) return false;
            ::poll(nullptr, 0, 10);
        }
    }
}

bool reapWhenEnded(int pid, std::function<void(int exitCode)> ended) {
    if (pid <= 0) return false;
    try {
        // The thread is detached, so whatever ended refers to must live until it has run, and an
        // exception leaving it would terminate the program. Creating the thread may throw, which
        // becomes false below.
        std::thread([pid, ended = std::move(ended)] {
            int exitCode = -1;
            waitProcess(pid, -1, &exitCode);
            if (ended) ended(exitCode);
        }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void stopProcess(int pid, int graceMs) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Reaped within the grace time, the pid may be reused, so no further signal is sent.
    if (waitProcess(pid, graceMs)) return;
    ::kill(pid, SIGKILL);
    waitProcess(pid, -1);
}

// The grace time can pass twice, once before SIGTERM and once after it: 500 means up to about 1000
// ms before SIGKILL. A group lives on after its leader is reaped while a helper is in it, so the
// last signal still reaches helpers.
void stopProcessGroup(int pid, int graceMs) {
    if (pid <= 0) return;
    if (!waitProcess(pid, graceMs)) {
        ::kill(-pid, SIGTERM);
        if (!waitProcess(pid, graceMs)) {
            ::kill(-pid, SIGKILL);
            waitProcess(pid, -1);
        }
    }
    ::kill(-pid, SIGKILL);
}

// Signal 0 delivers nothing and only checks; EPERM means the process exists under another user. An
// ended child that has not been reaped still counts.
bool processExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string findProgram(const std::string& name) {
    auto executable = [](const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // "<=" lets a trailing colon yield one last, empty element.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty element stands for the current folder: "/usr/bin::/bin" tries "/usr/bin", "."
        // and "/bin".
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (executable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

std::string ownExecutable() {
    std::string buffer(4096, '\0');
    const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a result that fills the buffer is refused as
    // possibly incomplete.
    if (got <= 0 || static_cast<std::size_t>(got) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
}

std::string currentFolder() {
    std::string buffer(4096, '\0');
    // Also fails when the path does not fit into the buffer.
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

bool runningAsRoot() { return ::geteuid() == 0; }

bool displayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as absent.
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::uint32_t currentProcessId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace ddd::platform
