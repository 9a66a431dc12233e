/*
 * Builds two informative HTML blocks of the driver report by appending to one string. Each section
 * returns early when it has nothing to show; otherwise it opens its box through sectionHead, adds
 * one line per entry and closes the box itself. Headings, labels, times and vehicle numbers pass
 * through htmlEscape on the way out. formatTimeSpan words the periods of both blocks alike.
 */
#include "ddd/report/render/Sections.h"

#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/report/render/Html.h"

namespace ddd::report {

namespace {

// Both 0 and 4294967295, the largest 32-bit value, count as no end.
bool endKnown(std::int64_t end) { return end != 0 && end != 4294967295; }

// Leaves the outer div open, so the caller must append the closing tag after its lines. The
// element name goes into the class attribute as it stands.
void sectionHead(std::string& out, const char* element, const char* heading, const char* hint) {
    out += "<div class=\"";
    out += element;
    out += "\"><div class=\"rp-sec\">";
    htmlEscape(out, translate(heading));
    out += "</div><div class=\"hint\">";
    htmlEscape(out, translate(hint));
    out += "</div>";
}

void eventLine(std::string& out, const CardEventRecord& entry) {
    out += "<div class=\"rp-eline\"><span class=\"r\">";
    htmlEscape(out, eventTypeName(entry.eventType));
    out += "</span><span class=\"w num\">";
    // Without a usable end the begin is shown alone; a span would print the placeholder as if it
    // were a date.
    if (endKnown(entry.endTime)) {
        htmlEscape(out, formatTimeSpan(entry.beginTime, entry.endTime));
    } else {
        htmlEscape(out, formatDateTimeDot(entry.beginTime) +
                            switchZoneMark(entry.beginTime, entry.beginTime, 0));
    }
    out += "</span><span class=\"val\">";
    htmlEscape(out, entry.vehicle.number);
    out += "</span></div>";
}

}  // namespace

std::string formatTimeSpan(std::int64_t from, std::int64_t to) {
    std::string first = formatDateTimeDot(from) + switchZoneMark(from, from, to);
    // The second date is dropped when both ends format to the same date, so a span across midnight
    // keeps it.
    std::string second =
        formatDate(from) == formatDate(to) ? formatTime(to) : formatDateTimeDot(to);
    second += switchZoneMark(to, from, to);
    return formatRange(first, second);
}

void renderGapSection(std::string& out, const ReportModel& model, const RenderOptions& options) {
    if (!options.showCoverageGaps || model.coverageGaps.empty()) return;
    sectionHead(out, "rp-gap", "Nicht bewertbare Zeiträume",
                "Karte nicht gesteckt oder ohne auswertbare Daten. Hier kann die Einhaltung der "
                "Lenk- und Ruhezeiten nicht beurteilt werden.");
    for (const CoverageGap& gap : model.coverageGaps) {
        out += "<div class=\"rp-gline\"><span class=\"r\">";
        htmlEscape(out, coverageGapCauseLabel(gap.cause));
        out += "</span><span class=\"w num\">";
        htmlEscape(out, formatTimeSpan(gap.begin, gap.end));
        out += "</span><span class=\"val num\">";
        out += formatDuration(gap.end - gap.begin);
        out += "</span></div>";
    }
    out += "</div>";
}

void renderEventSection(std::string& out, const ReportModel& model, const RenderOptions&) {
    const MergedCardData& card = model.mergedCardData;
    if (card.events.empty() && card.faults.empty()) return;
    sectionHead(out, "rp-evt", "Ereignisse und Störungen",
                "Auf der Karte gespeicherte Ereignisse und Gerätestörungen (z. B. "
                "Stromunterbrechung). Nur zur Information, kein Verstoß.");
    for (const CardEventRecord& entry : card.events) eventLine(out, entry);
    // Faults follow all events in the same list and share their line format; the two are not
    // merged by time.
    for (const CardEventRecord& entry : card.faults) eventLine(out, entry);
    out += "</div>";
}

}  // namespace ddd::report
