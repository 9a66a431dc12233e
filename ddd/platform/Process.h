#pragma once

// Starting and reaping child processes without a shell. Arguments travel as an argv array;
// nothing is ever parsed by a shell. Errors come back as errno values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ddd::platform {

struct SpawnOptions {
    // Search PATH for argv[0] when the program has no slash in its name.
    bool searchPath = false;
    // The child's standard output goes into a pipe whose read end is returned in outputFd.
    bool captureOutput = false;
    // Standard error goes to /dev/null instead of being inherited.
    bool silenceErrors = false;
    // Standard error goes into a pipe whose read end is returned in errorFd.
    bool captureErrors = false;
    // The child's working folder; empty: the user's home folder, else "/". A child never
    // starts in this program's working folder, which is the program's own folder.
    std::string workingFolder;
    // The child leads a process group of its own, so it and every helper it starts can be
    // ended together (stopProcessGroup) and a terminal's Ctrl+C does not reach them.
    bool newProcessGroup = false;
    // Pairs of (parent fd, child fd): the parent's descriptor appears in the child under the
    // given number (used for the browser's command and reply pipes on 3 and 4).
    std::vector<std::pair<int, int>> extraFds;
    // "NAME=value" entries the child gets over this process's environment (each replaces the
    // variable of that name).
    std::vector<std::string> environment;
};

struct SpawnResult {
    int pid = -1;       // the child's process id, -1 when it did not start
    int error = 0;      // errno of the failure
    int outputFd = -1;  // read end of the output pipe with captureOutput, else -1
    int errorFd = -1;   // read end of the error pipe with captureErrors, else -1
};

// Starts `program` with `argv` (argv[0] included). Standard input and (unless captured) standard
// output are /dev/null, standard error is inherited; every other descriptor of this process is
// close-on-exec, so nothing else reaches the child.
SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& argv,
                         const SpawnOptions& options = {});

struct ProcessOutput {
    bool started = false;
    int exitCode = -1;  // -1 when the child ended by a signal
    std::string output;
    std::string errors;  // standard error (only with captureErrors)
};

// Runs a program found on PATH, reads its whole standard output (and with captureErrors its
// standard error) and waits for its end.
ProcessOutput runAndCapture(const std::vector<std::string>& argv, bool captureErrors = false);

// The folder a child starts in when SpawnOptions names none: $HOME when it is an absolute
// path of a folder, else "/".
std::string childWorkingFolder();

// Waits up to timeoutMs (negative: no limit) for the child's end; true when it ended and was
// reaped, with its exit code (-1 after a signal).
bool waitProcess(int pid, int timeoutMs, int* exitCode = nullptr);

// Reaps the child as soon as it ends, on a waiting thread of its own, so a finished helper is
// never left as a zombie while the program runs; false when no thread could be started. ended
// (when given) runs on that thread with the child's exit code (-1 after a signal, or when its
// end could not be read because something else reaped it).
bool reapWhenEnded(int pid, std::function<void(int exitCode)> ended = {});

// Sends SIGTERM, waits up to graceMs, then SIGKILL and reaps. No effect for pid <= 0.
void stopProcess(int pid, int graceMs);

// For a child started with newProcessGroup: closes nothing, waits up to graceMs for its end,
// then sends SIGTERM to its group, then SIGKILL; reaps it; finally ends whatever is left of
// the group (helpers that outlived it).
void stopProcessGroup(int pid, int graceMs);

// True when a process with this id exists.
bool processExists(int pid);

// The program on PATH (or the path itself when it holds a slash) when it is an executable
// file; empty otherwise.
std::string findProgram(const std::string& name);

// The running program's own file (/proc/self/exe resolved); empty when unknown.
std::string ownExecutable();

// The current working folder; empty when unknown.
std::string currentFolder();

// The effective user id is root.
bool runningAsRoot();

// True when an X11 or Wayland display is named in the environment.
bool displayAvailable();

// The identifier of this process.
std::uint32_t currentProcessId() noexcept;

}  // namespace ddd::platform
