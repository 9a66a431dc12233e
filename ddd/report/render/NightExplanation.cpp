/*
 * Explains in sentences which night-work rules were applied to a driver and for which dates.
 * describeNightWork first takes the shown period from the activities and keeps it in two
 * thread-local values, then turns each rule record that overlaps the period into lines, chosen by
 * the record's basis. validityPrefix reads those values to name just the rule boundaries that fall
 * inside the period, so the period has to be set before a record is described. The sentences are
 * German templates that are translated first and filled with values afterwards; the lines are
 * plain text and the HTML writer escapes them.
 */
#include "ddd/report/render/NightExplanation.h"

#include <algorithm>
#include <limits>

#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"

namespace ddd::report {

namespace {

// As the period's bounds these two mean open on both sides, so that no rule boundary is hidden. In
// describeNightWork they also serve, swapped, as the start of the minimum and maximum search.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The period being explained on this thread: set by describeNightWork, read by validityPrefix.
thread_local std::int64_t periodFirst = kMin;
// Both values outlast the call that set them; before the first such call on a thread the period is
// open.
thread_local std::int64_t periodLast = kMax;

std::string tr(const char* german) { return translateOrEnglish(german); }

// Translates before filling. The lookup needs the template with its placeholders, not the finished
// sentence.
std::string fill(const char* german, const std::vector<std::string>& values) {
    return fillTemplate(tr(german), values);
}

std::string windowText(const NightRuleSelection& r) {
    return formatClockRange(static_cast<std::uint32_t>(r.parameters.windowStart),
                            static_cast<std::uint32_t>(r.parameters.windowEnd));
}

std::string zoneText(const NightRuleSelection& r) {
    // An offset of -1 hour is written as the local time of the Azores; other zones get their pair
    // name.
    if (r.parameters.zone.standardHours == -1) return tr("Ortszeit der Azoren");
    return zonePairName(r.parameters.zone);
}

// The words complete a sentence about the limit, so they start in lower case.
std::string measureText(std::int32_t measure) {
    switch (measure) {
        case nightrow::betweenRests:
            return tr("zwischen zwei Ruhezeiten");
        case nightrow::fromRest24h:
            return tr("in 24 Stunden ab dem Ende der Ruhezeit");
        case nightrow::any24h:
            return tr("in jeweils 24 Stunden");
        default:
            return {};
    }
}

// Reads the rule row, so r.rule must not be null. describeRecord checks this before it calls a
// helper that cites the rule.
std::string citation(const NightRuleSelection& r) {
    return joinWithComma(r.rule->instrument, r.rule->article);
}

std::string minutesOfDay(std::int32_t minute) {
    return formatMinuteOfDay(static_cast<std::uint32_t>(minute));
}

// Writes one sentence on window and limit, extends it by the conditions that apply, and for a
// window set by the company adds a second line. The rule row must be present.
void describeWindowRule(std::vector<std::string>& lines, const NightRuleSelection& r) {
    const std::string cite = citation(r);
    const std::string prefix = validityPrefix(r);
    // Equal start and end mean that the company has set no window. Nothing is checked then, so one
    // line says so and the rest is skipped.
    if (r.parameters.windowStart == r.parameters.windowEnd) {
        lines.push_back(prefix + fill("Nachtarbeit nach {0}: Die Nachtzeit des Unternehmens ist "
                                      "nicht festgelegt (Einstellungen); ohne sie wird Nachtarbeit "
                                      "nicht geprüft.",
                                      {cite}));
        return;
    }
    const NightRuleParameters& p = r.parameters;
    std::string line = prefix;
    // Tested first because kNoNightLimit is a marker and not a duration that could be printed.
    if (p.limit == kNoNightLimit) {
        line += fill(
            "Nachtarbeit nach {0}: Nachtzeit {1} ({2}); die Grenze ist durch eine "
            "Vereinbarung aufgehoben.",
            {cite, windowText(r), zoneText(r)});
    } else if (r.basis == NightRuleBasis::national) {
        line += fill(
            "Nachtarbeit nach {0}: Nachtzeit {1} ({2}), höchstens {3} Std. Arbeitszeit "
            "{4}.",
            {cite, windowText(r), zoneText(r), formatDuration(p.limit),
             p.trigger < 0 ? tr("in allen 24 Stunden") : measureText(p.measure)});
    } else {
        // Reached for the two company bases, where the law gives the length of the block and the
        // hours it must lie in. Minutes are widened to 64 bits before they become seconds: 420
        // gives 25200.
        std::string block = formatDuration(std::int64_t{r.rule->blockMinutes} * 60);
        // Without blockExact the length is a lower bound and gets "mindestens" in front.
        if (!r.rule->blockExact) block = tr("mindestens") + " " + block;
        line += fill(
            "Nachtarbeit nach {0}: Nachtzeit ist ein Zeitraum von {1} Std. zwischen {2} "
            "und {3} ({4}), den das Unternehmen festlegt; höchstens {5} Std. Arbeitszeit "
            "{6}.",
            {cite, block, minutesOfDay(r.rule->start), minutesOfDay(r.rule->end), zoneText(r),
             formatDuration(p.limit), measureText(p.measure)});
    }
    // The sign of the trigger selects the wording. Above zero it is the amount of night work in
    // seconds from which the limit applies, such as 10800 for three hours. Below zero the limit
    // holds in every 24 hours. Zero adds no sentence.
    if (p.trigger > 0) {
        line += " " + fill("Die Grenze gilt ab {0} Std. Nachtarbeit.", {formatDuration(p.trigger)});
    }
    if (p.smallNight > 0) {
        line += " " + tr("Bis zu zweimal in der Woche darf sie überschritten werden, wenn die "
                         "Nachtarbeit höchstens 2:00 Std. beträgt.");
    }
    if (p.trigger < 0) {
        line += " " + tr("Für diesen Fahrer (Liste des Unternehmens) gilt die Grenze in allen 24 "
                         "Stunden.");
    }
    lines.push_back(std::move(line));
    // The second line gives the window that was really used. If the company has set none, these
    // are the hours common to all windows the law allows.
    if (r.basis == NightRuleBasis::companyBlock) {
        lines.push_back(fill("Die Nachtzeit ist die des Unternehmens laut Einstellungen: {0}.",
                             {windowText(r)}));
    } else if (r.basis == NightRuleBasis::companyBlockNotSet) {
        lines.push_back(
            fill("Die Nachtzeit des Unternehmens ist nicht festgelegt (Einstellungen). "
                 "Geprüft werden nur die Stunden, die in jeder Nachtzeit liegen, die "
                 "das Gesetz erlaubt: {0}.",
                 {windowText(r)}));
    }
}

// Chooses the text by the record's basis. The frame of the directive needs no rule row; the other
// cases cite one and add nothing without it. A basis not listed adds no text of its own.
void describeRecord(std::vector<std::string>& lines, const ReportModel& model,
                    const NightRuleSelection& r, const std::string& country) {
    const bool hasRow = r.rule != nullptr;
    switch (r.basis) {
        case NightRuleBasis::frame:
            // The 10:00 hours are part of the sentence and are not read from the record's limit,
            // so a changed frame limit needs a new text and new translations.
            lines.push_back(validityPrefix(r) +
                            fill("Nachtarbeit nach Richtlinie 2002/15/EG Art. 7: Für {0} ist für "
                                 "diese Zeit keine nationale Nachtzeit bestätigt. Geprüft wird der "
                                 "Rahmen der Richtlinie, {1} ({2}), höchstens 10:00 Std. "
                                 "Arbeitszeit zwischen zwei Ruhezeiten.",
                                 {zoneCountryName(country), windowText(r), zoneText(r)}));
            break;
        case NightRuleBasis::national:
        case NightRuleBasis::companyBlock:
        case NightRuleBasis::companyBlockNotSet:
            if (hasRow) describeWindowRule(lines, r);
            break;
        case NightRuleBasis::germanNightWorker:
            if (hasRow) describeGermanNightWork(lines, model, r);
            break;
        case NightRuleBasis::notApplicable:
            if (hasRow) {
                lines.push_back(validityPrefix(r) +
                                fill("{0} gilt nur für Fahrer, die regelmäßig nachts arbeiten "
                                     "(Liste des Unternehmens in den Einstellungen). Dieser Fahrer "
                                     "steht nicht darauf: keine Prüfung der Nachtarbeit.",
                                     {citation(r)}));
            }
            break;
        case NightRuleBasis::frameListedDriver:
            if (hasRow) {
                lines.push_back(validityPrefix(r) +
                                fill("Nachtarbeitnehmer laut Liste des Unternehmens ({0}): der "
                                     "Durchschnitt dieser Regel wird nicht geprüft. Geprüft wird "
                                     "der Rahmen der Richtlinie 2002/15/EG, {1} ({2}), höchstens "
                                     "10:00 Std. zwischen zwei Ruhezeiten.",
                                     {citation(r), windowText(r), zoneText(r)}));
            }
            break;
        default:
            break;
    }
    // Runs for every basis, after the rule's own lines, since an agreement modifies what they say.
    // It does not touch the rule row.
    describeNightAgreement(lines, r);
}

// Lists at most ten dates but counts all entries: with 12 of them the line says 12, shows ten
// dates and ends in an ellipsis.
std::string notCheckableLine(const ReportModel& model) {
    const auto& entries = model.nightNotCheckable;
    std::string dates;
    for (std::size_t i = 0; i < entries.size() && i < 10; ++i) {
        if (i > 0) dates += ", ";
        dates += formatDate(entries[i].beg);
    }
    if (entries.size() > 10) dates += ", \xE2\x80\xA6";
    return fill(
        "Noch nicht prüfbar: {0} Werktage über 8:00 Std. Der Kalendermonat oder die vier "
        "Wochen, in denen der Ausgleich liegen kann, sind nicht ganz in den Dateien ({1}).",
        {std::to_string(entries.size()), dates});
}

}  // namespace

// Replaces {0}, {1} and so on in one pass from left to right. Inserted values are not scanned
// again, so a value that contains "{0}" stays as it is. A placeholder without a matching value is
// copied unchanged. Working on bytes is fine for UTF-8, where a brace does not occur inside a
// longer character.
std::string fillTemplate(std::string text, const std::vector<std::string>& values) {
    if (values.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '{') {
            const std::size_t close = text.find('}', pos + 1);
            // Asks for one to three characters between the braces, which also keeps the index
            // small: for "{12}" at position 0 the closing brace is at 3.
            if (close != std::string::npos && close > pos + 1 && close - pos <= 4) {
                std::size_t index = 0;
                bool digits = true;
                for (std::size_t i = pos + 1; i < close; ++i) {
                    if (text[i] < '0' || text[i] > '9') digits = false;
                    // With a character that is no digit the index is meaningless, but then digits
                    // is false and it is not used.
                    index = index * 10 + static_cast<std::size_t>(text[i] - '0');
                }
                if (digits && index < values.size()) {
                    out += values[index];
                    pos = close + 1;
                    continue;
                }
            }
        }
        out += text[pos++];
    }
    return out;
}

// Neither pointer may be null, as both are read as C strings.
std::string joinWithComma(const char* first, const char* second) {
    return std::string(first) + ", " + second;
}

std::string formatClockRange(std::uint32_t startMinute, std::uint32_t endMinute) {
    return formatRange(formatMinuteOfDay(startMinute), formatMinuteOfDay(endMinute));
}

// Gives "from - to: ", "bis ...: " or "ab ...: ", or nothing when the rule covers the whole
// period. With a period from 100 to 200, a rule from 50 to 150 gets only its end, one from 120 to
// 180 gets both dates, and one from 120 to 300 only its start.
std::string validityPrefix(const NightRuleSelection& r) {
    const bool fromOpen = r.from == kOpenStart;
    const bool toOpen = r.to == kOpenEnd;
    // Dates follow the rule's own zone, because a rule changes at midnight there.
    auto day = [&](std::int64_t t) { return formatDateInZone(t, r.parameters.zone); };
    std::string phrase;
    if (fromOpen && toOpen) {
        return {};
    } else if (fromOpen) {
        // The end is exclusive, so one second is taken off to name the last day in force: a rule
        // that ends at midnight on 1 July reads "bis" 30 June.
        if (r.to < periodLast) phrase = fillTemplate(tr("bis {0}"), {day(r.to - 1)});
    } else if (!toOpen && r.to < periodLast) {
        phrase = r.from > periodFirst ? formatRange(day(r.from), day(r.to - 1))
                                      : fillTemplate(tr("bis {0}"), {day(r.to - 1)});
    } else if (r.from > periodFirst) {
        phrase = fillTemplate(tr("ab {0}"), {day(r.from)});
    }
    return phrase.empty() ? phrase : phrase + ": ";
}

// States the rule, then on what ground the driver counts as a night worker or not. It cites the
// rule row, which must be present.
void describeGermanNightWork(std::vector<std::string>& lines, const ReportModel& model,
                             const NightRuleSelection& r) {
    lines.push_back(validityPrefix(r) +
                    fill("Nachtarbeit nach {0}: Nachtzeit {1} (deutsche Zeit); Nachtarbeit ist "
                         "Arbeit von mehr als zwei Stunden davon. Für Nachtarbeitnehmer höchstens "
                         "10:00 Std. je Werktag, über 8:00 Std. nur, wenn im Kalendermonat oder in "
                         "vier Wochen der Durchschnitt von 8:00 Std. je Werktag gehalten wird. "
                         "Gelesen wie die Arbeitsschutzbehörden (Werktag: 24 Stunden ab "
                         "Arbeitsbeginn; Erlass NRW 2013).",
                         {citation(r), windowText(r)}));
    if (model.driverListed) {
        lines.push_back(
            tr("Nachtarbeitnehmer laut Liste des Unternehmens (§ 2 Abs. 5 Nr. 1 "
               "ArbZG): geprüft wird jeder Werktag."));
        // The company's list settles the question for all years, so the yearly counts are left
        // out.
        return;
    }
    for (const NightWorkerYear& year : model.germanNightYears) {
        // Zero means that the driver did not become a night worker in that year; otherwise it is
        // the moment from which he counts as one.
        if (year.workerFrom != 0) {
            lines.push_back(
                fill("{0}: Nachtarbeitnehmer ab {1} ({2} Nächte mit Nachtarbeit; "
                     "geprüft werden die Werktage mit Nachtarbeit).",
                     {std::to_string(year.year), formatDateTimeDot(year.workerFrom),
                      std::to_string(year.nights)}));
        } else {
            lines.push_back(
                fill("{0}: kein Nachtarbeitnehmer ({1} Nächte mit Nachtarbeit; § 6 "
                     "Abs. 2 ArbZG gilt ab der 48. Nacht im Kalenderjahr). Keine "
                     "Prüfung der Nachtarbeit.",
                     {std::to_string(year.year), std::to_string(year.nights)}));
        }
    }
}

// Collects the values an agreement has changed into one line, separated by commas. If none was
// applied it adds nothing.
void describeNightAgreement(std::vector<std::string>& lines, const NightRuleSelection& r) {
    std::vector<std::string> pieces;
    if (r.agreedWindowApplied) pieces.push_back(fill("Nachtzeit {0}", {windowText(r)}));
    if (r.agreedTriggerApplied) {
        pieces.push_back(
            fill("Nachtarbeit erst ab {0} Std.", {formatDuration(r.parameters.trigger)}));
    }
    if (r.agreedLimitApplied) {
        // The marker for no limit gets its own words, since it cannot be printed as a duration.
        pieces.push_back(r.parameters.limit == kNoNightLimit
                             ? tr("keine Grenze")
                             : fill("Grenze {0} Std.", {formatDuration(r.parameters.limit)}));
    }
    if (pieces.empty()) return;
    std::string joined;
    for (const std::string& piece : pieces) joined += (joined.empty() ? "" : ", ") + piece;
    lines.push_back(
        fill("Abweichung durch eine Vereinbarung laut Einstellungen (ob sie besteht, "
             "prüft das Programm nicht): {0}.",
             {joined}));
}

// Returns the lines in reading order: facts about the driver, the rules by record, then the days
// that cannot be checked yet. Without rule records or a country the list is empty.
std::vector<std::string> describeNightWork(const ReportModel& model) {
    std::vector<std::string> lines;
    if (model.nationalNightRules.empty() || model.nightCountry.empty()) return lines;
    // Starting from the opposite ends lets the first span replace both values.
    std::int64_t first = kMax, last = kMin;
    for (const ActivitySpan& span : model.activities) {
        first = std::min(first, span.start);
        last = std::max(last, span.end);
    }
    const bool hasPeriod = !model.activities.empty() && first <= last;
    // Must be set before the records are described, because validityPrefix reads them. Without
    // activities the period is open, and no record is skipped below.
    periodFirst = hasPeriod ? first : kMin;
    periodLast = hasPeriod ? last : kMax;

    // Written when the status was stated for this driver; 1 stands for self-employed.
    if (model.employmentOfDriver) {
        lines.push_back(model.nightEmployment == 1
                            ? tr("Selbständiger Fahrer laut Angabe des Unternehmens (Richtlinie "
                                 "2002/15/EG Art. 3 Buchst. e).")
                            : tr("Angestellter Fahrer laut Angabe des Unternehmens."));
    }
    if (model.transportOfDriver) {
        lines.push_back(
            model.nightTransport == 1
                ? tr("Personenbeförderung laut Angabe des Unternehmens für diesen "
                     "Fahrer.")
                : tr("Güterbeförderung laut Angabe des Unternehmens für diesen Fahrer."));
    }
    for (const NightRuleSelection& record : model.nationalNightRules) {
        // Skips rules that do not touch the period. The end is exclusive, so a rule that ends
        // exactly when the first activity begins is left out as well.
        if (hasPeriod && (record.to <= periodFirst || record.from >= periodLast)) continue;
        describeRecord(lines, model, record, model.nightCountry);
    }
    if (!model.nightNotCheckable.empty()) lines.push_back(notCheckableLine(model));
    return lines;
}

}  // namespace ddd::report
