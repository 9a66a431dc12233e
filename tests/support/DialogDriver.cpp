#include "tests/support/DialogDriver.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "ddd/platform/Process.h"
#include "tests/support/PageHarness.h"

namespace ddd::testing {
namespace {

bool run(const std::vector<std::string>& argv) {
    const auto out = platform::runAndCapture(argv);
    return out.started && out.exitCode == 0;
}

std::vector<std::string> dialogWindows(bool onlyVisible = true) {
    std::vector<std::string> argv = {"xdotool", "search", "--classname", "zenity"};
    if (onlyVisible) argv.insert(argv.begin() + 2, "--onlyvisible");
    std::istringstream lines(platform::runAndCapture(argv).output);
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

// Whether the display the dialogs use still takes clients, and which server holds its lock: once
// a dialog could not open the test's own display in the middle of a test.
std::string displayState() {
    const char* display = ::getenv("DISPLAY");
    if (display == nullptr) return "DISPLAY is unset";
    const std::string name = display;
    const bool answers = run({"xdotool", "getdisplaygeometry"});
    std::string lock = "no lock file";
    if (name.size() > 1 && name[0] == ':') {
        const auto owner = platform::runAndCapture({"cat", "/tmp/.X" + name.substr(1) + "-lock"});
        if (owner.started && owner.exitCode == 0) {
            std::string pid = owner.output;
            pid.erase(std::remove(pid.begin(), pid.end(), ' '), pid.end());
            pid.erase(std::remove(pid.begin(), pid.end(), '\n'), pid.end());
            lock = "lock held by " + pid + (platform::processExists(std::atoi(pid.c_str())) ? " (running)" : " (gone)");
        }
    }
    return "display " + name + (answers ? " takes clients" : " takes no clients") + ", " + lock;
}

}  // namespace

std::string awaitDialog(std::size_t count, const std::function<bool()>& ended) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        const auto ids = dialogWindows();
        if (ids.size() >= count) {
            run({"xdotool", "windowfocus", "--sync", ids.back()});
            return ids.back();
        }
        if (ended && ended()) {
            std::fprintf(stderr, "dialog: the call returned before %zu zenity window(s) showed; %s\n", count,
                         displayState().c_str());
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto running = platform::runAndCapture({"pgrep", "-a", "zenity"}).output;
    std::fprintf(stderr, "dialog: %zu zenity window(s) did not show; visible %zu, all %zu; processes:\n%s\n", count,
                 dialogWindows().size(), dialogWindows(false).size(), running.c_str());
    endDialogs();
    return {};
}

bool typeDialogPath(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
    for (int attempt = 1; std::chrono::steady_clock::now() < end; ++attempt) {
        const auto ids = dialogWindows();
        if (ids.empty()) return true;
        if (attempt > 1) {
            std::string names;
            for (const auto& id : ids) {
                std::string name = platform::runAndCapture({"xdotool", "getwindowname", id}).output;
                while (!name.empty() && name.back() == '\n') name.pop_back();
                names += " \"" + name + "\"";
            }
            std::fprintf(stderr, "dialog: the chooser still shows (windows:%s); the path is typed again\n", names.c_str());
        }
        run({"xdotool", "windowfocus", "--sync", ids.back()});
        // The location field, emptied, then the path.
        run({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
        run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        run({"xdotool", "type", "--delay", "15", path});
        run({"xdotool", "key", "--clearmodifiers", "Return"});
        const auto retry = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(20));
        while (std::chrono::steady_clock::now() < retry && !dialogWindows().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (dialogWindows().empty()) return true;
    endDialogs();
    return false;
}

void endDialogs() {
    const auto children = platform::runAndCapture({"pgrep", "-P", std::to_string(::getpid()), "zenity"}).output;
    std::istringstream lines(children);
    for (std::string pid; std::getline(lines, pid);)
        if (!pid.empty()) ::kill(std::stoi(pid), SIGTERM);
}

void pressKey(const char* key) { run({"xdotool", "key", "--clearmodifiers", key}); }

}  // namespace ddd::testing
