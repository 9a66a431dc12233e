#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The compiled-in translation data of the report texts: one row per language, each a list of
// (German source text, translated text) pairs. The texts themselves live in lang/<code>.inc.
namespace ddd::report {

struct TextPair {
    std::string_view german;
    std::string_view text;
};

struct LanguageRow {
    std::string_view code;
    std::span<const TextPair> pairs;
};

// The 28 full languages in table order (bg ... sv).
std::span<const LanguageRow> fullLanguageRows();
// The partial languages uk, ru.
std::span<const LanguageRow> partialLanguageRows();

}  // namespace ddd::report
