/*
 * Passes locale and random-byte requests on to the platform layer; a locale separator is used only
 * when it is one character that report::isCsvSeparatorChar accepts.
 */
#include "ddd/common/System.h"

#include <string>

#include "ddd/platform/Locale.h"
#include "ddd/platform/Random.h"
#include "ddd/common/CsvSeparator.h"

namespace ddd::app {

char localeListSeparator() {
    const std::string separator = platform::userListSeparator();
    if (separator.size() == 1 && report::isCsvSeparatorChar(separator[0])) return separator[0];
    return ';';
}

bool fillRandom(void* buffer, std::size_t length) noexcept {
    return platform::fillRandomBytes(buffer, length);
}

}  // namespace ddd::app
