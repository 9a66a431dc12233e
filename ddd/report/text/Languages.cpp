/*
 * Builds the translation tables and language lists once, on first use, and keeps the report
 * language and the text collector separately for each thread. The lists build on each other: the
 * table languages come from the row data, the report languages append the partial ones, and the
 * match functions search the results. A new thread starts with "de" and no collector, whatever the
 * thread that started it had set. pluralCategory() uses none of this state and depends on its
 * arguments alone.
 */
#include "ddd/report/text/Languages.h"

#include <algorithm>

#include "ddd/report/text/TranslationData.h"

namespace ddd::report {
namespace {

thread_local std::string tLanguage = "de";
thread_local std::vector<std::string>* tCollector = nullptr;

TranslationTables buildTables(std::span<const LanguageRow> rows) {
    TranslationTables tables;
    tables.reserve(rows.size());
    for (const LanguageRow& row : rows) {
        // Rows that share a code are merged into one table, which is why the reserve below adds to
        // the size already there.
        auto [it, inserted] = tables.try_emplace(std::string(row.code));
        TextTable& table = it->second;
        table.reserve(table.size() + row.pairs.size());
        // try_emplace keeps the first translation of a text that occurs twice.
        for (const TextPair& pair : row.pairs) {
            table.try_emplace(std::string(pair.german), pair.text);
        }
    }
    return tables;
}

// Both sides are lower-cased for the comparison, but the entry is returned in the list's own
// spelling.
std::optional<std::string> matchIn(const std::vector<std::string>& list, std::string_view code) {
    const std::string wanted = asciiLower(code);
    for (const std::string& entry : list) {
        if (asciiLower(entry) == wanted) return entry;
    }
    return std::nullopt;
}

bool inRange(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return v >= lo && v <= hi; }

}  // namespace

const TranslationTables& translationTables() {
    // Initialisation of a local static is thread-safe, so concurrent first calls build the tables
    // only once.
    static const TranslationTables tables = buildTables(fullLanguageRows());
    return tables;
}

const TranslationTables& partialTranslationTables() {
    static const TranslationTables tables = buildTables(partialLanguageRows());
    return tables;
}

std::vector<std::string> sortedLanguageCodes() {
    // From the rows, not the tables: the list is asked for at start, before any text is needed.
    std::vector<std::string> codes;
    for (const LanguageRow& row : fullLanguageRows()) codes.emplace_back(row.code);
    std::sort(codes.begin(), codes.end());
    // std::unique drops only adjacent duplicates, so the sort has to come first.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

const std::vector<std::string>& tableLanguages() {
    static const std::vector<std::string> list = sortedLanguageCodes();
    return list;
}

const std::vector<std::string>& partialLanguages() {
    static const std::vector<std::string> list{"uk", "ru"};
    return list;
}

const std::vector<std::string>& reportLanguages() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all = tableLanguages();
        all.insert(all.end(), partialLanguages().begin(), partialLanguages().end());
        return all;
    }();
    return list;
}

std::optional<std::string> matchTableLanguage(std::string_view code) {
    return matchIn(tableLanguages(), code);
}

std::optional<std::string> matchReportLanguage(std::string_view code) {
    if (code.empty()) return std::nullopt;
    return matchIn(reportLanguages(), code);
}

bool isReportLanguage(std::string_view code) {
    const auto& list = reportLanguages();
    return std::find(list.begin(), list.end(), code) != list.end();
}

std::string joinLanguages(const std::vector<std::string>& codes) {
    std::string joined;
    for (const std::string& code : codes) {
        if (!joined.empty()) joined += '+';
        joined += code;
    }
    return joined;
}

// Works on bytes and ignores the locale, so the bytes of multi-byte UTF-8 characters stay intact.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The reference follows later setLanguage() calls on this thread; copy the string to keep the
// present value.
const std::string& threadLanguage() { return tLanguage; }

void setLanguage(std::string_view code) { tLanguage.assign(code); }

// The vector must outlive its registration: clear the pointer before the vector is destroyed.
void setTextCollector(std::vector<std::string>* collector) { tCollector = collector; }

std::vector<std::string>* textCollector() { return tCollector; }

LanguageScope::LanguageScope(std::string_view code) : saved_(tLanguage) { tLanguage.assign(code); }

// Swapping needs no allocation, so restoring cannot throw in the destructor. Nested guards must
// end in reverse order, or an older language is put back too early.
LanguageScope::~LanguageScope() { tLanguage.swap(saved_); }

PluralCategory pluralCategory(std::string_view code, std::uint64_t n) {
    using P = PluralCategory;
    const std::uint64_t n10 = n % 10;
    const std::uint64_t n100 = n % 100;
    // 11 is not in this range because the rules that use it ask for a last digit of 2 to 4, which
    // 11 does not have.
    const bool teen = inRange(n100, 12, 14);
    if (code.size() != 2) return n == 1 ? P::one : P::other;
    if (code == "fr") return n <= 1 ? P::one : P::other;
    if (code == "cs" || code == "sk") {
        if (n == 1) return P::one;
        return inRange(n, 2, 4) ? P::few : P::other;
    }
    if (code == "pl") {
        // Only the number 1 itself is "one" here: 21 gives many, 22 gives few and 12 gives many.
        if (n == 1) return P::one;
        return inRange(n10, 2, 4) && !teen ? P::few : P::many;
    }
    if (code == "uk" || code == "ru" || code == "hr") {
        // The last digit decides, except in the teens: 21 is one and 22 is few, while 11 and 12
        // fall through to the last line.
        if (n10 == 1 && n100 != 11) return P::one;
        if (inRange(n10, 2, 4) && !teen) return P::few;
        return code == "hr" ? P::other : P::many;
    }
    if (code == "sl") {
        // The last two digits decide, so 101 is one, 102 is two and 103 is few.
        if (n100 == 1) return P::one;
        if (n100 == 2) return P::two;
        return inRange(n100, 3, 4) ? P::few : P::other;
    }
    if (code == "lt") {
        const bool teens = inRange(n100, 11, 19);
        if (n10 == 1 && !teens) return P::one;
        return inRange(n10, 2, 9) && !teens ? P::few : P::other;
    }
    if (code == "lv") {
        // Zero also covers round tens and the teens: 10, 11 and 20 land here, while 21 is one.
        if (n10 == 0 || inRange(n100, 11, 19)) return P::zero;
        return n10 == 1 ? P::one : P::other;
    }
    if (code == "is") return n10 == 1 && n100 != 11 ? P::one : P::other;
    if (code == "ro") {
        if (n == 1) return P::one;
        // The number 1 has already returned, so a remainder of 1 here means 101, 201 and so on,
        // which are few; 20 and 100 are other.
        return n == 0 || inRange(n100, 1, 19) ? P::few : P::other;
    }
    if (code == "mt") {
        if (n == 1) return P::one;
        if (n == 2) return P::two;
        if (n == 0 || inRange(n100, 3, 10)) return P::few;
        return inRange(n100, 11, 19) ? P::many : P::other;
    }
    if (code == "ga") {
        if (n == 1) return P::one;
        if (n == 2) return P::two;
        // These ranges test the whole number, not its remainder, so 103 is other.
        if (inRange(n, 3, 6)) return P::few;
        return inRange(n, 7, 10) ? P::many : P::other;
    }
    return n == 1 ? P::one : P::other;
}

}  // namespace ddd::report
