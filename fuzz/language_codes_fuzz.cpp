// Language codes from settings, the page and driver cards (preferred language) through the
// language rules: nothing may crash and every result must be one of the known languages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/app/shell/NativeTexts.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/LetterLanguages.h"
#include "ddd/report/text/Translate.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace language_codes_fuzz {

// Cuts one input at its first bar into a code and a remaining text, then feeds the two to each
// language helper in turn, sometimes in swapped roles. Results of the letter pickers are judged by
// this predicate, which adds "de" to the report languages. The last step sets a language for a
// scope and then checks that nothing of it stays behind.
bool isLetterLanguage(const std::string& code) {
    return code == "de" || ddd::report::isReportLanguage(code);
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('|');
    const std::string_view code = input.substr(0, cut);
    // Without a bar, cut + 1 would wrap to 0 and rest would become the whole input, so that case
    // is set to empty.
    const std::string_view rest = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    const std::uint32_t nation = size > 0 ? data[0] : 0;

    const std::string ui = ddd::app::normalizeUiLanguage(code);
    const auto& menu = ddd::app::menuLanguages();
    fuzzCheck(ui == "de" || ui == "en" || std::find(menu.begin(), menu.end(), ui) != menu.end());
    // Text handed back unchanged is accepted for any code; a changed text needs a table entry for
    // exactly that code.
    fuzzCheck(ddd::app::dialogText(code, rest) == std::string(rest) ||
              ddd::app::dialogTextTable().count(code) == 1);

    const std::string card = ddd::report::letterLanguageFor(code, nation);
    fuzzCheck(card.empty() || isLetterLanguage(card));
    fuzzCheck(isLetterLanguage(ddd::report::pickLetterLanguage(rest, code, nation, rest)));
    const auto letters = ddd::report::pickSecondLetterLanguage(code, rest);
    fuzzCheck(!letters.empty() && letters.size() <= 2);
    for (const std::string& l : letters) fuzzCheck(isLetterLanguage(l));
    fuzzCheck(!ddd::report::formLanguageList({std::string(code), std::string(rest)}).empty());

    const auto category = ddd::report::pluralCategory(code, size * 7919u);
    fuzzCheck(static_cast<int>(category) <= 5);
    {
        ddd::report::LanguageScope scope(code);
        (void)ddd::report::translateOrEnglish(rest);
        (void)ddd::report::translatePlural(size, rest, rest);
        const std::string filled = ddd::report::fillPlaceholders(rest, code, code);
        // Allows one inserted code per three bytes of rest: 7 bytes and a 2-byte code give at most
        // 7 + 2 * 2 = 11.
        fuzzCheck(filled.size() <= rest.size() + (rest.size() / 3) * code.size());
    }
    // Must stand after the block, since the scope's end restores the language.
    fuzzCheck(ddd::report::threadLanguage() == "de");
    return 0;
}

}  // namespace language_codes_fuzz
