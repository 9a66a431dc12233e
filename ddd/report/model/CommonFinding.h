#pragma once

#include <cstdint>

namespace ddd::report {

// One finding of the common counting (the count of common analysis programs): an integer code
// with the instant it is shown at, a value and a limit in minutes (a count for 200814) and a
// level 0 to 6.
struct CommonFinding {
    std::int32_t code = 0;
    std::int64_t when = 0;
    std::int64_t val = 0;
    std::int64_t lim = 0;
    std::int32_t lvl = 0;

    friend bool operator==(const CommonFinding&, const CommonFinding&) = default;
};

}  // namespace ddd::report
