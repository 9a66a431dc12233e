/*
 * Turns a finding's rule id and period into the title and the period label that a report shows.
 * Both pick their German source text by searching the id for known parts, so the first test that
 * matches wins and the order of the tests matters. The label then formats the period's instants in
 * the display clock and puts them into the translated pattern. No state is kept here, but the
 * texts depend on the calling thread's report language through translate().
 */
#include "ddd/report/text/RuleTitles.h"

#include <algorithm>
#include <initializer_list>

#include "ddd/report/rules/EuRest.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

bool containsText(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [text](std::string_view needle) { return containsText(text, needle); });
}

}  // namespace

std::string ruleTitle(std::string_view id) {
    // The order decides overlapping ids: "night_worker.daily_cap" before "night_work",
    // "over_48h_average" before "weekly_working_time".
    if (containsText(id, "driving_without_break"))
        return translate("Lenkzeit ohne vorgeschriebene Fahrtunterbrechung");
    if (containsText(id, "daily_driving") || containsText(id, "driving.daily"))
        return translate("Tägliche Lenkzeit überschritten");
    if (containsText(id, "weekly_driving") || containsText(id, "driving.weekly"))
        return translate("Wöchentliche Lenkzeit überschritten");
    if (containsText(id, "fortnight_driving") || containsText(id, "driving.fortnight"))
        return translate("Lenkzeit in der Doppelwoche überschritten");
    if (containsText(id, "daily_rest.reduced_too_short"))
        return translate("Tägliche Ruhezeit zu kurz");
    if (containsText(id, "daily_rest.regular_required_too_short"))
        return translate("Regelmäßige tägliche Ruhezeit zu kurz");
    if (containsText(id, "daily_rest.split_second_part_short"))
        return translate("Aufgeteilte tägliche Ruhezeit: zweiter Teil zu kurz");
    if (containsText(id, "weekly_rest.start_late"))
        return translate("Wöchentliche Ruhezeit zu spät begonnen");
    if (containsText(id, "weekly_rest.second_reduced_in_pair"))
        return translate("Zwei reduzierte wöchentliche Ruhezeiten in Folge");
    // "night_worker" begins with "night_work", so this test too has to stand before the general
    // night-work one; behind it, the id would get the night-work title.
    if (containsText(id, "night_worker.daily_average"))
        return translate("Arbeitszeit eines Nachtarbeitnehmers über 8 Stunden ohne Ausgleich");
    if (containsText(id, "night_worker.daily_cap"))
        return translate("Arbeitszeit eines Nachtarbeitnehmers über 10 Stunden");
    if (containsText(id, "night_work"))
        return translate("Arbeitszeit bei Nachtarbeit überschritten");
    if (containsText(id, "over_48h_average"))
        return translate("Wochenarbeitszeit über 48 Stunden ohne Ausgleich im Durchschnitt");
    if (containsText(id, "weekly_working_time") || containsText(id, "working_time.over_60h"))
        return translate("Wöchentliche Arbeitszeit über 60 Stunden");
    if (containsText(id, "six_hours_consecutive"))
        return translate("Über sechs Stunden Arbeit ohne Pause");
    if (containsText(id, "breaks.total_insufficient"))
        return translate("Arbeitspausen unzureichend");
    if (containsText(id, "working_time.avg_26w"))
        return translate("Durchschnittliche Arbeitszeit überschritten");
    if (containsText(id, "working_time.over_max"))
        return translate("Höchstarbeitszeit überschritten");
    // The id itself becomes the lookup key: without an entry in the language tables it comes back
    // unchanged, so an unlisted rule shows its id instead of an empty title.
    return translate(id);
}

std::string rulePeriodLabel(const Violation& violation) {
    const std::string_view id = violation.rule;
    const std::int64_t begin = violation.periodBeg;
    // Clamping here means that the formatters below never get an end before the begin.
    const std::int64_t end = std::max(violation.periodEnd, begin);
    if (begin <= 0) return formatDateTimeDot(violation.when);
    if (containsAny(id, {"fortnight", "second_reduced_in_pair"})) {
        auto [first, last] = formatRulePeriodDays(begin, end);
        return fillFirstPlaceholders(translate("Doppelwoche {0} bis {1}"), first, last);
    }
    // The parts that end in "over_" and "avg" are prefixes on purpose of matching several rules at
    // once, such as working_time.over_60h and working_time.over_max.
    if (containsAny(id, {"weekly_driving", "driving.weekly", "weekly_working_time",
                         "working_time.over_", "working_time.avg"})) {
        auto [first, last] = formatRulePeriodDays(begin, end);
        return fillFirstPlaceholders(translate("Woche {0} bis {1}"), first, last);
    }
    if (containsText(id, "daily_rest")) {
        // The window the rest was judged in: 30 hours for a duty in multi-manning.
        const char* window = isMultiManningRestFinding(violation)
                                 ? "30 Stunden ab {0} (Mehrfahrerbetrieb)"
                                 : "24 Stunden ab {0}";
        // The pattern has no {1}, so the empty second value is not inserted and the period's end
        // does not appear in this label.
        return fillFirstPlaceholders(translate(window), formatRulePeriodTimes(begin),
                                     std::string());
    }
    if (containsAny(id, {"daily_driving", "driving.daily"}))
        return fillFirstPlaceholders(translate("Schicht {0} bis {1}"), formatRulePeriodTimes(begin),
                                     formatRulePeriodTimes(end));
    return fillFirstPlaceholders(translate("Zeitraum {0} bis {1}"), formatRulePeriodTimes(begin),
                                 formatRulePeriodTimes(end));
}

// The last day is found by counting rounded days from the begin, so a week that a clock change
// makes 167 hours long still has seven: 601200 s are 6 whole days with 82800 s left, which rounds
// up to 7, and the last day is the begin plus 6 days.
std::pair<std::string, std::string> formatRulePeriodDays(std::int64_t begin, std::int64_t end) {
    // Unsigned arithmetic keeps absurd periods from overflowing; real ones are far inside.
    std::int64_t lastDay = begin;
    const std::uint64_t length =
        static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(begin);
    // 129599 s is one second less than 36 hours; up to there the last day stays the begin. At
    // 129600 s the remainder of 43200 s rounds up to 2 days. The test end > begin is needed beside
    // the length, as the unsigned difference of a reversed period is a huge number.
    if (end > begin && length > 129599) {
        const std::uint64_t days = length / 86400 + (length % 86400 >= 43200 ? 1 : 0);
        lastDay = static_cast<std::int64_t>(static_cast<std::uint64_t>(begin) + (days - 1) * 86400);
    }
    std::string first = formatDayMonthYear(toDisplayTime(begin));
    std::string last = formatDayMonthYear(toDisplayTime(lastDay));
    // The year starts at position 6 of dd.mm.yyyy: 05.03.2024 and 11.03.2024 become "05.03." and
    // "11.03.2024". The size tests come first because compare() throws when the position lies past
    // the end.
    if (first.size() > 6 && last.size() > 6 && first.compare(6, std::string::npos, last, 6) == 0)
        first.resize(6);
    return {std::move(first), std::move(last)};
}

std::string formatRulePeriodTimes(std::int64_t utc) {
    const CivilTime time = toDisplayTime(utc);
    return formatDayMonthYear(time) + ", " + formatClockTime(time);
}

// The views point to string literals, so callers may keep them.
std::string_view ruleSetKey(std::int32_t ruleSet) {
    if (ruleSet == 1) return "ch_arv1";
    if (ruleSet == 2) return "ch_arv2";
    return "eu";
}

}  // namespace ddd::report
