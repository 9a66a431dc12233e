#pragma once

#include <string>
#include <string_view>

namespace ddd::platform {

// The user's locale name in the form "de-DE", from the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty. Empty when none is, or for the C and POSIX locales.
std::string userLocaleName();

// A POSIX locale value ("de_DE.UTF-8", "fr_CH@euro") as a name of the form "de-CH": the
// encoding and the modifier dropped, "_" made "-". Empty for "C", "POSIX" and "C.<encoding>".
std::string localeNameOf(std::string_view posixValue);

// The list separator of the user's locale, the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty: ";" where its decimal separator is ",", else "," (also for C, POSIX and no
// locale at all). Empty when the named locale cannot be loaded.
std::string userListSeparator();

}  // namespace ddd::platform
