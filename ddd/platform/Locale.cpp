/*
 * Derives a locale name and a list separator from the environment. Both user functions read the
 * same variables in the same order through firstSet, so they describe the same locale.
 */
#include "ddd/platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace ddd::platform {

namespace {

std::string_view firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

std::string localeNameOf(std::string_view posixValue) {
    // Without "." or "@" the whole value is kept. "de_DE.UTF-8" becomes "de_DE" and then "de-DE";
    // "C.UTF-8" becomes "C" and gives the empty name.
    std::string name(posixValue.substr(0, posixValue.find_first_of(".@")));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

std::string userLocaleName() { return localeNameOf(firstSet({"LC_ALL", "LC_MESSAGES", "LANG"})); }

std::string userListSeparator() {
    const std::string_view value = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    // No locale at all is the C locale; newlocale would read the environment for "".
    const std::string name = value.empty() ? std::string("C") : std::string(value);
    const locale_t numeric = ::newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
    if (numeric == static_cast<locale_t>(0)) return {};
    const char* decimal = ::nl_langinfo_l(RADIXCHAR, numeric);
    // Compared before freelocale, because the text belongs to the locale object.
    const bool comma = decimal != nullptr && std::strcmp(decimal, ",") == 0;
    ::freelocale(numeric);
    return comma ? ";" : ",";
}

}  // namespace ddd::platform
