#include "tests/support/Desktop.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "ddd/platform/Process.h"
#include "tests/support/Prerequisites.h"
#include "tests/support/Waits.h"

namespace ddd::testing {

XvfbDisplay::XvfbDisplay() {
    if (platform::findProgram("Xvfb").empty()) return;
    std::string why = start();
    if (!why.empty()) reportBrokenPrerequisite("Xvfb is installed but did not start: " + why);
}

namespace {

std::string lockFile(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }
std::string socketFile(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

// Whether an X server listens on the display's socket.
bool listening(int number) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketFile(number);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The process id a display's lock file names; 0 when there is none.
int lockHolder(int number) {
    std::ifstream in(lockFile(number));
    int pid = 0;
    in >> pid;
    return pid;
}

// Whether the child ended, leaving it to be reaped by its owner.
bool childEnded(int pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// The display of this process's XvfbDisplay, for the checks of the tools that drive it.
std::mutex ownMutex;
int ownPid = -1;
int ownNumber = -1;

}  // namespace

std::string XvfbDisplay::start() {
    // A display number of its own, far above those other programs of the machine choose, with the
    // lock file that tells every X server the number is taken (a server that picks its number
    // itself, -displayfd, writes none: another server once took such a test's display from it).
    std::mt19937 random(std::random_device{}());
    std::string tried;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = 1000 + static_cast<int>(random() % 29000);
        if (::access(lockFile(number).c_str(), F_OK) == 0 || ::access(socketFile(number).c_str(), F_OK) == 0) continue;
        platform::SpawnOptions options;
        options.searchPath = true;
        options.silenceErrors = true;
        // -noreset: by default the server starts over when its last client leaves, and a client
        // that connects meanwhile (a dialog opening just as the previous one closed, beside an
        // xdotool search) is dropped with "cannot open display".
        const auto child = platform::spawnProcess(
            "Xvfb",
            {"Xvfb", ":" + std::to_string(number), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
            options);
        if (child.pid <= 0) return "it could not be run";
        // Up once it listens; a server that ends first found the number taken after all.
        int code = 0;
        bool ended = false;
        waitUntil([&] { return (ended = platform::waitProcess(child.pid, 0, &code)) || listening(number); });
        if (ended || lockHolder(number) != child.pid) {
            if (!ended) platform::stopProcess(child.pid, 2000);
            tried += " :" + std::to_string(number) + (ended ? " (ended, exit " + std::to_string(code) + ")" : " (not its lock)");
            continue;
        }
        pid_ = child.pid;
        number_ = number;
        name_ = ":" + std::to_string(number);
        if (const char* old = ::getenv("DISPLAY")) {
            previous_ = old;
            hadPrevious_ = true;
        }
        ::setenv("DISPLAY", name_.c_str(), 1);
        std::lock_guard<std::mutex> lock(ownMutex);
        ownPid = pid_;
        ownNumber = number_;
        return {};
    }
    return "no free display number; tried" + tried;
}

std::string ownDisplayProblem() {
    int pid = -1, number = -1;
    {
        std::lock_guard<std::mutex> lock(ownMutex);
        pid = ownPid;
        number = ownNumber;
    }
    if (pid <= 0) return "the test has no display of its own";
    const char* display = ::getenv("DISPLAY");
    if (display == nullptr || display != ":" + std::to_string(number))
        return "DISPLAY is " + std::string(display ? display : "unset") + ", not the test's :" + std::to_string(number);
    if (childEnded(pid)) return "the test's Xvfb (:" + std::to_string(number) + ") ended";
    const int holder = lockHolder(number);
    if (holder != pid)
        return "the lock of :" + std::to_string(number) + " names " + (holder ? std::to_string(holder) : "no process") +
               ", not the test's Xvfb " + std::to_string(pid);
    if (!listening(number)) return "the test's Xvfb (:" + std::to_string(number) + ") takes no clients";
    return {};
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    {
        std::lock_guard<std::mutex> lock(ownMutex);
        if (ownPid == pid_) ownPid = ownNumber = -1;
    }
    platform::stopProcess(pid_, 5000);
    if (hadPrevious_) ::setenv("DISPLAY", previous_.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

std::string programPath() {
    return (std::filesystem::path(platform::ownExecutable()).parent_path() / "brelvan").string();
}

ProgramRun startProgram(const std::vector<std::string>& arguments, const std::string& errorFile) {
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERRFILE\"", programPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ::setenv("ERRFILE", errorFile.c_str(), 1);
    const auto child = platform::spawnProcess("/bin/sh", argv);
    ::unsetenv("ERRFILE");
    return {child.pid, errorFile};
}

int waitForExit(int pid, int timeoutMs) {
    int code = -1;
    return platform::waitProcess(pid, timeoutMs, &code) ? code : -2;
}

std::string waitForOutput(const std::vector<std::string>& argv, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const auto out = platform::runAndCapture(argv);
        if (out.started && !out.output.empty()) return out.output;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

bool haveTools(const std::vector<std::string>& tools) {
    for (const auto& tool : tools)
        if (platform::findProgram(tool).empty()) return false;
    return true;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ddd::testing
