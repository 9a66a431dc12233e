#include "ddd/common/Diag.h"

#include <cstdio>

namespace ddd::app {

void logDiag(const char* text) noexcept {
    // One formatted write per line keeps lines from several threads whole.
    std::fprintf(stderr, "DIAG: %s\n", text != nullptr ? text : "");
    std::fflush(stderr);
}

}  // namespace ddd::app
