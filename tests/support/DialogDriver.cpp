#include "tests/support/DialogDriver.h"

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "ddd/platform/Process.h"

namespace ddd::testing {
namespace {

constexpr int kWindowWaitMs = 60000;

bool run(const std::vector<std::string>& argv) {
    const auto out = platform::runAndCapture(argv);
    return out.started && out.exitCode == 0;
}

std::vector<std::string> dialogWindows() {
    std::istringstream lines(
        platform::runAndCapture({"xdotool", "search", "--onlyvisible", "--classname", "zenity"}).output);
    std::vector<std::string> ids;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

}  // namespace

std::string awaitDialog(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        const auto ids = dialogWindows();
        if (ids.size() >= count) {
            run({"xdotool", "windowfocus", "--sync", ids.back()});
            return ids.back();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

void typeDialogPath(const std::string& path) {
    run({"xdotool", "key", "--clearmodifiers", "ctrl+l"});
    run({"xdotool", "type", "--delay", "15", path});
    run({"xdotool", "key", "--clearmodifiers", "Return"});
}

void pressKey(const char* key) { run({"xdotool", "key", "--clearmodifiers", key}); }

}  // namespace ddd::testing
