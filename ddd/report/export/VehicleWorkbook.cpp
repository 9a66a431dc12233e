/*
 * Fills one shared VehicleWorkbook with the chosen month's slice of the vehicle model, the period
 * text and the number formats, then turns that slice into sheets of styled cells. Each table
 * builder follows the same path: a head block, a header row, one row for each record of the slice,
 * and a closing call that supplies the text for an empty table. The summary is built last because
 * it reads the titles and row counts of the finished tables, yet it goes in front of them. The
 * formats and the language must be set before the first cell is made, since the cell helpers use
 * both. A model that is not ok skips all tables and yields a single failure sheet.
 */
#include "ddd/report/render/SourceGapLines.h"
#include "ddd/report/export/VehicleWorkbook.h"

#include <cstdio>
#include <cstdlib>

#include "ddd/report/export/DriverCells.h"
#include "ddd/report/export/XlsxPackage.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/vehicle/VehicleMonth.h"
#include "ddd/vehicle/VehicleTexts.h"

namespace ddd::report {

namespace {

using vehicle::CardSession;
using vehicle::LogEntry;
using vehicle::NoCardDrive;
using vehicle::OdometerDay;
using vehicle::SpeedDay;

// These hold the German source texts, which also serve as keys for translate(). They are
// translated at the point of use, because the language is known only while a workbook is being
// built.
constexpr std::string_view kNoVehicleEntries = "Keine Einträge im gewählten Zeitraum";
constexpr std::string_view kNoActivityData = "Keine Tätigkeitsdaten in diesem Download";
constexpr std::string_view kNotDownloaded = "nicht im Download";

// The empty text of a sheet of the activity data: without that data its empty list says that
// the data was not downloaded, never that nothing happened.
std::string activityEmptyText(const VehicleWorkbook& wb, std::string_view clean) {
    return translate(wb.slice.absentActivities ? kNoActivityData : clean);
}

// Expects a title that is already translated. The same text heads the sheet and is kept as its
// title, from which the summary label and the tab name are taken later.
Sheet newVehicleSheet(VehicleWorkbook& wb, std::string title) {
    Sheet sheet;
    sheet.landscape = true;
    sheet.footerRight = wb.slice.vin;
    std::vector<std::pair<std::string_view, std::string>> facts = {
        {"Kennzeichen", wb.slice.plate}, {"FIN", wb.slice.vin}, {"Zeitraum", wb.periodText}};
    // A creation time of 0 or less means unknown, so the fact is left out instead of showing a
    // date around 1970.
    if (wb.createdUtc >= 1) facts.emplace_back("Erstellt am", formatDate(wb.createdUtc));
    addHeadBlock(wb, sheet, title + " \xC2\xB7 " + translate("Fahrzeug-Auswertung"), facts,
                 vuSheetClockNote());
    // The title may only be moved after the head block has been built from it.
    sheet.title = std::move(title);
    return sheet;
}

// Takes German keys, each with a flag for right alignment. The order here must match the order in
// which the builder pushes its cells, because nothing else ties a cell to its heading.
void addVehicleHeader(VehicleWorkbook& wb, Sheet& sheet,
                      std::initializer_list<std::pair<const char*, bool>> titles) {
    std::vector<ColumnSpec> columns;
    for (const auto& [title, right] : titles) columns.push_back({translate(title), right});
    addHeaderRow(wb, sheet, columns);
}

// The date of the UTC day's noon in the display clock: a UTC day record shows its own date in
// every zone within twelve hours of UTC.
Cell dayCell(VehicleWorkbook& wb, std::int64_t day) {
    // The division drops any time of day and 43200 seconds lead to noon: 259200 (day 3) gives
    // 302400. With a display clock at UTC+2 that reads 14:00 on the same date, whereas midnight
    // would slip to the previous date in a zone west of UTC. Dividing the serial minutes by 1440
    // then leaves the bare day number.
    const std::int64_t noon = (day / 86400) * 86400 + 43200;
    return numberCell(wb, std::to_string(serialMinutes(noon) / 1440), wb.formats.date, 10, 1, 1, 1);
}

Cell labelledFont(VehicleWorkbook& wb, std::string text, CellFormat format) {
    // The width hint is taken before the call because the text is moved into it; within one
    // argument list the order of evaluation is not fixed, so the hint could be read from an
    // emptied string.
    const std::uint32_t hint = textHint(text);
    return formattedText(wb, std::move(text), format, hint);
}

Sheet buildSessionsSheet(VehicleWorkbook& wb) {
    Sheet sheet = newVehicleSheet(wb, translate("Kartensitzungen"));
    addVehicleHeader(wb, sheet,
                     {{"Karteninhaber", false},
                      {"Kartennummer", false},
                      {"Karte", false},
                      {"Steckplatz", true},
                      {"Gesteckt", false},
                      {"Entnommen", false},
                      {"km Beginn", true},
                      {"km Ende", true},
                      {"Strecke", true}});
    for (const CardSession& s : wb.slice.cardSessions) {
        // A withdrawal time of 0 marks a card that is still in the slot. Such a row gets a text in
        // place of the time and has neither a final odometer value nor a distance.
        const bool inserted = s.withdrawnAt == 0;
        SheetRow row;
        row.push_back(labelledFont(wb, s.holder, CellFormat{0, 1, 0, 1, 1, false}));
        row.push_back(textCell(wb, s.cardNumber));
        row.push_back(textCell(wb, translate(vehicle::cardTypeName(s.cardType))));
        // Slots are stored from 0 and shown from 1, so slot 0 appears as 1.
        row.push_back(integerCell(wb, std::int64_t{s.slot} + 1));
        row.push_back(dateTimeCell(wb, s.insertedAt, 0));
        row.push_back(inserted ? textCell(wb, translate("noch gesteckt"))
                               : dateTimeCell(wb, s.withdrawnAt, 0));
        row.push_back(integerCell(wb, s.odoIn));
        if (inserted) {
            // Two blanks stand in for the final odometer value and the distance, so that the row
            // keeps its nine cells.
            row.push_back(blankCell(wb));
            row.push_back(blankCell(wb));
        } else {
            row.push_back(integerCell(wb, s.odoOut));
            // Both readings are widened before the subtraction so that a smaller second reading
            // gives a true negative number. For example, 120000 in and 119990 out gives -10, which
            // is shown in font 6, the font used for alarming values, instead of being hidden.
            const std::int64_t km = std::int64_t{s.odoOut} - std::int64_t{s.odoIn};
            std::string text = std::to_string(km);
            const auto hint = static_cast<std::uint32_t>(text.size());
            row.push_back(
                numberCell(wb, std::move(text), wb.formats.integer, hint, km < 0 ? 6 : 0, 1, 2));
        }
        sheet.addRow(std::move(row));
    }
    finishTable(wb, sheet, activityEmptyText(wb, kNoVehicleEntries));
    return sheet;
}

// Spreadsheets store a duration as a fraction of a day, so 90 seconds become 0.001041667. The
// absolute value is used, so an end before its begin still gives a positive duration; a negative
// one cannot be displayed in the usual 1900 date system. Nine decimals resolve far less than a
// second.
std::string dayFraction(std::int64_t seconds) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.9f",
                  static_cast<double>(std::llabs(seconds)) / 86400.0);
    return buffer;
}

Sheet buildLogSheet(VehicleWorkbook& wb) {
    Sheet sheet = newVehicleSheet(wb, translate("Ereignisse und Störungen"));
    addVehicleHeader(wb, sheet,
                     {{"Anfang", false},
                      {"Ende", false},
                      {"Dauer", true},
                      {"Art", false},
                      {"Typ", false},
                      {"Zweck", true},
                      {"max km/h", true},
                      {"Ø km/h", true}});
    for (const LogEntry& e : wb.slice.log) {
        // An entry without a positive end time is still open: its end and duration stay blank,
        // since a difference from 0 would be meaningless.
        const bool open = e.end <= 0;
        // Only kinds 0 and 1 carry a code that eventTypeName can name and a purpose worth showing.
        // The other kinds repeat their kind name in the type column, and only kind 2 fills the two
        // speed columns.
        const bool eventOrFault = e.kind == 0 || e.kind == 1;
        const std::string kind = translate(vehicle::eventKindName(e.kind));
        SheetRow row;
        row.push_back(dateTimeCell(wb, e.begin, 1));
        row.push_back(open ? blankCell(wb) : dateTimeCell(wb, e.end, 0));
        row.push_back(open ? blankCell(wb)
                           : numberCell(wb, dayFraction(e.end - e.begin),
                                        wb.formats.durationSeconds, 8, 0, 1, 2));
        row.push_back(textCell(wb, kind));
        row.push_back(textCell(wb, eventOrFault ? eventTypeName(e.code) : kind));
        row.push_back(eventOrFault ? integerCell(wb, e.purpose) : blankCell(wb));
        row.push_back(e.kind == 2 ? integerCell(wb, e.maxSpeed) : blankCell(wb));
        row.push_back(e.kind == 2 ? integerCell(wb, e.averageSpeed) : blankCell(wb));
        sheet.addRow(std::move(row));
    }
    // This table has its own absence flag, because events and faults can be missing from the
    // downloads while the activity data is there, and the other way round. The shared activity
    // text would therefore be wrong here.
    finishTable(wb, sheet,
                translate(wb.slice.absentEventsFaults
                              ? "Keine Ereignisse und Störungen in diesem Download"
                              : kNoVehicleEntries));
    return sheet;
}

// Built only when the slice has at least one speed day. Missing speed data is reported on the
// summary, so no empty sheet is needed for it.
Sheet buildSpeedSheet(VehicleWorkbook& wb) {
    Sheet sheet = newVehicleSheet(wb, translate("Geschwindigkeit"));
    addVehicleHeader(wb, sheet,
                     {{"Datum", false},
                      {"Aufgezeichnete Minuten", true},
                      {"Höchste Geschwindigkeit", true},
                      {"Uhrzeit", true}});
    for (const SpeedDay& day : wb.slice.speedDays) {
        sheet.addRow({dayCell(wb, day.day), integerCell(wb, day.minutes),
                      integerCell(wb, day.maxSpeed), dateTimeCell(wb, day.maxAt, 0)});
    }
    finishTable(wb, sheet, translate(kNoVehicleEntries));
    return sheet;
}

// Adds a caption and value pair directly to the rows, as the summary is a plain list and not a
// table. An empty value appears as "-" so that the reader sees it was considered.
void labelRow(VehicleWorkbook& wb, Sheet& sheet, std::string label, std::string value) {
    sheet.rows.push_back({captionCell(wb, std::move(label)),
                          styledTextCell(wb, value.empty() ? "-" : std::move(value), 1)});
}

Sheet vehicleFrame(VehicleWorkbook& wb) {
    Sheet sheet;
    sheet.title = translate("Fahrzeug-Auswertung");
    sheet.rows.push_back({styledTextCell(wb, "QUORVELIN DDD", 2)});
    sheet.rows.push_back({styledTextCell(wb, translate("Fahrzeug-Auswertung"), 3)});
    return sheet;
}

// The status line: driving without a card, else no activity data to tell (amber), else none.
SheetRow statusRow(VehicleWorkbook& wb, std::int64_t drives) {
    // The count is tested first, so drives that were found are reported even when the activity
    // flag is set. Zero drives with absent data must stop at the next test, or the sheet would
    // claim in its last line that nobody drove without a card.
    if (drives != 0) {
        return {formattedText(wb, translate("Fahren ohne Karte") + ": " + std::to_string(drives),
                              CellFormat{0, 6, 2, 0, 1, false}, 0)};
    }
    if (wb.slice.absentActivities)
        return {formattedText(wb, translate(kNoActivityData), CellFormat{0, 7, 3, 0, 1, false}, 0)};
    return {formattedText(wb, translate("Kein Fahren ohne Karte"), CellFormat{0, 5, 1, 0, 1, false},
                          0)};
}

// The kinds of data no download of the vehicle holds, one line each; the activity data only when
// the status line above does not already say it.
void addAbsentKinds(VehicleWorkbook& wb, Sheet& sheet, bool statusSaysActivities) {
    const vehicle::VehicleModel& m = wb.slice;
    const std::pair<bool, std::string_view> kinds[] = {
        {m.absentActivities && !statusSaysActivities, kNoActivityData},
        {m.absentEventsFaults, "Keine Ereignisse und Störungen in diesem Download"},
        {m.absentSpeed, "Keine detaillierten Geschwindigkeitsdaten in diesem Download"},
        {m.absentTechnical, "Keine technischen Daten in diesem Download"}};
    for (const auto& [absent, text] : kinds) {
        if (absent) sheet.rows.push_back({styledTextCell(wb, translate(text), 7)});
    }
    // The lines about the vehicle's files follow in the same amber font as the absent kinds, so
    // all remarks on incomplete data stand together.
    for (const std::string& line : vehicleFileLines(m)) sheet.rows.push_back({styledTextCell(wb, line, 7)});
}

// The flags in othersAbsent belong to the sheets in others by position. The sheets must be
// complete, since their titles and data row counts are read here.
Sheet buildSummarySheet(VehicleWorkbook& wb, const std::vector<Sheet>& others,
                        const std::vector<bool>& othersAbsent) {
    const vehicle::VehicleModel& m = wb.slice;
    Sheet sheet = vehicleFrame(wb);
    sheet.columnWidths = {34, 44};
    sheet.footerRight = m.vin;
    labelRow(wb, sheet, translate("Kennzeichen"), m.plate);
    labelRow(wb, sheet, translate("FIN"), m.vin);
    labelRow(wb, sheet, translate("Zeitraum"), wb.periodText);
    labelRow(wb, sheet, translate("Downloads"), std::to_string(m.downloads));
    if (wb.createdUtc > 0) labelRow(wb, sheet, translate("Erstellt am"), formatDate(wb.createdUtc));
    labelRow(wb, sheet, translate("Programm"), versionStamp());
    if (std::string note = vuSheetClockNote(); !note.empty()) {
        sheet.rows.push_back({inlineTextCell(wb, std::move(note), 3)});
    } else {
        // Without a clock note an empty row takes its place, which keeps the status line apart
        // from the facts above.
        sheet.rows.emplace_back();
    }
    const std::int64_t drives = m.noCardSessions();
    sheet.rows.push_back(statusRow(wb, drives));
    // With no drives the status line already reports absent activity data, so the list leaves it
    // out. With drives the status line is taken up by their count, and the list has to mention the
    // absence itself.
    addAbsentKinds(wb, sheet, drives == 0);
    sheet.rows.emplace_back();
    // A figure of data no download holds reads "not in the download", never 0.
    const std::string absentText = translate(kNotDownloaded);
    const auto figure = [&](bool absent, std::string value) {
        return absent ? absentText : std::move(value);
    };
    const bool noActivities = m.absentActivities;
    labelRow(wb, sheet, translate("Fahrten ohne Karte"), figure(noActivities, std::to_string(drives)));
    labelRow(wb, sheet, translate("Lenkzeit ohne Karte"),
             figure(noActivities, formatMinutes(m.noCardMinutes())));
    labelRow(wb, sheet, translate("Strecke"),
             figure(noActivities, std::to_string(m.drivenKm()) + " km"));
    // The count is filled into the label, for example 3 in place of {0}, so there is no separate
    // value to pass.
    if (m.daysMissing > 0) {
        labelRow(wb, sheet,
                 fillPlaceholders(translate("Tage ohne Download im Zeitraum: {0}"),
                                  std::to_string(m.daysMissing), ""),
                 "");
    }
    sheet.rows.emplace_back();
    for (std::size_t i = 0; i < others.size(); ++i) {
        // The list of flags may be shorter than the list of sheets, and a sheet beyond its end
        // counts as present. With five sheets and four flags, the speed sheet at index 4 shows its
        // row count.
        const bool absent = i < othersAbsent.size() && othersAbsent[i];
        labelRow(wb, sheet, others[i].title, figure(absent, std::to_string(others[i].dataRows)));
    }
    return sheet;
}

// Relies on the styles already held by the workbook, but on nothing from the slice. It names its
// one sheet itself because it returns before the loop that names the regular sheets.
std::string failureWorkbook(VehicleWorkbook& wb) {
    Sheet sheet = vehicleFrame(wb);
    sheet.columnWidths = {30, 44};
    sheet.rows.emplace_back();
    sheet.rows.push_back({formattedText(wb, translate("Auswertung fehlgeschlagen"),
                                        CellFormat{0, 6, 2, 0, 1, false}, 0)});
    sheet.rows.push_back(
        {styledTextCell(wb, translate("Die Fahrzeugdatei konnte nicht gelesen werden."), 6)});
    std::vector<Sheet> sheets;
    sheets.push_back(std::move(sheet));
    sheets.front().name = safeSheetName(sheets.front().title);
    return writeXlsxPackage(sheets, wb.styles, translate("Fahrzeug-Auswertung"), wb.createdUtc);
}

}  // namespace

// Writes one row per drive and looks up the surrounding gap between cards through the drive's
// gapIndex. Several drives can share one gap, so the holder and withdrawal time before it are
// repeated, while its distance appears just once.
Sheet buildNoCardSheet(VehicleWorkbook& wb) {
    Sheet sheet = newVehicleSheet(wb, translate("Fahren ohne Karte"));
    addVehicleHeader(wb, sheet,
                     {{"Datum", false},
                      {"Beginn", true},
                      {"Ende", false},
                      {"Dauer", true},
                      {"Art", false},
                      {"Strecke", true},
                      {"Karte davor", false},
                      {"Entnommen", false},
                      {"Steckplatz 2", false}});
    const auto& gaps = wb.slice.cardlessGaps;
    // -1 can never equal an index that passed the range check, so the first drive with a gap shows
    // its distance.
    std::int32_t remembered = -1;
    for (const NoCardDrive& drive : wb.slice.noCardDrives) {
        // A negative or too large index means that no gap is known; the columns taken from the gap
        // then stay blank.
        const bool named =
            drive.gapIndex >= 0 && static_cast<std::size_t>(drive.gapIndex) < gaps.size();
        const vehicle::CardlessGap* before =
            named ? &gaps[static_cast<std::size_t>(drive.gapIndex)] : nullptr;
        // One minute count supplies both the date and the time cell, so they cannot disagree. For
        // example, 64800495 splits into day 45000 and 495 minutes, which is 08:15. The double
        // remainder keeps the time within 0 to 1439 even for a negative count, where % alone would
        // give a negative result: -30 becomes 1410.
        const std::int64_t m0 = serialMinutes(drive.from);
        SheetRow row;
        row.push_back(numberCell(wb, std::to_string(m0 / 1440), wb.formats.date, 10, 1, 1, 1));
        row.push_back(
            numberCell(wb, daysText(((m0 % 1440) + 1440) % 1440), wb.formats.time, 5, 0, 1, 2));
        row.push_back(dateTimeCell(wb, drive.to, 0));
        // Kind 2 gets no duration. For the others, whole minutes are shown, so 119 seconds count
        // as 1, and kind 0 stands out in font 6.
        if (drive.kind == 2) {
            row.push_back(blankCell(wb));
        } else {
            row.push_back(numberCell(wb, daysText((drive.to - drive.from) / 60),
                                     wb.formats.duration, 6, drive.kind == 0 ? 6 : 0, 1, 2));
        }
        row.push_back(textCell(wb, translate(vehicle::noCardKindName(drive.kind))));
        // The distance belongs to the whole gap, so repeating it would make a column total too
        // high. For gap indexes 3, 3, -1, 3 only the first row shows it. This compares with the
        // last gap seen, so drives of one gap must not be interleaved with those of another.
        row.push_back(before != nullptr && before->kmKnown && drive.gapIndex != remembered
                          ? integerCell(wb, before->km)
                          : blankCell(wb));
        row.push_back(before != nullptr && !before->beforeHolder.empty()
                          ? textCell(wb, before->beforeHolder)
                          : blankCell(wb));
        row.push_back(before != nullptr && before->beforeAt > 0
                          ? dateTimeCell(wb, before->beforeAt, 0)
                          : blankCell(wb));
        row.push_back(drive.codriver.empty() ? blankCell(wb) : textCell(wb, drive.codriver));
        // Must come after the distance cell, which still needs the previous index. Drives without
        // a gap leave the value alone.
        if (drive.gapIndex >= 0) remembered = drive.gapIndex;
        sheet.addRow(std::move(row));
    }
    finishTable(wb, sheet, activityEmptyText(wb, "Kein Fahren ohne Karte im gewählten Zeitraum"));
    return sheet;
}

// A row stands for a recorded day or, when its gap flag is set, for a stretch of days that were
// not downloaded. Unknown readings stay blank so that they cannot be taken for 0 km.
Sheet buildOdometerSheet(VehicleWorkbook& wb) {
    Sheet sheet = newVehicleSheet(wb, translate("Kilometerstand"));
    addVehicleHeader(wb, sheet,
                     {{"Datum", false},
                      {"Stand 00:00 UTC", true},
                      {"Stand 24:00 UTC", true},
                      {"Strecke", true},
                      {"Lenkzeit", true},
                      {"Auffälligkeit", false}});
    for (const OdometerDay& day : wb.slice.odometerDays) {
        std::string remark = translate(vehicle::odometerRemarkName(day));
        if (day.gap) {
            std::string missing = fillPlaceholders(translate("Nicht heruntergeladene Tage: {0}"),
                                                   std::to_string(day.days), "");
            // A row can have both a remark and missing days; the two texts are then joined.
            // Without a remark code the missing days alone make up the text.
            remark = day.remark != 0 ? remark + " \xC2\xB7 " + missing : missing;
        }
        SheetRow row;
        row.push_back(dayCell(wb, day.day));
        row.push_back(day.startKnown ? integerCell(wb, day.start) : blankCell(wb));
        row.push_back(day.endKnown ? integerCell(wb, day.end) : blankCell(wb));
        // A distance needs both readings; a single known one would otherwise be subtracted from a
        // meaningless value.
        row.push_back(day.startKnown && day.endKnown
                          ? integerCell(wb, std::int64_t{day.end} - std::int64_t{day.start})
                          : blankCell(wb));
        // Nothing is known about driving during a gap, so the cell is blank and not zero.
        row.push_back(day.gap ? blankCell(wb) : durationCell(wb, day.drivingMinutes, 1));
        if (remark.empty()) {
            row.push_back(blankCell(wb));
        } else {
            // The remark outranks the gap: a row with both uses font 6, a gap alone uses font 7.
            const std::uint8_t font = day.remark != 0 ? 6 : day.gap ? 7 : 0;
            row.push_back(labelledFont(wb, std::move(remark), CellFormat{0, font, 0, 1, 1, false}));
        }
        sheet.addRow(std::move(row));
    }
    finishTable(wb, sheet, activityEmptyText(wb, kNoVehicleEntries));
    return sheet;
}

std::string buildVehicleWorkbook(const vehicle::VehicleModel& model,
                                 const VehicleReportOptions& options) {
    // Has to live until the function returns, because text is translated in every step up to the
    // package title.
    const LanguageScope language(options.language);
    VehicleWorkbook wb;
    wb.model = &model;
    wb.slice = vehicle::monthOf(model, options.periodKey);
    wb.periodKey = options.periodKey;
    wb.language = options.language;
    wb.createdUtc = options.generatedAt;
    WorkbookFormats& f = wb.formats;
    f.date = wb.styles.numberFormat("dd.mm.yyyy");
    f.time = wb.styles.numberFormat("hh:mm");
    f.dateTime = wb.styles.numberFormat("dd.mm.yyyy hh:mm");
    // The brackets let hours run past a day: 1500 minutes read 25:00, where a plain hour format
    // would wrap to 01:00.
    f.duration = wb.styles.numberFormat("[hh]:mm");
    f.durationSeconds = wb.styles.numberFormat("[h]:mm:ss");
    f.integer = wb.styles.numberFormat("0");
    wb.periodText = formatDayRange(wb.slice);
    // The check follows the style setup because the failure sheet is also written with these
    // styles, and precedes any use of the slice's records.
    if (!model.ok) return failureWorkbook(wb);

    std::vector<Sheet> sheets;
    sheets.push_back(buildNoCardSheet(wb));
    sheets.push_back(buildOdometerSheet(wb));
    sheets.push_back(buildSessionsSheet(wb));
    sheets.push_back(buildLogSheet(wb));
    // The three flags match the three sheets pushed first, all of which rest on activity data; the
    // fourth, added next, matches the log sheet. Reordering the sheets means reordering the flags.
    std::vector<bool> absent(3, wb.slice.absentActivities);
    absent.push_back(wb.slice.absentEventsFaults);
    // The optional sheet goes last so that its presence does not shift the positions of the others
    // against their flags.
    if (!wb.slice.speedDays.empty()) sheets.push_back(buildSpeedSheet(wb));
    Sheet summary = buildSummarySheet(wb, sheets, absent);
    // Inserted only now, so the summary does not list itself and the flag positions held while it
    // was built.
    sheets.insert(sheets.begin(), std::move(summary));
    // Tab names are derived separately from the titles because spreadsheets limit their length and
    // forbid some characters.
    for (Sheet& sheet : sheets) sheet.name = safeSheetName(sheet.title);
    return writeXlsxPackage(sheets, wb.styles, translate("Fahrzeug-Auswertung"), wb.createdUtc);
}

}  // namespace ddd::report
