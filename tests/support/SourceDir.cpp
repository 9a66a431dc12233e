/*
 * Supplies the path that DDD_SOURCE_DIR held at compile time.
 */
#include "tests/support/SourceDir.h"

namespace ddd::testing {

std::filesystem::path sourceDir() { return DDD_SOURCE_DIR; }

}  // namespace ddd::testing
