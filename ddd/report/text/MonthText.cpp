/*
 * Puts months and dates into words by passing German literals to translate and assembling the
 * results. Long dates fill the placeholders of a template chosen by month. Month lists are first
 * reduced to sorted unique keys by monthKeysOf, then turned into consecutive month indexes,
 * grouped into runs and printed with as few year numbers as possible. The index arithmetic relies
 * on that filtering and sorting having happened first.
 */
#include "ddd/report/text/MonthText.h"

#include <string_view>

#include "ddd/report/text/MonthKeys.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Each month has its own complete template, so a translation can inflect the month name or move
// the day and year around it. Placeholders are still in the result; formatLongDate fills them
// after the lookup.
std::string longDateTemplate(std::uint32_t month) {
    switch (month) {
        case 2:
            return translate("{dd}. Februar {yyyy}");
        case 3:
            return translate("{dd}. März {yyyy}");
        case 4:
            return translate("{dd}. April {yyyy}");
        case 5:
            return translate("{dd}. Mai {yyyy}");
        case 6:
            return translate("{dd}. Juni {yyyy}");
        case 7:
            return translate("{dd}. Juli {yyyy}");
        case 8:
            return translate("{dd}. August {yyyy}");
        case 9:
            return translate("{dd}. September {yyyy}");
        case 10:
            return translate("{dd}. Oktober {yyyy}");
        case 11:
            return translate("{dd}. November {yyyy}");
        case 12:
            return translate("{dd}. Dezember {yyyy}");
        default:
            return translate("{dd}. Januar {yyyy}");
    }
}

// A run of consecutive months, as month indexes (year * 12 + month - 1).
struct MonthRun {
    // Both ends are inclusive, so a run of a single month has first equal to last.
    std::int32_t first = 0;
    std::int32_t last = 0;

    std::int32_t firstYear() const { return first / 12; }
    std::int32_t lastYear() const { return last / 12; }
    bool insideOneYear() const { return firstYear() == lastYear(); }
};

// Needs a key that passed monthKeysOf, since std::stoi throws on text without digits. "2024/03"
// gives 2024 * 12 + 3 - 1 = 24290, and December 2024 (24299) is directly followed by January 2025
// (24300), so runs can cross a year's end.
std::int32_t monthIndexOf(const std::string& key) {
    const std::int32_t year = std::stoi(key.substr(0, 4));
    const std::int32_t month = std::stoi(key.substr(5, 2));
    return year * 12 + month - 1;
}

std::string monthNameOf(std::int32_t index) {
    // Undoes the index: 24290 % 12 + 1 is 3, the month number monthName expects.
    return monthName(static_cast<std::uint32_t>(index % 12 + 1));
}

std::string monthAndYear(std::int32_t index) {
    return monthNameOf(index) + ' ' + std::to_string(index / 12);
}

}  // namespace

std::string monthName(std::uint32_t month) {
    switch (month) {
        case 2:
            return translate("Februar");
        case 3:
            return translate("März");
        case 4:
            return translate("April");
        case 5:
            return translate("Mai");
        case 6:
            return translate("Juni");
        case 7:
            return translate("Juli");
        case 8:
            return translate("August");
        case 9:
            return translate("September");
        case 10:
            return translate("Oktober");
        case 11:
            return translate("November");
        case 12:
            return translate("Dezember");
        default:
            return translate("Januar");
    }
}

std::string formatLongDate(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
    const std::string pattern = longDateTemplate(month);
    const std::string shortDay = std::to_string(day);
    const std::string longDay = day < 10 ? '0' + shortDay : shortDay;
    const std::string yearText = std::to_string(static_cast<std::int32_t>(year));
    const std::string_view text = pattern;
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    // One pass over the template copies into a separate output, so inserted values are never
    // scanned for placeholders again. A placeholder may occur repeatedly or be absent.
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        if (rest.starts_with("{dd}")) {
            out += longDay;
            pos += 4;
        } else if (rest.starts_with("{d}")) {
            out += shortDay;
            pos += 3;
        } else if (rest.starts_with("{yyyy}")) {
            out += yearText;
            pos += 6;
        } else {
            // Everything else is copied byte by byte, which leaves multi-byte UTF-8 characters and
            // unknown braces intact.
            out += text[pos++];
        }
    }
    return out;
}

std::string describeMonths(const std::vector<std::string>& texts) {
    std::vector<MonthRun> runs;
    for (const std::string& key : monthKeysOf(texts)) {
        const std::int32_t index = monthIndexOf(key);
        // Keys arrive ascending and unique, so comparing with the end of the last run is enough to
        // detect a gap. January, February, March and May give two runs.
        if (!runs.empty() && index == runs.back().last + 1) {
            runs.back().last = index;
        } else {
            runs.push_back({index, index});
        }
    }
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const MonthRun& run = runs[i];
        if (i > 0) out += ", ";
        // A run across a year's end names the year at both ends, as in "Dezember 2024 bis Januar
        // 2025", and takes no part in the year sharing below.
        if (!run.insideOneYear()) {
            out += formatRange(monthAndYear(run.first), monthAndYear(run.last));
            continue;
        }
        out += run.first == run.last ? monthNameOf(run.first)
                                     : formatRange(monthNameOf(run.first), monthNameOf(run.last));
        // Runs of one year share a single year at the end of the last of them.
        const bool yearFollows = i + 1 < runs.size() && runs[i + 1].insideOneYear() &&
                                 runs[i + 1].firstYear() == run.firstYear();
        // The year is held back only if the next run lies wholly in the same year. Before a run
        // that crosses into another year it is printed here, since that run states its own years.
        if (!yearFollows) out += ' ' + std::to_string(run.firstYear());
    }
    return out;
}

std::string beginEndLabel(std::int32_t entryType) {
    return (entryType & 1) != 0 ? translate("Ende") : translate("Beginn");
}

}  // namespace ddd::report
