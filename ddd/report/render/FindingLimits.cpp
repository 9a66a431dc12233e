/*
 * Picks the word before a limit; directions other than 1 mean maximum.
 */
#include "ddd/report/render/FindingLimits.h"

namespace ddd::report {

std::string_view limitPrefix(std::int32_t direction) {
    return direction == 1 ? "mind. " : "max. ";
}

}  // namespace ddd::report
