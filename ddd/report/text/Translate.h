#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ddd/report/text/Languages.h"

// Looking up report texts: every text a document shows is written in the code as its German
// source text and looked up here in the calling thread's report language.
namespace ddd::report {

// The text in the thread's report language, or the German text when the language is empty,
// "de", unknown, or its table lacks the text. Records the text in the thread's collector.
std::string translate(std::string_view german);

// translate() with the calling thread's report language set to `language` for the lookup only;
// the language is restored also when the lookup throws.
std::string translateIn(std::string_view language, std::string_view german);

// As translate(), but a result equal to the German text is looked up once more in English,
// unless the language is empty, "de" or "de-CH". The text is collected once.
std::string translateOrEnglish(std::string_view german);

// One row of the plural-form table: the form to show for a count of `category` in `language`
// where the German plural text is `germanPlural`.
struct PluralForm {
    std::string_view language;
    std::string_view germanPlural;
    PluralCategory category;
    std::string_view text;
};

// The rows, searched in order by translatePlural().
std::span<const PluralForm> pluralForms();

// The text for a count: the translated singular for category one, else the plural-form row of
// (language, plural, category), else the translated plural.
std::string translatePlural(std::uint64_t count, std::string_view singular,
                            std::string_view plural);

// The text with every "{0}" replaced by `first` and every "{1}" by `second`, in one pass over the
// text: placeholders inside the inserted values are never filled.
std::string fillPlaceholders(std::string_view text, std::string_view first,
                             std::string_view second);

// The translated "{0} bis {1}" with every "{0}" and "{1}" of the pattern filled; the inserted
// texts are never scanned for placeholders.
std::string formatRange(std::string_view first, std::string_view second);

// The translated text with its first "{0}" and its first "{1}" filled.
std::string translateFill(const char* german, const std::string& first, const std::string& second);

// The same filling without translation. Placeholders are looked for in the text as given, not
// in what is inserted, so data that holds "{1}" is never filled.
std::string fillFirstPlaceholders(std::string text, const std::string& first,
                                  const std::string& second);

// A copy of the calling thread's report language.
std::string currentLanguage();

// True for "uk" and "ru".
bool isPartialLanguage(std::string_view code);

}  // namespace ddd::report
