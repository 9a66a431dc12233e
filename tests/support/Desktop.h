#pragma once

// Running the program and its window in tests: an Xvfb display of the test's own, the built
// program beside the test binary, and waits that suit a loaded machine.

#include <string>
#include <vector>

namespace ddd::testing {

// A virtual X display for the object's life; DISPLAY names it meanwhile. Not started when Xvfb is
// not installed; installed but not started, the running test fails (Prerequisites.h).
class XvfbDisplay {
  public:
    XvfbDisplay();
    ~XvfbDisplay();
    bool started() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

  private:
    // Empty when started, else why not.
    std::string start();

    int pid_ = -1;
    int number_ = -1;
    std::string name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Empty while DISPLAY names the running XvfbDisplay of this process and that server still holds
// its display (its process runs, the display's lock file names it, it takes clients); else what
// is wrong, for the tools that drive the display to fail with.
std::string ownDisplayProblem();

// The brelvan program built beside the test binary.
std::string programPath();

// A run of the program with its standard error in a file.
struct ProgramRun {
    int pid = -1;
    std::string errorFile;
};
ProgramRun startProgram(const std::vector<std::string>& arguments, const std::string& errorFile);

// Waits for the process's end (up to timeoutMs); its exit code, or -2 when it did not end.
int waitForExit(int pid, int timeoutMs);

// Waits until a command's output is not empty (e.g. an xdotool search); the output.
std::string waitForOutput(const std::vector<std::string>& argv, int timeoutMs);

// Whether every tool is on PATH.
bool haveTools(const std::vector<std::string>& tools);

// The whole file.
std::string fileText(const std::string& path);

}  // namespace ddd::testing
