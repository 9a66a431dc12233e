#include "tests/support/DialogDriver.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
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

// Whether the display is still the test's own; says what is wrong when not. Each step checks it:
// a dialog cannot be driven on a display another server took over.
bool displayAlive() {
    const std::string problem = ownDisplayProblem();
    if (problem.empty()) return true;
    std::fprintf(stderr, "dialog: %s\n", problem.c_str());
    return false;
}

// The process ids of this process's zenity children.
std::vector<std::string> zenityChildren() {
    std::istringstream lines(
        platform::runAndCapture({"pgrep", "-P", std::to_string(::getpid()), "zenity"}).output);
    std::vector<std::string> pids;
    for (std::string pid; std::getline(lines, pid);)
        if (!pid.empty()) pids.push_back(pid);
    return pids;
}

// The processor time of this process's zenity children, in clock ticks, read from /proc.
long long zenityTicks() {
    long long ticks = 0;
    for (const std::string& pid : zenityChildren()) {
        std::ifstream in("/proc/" + pid + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i >= 12) ticks += std::atoll(field.c_str());
        }
    }
    return ticks;
}

// Waits until no chooser shows (true), or until the chooser has used no processor time for a few
// seconds (false: it is idle with the keys lost), not before `earliest` and not after `end`. A
// chooser still checking the typed path in the background (a loaded machine makes that take long)
// answers with whatever its field holds when the check ends, so typing again while it still works
// would hand it half a path.
bool awaitChooserClosed(std::chrono::steady_clock::time_point earliest, std::chrono::steady_clock::time_point end) {
    constexpr auto kIdle = std::chrono::seconds(3);
    long long ticks = zenityTicks();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        if (dialogWindows().empty()) return true;
        const long long now = zenityTicks();
        if (now != ticks) {
            ticks = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() >= earliest && std::chrono::steady_clock::now() - since >= kIdle) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return dialogWindows().empty();
}

}  // namespace

std::string awaitDialog(std::size_t count, const std::function<bool()>& ended) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (!displayAlive()) {
            endDialogs();
            return {};
        }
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

// What the focused chooser's location field holds, read back through the clipboard (the field's
// text selected and copied, as a user would); empty when it could not be read.
std::string fieldText() {
    run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    run({"xdotool", "key", "--clearmodifiers", "ctrl+c"});
    const auto out = platform::runAndCapture({"timeout", "10", "xclip", "-o", "-selection", "clipboard"});
    return out.started && out.exitCode == 0 ? out.output : std::string();
}

bool typeDialogPath(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPageWaitMs);
    for (int attempt = 1; std::chrono::steady_clock::now() < end; ++attempt) {
        const auto ids = dialogWindows();
        if (ids.empty()) return true;
        if (!displayAlive()) return false;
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
        // The location field, emptied, then the path; confirmed only once the field holds exactly
        // the path (a loaded machine delivers keys a chooser gets while it still sets itself up to
        // its file list instead): the program is never handed a part of it.
        run({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
        run({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
        run({"xdotool", "type", "--delay", "15", path});
        const std::string held = fieldText();
        if (held != path) {
            std::fprintf(stderr, "dialog: the location field holds \"%s\", not the typed path; typed again\n",
                         held.c_str());
            continue;
        }
        run({"xdotool", "key", "--clearmodifiers", "End"});
        run({"xdotool", "key", "--clearmodifiers", "Return"});
        if (awaitChooserClosed(std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(20)), end))
            return true;
    }
    if (dialogWindows().empty()) return true;
    endDialogs();
    return false;
}

void endDialogs() {
    for (const std::string& pid : zenityChildren()) ::kill(std::stoi(pid), SIGTERM);
}

void pressKey(const char* key) { run({"xdotool", "key", "--clearmodifiers", key}); }

}  // namespace ddd::testing
