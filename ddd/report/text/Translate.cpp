/*
 * Finds the text in the calling thread's report language for a German source text, picks plural
 * forms and fills placeholders. The lookups rest on translate(), which reads the thread's language
 * and its text collector; a lookup in another language switches that thread state for its
 * duration. A text that the tables lack comes back in German, so callers need no error path for
 * it.
 */
#include "ddd/report/text/Translate.h"

#include <algorithm>
#include <array>

namespace ddd::report {
namespace {

constexpr PluralForm kPluralForms[] = {
#include "ddd/report/text/lang/plural_forms.inc"
};

// Null means either an unknown language or a missing text, and only the flag tells them apart. The
// flag is never set to false here, so the caller must start it that way. The result points into
// the table and is not a copy.
const std::string* findIn(const TranslationTables& tables, const std::string& language,
                          std::string_view german, bool* knownLanguage) {
    const auto lang = tables.find(language);
    if (lang == tables.end()) return nullptr;
    *knownLanguage = true;
    const auto text = lang->second.find(german);
    return text == lang->second.end() ? nullptr : &text->second;
}

}  // namespace

std::string translate(std::string_view german) {
    // Recording comes before the early return for German, so the source text is collected in every
    // language.
    if (std::vector<std::string>* collector = textCollector()) collector->emplace_back(german);
    const std::string& language = threadLanguage();
    if (language.empty() || language == "de") return std::string(german);
    bool known = false;
    const std::string* text = findIn(translationTables(), language, german, &known);
    // The partial tables are asked only when the full ones lack the whole language; a single text
    // missing from a full table goes straight to German.
    if (!known) text = findIn(partialTranslationTables(), language, german, &known);
    return text ? *text : std::string(german);
}

std::string translateIn(std::string_view language, std::string_view german) {
    const LanguageScope scope(language);
    return translate(german);
}

std::string translateOrEnglish(std::string_view german) {
    std::string result = translate(german);
    if (result != german) return result;
    const std::string& language = threadLanguage();
    if (language.empty() || language == "de" || language == "de-CH") return result;
    std::vector<std::string>* collector = textCollector();
    // The first translate() has already recorded the text, so the collector is off during the
    // second lookup.
    setTextCollector(nullptr);
    {
        // The inner block ends this scope, and with it the switch to English, before the function
        // goes on.
        LanguageScope english("en");
        result = translate(german);
    }
    setTextCollector(collector);
    return result;
}

std::span<const PluralForm> pluralForms() { return kPluralForms; }

std::string translatePlural(std::uint64_t count, std::string_view singular,
                            std::string_view plural) {
    const std::string& language = threadLanguage();
    const PluralCategory category = pluralCategory(language, count);
    if (category == PluralCategory::one) return translate(singular);
    for (const PluralForm& row : kPluralForms) {
        if (row.language == language && row.germanPlural == plural && row.category == category) {
            return std::string(row.text);
        }
    }
    return translate(plural);
}

std::string fillPlaceholders(std::string_view text, std::string_view first,
                             std::string_view second) {
    std::string out;
    out.reserve(text.size() + first.size() + second.size());
    // Each step moves past a whole placeholder or one byte of the pattern, and the output is not
    // read again: with "{1}" as the first value, that inserted "{1}" stays as it is.
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("{0}")) {
            out += first;
            i += 3;
        } else if (rest.starts_with("{1}")) {
            out += second;
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string formatRange(std::string_view first, std::string_view second) {
    return fillPlaceholders(translate("{0} bis {1}"), first, second);
}

std::string fillFirstPlaceholders(std::string text, const std::string& first,
                                  const std::string& second) {
    const std::size_t p0 = text.find("{0}");
    const std::size_t p1 = text.find("{1}");
    // Fill the later placeholder first so the position of the earlier one stays valid and the
    // inserted texts are never searched.
    const auto fill = [&](std::size_t pos, const std::string& value) {
        if (pos != std::string::npos) text.replace(pos, 3, value);
    };
    // In "{0} bis {1}" the positions are 0 and 8; a value of ten characters put in at 0 first
    // would move the second placeholder to 15. The other branch also takes texts that lack a
    // placeholder, whose value is then dropped.
    if (p0 != std::string::npos && p1 != std::string::npos && p1 > p0) {
        fill(p1, second);
        fill(p0, first);
    } else {
        fill(p0, first);
        fill(p1, second);
    }
    return text;
}

std::string translateFill(const char* german, const std::string& first, const std::string& second) {
    return fillFirstPlaceholders(translate(german), first, second);
}

std::string currentLanguage() { return threadLanguage(); }

bool isPartialLanguage(std::string_view code) {
    const auto& list = partialLanguages();
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace ddd::report
