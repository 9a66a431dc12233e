#pragma once

#include <cstddef>

namespace ddd::app {

// The list separator of the user's locale, the default field separator of CSV exports: taken
// only when it is a single character that may separate CSV fields, else ';'.
char localeListSeparator();

// Fills the buffer with random bytes of the operating system; false when it cannot.
bool fillRandom(void* buffer, std::size_t length) noexcept;

}  // namespace ddd::app
