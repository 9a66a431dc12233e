/*
 * Builds the HTML report of one analysed driver card as a single string to which each writer
 * appends its block. The model is first cut to the requested period and the figures are counted
 * from that cut view, so verdict, tiles, shift table and notes speak of the same data. The writers
 * depend on page order: writeHead leaves the body and two wrapping divs open, and writeFooter
 * closes them. Texts come in the thread's report language, which renderDriverCardHtml sets before
 * it chooses between report and error page.
 */
#include "ddd/report/render/DriverReport.h"

#include "ddd/report/print/PdfPage.h"

#include <cstdlib>

#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/render/NightExplanation.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/text/SeverityTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/report/render/ErrorPage.h"
#include "ddd/report/render/Html.h"
#include "ddd/report/render/Sections.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/render/StyleSheet.h"
#include "ddd/report/render/ViolationList.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

// U+2013 as UTF-8 bytes; it goes into the document directly, as it holds nothing to escape.
constexpr std::string_view kEnDash = "\xE2\x80\x93";

// Appends the translated German text, escaped like any other inserted text.
void tr(std::string& out, std::string_view german) { htmlEscape(out, translate(german)); }

// Takes the date in display time, not UTC, so the word fits the formatted date beside it. The
// result is a German source text that the caller translates.
const char* weekdayWord(std::int64_t utc) {
    static constexpr const char* kWords[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    const CivilTime t = toDisplayTime(utc);
    const std::int64_t days = daysFromCivil(t.year, t.month, t.day);
    // Day 0 gives index 4, "Do". The added 7 keeps days before 1970 inside the table: day -5 gives
    // 6, "Sa".
    return kWords[((days + 4) % 7 + 7) % 7];  // 1970-01-01 was a Thursday
}

// Durations are in seconds. The violations count belongs to the list that legalMode selects, so
// the two must be set together.
struct Figures {
    bool legalMode = false;
    std::size_t violations = 0;
    std::size_t shifts = 0;
    std::int64_t driving = 0;
    std::int64_t activities = 0;
    std::int64_t averageDriving = 0;
    bool activityData = false;  // some activity of the period is known
    bool incomplete = false;    // a download lacks what the analysis reads
};

Figures figuresOf(const ReportModel& model, const RenderOptions& options) {
    Figures f;
    // The common counting exists for the EU rule set alone; under another rule set strictCounting
    // = false has no effect.
    f.legalMode = model.ruleSet != RuleSet::eu || options.strictCounting;
    f.violations = f.legalMode ? model.legalViolations.size() : model.commonFindings.size();
    f.shifts = model.shifts.size();
    for (const Shift& s : model.shifts) {
        f.driving += s.drivingSeconds;
        f.activities += s.activityCount;
    }
    // Whole seconds, the fraction dropped: 100000 s over 3 shifts gives 33333. Without shifts the
    // average stays 0, which also avoids a division by zero.
    if (f.shifts > 0) f.averageDriving = f.driving / static_cast<std::int64_t>(f.shifts);
    f.activityData = holdsActivityData(model.activities);
    f.incomplete = sourceGaps(model.sources, model.unreadableFiles).analysisIncomplete;
    return f;
}

// What every printed sheet repeats, so that a loose sheet names its driver and period: who, which
// period, the page of the pages, and the footer.
RunningTexts runningTexts(const ReportModel& model, const std::string& period) {
    // {n} and {m} stay in the translated text as placeholders for the page number and the page
    // count; nothing here fills them.
    return {model.driver + " \xC2\xB7 " + period, translate("Seite {n} von {m}"),
            versionStamp() + " \xC2\xB7 " + translate("Auswertung Fahrerkarte") + " \xC2\xB7 " + model.card};
}

// Leaves the page div and the rp div open for the blocks that follow; writeFooter closes both.
void writeHead(std::string& doc, const ReportModel& model, const RenderOptions& options, const std::string& period) {
    writeHtmlHead(doc, options);
    doc += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    if (!options.periodKey.empty()) doc += "<meta name=\"quorvelin-pdf\" content=\"one-page\">\n";
    doc += runningTextMetas(runningTexts(model, period)) + "\n";
    doc += "<title>";
    tr(doc, "Bericht:");
    doc += ' ';
    htmlEscape(doc, model.driver);
    doc += "</title>\n<style>";
    doc += driverReportCss();
    // These rules style the rp-note block that renderReport appends under the same option, so both
    // conditions must stay alike.
    if (options.internalUseNote) {
        doc +=
            ".rp-note{color:var(--m);font-size:11px;margin-top:28px}\n"
            "@media print{.rp-note{font-size:13px;margin-top:10px}}\n";
    }
    doc += "</style>\n</head>\n<body>\n<div class=\"page\"><div class=\"rp\">";
}

// Writes mark, title and verdict, then the creation date and the clock caption where there are
// any. The status span is opened in each branch and closed once after them, so a new branch must
// open it too.
void writeTitleBlock(std::string& doc, const ReportModel& model, const RenderOptions& options,
                     const Figures& f) {
    doc += "<div class=\"rp-head\">";
    doc += reportMarkSvg();
    doc += "<div><div class=\"rp-wm\">QUORVELIN DDD</div><div class=\"rp-doc\">";
    htmlEscape(doc, driverReportTitle(model.ruleSet, f.legalMode));
    doc += "</div></div><div class=\"rp-rt\">";
    // The order matters. Findings come first, even when data is missing; then a period without
    // activity data, then an incomplete download. The green verdict is left for the case where
    // data is present and no gap is known.
    if (f.violations > 0) {
        doc += "<span class=\"rp-status\"><span class=\"d\"></span>";
        doc += std::to_string(f.violations);
        doc += ' ';
        htmlEscape(doc, translatePlural(f.violations, "Verstoß", "Verstöße"));
    } else if (!f.activityData) {
        doc += "<span class=\"rp-status\"><span class=\"d\"></span>";
        htmlEscape(doc, noActivityDataText());
    } else if (f.incomplete) {
        doc += "<span class=\"rp-status rp-partial\"><span class=\"d\"></span>";
        htmlEscape(doc, noViolationsIncompleteText());
    } else {
        doc += "<span class=\"rp-status ok\"><span class=\"d\"></span>";
        tr(doc, "Keine Verstöße");
    }
    doc += "</span>";
    if (options.generatedAt >= 1) {
        doc += "<div class=\"rp-gen\">";
        tr(doc, "Erstellt am");
        doc += ' ';
        doc += formatDate(options.generatedAt);
        doc += "</div>";
    }
    const std::string caption = clockCaption();
    if (!caption.empty()) {
        doc += "<div class=\"rp-gen rp-clock\" style=\"margin-top:2px;white-space:nowrap\">";
        htmlEscape(doc, caption);
        doc += "</div>";
    }
    doc += "</div></div>";
}

// The labels are German source texts that the row and tile helpers translate. The tile helper does
// not escape its value, so it gets numbers and durations made here, while the names from the card
// go through the identity rows, which escape.
void writeIdentityAndSummary(std::string& doc, const ReportModel& model, const Figures& f,
                             const std::string& period) {
    doc += "<div class=\"rp-who\">";
    appendIdentityRow(doc, "Fahrer", model.driver, false);
    appendIdentityRow(doc, "Kartennummer", model.card, true);
    appendIdentityRow(doc, "Ausstellungsland", countryName(model.nation), false);
    appendIdentityRow(doc, "Zeitraum", period, false);
    doc += "</div><div class=\"rp-summ\">";
    appendSummaryTile(doc, std::to_string(f.shifts), "Arbeitsschichten", false);
    appendSummaryTile(doc, std::to_string(f.violations), "Verstöße", f.violations != 0);
    appendSummaryTile(doc, formatDuration(f.driving), "Lenkzeit gesamt", false);
    appendSummaryTile(doc, formatDuration(f.averageDriving), "Ø Lenkzeit / Schicht", false);
    appendSummaryTile(doc, std::to_string(f.activities), "Tätigkeiten", false);
    doc += "</div>";
}

// Writes one row per shift and a closing row of totals. Header, shift rows and totals row each
// have to fill the same ten columns, so a new column needs a change in all three.
void writeShiftTable(std::string& doc, const ReportModel& model, const Figures& f) {
    doc += "<div class=\"rp-sec\">";
    tr(doc, "Arbeitsschichten");
    doc += "</div>";
    if (model.shifts.empty()) {
        doc += "<div class=\"rp-none\">";
        tr(doc, "Keine Arbeitsschichten im Zeitraum");
        doc += "</div>";
        return;
    }
    doc += "<table class=\"rp-tbl\"><thead><tr>";
    const std::pair<const char*, bool> columns[] = {
        {"Datum", true},    {"Beginn", false}, {"Ende", false},    {"Dauer", false},
        {"Lenken", false},  {"Arbeit", false}, {"Bereit.", false}, {"Ruhe", false},
        {"Fahrzeug", true}, {"V.", false}};
    for (const auto& [header, left] : columns) {
        doc += left ? "<th class=\"l\">" : "<th>";
        tr(doc, header);
        doc += "</th>";
    }
    doc += "</tr></thead><tbody>";
    // Read by shift index below, so it must hold one entry for each shift, in the model's order.
    // It follows the same counting as the figures.
    const std::vector<std::int32_t> counts = violationsPerShift(model, f.legalMode);
    // Seconds for the five duration columns in table order: shift length, driving, work,
    // availability and rest.
    std::int64_t total[5] = {0, 0, 0, 0, 0};
    std::int64_t totalCount = 0;
    for (std::size_t i = 0; i < model.shifts.size(); ++i) {
        const Shift& s = model.shifts[i];
        doc += "<tr><td class=\"l pri\">";
        htmlEscape(doc, translate(weekdayWord(s.begin)) + ' ' + formatDate(s.begin));
        doc += "</td><td>";
        htmlEscape(doc, formatTime(s.begin) + switchZoneMark(s.begin, s.begin, s.end));
        doc += "</td><td>";
        htmlEscape(doc, formatTime(s.end) + switchZoneMark(s.end, s.begin, s.end));
        doc += "</td><td class=\"pri\">";
        doc += formatDuration(s.end - s.begin);
        for (const std::int64_t seconds :
             {s.drivingSeconds, s.workSeconds, s.availabilitySeconds}) {
            doc += "</td><td>";
            doc += formatDuration(seconds);
        }
        doc += "</td><td>";
        doc += formatMinutes(s.restAfterMinutes);
        doc += "</td><td class=\"l\">";
        if (!s.vehicles.empty()) {
            doc += "<span class=\"rp-fc\">";
            htmlEscape(doc, s.vehicles);
            doc += "</span>";
        }
        doc += "</td><td>";
        // A shift without violations shows a dash instead of 0.
        if (counts[i] > 0) {
            doc += "<span class=\"rp-vc\">" + std::to_string(counts[i]) + "</span>";
        } else {
            doc += kEnDash;
        }
        doc += "</td></tr>";
        total[0] += s.end - s.begin;
        total[1] += s.drivingSeconds;
        total[2] += s.workSeconds;
        total[3] += s.availabilitySeconds;
        // Rest is kept in minutes and the other sums in seconds, so it is converted to share
        // formatDuration below: 660 minutes add 39600 s.
        total[4] += s.restAfterMinutes * 60;
        totalCount += counts[i];
    }
    doc += "<tr class=\"tot\"><td class=\"l\">";
    tr(doc, "Summe (");
    doc += std::to_string(f.shifts);
    // The leading blank and the closing bracket are part of the source texts and complete the
    // "Summe (" written above; the translation keys must keep them.
    htmlEscape(doc, translatePlural(f.shifts, " Schicht)", " Schichten)"));
    doc += "</td><td></td><td></td><td>";
    for (int k = 0; k < 5; ++k) {
        if (k > 0) doc += "</td><td>";
        doc += formatDuration(total[k]);
    }
    doc += "</td><td></td><td>";
    // Adds up the column above it, not the length of the violation list. A sum of zero leaves the
    // cell empty.
    if (totalCount >= 1) doc += std::to_string(totalCount);
    doc += "</td></tr></tbody></table>";
}

void writeNote(std::string& doc, const std::string& text) {
    doc += "<div class=\"rp-gnote\">";
    htmlEscape(doc, text);
    doc += "</div>";
}

// Says what the rule set covers, for rule sets other than the EU one; for the EU set it writes
// nothing.
void writeScope(std::string& doc, RuleSet ruleSet) {
    if (ruleSet == RuleSet::eu) return;
    doc += "<div class=\"rp-none\">";
    htmlEscape(doc, ruleSetScope(ruleSet));
    doc += "</div>";
}

// Writes the heading, then either a line for the empty result or the list with its notes. The
// empty result is split by the same two flags as the verdict in the title block, so that head and
// section agree.
void writeViolations(std::string& doc, const ReportModel& model, const RenderOptions& options,
                     const Figures& f) {
    doc += "<div class=\"rp-viol\"><div class=\"rp-sec\">";
    if (f.violations == 0) {
        tr(doc, "Verstöße");
        if (f.activityData && f.incomplete) {
            // Amber, not the clean green: the lines below name what the analysis lacks.
            doc += "</div><div class=\"rp-none rp-partial\">";
            htmlEscape(doc, noViolationsIncompleteText());
        } else if (f.activityData) {
            doc += "</div><div class=\"rp-none\">";
            tr(doc, "Keine Verstöße im Zeitraum festgestellt");
        } else {
            doc += "</div><div class=\"rp-none rp-nodata\">";
            htmlEscape(doc, noActivityDataText());
        }
        doc += "</div>";
        writeScope(doc, model.ruleSet);
    } else {
        tr(doc, "Festgestellte Verstöße");
        if (!f.legalMode) {
            // The date of a row is the moment of the finding; the letter dates by the period.
            doc += " \xC2\xB7 ";
            tr(doc, "Festgestellt am");
        }
        doc += "</div>";
        // Common findings and legal violations are separate lists with their own renderers. The
        // notes on severity classes belong to the legal list.
        if (!f.legalMode) {
            renderViolationList(doc, model.commonFindings);
        } else {
            renderViolationRow(doc, model.legalViolations);
            for (const std::string& line : severityClassNote(
                     model.legalViolations, static_cast<std::int32_t>(model.ruleSet))) {
                writeNote(doc, line);
            }
            writeScope(doc, model.ruleSet);
        }
    }
    if (f.legalMode) {
        // The night texts describe the rule checks, so the common counting leaves them out. They
        // stand even when no violation was found, because they tell what was checked. The model
        // passed here is the cut view, so their validity dates refer to the activities shown.
        for (const std::string& line : describeNightWork(model)) writeNote(doc, line);
    }
    // Follows the explicit range alone; a month key does not bring this note.
    if (rangeInForce(options)) writeNote(doc, violationDayNote());
    doc += "</div>";
}

// The downloads that gave less than a whole one, as the driver view's banner names them.
void writeSourceGaps(std::string& doc, const ReportModel& model) {
    // Built from the same sources and unreadable files as the incomplete flag, so the amber
    // verdict and these lines rest on the same data.
    const SourceGapText gaps = sourceGaps(model.sources, model.unreadableFiles);
    if (gaps.lines.empty()) return;
    doc += "<div class=\"rp-viol rp-sources\"><div class=\"rp-sec\">";
    htmlEscape(doc, gaps.title);
    doc += "</div>";
    for (const std::string& line : gaps.lines) writeNote(doc, line);
    doc += "</div>";
}

// After its own block it closes the two divs and the body that writeHead opened, so nothing may be
// appended after it.
void writeFooter(std::string& doc, const ReportModel& model) {
    doc += "<div class=\"rp-foot\"><span>";
    htmlEscape(doc, versionStamp());
    doc += " \xC2\xB7 ";
    tr(doc, "Auswertung Fahrerkarte");
    doc += "</span><span class=\"num\">";
    htmlEscape(doc, model.card);
    doc += "</span></div></div></div>\n</body>\n</html>\n";
}

// Cuts the model, counts the figures and appends the blocks in page order.
std::string renderReport(const ReportModel& model, const RenderOptions& options) {
    // An explicit range wins over the period key. From here on the writers get the cut view;
    // passing the full model to one of them would mix figures of different periods in one
    // document.
    const ReportModel view =
        rangeInForce(options)
            ? sliceModelByRange(model, DateRange{options.rangeFrom, options.rangeTo})
            : sliceModelByKey(model, options.periodKey);
    const Figures f = figuresOf(view, options);
    // The period text follows the same choice as the cut above. Both must change together, or the
    // sheet would name another period than the one it shows.
    const std::string period = rangeInForce(options)
                                   ? describePeriod(DateRange{options.rangeFrom, options.rangeTo})
                                   : lastShiftEndNote(view, options);
    std::string doc;
    doc.reserve(16384);
    writeHead(doc, view, options, period);
    writeTitleBlock(doc, view, options, f);
    writeIdentityAndSummary(doc, view, f, period);
    writeShiftTable(doc, view, f);
    writeViolations(doc, view, options, f);
    writeSourceGaps(doc, view);
    // The sections appear in the order of the driverReportSections array.
    for (const SectionWriter section : driverReportSections) section(doc, view, options);
    // Comes after the sections and before the footer, which closes the page.
    if (options.internalUseNote) {
        doc += "<div class=\"rp-note\">";
        tr(doc,
           "Unterstützender Hinweis für die interne Prüfung. Keine amtliche Auswertung und "
           "nicht rechtsverbindlich. Geprüft wird nur der in der Leistungsbeschreibung "
           "genannte Regelumfang.");
        doc += "</div>";
    }
    writeFooter(doc, view);
    return doc;
}

}  // namespace

// The legal title is one translation key up to "nach", with the dot inside it; the other title
// joins two keys with the dot. The result is plain text, so the caller escapes it for HTML.
std::string driverReportTitle(RuleSet ruleSet, bool legalMode) {
    if (legalMode) {
        return translate("Auswertung Fahrerkarte · Prüfung nach") + ' ' + ruleSetTitle(ruleSet);
    }
    return translate("Auswertung Fahrerkarte") + " \xC2\xB7 " +
           translate("Zählweise gängiger Auswerteprogramme");
}

// Looks at the period key alone. For an explicit range renderReport takes describePeriod instead.
std::string lastShiftEndNote(const ReportModel& model, const RenderOptions& options) {
    return lastShiftEndNote(model, options.periodKey);
}

std::string renderDriverCardHtml(const ReportModel& model, const RenderOptions& options) {
    // Set before the branch so that the error page is translated too; the scope object restores
    // the language when it is destroyed.
    const LanguageScope language(options.language);
    // Checked before the model is cut or counted, so a failed analysis reaches neither step.
    if (!model.ok) return renderErrorHtml(model, options);
    return renderReport(model, options);
}

}  // namespace ddd::report
