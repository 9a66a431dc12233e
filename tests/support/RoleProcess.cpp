/*
 * Starts this same test binary as a child that runs one test, and lets the two exchange data
 * through environment variables and files. startRole() names a pid file in the child's
 * environment, the child fills it with writeRolePid(), and rolePid() polls for it in the starter.
 * The child's files appear by rename, so a polling reader does not see half-written content.
 */
#include "tests/support/RoleProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/Waits.h"

namespace ddd::testing {

namespace {
constexpr const char* kPidFileVariable = "DDD_ROLE_PID_FILE";
}

RoleRun startRole(const std::string& test, const std::vector<std::string>& environment,
                  const std::vector<std::string>& strace) {
    RoleRun run;
    static int started = 0;
    // The starter's pid and a counter keep the names of parallel test programs and of repeated
    // starts apart.
    run.pidFile = (std::filesystem::temp_directory_path() /
                   ("ddd-role-" + std::to_string(::getpid()) + "-" + std::to_string(++started) + ".pid"))
                      .string();
    std::filesystem::remove(run.pidFile);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv;
    if (!strace.empty()) {
        argv = {"strace", "-f", "-qq", "-o", "/dev/null"};
        argv.insert(argv.end(), strace.begin(), strace.end());
    }
    argv.insert(argv.end(), {self, "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    platform::SpawnOptions options;
    options.searchPath = true;
    options.silenceErrors = true;
    options.environment = environment;
    options.environment.push_back(std::string(kPidFileVariable) + "=" + run.pidFile);
    if (!strace.empty()) options.environment.push_back(tracedSanitizerOptions());
    run.pid = platform::spawnProcess(argv.front(), argv, options).pid;
    return run;
}

RoleVariables roleVariables() {
    return {std::getenv("DDD_ROLE_SOURCE"), std::getenv("DDD_ROLE_TARGET"), std::getenv("DDD_ROLE_REPLY")};
}

void writeRoleReply(const std::string& reply, const std::string& answer) {
    // The unnamed stream is closed at the end of this statement, before the rename publishes the
    // file.
    std::ofstream(reply + ".tmp") << answer;
    std::filesystem::rename(reply + ".tmp", reply);
}

void writeRolePid() {
    const char* file = std::getenv(kPidFileVariable);
    if (file == nullptr) return;
    const std::string temp = std::string(file) + ".tmp";
    std::ofstream(temp) << ::getpid() << "\n";
    std::filesystem::rename(temp, file);
}

int rolePid(const RoleRun& run) {
    int pid = -1;
    waitUntil([&] {
        std::ifstream in(run.pidFile);
        return static_cast<bool>(in >> pid) && pid > 0;
    });
    // The file is used up here, so a second call for the same run would wait out the limit and
    // return -1.
    std::error_code ignored;
    std::filesystem::remove(run.pidFile, ignored);
    return pid;
}

std::string tracedSanitizerOptions() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The last setting of an option wins, so detect_leaks=0 goes behind the inherited ones.
    return std::string("ASAN_OPTIONS=") + (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
           "detect_leaks=0";
}

bool haveStrace() { return haveTools({"strace"}); }

}  // namespace ddd::testing
