/*
 * Builds the texts that describe periods and rule sets, and collects the months a model touches.
 * Period texts come either from a date range, whose end is exclusive, or from a period key, which
 * is normalised and then read as a whole period, a month or plain text; describePeriodAndLastShift
 * picks the range if it is not empty and the key otherwise. Month keys are gathered in a std::set,
 * which keeps them unique and in time order. The German rule-set labels double as lookup keys for
 * their translated variants.
 */
#include "ddd/report/text/PeriodTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "ddd/report/text/MonthKeys.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

// Numbers months consecutively so that a loop can step over a year's end. The key must have at
// least five characters, because substr throws when it starts beyond the end.
std::int64_t monthIndex(const std::string& key) {
    return std::atoll(key.substr(0, 4).c_str()) * 12 + std::atoll(key.substr(5, 2).c_str()) - 1;
}

// Every month key from the month of a to the month of b, both included, either order.
void addMonthsBetween(std::set<std::string>& keys, std::int64_t a, std::int64_t b) {
    std::int64_t lo = monthIndex(monthKey(a));
    std::int64_t hi = monthIndex(monthKey(b));
    if (hi < lo) std::swap(lo, hi);
    // From "2023/12" (24287) to "2024/02" (24289) this inserts "2023/12", "2024/01" and "2024/02".
    for (std::int64_t i = lo; i <= hi; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d/%02d", static_cast<int>(i / 12),
                      static_cast<int>(i % 12 + 1));
        keys.insert(text);
    }
}

// Covers all months between two valid times. With one valid time only its month is added, and with
// none nothing is, so an unusable end cannot stretch the span.
void addValidPair(std::set<std::string>& keys, std::int64_t first, std::int64_t last) {
    const bool f = validUseTime(first);
    const bool l = validUseTime(last);
    if (f) {
        addMonthsBetween(keys, first, l ? last : first);
    } else if (l) {
        keys.insert(monthKey(last));
    }
}

constexpr std::string_view kEnDash = "\xE2\x80\x93";

std::uint32_t daysInMonth(long year, long month) {
    static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, as it indexes the table directly; lastShiftEndNote checks this
    // before calling. February has 29 days in 2000 and 2024 but 28 in 1900.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The number a text begins with, as the C library reads it.
long leadingNumber(std::string_view text) {
    return std::strtol(std::string(text).c_str(), nullptr, 10);
}

}  // namespace

std::string violationDayNote() {
    return translateOrEnglish(
        "Ein Verstoß steht bei dem Tag, an dem sein Zeitraum beginnt. Verstöße über mehrere Tage "
        "(Woche über 60 Std., Durchschnitt von 48 Std.) erscheinen deshalb nur, wenn ihr Zeitraum "
        "in dieser Auswahl beginnt.");
}

std::string formatPeriodRange(const DateRange& range) {
    if (range.from >= range.to) return {};
    // The range's end is exclusive, so stepping back by one gives the last day covered: a range
    // ending at midnight on 1 April shows 31 March.
    const std::string last = formatDate(range.to - 1);
    if (isSingleDay(range)) return last;
    std::string first = formatDate(range.from);
    // Characters 6 to 9 of "dd.mm.yyyy" are the year. When both years agree, the first date is cut
    // to "01.03."; "28.12.2023" before "03.01.2024" stays whole. The size tests keep compare
    // within bounds and leave dates of another length untouched.
    if (first.size() == 10 && last.size() == 10 && first.compare(6, 4, last, 6, 4) == 0) {
        first.resize(6);
    }
    return formatRange(first, last);
}

std::string describePeriod(const DateRange& range) {
    return isSingleDay(range) ? describeSingleDay(range) : formatPeriodRange(range);
}

std::string describeSingleDay(const DateRange& range) {
    // For a single display day formatPeriodRange returns the bare date, which becomes the part
    // after the word.
    return translateOrEnglish("Tag") + " " + formatPeriodRange(range);
}

std::string describePeriodAndLastShift(const ReportModel& model, std::string_view periodKey,
                                       const DateRange& range) {
    // An empty or reversed range means that no explicit range was given, so the period key decides
    // the text.
    if (range.from < range.to) return describePeriod(range);
    std::string text = lastShiftEndNote(model, periodKey);
    if (text == "\xE2\x80\x93") text.clear();  // the en dash of a whole period without shifts
    return text;
}

std::string ruleSetLabel(RuleSet ruleSet) {
    if (ruleSet == RuleSet::arv1) return "ARV 1 (Schweiz)";
    if (ruleSet == RuleSet::arv2) return "ARV 2 (Schweiz)";
    return "VO (EG) 561/2006";
}

// The untranslated label is itself the lookup key, so changing a label's wording also changes
// which translation is found.
std::string ruleSetShortLabel(RuleSet ruleSet) { return translate(ruleSetLabel(ruleSet)); }

std::string ruleSetTitle(RuleSet ruleSet) {
    if (ruleSet == RuleSet::eu) return translate("VO (EG) 561/2006 und RL 2002/15/EG");
    return translate(ruleSetLabel(ruleSet));
}

std::string ruleSetLongLabel(RuleSet ruleSet) {
    if (ruleSet == RuleSet::eu) return "VO (EG) 561/2006 und RL 2002/15/EG";
    return ruleSetLabel(ruleSet);
}

std::string ruleSetScope(RuleSet ruleSet) {
    if (ruleSet == RuleSet::arv1) {
        return "Geprüft nach ARV 1: Lenkzeit (Art. 5 Abs. 1 bis 3), Wochenarbeitszeit (Art. 6), "
               "Lenkpausen (Art. 8 Abs. 1 und 2), Arbeitspause (Art. 8 Abs. 3), tägliche Ruhezeit "
               "(Art. 9) und wöchentliche Ruhezeit (Art. 11). Nicht bewertet: Ausnahmen und "
               "Sonderregelungen, die nicht aus der Fahrerkarte hervorgehen. Die Regeln sind gegen "
               "den Verordnungstext geprüft, nicht gegen Schweizer Praxisdaten.";
    }
    if (ruleSet == RuleSet::arv2) {
        return "Geprüft nach ARV 2: Lenkzeit (Art. 7 Abs. 1 und 2), Wochenarbeitszeit (Art. 5 und "
               "6), Lenkpause einschließlich der Frühpausen 30 Minuten oder zweimal 20 Minuten "
               "(Art. 8 Abs. 1) und tägliche Ruhezeit (Art. 9 Abs. 1). Nicht bewertet: "
               "Arbeitspausen (Art. 8 Abs. 2 bis 4), die dreiteilige Ruhezeit (Art. 9 Abs. 2) und "
               "der wöchentliche Ruhetag (Art. 11). Die Regeln sind gegen den Verordnungstext "
               "geprüft, nicht gegen Schweizer Praxisdaten.";
    }
    // The EU rule set has no scope text, and callers get an empty string for it.
    return {};
}

std::vector<std::string> shiftMonthKeys(const ReportModel& model) {
    std::set<std::string> keys;
    // A shift counts for the month in which it begins, even if it runs into the next one.
    for (const Shift& s : model.shifts) keys.insert(monthKey(s.begin));
    for (const CommonFinding& f : model.commonFindings) {
        if (f.when >= 1) keys.insert(monthKey(f.when));
    }
    for (const Violation& v : model.legalViolations) {
        // A violation belongs to the month where its period begins; its own time is used only if
        // that beginning is not positive. If neither is, it adds no month.
        if (v.periodBeg >= 1) {
            keys.insert(monthKey(v.periodBeg));
        } else if (v.when >= 1) {
            keys.insert(monthKey(v.when));
        }
    }
    return {keys.begin(), keys.end()};
}

std::vector<std::string> listMonthKeys(const ReportModel& model) {
    std::set<std::string> keys;
    for (const Shift& s : model.shifts) keys.insert(monthKey(s.begin));
    for (const CommonFinding& f : model.commonFindings) keys.insert(monthKey(f.when));
    for (const Violation& v : model.legalViolations) {
        keys.insert(monthKey(v.periodBeg >= 1 ? v.periodBeg : v.when));
    }
    for (const Forecast& f : model.forecasts) keys.insert(monthKey(f.when));
    for (const ActivitySpan& s : model.activities) keys.insert(monthKey(s.start));
    for (const CoverageGap& g : model.coverageGaps) keys.insert(monthKey(g.begin));
    const MergedCardData& card = model.mergedCardData;
    // The model's own vehicle uses take precedence, and the merged card's list is read only when
    // they are empty. The two are not combined.
    const std::vector<VehicleUse>& uses =
        model.vehicleUses.empty() ? card.vehicleUses : model.vehicleUses;
    // A use spanning several months adds each of them, so a month in the middle can be chosen too.
    for (const VehicleUse& u : uses) addValidPair(keys, u.firstUse, u.lastUse);
    for (const CardPlaceRecord& p : card.places) keys.insert(monthKey(p.entryTime));
    for (const CardEventRecord& e : card.events) addValidPair(keys, e.beginTime, e.endTime);
    for (const CardControlActivity& c : card.controls) keys.insert(monthKey(c.controlTime));
    for (const CardSpecificCondition& c : card.specificConditions) {
        keys.insert(monthKey(c.entryTime));
    }
    // The last pass drops any text that is not a well-formed month key, so a time that monthKey
    // cannot render as one offers no month.
    return monthKeysOf({keys.begin(), keys.end()});
}

std::string wholePeriodText(const ReportModel& model) {
    if (model.activities.empty()) return std::string(kEnDash);
    std::int64_t first = model.activities.front().start;
    std::int64_t last = first;
    // Scans all activities for the extremes, so the list need not be sorted. Only starts count: an
    // activity running past midnight does not move the last day.
    for (const ActivitySpan& s : model.activities) {
        first = std::min(first, s.start);
        last = std::max(last, s.start);
    }
    const std::string from = formatDate(first);
    const std::string to = formatDate(last);
    return from == to ? from : from + " " + std::string(kEnDash) + " " + to;
}

std::string lastShiftEndNote(const ReportModel& model, std::string_view periodKey) {
    const std::string key = normalisePeriodKey(periodKey);
    // The whole period returns at once and gets no note about the last shift.
    if (key.empty()) return wholePeriodText(model);
    std::string text = key;
    // A key too short to hold a month yields 0, fails the range test below and keeps its own text.
    const long year = key.size() < 7 ? 0 : leadingNumber(std::string_view(key).substr(0, 4));
    const long month = key.size() < 7 ? 0 : leadingNumber(std::string_view(key).substr(5, 2));
    if (month >= 1 && month <= 12) {
        const auto y = static_cast<std::uint32_t>(year);
        const auto m = static_cast<std::uint32_t>(month);
        // "2024/02" becomes the range from 1 to 29 February 2024, written with long dates.
        text = formatRange(formatLongDate(1, m, y), formatLongDate(daysInMonth(year, month), m, y));
    }
    std::int64_t lastEnd = 0;
    for (const Shift& s : model.shifts) lastEnd = std::max(lastEnd, s.end);
    // With no shifts lastEnd stays 0 and no note is added. For the key "2024/02" and a latest
    // shift end on 3 March 2024 the note appears; a key that names no month also differs from
    // every month key and gets it.
    if (lastEnd > 0 && monthKey(lastEnd) != key) {
        text += " \xC2\xB7 ";
        text += translateFill("letzte Schicht endet am {0}",
                              formatDate(lastEnd) + ", " + formatTime(lastEnd), "");
    }
    return text;
}

}  // namespace ddd::report
