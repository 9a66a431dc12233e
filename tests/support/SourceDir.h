#pragma once

#include <filesystem>

namespace ddd::testing {

// The checkout the test binary was built from, so that tests find their fixture files whatever
// folder the binary runs in.
std::filesystem::path sourceDir();

}  // namespace ddd::testing
