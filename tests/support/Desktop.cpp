#include "tests/support/Desktop.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ddd/platform/Process.h"
#include "tests/support/Prerequisites.h"

namespace ddd::testing {

XvfbDisplay::XvfbDisplay() {
    if (platform::findProgram("Xvfb").empty()) return;
    std::string why = start();
    if (!why.empty()) reportBrokenPrerequisite("Xvfb is installed but did not start: " + why);
}

std::string XvfbDisplay::start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    platform::SpawnOptions options;
    options.searchPath = true;
    options.silenceErrors = true;
    options.extraFds = {{fds[1], 3}};
    // Xvfb picks a free display and writes its number to descriptor 3.
    const auto child = platform::spawnProcess(
        "Xvfb", {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, options);
    ::close(fds[1]);
    std::string number;
    char c;
    while (child.pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (child.pid <= 0) return "it could not be run";
    if (number.empty()) {
        platform::stopProcess(child.pid, 2000);
        return "it named no display";
    }
    pid_ = child.pid;
    name_ = ":" + number;
    if (const char* old = ::getenv("DISPLAY")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("DISPLAY", name_.c_str(), 1);
    return {};
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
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
