#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

// The openssl command line as an independent reference in tests (never linked into the
// program). Tests skip when no `openssl` is on PATH.
namespace ddd::testing {

bool openSslAvailable();
// Runs `openssl <args>` in the shell with the working folder `dir`; standard output goes to the
// returned text, nothing on failure.
std::optional<std::string> runOpenSsl(const std::filesystem::path& dir, const std::string& args);

}  // namespace ddd::testing
