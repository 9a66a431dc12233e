#pragma once

// The small text pieces an instruction letter is made of: the letter languages, placeholder
// filling, the German names of the languages and the built-in body texts. HTML escaping is the
// one escaper of text/HtmlEscape.h and translation into a chosen language translateIn() of
// text/Translate.h.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "ddd/report/letters/LetterTexts.h"

namespace ddd::report {

// The code among the 31 letter languages ("de" and the 30 report languages) that equals `code`
// when both are ASCII lower-cased, spelled as the lists spell it; none for anything else.
std::optional<std::string> matchLetterLanguage(std::string_view code);

// matchLetterLanguage(code), or "de" when it matches none: the only way a code reaches a lang
// attribute of a letter.
std::string knownLanguageCode(std::string_view code);

// One pass over the template: "{d}" with a single digit d below the number of texts becomes
// text d; inserted texts are never scanned again, "{10}" and placeholders without a text stay.
std::string fillIndexed(std::string_view pattern, std::initializer_list<std::string_view> texts);

// The German name of a letter language ("Deutsch" for "de" and "de-CH", "Polnisch" for "pl");
// "Deutsch" for a code that is not exactly one of the 31.
std::string_view languageDisplayName(std::string_view code);

// The built-in German intro, instruction and disclaimer, translated into the language (the
// letter language it matches, German when it matches none).
LetterTexts letterBodyTexts(std::string_view language);

}  // namespace ddd::report
