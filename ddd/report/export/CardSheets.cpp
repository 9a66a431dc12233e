// The sheets "Prognose", "Ereignisse", "Fahrzeuge", "Länder", "Kontrollen" and "Sonderfälle".
#include <map>
#include <set>
#include <tuple>

#include "ddd/report/export/DriverCells.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tacho/CardFields.h"

namespace ddd::report {

namespace {

// The German text is also the key that translate looks up; sheets whose empty table has no wording
// of its own hand it to finishTable.
constexpr std::string_view kNoEntries = "Keine Einträge im gewählten Zeitraum";

// A time that is shown as a number when present, as "-" when the card recorded none.
Cell cardTimeOrDash(Workbook& wb, std::int64_t utc, std::uint8_t font) {
    return isEmptyCardTime(utc) ? textCell(wb, "-") : dateTimeCell(wb, utc, font);
}

using EventKey = std::tuple<std::uint8_t, std::int64_t, std::int64_t, std::uint8_t, std::string>;

}  // namespace

// Writes one row per forecast of each view, in view order; value and limit both pass through
// wholeMinutes, so the two columns compare in the same unit.
Sheet buildForecastSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Prognose"));
    addHeaderRow(
        wb, sheet,
        driverColumns(
            wb, {{"Regeltyp", false}, {"Wert", true}, {"Grenzwert", true}, {"Zeitpunkt", false}}));
    for (const PeriodView& view : wb.views) {
        for (const Forecast& f : view.model.forecasts) {
            addDataRow(wb, sheet, view.key,
                       {formattedText(wb, "max", CellFormat{0, 1, 0, 1, 1, false}, 4),
                        durationCell(wb, wholeMinutes(f.val), 1),
                        durationCell(wb, wholeMinutes(f.max), 1), dateCell(wb, f.when)});
        }
    }
    // The first view decides the rule set for the whole sheet, so wb.views must hold at least one
    // view: front() on an empty vector is undefined behaviour.
    const RuleSet ruleSet = wb.views.front().model.ruleSet;
    std::string empty = translate(kNoEntries);
    // Outside eu an empty table has another meaning, as the forecast limits do not apply there, so
    // its text names the rule set in place of {0}.
    if (ruleSet != RuleSet::eu) {
        empty = fillFirstPlaceholders(
            translate("Keine Prognose unter {0}: die Prognose-Grenzwerte sind EU-Recht."),
            ruleSetShortLabel(ruleSet), "{1}");
    }
    finishTable(wb, sheet, empty);
    return sheet;
}

// Lists the events and then the faults of each view, one row per record. A record held by the
// models of two months gets a row under both, so the number of rows cannot serve as the number of
// entries; the two maps work that number out.
Sheet buildEventsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Ereignisse"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Typ", false},
                                    {"Zweck", false},
                                    {"Anfang", false},
                                    {"Ende", false},
                                    {"Kennzeichen", false},
                                    {"Beifahrer", false}}));
    std::map<EventKey, std::uint64_t> sheetCounts;
    for (const PeriodView& view : wb.views) {
        std::map<EventKey, std::uint64_t> viewCounts;
        for (const auto* list :
             {&view.model.mergedCardData.events, &view.model.mergedCardData.faults}) {
            for (const CardEventRecord& e : *list) {
                std::string type = eventTypeName(e.eventType);
                // Read before the call below moves `type` away: the order in which a call's
                // arguments are evaluated is not fixed, so textHint(type) written there could see
                // an emptied string.
                const std::uint32_t hint = textHint(type);
                addDataRow(
                    wb, sheet, view.key,
                    {formattedText(wb, std::move(type), CellFormat{0, 1, 0, 1, 1, false}, hint),
                     blankCell(wb), dateTimeCell(wb, e.beginTime, 0),
                     cardTimeOrDash(wb, e.endTime, 0), textCell(wb, e.vehicle.number),
                     blankCell(wb)});
                // Counts equal records within this one view; type, both times and the vehicle's
                // nation and number must agree, while the list a record came from plays no part.
                ++viewCounts[{e.eventType, e.beginTime, e.endTime, e.vehicle.nation,
                              e.vehicle.number}];
            }
        }
        for (const auto& [key, count] : viewCounts) {
            // Keeps the highest count of a single view, not the sum. A record seen once in each of
            // two months gives max(1, 1) = 1 entry for its two rows; two equal records inside one
            // month give 2. A new key starts at 0.
            auto& kept = sheetCounts[key];
            kept = std::max(kept, count);
        }
    }
    finishTable(wb, sheet, translate("Keine Ereignisse oder Fehler aufgezeichnet"));
    // Set only after finishTable, and only when several months can repeat a record; otherwise the
    // count stays as it stands.
    if (wb.severalMonths) {
        sheet.entryCount = 0;
        for (const auto& entry : sheetCounts) sheet.entryCount += entry.second;
    }
    return sheet;
}

// The cells follow the column order of buildVehiclesSheet, so both must change together. A first
// or last use without a valid time shows "-", whereas the last two dates stay blank.
SheetRow vehicleRowCells(Workbook& wb, const VehicleUseRow& use) {
    const auto dateOrDash = [&](std::int64_t t) {
        return validUseTime(t) ? dateCell(wb, t) : textCell(wb, "-");
    };
    const auto dateOrBlank = [&](std::int64_t t) {
        return validUseTime(t) ? dateCell(wb, t) : blankCell(wb);
    };

    return {formattedText(wb, use.registrationNumber, CellFormat{0, 1, 0, 1, 1, false},
                          textHint(use.registrationNumber)),
            textCell(wb, countryName(use.registrationNation)),
            dateOrDash(use.firstUse),
            dateOrDash(use.lastUse),
            odometerCell(wb, use.odometerBegin),
            odometerCell(wb, use.odometerEnd),
            dateOrBlank(use.firstBeforePeriod),
            dateOrBlank(use.lastAfterPeriod)};
}

Sheet buildVehiclesSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Fahrzeuge"));
    // When the whole period spans several months, the sheet is one list over the overall model
    // without a month column; in the other cases each view adds its own rows, with that column
    // only for several months.
    const bool wholeHistory = wb.severalMonths && wb.request->wholePeriod;
    std::vector<ColumnSpec> columns = {{translate("Kennzeichen"), false},
                                       {translate("Nation"), false},
                                       {translate("Erste Nutzung"), false},
                                       {translate("Letzte Nutzung"), false},
                                       {translate("km Beginn"), true},
                                       {translate("km Ende"), true},
                                       {translateOrEnglish("km Beginn am"), false},
                                       {translateOrEnglish("km Ende am"), false}};
    addHeaderRow(wb, sheet, withMonthColumn(wb.severalMonths && !wholeHistory, std::move(columns)));
    std::set<std::pair<std::uint8_t, std::string>> vehicles;
    if (wholeHistory) {
        for (const VehicleUseRow& use : listVehicleUses(*wb.model)) {
            // Added directly, since addDataRow takes a month key and these rows belong to no
            // single month.
            sheet.addRow(vehicleRowCells(wb, use));
        }
    } else {
        for (const PeriodView& view : wb.views) {
            for (const VehicleUseRow& use : listVehicleUses(view.model)) {
                vehicles.insert({use.registrationNation, use.registrationNumber});
                addDataRow(wb, sheet, view.key, vehicleRowCells(wb, use));
            }
        }
    }
    finishTable(wb, sheet, translate(kNoEntries));
    // Counts vehicles, not rows: one vehicle used in three months has three rows but one element
    // in the set. The nation is part of the key because two countries can issue the same number.
    if (wb.severalMonths && !wholeHistory) sheet.entryCount = vehicles.size();
    return sheet;
}

Sheet buildCountriesSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Länder"));
    addHeaderRow(
        wb, sheet,
        driverColumns(
            wb, {{"Zeitpunkt", false}, {"Art", false}, {"Land", false}, {"Kilometerstand", true}}));
    for (const PeriodView& view : wb.views) {
        for (const CardPlaceRecord& place : view.model.mergedCardData.places) {
            // Only the lowest bit of entryType picks the label, so 2 and 4 read like 0, and 3 and
            // 5 like 1.
            addDataRow(wb, sheet, view.key,
                       {dateTimeCell(wb, place.entryTime, 1),
                        textCell(wb, beginEndLabel(place.entryType & 1)),
                        textCell(wb, countryName(place.country)), odometerCell(wb, place.odometer)});
        }
    }
    finishTable(wb, sheet, translate(kNoEntries));
    return sheet;
}

Sheet buildControlsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Kontrollen"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Zeitpunkt", false},
                                    {"Art", false},
                                    {"Karte", false},
                                    {"Kennzeichen", false},
                                    {"Beginn", false},
                                    {"Ende", false}}));
    for (const PeriodView& view : wb.views) {
        for (const CardControlActivity& control : view.model.mergedCardData.controls) {
            std::string types = controlTypeNames(control.controlType);
            // "Beginn" and "Ende" are the bounds of the downloaded period, not of the control
            // itself, and show "-" when the card holds no time; so does a control whose type
            // yields no name.
            addDataRow(wb, sheet, view.key,
                       {dateTimeCell(wb, control.controlTime, 1),
                        textCell(wb, types.empty() ? "-" : std::move(types)),
                        textCell(wb, cardNumberText(control.controlCard.number)),
                        textCell(wb, control.controlVehicle.number),
                        cardTimeOrDash(wb, control.downloadPeriodBegin, 0),
                        cardTimeOrDash(wb, control.downloadPeriodEnd, 0)});
        }
    }
    finishTable(wb, sheet, translate("Keine Kontrollen aufgezeichnet"));
    return sheet;
}

Sheet buildSpecialConditionsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Sonderfälle"));
    addHeaderRow(wb, sheet, driverColumns(wb, {{"Zeitpunkt", false}, {"Art", false}}));
    for (const PeriodView& view : wb.views) {
        for (const CardSpecificCondition& c : view.model.mergedCardData.specificConditions) {
            // Records are not paired into spans: each one is a row with its own entry time.
            addDataRow(wb, sheet, view.key,
                       {dateTimeCell(wb, c.entryTime, 1),
                        textCell(wb, specificConditionName(c.conditionType))});
        }
    }
    finishTable(wb, sheet, translate(kNoEntries));
    return sheet;
}

}  // namespace ddd::report
