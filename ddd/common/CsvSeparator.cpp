#include "ddd/common/CsvSeparator.h"

namespace ddd::report {

bool isCsvSeparatorChar(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || b == '"' || b == '\'') return false;
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    const bool digit = b >= '0' && b <= '9';
    return !letter && !digit;
}

}  // namespace ddd::report
