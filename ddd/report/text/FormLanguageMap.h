#pragma once

#include <span>
#include <string_view>

namespace ddd::report {

// One row of the form-language map: a language code and the language of the attestation form
// printed for it.
struct FormLanguageMapping {
    std::string_view code;
    std::string_view formLanguage;
};

// The 29 rows: the 25 form languages map to themselves, "ca" to "es", "de-CH" and "lb" to "de",
// "ga" to "en".
std::span<const FormLanguageMapping> formLanguageMap();

// The form language of `code` (exact, case-sensitive), or an empty view when it has none.
std::string_view formLanguageOf(std::string_view code) noexcept;

}  // namespace ddd::report
