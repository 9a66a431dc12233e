#include "ddd/platform/ProcessProbe.h"

#include <errno.h>
#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <limits>
#include <string>

namespace ddd::platform {
namespace {

// The state letter of /proc/<pid>/stat: it follows the command name, which is set in
// parentheses and may itself hold blanks and parentheses, so the last ")" ends it.
char processState(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return '?';
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return '?';
    return line[close + 2];
}

}  // namespace

bool isProcessRunning(std::int64_t pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    return processState(pid) != 'Z';
}

}  // namespace ddd::platform
