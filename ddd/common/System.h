#pragma once

#include <cstddef>

namespace ddd::app {

// The list separator of the user's locale, the default field separator of CSV exports: ';' where
// the locale writes decimals with a comma, ',' for any other locale; ';' when the named locale
// cannot be loaded or gives no character that may separate CSV fields.
char localeListSeparator();

// Fills the buffer with random bytes of the operating system; false when it cannot.
bool fillRandom(void* buffer, std::size_t length) noexcept;

}  // namespace ddd::app
