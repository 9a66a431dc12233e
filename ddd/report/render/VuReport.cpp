/*
 * Builds the vehicle report as one self-contained HTML document, appended piece by piece to a
 * single string. renderVehicleHtml sets the language, narrows the model to the chosen period and
 * calls the writers in page order, from the head to the footer that closes what the head opened.
 * The writers share only that string and the narrowed model, and the cell and table helpers do the
 * escaping for them. Data that was not downloaded is kept apart from data that is empty
 * throughout, so a gap in the downloads does not read as a clean result.
 */
#include "ddd/report/render/VuReport.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "ddd/report/print/PdfPage.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/report/render/Html.h"
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/render/StyleSheet.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "ddd/vehicle/VehicleTexts.h"

namespace ddd::report {

namespace {

using vehicle::VehicleModel;

// Like the other German texts here, this is the key handed to translate, so changing a letter also
// changes which translation is looked up.
constexpr std::string_view kNotDownloaded = "nicht im Download";

// Translates first and escapes afterwards, because the translated text is what enters the markup
// and the lookup needs the unescaped German key.
void trVu(std::string& out, std::string_view german) { htmlEscape(out, translate(german)); }

std::string dateAndTime(std::int64_t utc) { return formatDate(utc) + ' ' + formatTime(utc); }

// Leaves the rp-vsec block open so that the table or box lands inside it; each caller has to
// append the closing div itself.
void sectionStart(std::string& out, std::string_view heading) {
    out += "<div class=\"rp-vsec\"><div class=\"rp-sec\">";
    trVu(out, heading);
    out += "</div>";
}

// The plain rp-none box is green, so it suits only data that was downloaded and holds nothing;
// missing data goes to absentBox.
void emptyBox(std::string& out, std::string_view german) {
    out += "<div class=\"rp-none\">";
    trVu(out, german);
    out += "</div>";
}

// Data the downloads do not hold, marked as the driver report marks a period without activity
// data: never in the colour of a clean result.
void absentBox(std::string& out, std::string_view german) {
    out += "<div class=\"rp-none rp-nodata\">";
    trVu(out, german);
    out += "</div>";
}

// The odometer and the card sessions come from the activity data: without it their empty
// list says that the data was not downloaded.
void emptyActivityBox(std::string& out, const VehicleModel& m) {
    if (m.absentActivities) return absentBox(out, "Keine Tätigkeitsdaten in diesem Download");
    emptyBox(out, "Keine Einträge im gewählten Zeitraum");
}

void writeHead(std::string& out, const VehicleModel& m) {
    out +=
        "<!doctype html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    trVu(out, "Fahrzeug-Auswertung");
    out += ' ';
    // A vehicle without a plate is named by its VIN, here and in the running text of the printed
    // sheets.
    htmlEscape(out, m.plate.empty() ? m.vin : m.plate);
    out += "</title>\n";
    // Every printed sheet names the vehicle and the period, and its page of the pages.
    const std::string vehicle = m.plate.empty() ? m.vin : m.plate;
    out += runningTextMetas({vehicle + " \xC2\xB7 " + formatDayRange(m), translate("Seite {n} von {m}"),
                             versionStamp() + " \xC2\xB7 " + translate("Fahrzeug-Auswertung") + " \xC2\xB7 " + m.vin});
    out += "\n<style>";
    out += driverReportCss();
    // These rules follow the shared sheet so that they win at equal weight. The shared print block
    // does not know rp-vsec, so its tighter print spacing has to be given here. The last line
    // opens the page and rp blocks, which writeFooter closes.
    out +=
        ".rp-vsec{margin-top:28px}\n"
        ".rp-vsec .hint{color:var(--m);font-size:11px;margin:-4px 0 12px}\n"
        ".rp-tbl td.wrap{white-space:normal}\n"
        ".rp-tbl td.cr{color:var(--cr);font-weight:700}\n"
        ".rp-tbl td.wr{color:var(--wr);font-weight:700}\n"
        ".rp-status.wr{color:var(--wr);background:#fbf1dc}\n"
        "@media print{.rp-vsec{margin-top:14px}.rp-vsec .hint{font-size:13px;margin:0 0 3px}}\n"
        "</style>\n</head>\n<body>\n<div class=\"page\"><div class=\"rp\">";
}

// The status pill says what the unit's records say about driving without a card: driving the
// unit recorded without a card, else its own "driving without an appropriate card" events (both
// red), else distance counted with no card in the driver slot (amber); green only when none.
void writeStatus(std::string& out, const VehicleModel& m) {
    // The first matching case wins and the others stay unmentioned: with 2 drives and 1 event the
    // pill shows only the 2 drives. The failed state comes first because the figures of an unread
    // file say nothing. Missing activity data is tested after the events, since the log is a
    // separate kind of data and can report driving without a card even when the activities are
    // absent.
    const std::int64_t drives = m.noCardSessions();
    const std::int64_t events = m.noCardEvents();
    const std::int64_t km = m.unexplainedKm();
    if (!m.ok) {
        out += "<span class=\"rp-status\"><span class=\"d\"></span>";
        trVu(out, "Auswertung fehlgeschlagen");
    } else if (drives >= 1) {
        out += "<span class=\"rp-status\"><span class=\"d\"></span>";
        trVu(out, "Fahren ohne Karte");
        out += ": " + std::to_string(drives);
    } else if (events >= 1) {
        out += "<span class=\"rp-status\"><span class=\"d\"></span>";
        htmlEscape(out, translateFill("Ereignis „Fahren ohne geeignete Karte“: {0}",
                                      std::to_string(events), ""));
    } else if (km > 0) {
        out += "<span class=\"rp-status wr\"><span class=\"d\"></span>";
        htmlEscape(out, translateFill("Strecke ohne Kartensitzung: {0}", formatKm(km), ""));
    } else if (m.absentActivities) {
        // Without activity data nothing shows whether the vehicle was driven without a card.
        out += "<span class=\"rp-status wr\"><span class=\"d\"></span>";
        trVu(out, "Keine Tätigkeitsdaten in diesem Download");
    } else {
        out += "<span class=\"rp-status ok\"><span class=\"d\"></span>";
        trVu(out, "Kein Fahren ohne Karte");
    }
    out += "</span>";
}

void writeTitleBlock(std::string& out, const VehicleModel& m, const VehicleReportOptions& o) {
    out += "<div class=\"rp-head\">";
    out += reportMarkSvg();
    out += "<div><div class=\"rp-wm\">QUORVELIN DDD</div><div class=\"rp-doc\">";
    trVu(out, "Fahrzeug-Auswertung");
    out += "</div></div><div class=\"rp-rt\">";
    writeStatus(out, m);
    // A creation time of 0 or less counts as not given and leaves the date line out.
    if (o.generatedAt >= 1) {
        out += "<div class=\"rp-gen\">";
        trVu(out, "Erstellt am");
        out += ' ' + formatDate(o.generatedAt) + "</div>";
    }
    // An empty caption drops both clock lines, so the note on the clock never stands without the
    // caption it belongs to.
    const std::string caption = clockCaption();
    if (!caption.empty()) {
        constexpr std::string_view clockLine =
            "<div class=\"rp-gen rp-clock\" style=\"margin-top:2px;white-space:nowrap\">";
        out += clockLine;
        htmlEscape(out, caption);
        out += "</div>";
        out += clockLine;
        htmlEscape(out, vuClockNote());
        out += "</div>";
    }
    out += "</div></div>";
}

// Closes the rp and page blocks as well as the document, so it must run exactly once and last, on
// the failure path too. There the VIN is passed empty and its span stays blank.
void writeFooter(std::string& out, std::string_view vin) {
    out += "<div class=\"rp-foot\"><span>";
    htmlEscape(out, versionStamp());
    out += "</span><span>";
    htmlEscape(out, vin);
    out += "</span></div></div></div>\n</body>\n</html>\n";
}

void writeIdentityAndSummary(std::string& out, const VehicleModel& m) {
    out += "<div class=\"rp-who\">";
    appendVehicleIdentityRow(out, "Kennzeichen", m.plate, false);
    appendVehicleIdentityRow(out, "FIN", m.vin, true);
    appendVehicleIdentityRow(out, "Zeitraum", formatDayRange(m), false);
    appendVehicleIdentityRow(out, "Downloads", std::to_string(m.downloads), true);
    out += "</div><div class=\"rp-summ\">";
    const std::int64_t n = m.noCardSessions();
    // A kind of data no download holds shows as text, never as a count of 0.
    std::string notDownloaded;
    // Translated and escaped once, since several tiles may need the phrase in place of their
    // number.
    htmlEscape(notDownloaded, translate(kNotDownloaded));
    // An absent kind of data replaces the value and also cancels the alert. Without activity data
    // the first tile therefore shows the phrase in normal colour, whatever count the model
    // returns.
    const auto tile = [&](bool absent, std::string value, std::string_view label, bool alert) {
        appendSummaryTile(out, absent ? notDownloaded : value, label, alert && !absent);
    };
    const bool noActivities = m.absentActivities;
    tile(noActivities, std::to_string(n), "Fahrten ohne Karte", n >= 1);
    tile(noActivities, formatMinutes(m.noCardMinutes()), "Lenkzeit ohne Karte", false);
    tile(noActivities, formatKm(m.drivenKm()), "Strecke", false);
    tile(noActivities, std::to_string(m.cardSessions.size()), "Kartensitzungen", false);
    tile(m.absentEventsFaults, std::to_string(m.log.size()), "Ereignisse und Störungen", false);
    out += "</div>";
    // The inline margins cancel the usual gap above a section, so the hint sits directly under the
    // tiles. A period without missing days gets no line at all.
    if (m.daysMissing != 0) {
        out +=
            "<div class=\"rp-vsec\" style=\"margin-top:0\"><div class=\"hint\" "
            "style=\"margin:0 0 20px\">";
        htmlEscape(out, translateFill("Tage ohne Download im Zeitraum: {0}",
                                      std::to_string(m.daysMissing), ""));
        out += "</div></div>";
    }
}

// Date, begin and end of a row of the no-card table; the end carries its date when it falls on
// another day.
void appendSpanCells(std::string& out, std::int64_t from, std::int64_t to) {
    appendTableCell(out, formatDate(from), "l pri");
    appendPlainCell(out, formatTime(from));
    // The days are compared as printed text, so the boundary is the one the reader sees. A drive
    // from 22:30 to 01:15 shows the next day's date before 01:15, while one from 08:00 to 09:00
    // shows only 09:00.
    appendPlainCell(out, formatDate(to) == formatDate(from) ? formatTime(to) : dateAndTime(to));
}

void appendDriveRow(std::string& out, const VehicleModel& m, const vehicle::NoCardDrive& d,
                    std::int32_t& lastGap) {
    // An index that is negative or past the end yields no gap, and the distance and previous
    // holder are then left empty. The sign is tested before the cast, because a negative index
    // would otherwise become a huge unsigned number.
    const vehicle::CardlessGap* gap =
        d.gapIndex >= 0 && static_cast<std::size_t>(d.gapIndex) < m.cardlessGaps.size()
            ? &m.cardlessGaps[static_cast<std::size_t>(d.gapIndex)]
            : nullptr;
    out += "<tr>";
    appendSpanCells(out, d.from, d.to);
    // The times are in seconds and the division drops the remainder, so 150 seconds print as 2
    // minutes. Kind 2 gets no duration, and only kind 0 is shown in red.
    appendTableCell(out, d.kind == 2 ? std::string() : formatMinutes((d.to - d.from) / 60),
                    d.kind == 0 ? "cr" : "");
    appendTableCell(out, translate(vehicle::noCardKindName(d.kind)), "l wrap");
    // The distance belongs to the whole gap, so only the first of its rows carries it; repeating
    // it would make the column look like a larger sum. Rows with gap indexes 3, 3, 4 print a
    // distance, a dash and a distance, provided both distances are known.
    const bool showKm = gap != nullptr && gap->kmKnown && d.gapIndex != lastGap;
    appendPlainCell(out, showKm ? formatKm(gap->km) : std::string());
    // A drive without a gap leaves the remembered index alone, so the sequence 3, -1, 3 still
    // prints the distance of gap 3 only once.
    if (d.gapIndex >= 0) lastGap = d.gapIndex;
    appendTableCell(out,
                    gap != nullptr && !gap->beforeHolder.empty()
                        ? gap->beforeHolder + ", " + dateAndTime(gap->beforeAt)
                        : std::string(),
                    "l wrap");
    appendTableCell(out, d.codriver, "l wrap");
    out += "</tr>";
}

// A "driving without an appropriate card" event of the unit's log, in the columns of a drive.
void appendNoCardEventRow(std::string& out, const vehicle::LogEntry& e) {
    // An end below 1 marks an event without a recorded end. Its row keeps the begin and shows
    // dashes for end and duration.
    const bool ended = e.end >= 1;
    out += "<tr>";
    if (ended) {
        appendSpanCells(out, e.begin, e.end);
    } else {
        appendTableCell(out, formatDate(e.begin), "l pri");
        appendPlainCell(out, formatTime(e.begin));
        appendPlainCell(out, "");
    }
    // The absolute value keeps the duration positive when the end lies before the begin: begin
    // 1200 and end 600 give 10 minutes.
    appendTableCell(out, ended ? formatMinutes(std::llabs(e.end - e.begin) / 60) : std::string(),
                    "cr");
    // Kept on one line: a column of these rows would otherwise break every name in two.
    appendTableCell(out, eventTypeName(e.code), "l");
    appendPlainCell(out, "");
    appendTableCell(out, "", "l wrap");
    appendTableCell(out, "", "l wrap");
    out += "</tr>";
}

// Driving without a card as the unit's activities, card sessions and odometer show it, together
// with the unit's own "driving without an appropriate card" events, in time order.
void writeNoCard(std::string& out, const VehicleModel& m) {
    out += "<div class=\"rp-sec\">";
    trVu(out, "Fahren ohne Karte");
    out += "</div>";
    // The pointers refer to entries of m.log, which stays unchanged while the table is written, so
    // no entry is copied.
    std::vector<const vehicle::LogEntry*> events;
    for (const vehicle::LogEntry& e : m.log) {
        if (e.kind == 0 && e.code == vehicle::kDrivingWithoutCardEvent) events.push_back(&e);
    }
    // Events alone are enough for a table, even without activity data. This section opens no
    // enclosing block, so the early returns leave nothing unclosed.
    if (m.noCardDrives.empty() && events.empty()) {
        if (m.absentActivities) return absentBox(out, "Keine Tätigkeitsdaten in diesem Download");
        return emptyBox(out, "Kein Fahren ohne Karte im gewählten Zeitraum");
    }
    appendTableHead(out, {{"Datum", true},
                          {"Beginn", false},
                          {"Ende", false},
                          {"Dauer", false},
                          {"Art", true},
                          {"Strecke", false},
                          {"Karte davor", true},
                          {"Steckplatz 2", true}});
    // No gap has index -1, so the first drive that belongs to a gap can show its distance.
    std::int32_t lastGap = -1;
    std::size_t next = 0;
    // Merges two lists that must each be sorted by their begin. Because the comparison is strict,
    // an event that begins together with a drive follows it: drives at 08:00 and 09:00 with events
    // at 08:00 and 10:00 give drive, event, drive, event. The loop after this one writes the
    // events that begin no earlier than the last drive.
    for (const vehicle::NoCardDrive& d : m.noCardDrives) {
        for (; next < events.size() && events[next]->begin < d.from; ++next)
            appendNoCardEventRow(out, *events[next]);
        appendDriveRow(out, m, d, lastGap);
    }
    for (; next < events.size(); ++next) appendNoCardEventRow(out, *events[next]);
    out +=
        "</tbody></table><div class=\"rp-vsec\" style=\"margin-top:10px\"><div class=\"hint\" "
        "style=\"margin:0\">";
    trVu(out,
         "Die Strecke gilt für die ganze Zeit ohne Karte im Steckplatz 1, vom Entnehmen der "
         "Karte bis zum nächsten Stecken.");
    out += "</div></div>";
}

// A gap adds its number of days to the remark. With remark 0 the days stand alone; otherwise both
// appear, joined by a middle dot. Without a gap only the name of the remark is returned.
std::string remarkText(const vehicle::OdometerDay& row) {
    std::string text = translate(vehicle::odometerRemarkName(row));
    if (!row.gap) return text;
    const std::string days =
        translateFill("Nicht heruntergeladene Tage: {0}", std::to_string(row.days), "");
    return row.remark == 0 ? days : text + " \xC2\xB7 " + days;
}

void writeOdometer(std::string& out, const VehicleModel& m) {
    sectionStart(out, "Kilometerstand");
    if (m.odometerDays.empty()) {
        emptyActivityBox(out, m);
    } else {
        appendTableHead(out, {{"Datum", true},
                              {"Stand 00:00 UTC", false},
                              {"Stand 24:00 UTC", false},
                              {"Strecke", false},
                              {"Lenkzeit", false},
                              {"Auffälligkeit", true}});
        for (const vehicle::OdometerDay& row : m.odometerDays) {
            out += "<tr>";
            appendTableCell(out, vehicle::dayDateText(row.day), "l pri");
            appendPlainCell(out, row.startKnown ? std::to_string(row.start) : std::string());
            appendPlainCell(out, row.endKnown ? std::to_string(row.end) : std::string());
            // Both readings must be known for a distance. They are widened to signed 64 bits
            // before the subtraction, so a reading that runs backwards, from 150 to 100, prints as
            // -50 km instead of wrapping around.
            appendPlainCell(out, row.startKnown && row.endKnown
                                     ? formatKm(std::int64_t{row.end} - std::int64_t{row.start})
                                     : std::string());
            // A row that stands for missing days shows a dash, since 0 minutes would claim that
            // nobody drove.
            appendPlainCell(out, row.gap ? std::string() : formatMinutes(row.drivingMinutes));
            // A remark outranks a gap: a row with both is red, one with only a gap amber.
            appendTableCell(out, remarkText(row),
                            row.remark != 0 ? "l cr" : (row.gap ? "l wr" : "l"));
            out += "</tr>";
        }
        out += "</tbody></table>";
    }
    out += "</div>";
}

void writeSessions(std::string& out, const VehicleModel& m) {
    sectionStart(out, "Kartensitzungen");
    if (m.cardSessions.empty()) {
        emptyActivityBox(out, m);
    } else {
        appendTableHead(out, {{"Karteninhaber", true},
                              {"Kartennummer", true},
                              {"Steckplatz", false},
                              {"Gesteckt", true},
                              {"Entnommen", true},
                              {"km Beginn", false},
                              {"km Ende", false},
                              {"Strecke", false}});
        for (const vehicle::CardSession& s : m.cardSessions) {
            // A withdrawal time of 0 means the card is still in the slot. The closing odometer and
            // the distance are then dashes, because there is no end reading to use yet.
            const bool inserted = s.withdrawnAt == 0;
            std::string holder = s.holder;
            if (s.cardType == 2) holder += " (" + translate("Werkstattkarte") + ")";
            out += "<tr>";
            appendTableCell(out, holder, "l pri wrap");
            appendTableCell(out, s.cardNumber, "l");
            // Slots are stored from 0 and printed from 1, so slot 0 appears as 1.
            appendPlainCell(out, std::to_string(std::uint64_t{s.slot} + 1));
            appendTableCell(out, dateAndTime(s.insertedAt), "l");
            appendTableCell(out, inserted ? translate("noch gesteckt") : dateAndTime(s.withdrawnAt),
                            "l");
            appendPlainCell(out, std::to_string(s.odoIn));
            appendPlainCell(out, inserted ? std::string() : std::to_string(s.odoOut));
            // A closing reading below the opening one is kept and marked red: 120500 in and 120300
            // out print as -200 km.
            appendTableCell(out,
                            inserted ? std::string() : formatKm(std::int64_t{s.odoOut} - s.odoIn),
                            !inserted && s.odoOut < s.odoIn ? "cr" : "");
            out += "</tr>";
        }
        out += "</tbody></table>";
    }
    out += "</div>";
}

void writeEvents(std::string& out, const VehicleModel& m) {
    sectionStart(out, "Ereignisse und Störungen");
    // Stands before the test for absent data, so the last control is shown even when the log
    // itself was not downloaded.
    if (m.hasOverspeedControl) {
        out += "<div class=\"hint\">";
        htmlEscape(out, translateFill("Letzte Kontrolle der Geschwindigkeitsüberschreitungen: {0}. "
                                      "Überschreitungen seitdem: {1}.",
                                      m.lastControlTime < 1 ? "-" : formatDate(m.lastControlTime),
                                      std::to_string(m.overspeedCountSince)));
        out += "</div>";
    }
    if (m.absentEventsFaults) {
        absentBox(out, "Keine Ereignisse und Störungen in diesem Download");
    } else if (m.log.empty()) {
        emptyBox(out, "Keine Einträge im gewählten Zeitraum");
    } else {
        appendTableHead(
            out,
            {{"Anfang", true}, {"Ende", true}, {"Dauer", false}, {"Art", true}, {"Typ", true}});
        for (const vehicle::LogEntry& e : m.log) {
            // The kind column names overspeedings and time adjustments already; their type
            // column holds only what the kind does not say.
            std::string type = e.kind <= 1 ? eventTypeName(e.code) : std::string();
            const std::string speeding = vehicle::speedingText(e);
            // The middle dot is added only when a type name precedes it, so an overspeeding entry
            // does not start with a separator.
            if (!speeding.empty()) type += (type.empty() ? "" : " \xC2\xB7 ") + speeding;
            out += "<tr>";
            appendTableCell(out, dateAndTime(e.begin), "l pri");
            // As in the no-card table, an end below 1 leaves the end and the duration as dashes.
            appendTableCell(out, e.end < 1 ? std::string() : dateAndTime(e.end), "l");
            appendPlainCell(out, e.end < 1 ? std::string()
                                           : vehicle::durationText(std::llabs(e.end - e.begin)));
            appendTableCell(out, translate(vehicle::eventKindName(e.kind)), "l");
            appendTableCell(out, type, "l wrap");
            out += "</tr>";
        }
        out += "</tbody></table>";
    }
    out += "</div>";
}

// The kinds of data no download of the unit holds: their sections would otherwise read as
// "nothing happened".
void writeAbsentKinds(std::string& out, const VehicleModel& m) {
    // Each flag is paired with its own sentence, so several boxes can appear in this fixed order;
    // a new kind of data needs only another pair.
    const std::pair<bool, std::string_view> kinds[] = {
        {m.absentActivities, "Keine Tätigkeitsdaten in diesem Download"},
        {m.absentEventsFaults, "Keine Ereignisse und Störungen in diesem Download"},
        {m.absentSpeed, "Keine detaillierten Geschwindigkeitsdaten in diesem Download"},
        {m.absentTechnical, "Keine technischen Daten in diesem Download"}};
    for (const auto& [absent, text] : kinds) {
        if (absent) absentBox(out, text);
    }
    // Downloads analysed under a verdict that is no confirmation, and downloads of the vehicle
    // that were found but not analysed: what is shown is not the whole, confirmed data.
    for (const std::string& line : vehicleFileLines(m)) {
        out += "<div class=\"rp-none rp-nodata\" data-source-file>";
        // The lines arrive as plain text and include names of files, so they are escaped here
        // before they enter the markup.
        htmlEscape(out, line);
        out += "</div>";
    }
}

void writeSpeed(std::string& out, const VehicleModel& m) {
    // Without speed days the whole section is left out, heading included; writeAbsentKinds tells
    // the reader when that data was not downloaded.
    if (m.speedDays.empty()) return;
    sectionStart(out, "Geschwindigkeit");
    appendTableHead(out, {{"Datum", true},
                          {"Aufgezeichnete Minuten", false},
                          {"Höchste Geschwindigkeit", false},
                          {"Uhrzeit", false}});
    for (const vehicle::SpeedDay& d : m.speedDays) {
        const std::string date = vehicle::dayDateText(d.day);
        out += "<tr>";
        appendTableCell(out, date, "l pri");
        appendPlainCell(out, std::to_string(d.minutes));
        appendPlainCell(out, std::to_string(d.maxSpeed) + " km/h");
        // The time carries its own date when the maximum, in the displayed clock, falls on another
        // date than the one naming the row.
        appendPlainCell(out,
                        formatDate(d.maxAt) == date ? formatTime(d.maxAt) : dateAndTime(d.maxAt));
        out += "</tr>";
    }
    out += "</tbody></table></div>";
}

}  // namespace

// Leaves the table and its body open for the rows, so the caller must append the closing tbody and
// table tags. Headers are German keys and are translated here.
void appendTableHead(std::string& out, const std::vector<TableColumn>& columns) {
    out += "<table class=\"rp-tbl\"><thead><tr>";
    for (const TableColumn& column : columns) {
        out += column.left ? "<th class=\"l\">" : "<th>";
        trVu(out, column.header);
        out += "</th>";
    }
    out += "</tr></thead><tbody>";
}

// The text is escaped but the classes are written as they are, so pass only fixed class names. An
// empty text becomes a dash, which lets callers hand over an empty string for an unknown value.
void appendTableCell(std::string& out, std::string_view text, std::string_view classes) {
    if (classes.empty()) {
        out += "<td>";
    } else {
        out += "<td class=\"";
        out += classes;
        out += "\">";
    }
    if (text.empty()) {
        out += '-';
    } else {
        htmlEscape(out, text);
    }
    out += "</td>";
}

void appendPlainCell(std::string& out, std::string_view text) { appendTableCell(out, text, ""); }

void appendVehicleIdentityRow(std::string& out, std::string_view germanLabel,
                              std::string_view value, bool numeric) {
    out += "<div class=\"rp-f\"><div class=\"l\">";
    trVu(out, germanLabel);
    out += numeric ? "</div><div class=\"v num\">" : "</div><div class=\"v\">";
    if (value.empty()) {
        out += '-';
    } else {
        htmlEscape(out, value);
    }
    out += "</div></div>";
}

// Lists the verdict lines first and the files set aside after them, each in model order. A source
// for which checkVerdictLine returns nothing adds no line, so an empty result means there is
// nothing to report. The lines are unescaped, so a caller that writes HTML has to escape them.
std::vector<std::string> vehicleFileLines(const vehicle::VehicleModel& model) {
    std::vector<std::string> lines;
    for (const SourceFile& source : model.namedSources)
        if (std::optional<std::string> line = checkVerdictLine(source)) lines.push_back(std::move(*line));
    for (const vehicle::SetAsideDownload& file : model.setAside) lines.push_back(setAsideLine(file.name, file.reason));
    return lines;
}

std::string formatKm(std::int64_t km) { return std::to_string(km) + " km"; }

// The end of the period is exclusive, so one second is taken off to name the last day inside it: a
// period ending at the start of 1 April is shown up to 31 March. An empty or reversed period gives
// a dash.
std::string formatDayRange(const VehicleModel& model) {
    if (model.periodBegin >= model.periodEnd) return "-";
    return translateFill("{0} bis {1}", formatDate(model.periodBegin),
                         formatDate(model.periodEnd - 1));
}

std::string renderVehicleHtml(const VehicleModel& model, const VehicleReportOptions& options) {
    // Must come before any text is made, because the translations below depend on it; the scope
    // lasts until the function returns.
    const LanguageScope language(options.language);
    // Every writer gets this narrowed model and not the one passed in, so the tiles, the tables
    // and the status pill all describe the same period.
    const VehicleModel m = vehicle::monthOf(model, options.periodKey);
    std::string out;
    out.reserve(32768);
    writeHead(out, m);
    writeTitleBlock(out, m, options);
    // An unreadable file still gives a complete document: head, title with the failure pill, one
    // error box and the footer. The sections are skipped, since empty tables would look like
    // findings.
    if (!m.ok) {
        out += "<div class=\"rp-err\">";
        trVu(out, "Die Fahrzeugdatei konnte nicht gelesen werden.");
        out += "</div>";
        writeFooter(out, "");
        return out;
    }
    writeIdentityAndSummary(out, m);
    writeAbsentKinds(out, m);
    writeNoCard(out, m);
    writeOdometer(out, m);
    writeSessions(out, m);
    writeEvents(out, m);
    writeSpeed(out, m);
    writeFooter(out, m.vin);
    return out;
}

}  // namespace ddd::report
