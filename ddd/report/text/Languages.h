#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The report languages: the translation tables keyed by German source text, the language lists
// derived from them, the report language of the calling thread and the plural categories.
// German is the source language and has no table: "de" (and the empty language) means that the
// source text itself is shown.
namespace ddd::report {

// Hash of std::string that also accepts string views, so lookups never copy the key.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// German source text -> translated text of one language.
using TextTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
// Language code -> that language's table.
using TranslationTables = std::unordered_map<std::string, TextTable, TextHash, std::equal_to<>>;

// The 28 full languages (bg ... sv, de-CH among them); built on first call, never changed.
const TranslationTables& translationTables();
// The partial languages uk and ru, which translate the texts of the instruction letter only.
const TranslationTables& partialTranslationTables();

// The codes of translationTables(), sorted ascending byte-wise (a new list on every call).
std::vector<std::string> sortedLanguageCodes();
// The 28 table languages in byte order.
const std::vector<std::string>& tableLanguages();
// "uk", "ru".
const std::vector<std::string>& partialLanguages();
// The table languages followed by the partial languages: 30 codes, "de" not among them.
const std::vector<std::string>& reportLanguages();

// The table language that equals `code` when both are ASCII lower-cased, spelled as the list
// spells it ("DE-ch" gives "de-CH"); nothing is trimmed. None when no entry matches.
std::optional<std::string> matchTableLanguage(std::string_view code);
// The same against the 30 report languages; none for an empty code.
std::optional<std::string> matchReportLanguage(std::string_view code);
// True when `code` is byte for byte one of the 30 report languages.
bool isReportLanguage(std::string_view code);
// The codes joined with "+"; empty codes add nothing ("de", "pl" gives "de+pl").
std::string joinLanguages(const std::vector<std::string>& codes);

// A copy of `text` with the bytes A to Z lower-cased; every other byte unchanged.
std::string asciiLower(std::string_view text);

// The report language of the calling thread: "de" until set. Any text may be stored.
const std::string& threadLanguage();
void setLanguage(std::string_view code);

// The calling thread's text collector: when set, every source text asked for is appended to
// it. Not owned; null at the start of every thread.
void setTextCollector(std::vector<std::string>* collector);
std::vector<std::string>* textCollector();

// Sets the calling thread's report language for the lifetime of the guard and restores the
// language it replaced, so guards nest.
class LanguageScope {
  public:
    explicit LanguageScope(std::string_view code);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    std::string saved_;
};

// Plural categories; the numbers are stored in the plural-form table.
enum class PluralCategory : std::uint8_t {
    zero = 0,
    one = 1,
    two = 2,
    few = 3,
    many = 4,
    other = 5
};

// The category of the count `n` in a language. Only exact two-letter codes (case-sensitive)
// have rules of their own; every other code, "de-CH" included, uses the rule "1 is one".
PluralCategory pluralCategory(std::string_view code, std::uint64_t n);

}  // namespace ddd::report
