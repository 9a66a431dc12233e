/*
 * Splits a minute count by integer division and remainder, after clamping negatives so that
 * neither part can carry a minus sign.
 */
#include "ddd/report/text/Minutes.h"

#include <cstdio>

namespace ddd::report {

std::string formatMinutes(std::int64_t minutes) {
    if (minutes < 0) minutes = 0;
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes / 60),
                      static_cast<long long>(minutes % 60));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace ddd::report
