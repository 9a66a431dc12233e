#pragma once

// The test binary started again as a second process of the program that acts one "role": a
// disabled test run by name, told what to do through environment variables. Started under
// strace, its system calls can be slowed or failed at chosen moments (renames slowed, the Nth
// write failing for a full disk) while the test changes the disk or stops the process.

#include <string>
#include <vector>

namespace ddd::testing {

struct RoleRun {
    int pid = -1;           // strace's, or the role's own without strace
    std::string pidFile;    // the role writes its own process id here first (rolePidFile)
};

// Starts `test` (e.g. "SyncRoles.DISABLED_Sync") with the environment entries ("NAME=value")
// under `strace` with the arguments (none: without strace). The role's output goes to
// /dev/null.
RoleRun startRole(const std::string& test, const std::vector<std::string>& environment,
                  const std::vector<std::string>& strace = {});

// In the role: what the starter named in DDD_ROLE_SOURCE, DDD_ROLE_TARGET and DDD_ROLE_REPLY
// (null where it named nothing).
struct RoleVariables {
    const char* source = nullptr;
    const char* target = nullptr;
    const char* reply = nullptr;
};
RoleVariables roleVariables();

// In the role: the answer written whole under the reply file's name (written aside, then renamed).
void writeRoleReply(const std::string& reply, const std::string& answer);

// In the role: writes this process's id to the file the starter named (DDD_ROLE_PID_FILE).
void writeRolePid();

// The role's own process id once it wrote it (up to the wait limit); -1 when it did not.
int rolePid(const RoleRun& run);

// The "ASAN_OPTIONS=..." entry for a process of the program started under strace: this
// process's options with the leak checker off, which cannot run in a traced process and would
// end it with a failure of its own (the leaks are checked in the test program itself).
std::string tracedSanitizerOptions();

// Whether strace is installed (the tests that need it skip without it).
bool haveStrace();

}  // namespace ddd::testing
