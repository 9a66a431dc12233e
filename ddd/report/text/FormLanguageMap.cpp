/*
 * Looks up the language of a printed form for a language code in one constant table, which
 * formLanguageMap() also exposes without copying it.
 */
#include "ddd/report/text/FormLanguageMap.h"

#include <array>

namespace ddd::report {
namespace {

// The array size must follow the rows: one row too many does not compile, one too few leaves a
// trailing row of empty views.
constexpr std::array<FormLanguageMapping, 29> kMap{{
    {"bg", "bg"}, {"ca", "es"}, {"cs", "cs"}, {"da", "da"}, {"de", "de"}, {"de-CH", "de"},
    {"el", "el"}, {"en", "en"}, {"es", "es"}, {"et", "et"}, {"fi", "fi"}, {"fr", "fr"},
    {"ga", "en"}, {"hr", "hr"}, {"hu", "hu"}, {"is", "is"}, {"it", "it"}, {"lb", "de"},
    {"lt", "lt"}, {"lv", "lv"}, {"mt", "mt"}, {"nb", "nb"}, {"nl", "nl"}, {"pl", "pl"},
    {"pt", "pt"}, {"ro", "ro"}, {"sk", "sk"}, {"sl", "sl"}, {"sv", "sv"},
}};

}  // namespace

std::span<const FormLanguageMapping> formLanguageMap() { return kMap; }

std::string_view formLanguageOf(std::string_view code) noexcept {
    for (const FormLanguageMapping& row : kMap) {
        if (row.code == code) return row.formLanguage;
    }
    return {};
}

}  // namespace ddd::report
