/*
 * Runs openssl through the shell, judging success by exit status and passing output back through a
 * file in the caller's folder.
 */
#include "tests/support/OpenSsl.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ddd::testing {

bool openSslAvailable() {
    // Probed once per process.
    static const bool available = std::system("openssl version >/dev/null 2>&1") == 0;
    return available;
}

std::optional<std::string> runOpenSsl(const std::filesystem::path& dir, const std::string& args) {
    const std::filesystem::path out = dir / "openssl.out";
    // `dir` must be absolute: the redirect resolves after the cd.
    const std::string cmd =
        "cd '" + dir.string() + "' && openssl " + args + " > '" + out.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ddd::testing
