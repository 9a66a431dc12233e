/*
 * Holds one process-wide character in a relaxed atomic: readers on other threads need its value
 * alone, no order with other data.
 */
#include "ddd/common/CsvSeparator.h"

#include <atomic>

namespace ddd::report {

namespace {

std::atomic<char> separator{';'};

}  // namespace

bool isCsvSeparatorChar(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || b == '"' || b == '\'') return false;
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    const bool digit = b >= '0' && b <= '9';
    return !letter && !digit;
}

char csvSeparator() noexcept { return separator.load(std::memory_order_relaxed); }

void setCsvSeparator(char c) noexcept {
    // A tab lies below 0x21, so setting one stores ';'.
    separator.store(isCsvSeparatorChar(c) ? c : ';', std::memory_order_relaxed);
}

}  // namespace ddd::report
