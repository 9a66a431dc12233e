// The sheet "Verstöße": legal violations, or the findings of the common counting.
#include <set>

#include "ddd/report/export/DriverCells.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/render/NightExplanation.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/text/RuleTitles.h"
#include "ddd/report/text/SeverityTexts.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"

namespace ddd::report {

namespace {

// Pairs a font index with a fill index of the workbook's styles, in the order CellFormat takes
// them, so that text and background of one severity always go together.
struct ColourClass {
    std::uint8_t font;
    std::uint8_t fill;
};

constexpr ColourClass kRed{6, 2};
constexpr ColourClass kAmber{7, 3};

// The text is coloured either way; without filling, fill 0 is used. Both tables fill only the
// severity cell, which makes it the eye-catcher of the row. The width hint is read before the text
// is moved away.
Cell classText(Workbook& wb, std::string text, ColourClass colour, bool filled) {
    const std::uint32_t hint = textHint(text);
    return formattedText(
        wb, std::move(text),
        CellFormat{0, colour.font, filled ? colour.fill : std::uint8_t{0}, 1, 1, false}, hint);
}

// The value of a finding: a count, or a duration in minutes.
Cell valueCell(Workbook& wb, bool isCount, std::int64_t value, ColourClass colour) {
    // A count keeps its plain digits, whereas minutes become a day fraction for the duration
    // format, so 90 reads 01:30.
    if (isCount) {
        std::string text = std::to_string(value);
        const auto hint = static_cast<std::uint32_t>(text.size());
        return numberCell(wb, std::move(text), wb.formats.integer, hint, colour.font, 1, 2);
    }
    return numberCell(wb, daysText(value), wb.formats.duration, 6, colour.font, 1, 2);
}

Cell periodBoundCell(Workbook& wb, std::int64_t utc) {
    // Bounds of 0 or less mean that the violation has no period, and "-" avoids a date around
    // 1970.
    return utc <= 0 ? textCell(wb, "-") : dateTimeCell(wb, utc, 0);
}

}  // namespace

// Merges the violations of all views into one table, with the view's key passed along for each
// row, then appends explanatory notes below it. The notes come after finishTable so that they do
// not count among the findings.
Sheet buildLegalViolationsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Verstöße"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Verstoß", false},
                                    {"Regelung", false},
                                    {"Festgestellt am", false},
                                    {"Wert", true},
                                    {"Grenzwert", true},
                                    {"Schwere", false},
                                    {"Zeitraum Beginn", false},
                                    {"Zeitraum Ende", false},
                                    {"Code", false}}));
    // Collects the violations across the views, because the severity note is worked out once for
    // the whole table.
    std::vector<Violation> all;
    for (const PeriodView& view : wb.views) {
        for (const Violation& v : view.model.legalViolations) {
            all.push_back(v);
            const ColourClass colour = v.severity >= 3 ? kRed : kAmber;
            // Unit 1 is a count and is shown as it stands. Anything else passes through
            // wholeMinutes, for the value and the limit alike, so that the two columns stay
            // comparable.
            const bool isCount = v.unit == 1;
            addDataRow(
                wb, sheet, view.key,
                {classText(wb, ruleTitle(v.rule), colour, false),
                 textCell(wb, formatLegalReference(v.instrument, v.article)),
                 dateTimeCell(wb, v.when, 0),
                 valueCell(wb, isCount, isCount ? v.valNumber : wholeMinutes(v.valNumber), colour),
                 limitCell(wb, v.direction, isCount,
                           isCount ? v.limNumber : wholeMinutes(v.limNumber)),
                 classText(wb, severityLabel(v.severity, v.severitySource), colour, true),
                 periodBoundCell(wb, v.periodBeg), periodBoundCell(wb, v.periodEnd),
                 textCell(wb, v.rule)});
        }
    }
    // Needs at least one view. The first view's rule set decides the wording and notes for the
    // entire sheet, so all views are expected to share it.
    const RuleSet ruleSet = wb.views.front().model.ruleSet;
    // Every rule set except the EU one takes the strict wording and may add a note on its scope.
    const bool swiss = ruleSet != RuleSet::eu;
    finishTable(wb, sheet,
                noFindingsText(wb, swiss ? "Keine Verstöße (streng bewertet)" : "Keine Verstöße"));
    const std::uint32_t columns = sheet.columnCount;
    if (swiss) {
        if (std::string scope = ruleSetScope(ruleSet); !scope.empty()) {
            addNoteRow(wb, sheet, std::move(scope), columns, 90);
        }
    }
    for (std::string& note : severityClassNote(all, static_cast<std::int32_t>(ruleSet))) {
        addNoteRow(wb, sheet, std::move(note), columns, 30);
    }
    std::vector<std::string> nightLines;
    // Overlapping explanations from several views are shown once. The set only detects repeats,
    // while the vector keeps the order of first appearance, which the set would sort away.
    std::set<std::string> seen;
    for (const PeriodView& view : wb.views) {
        for (std::string& line : describeNightWork(view.model)) {
            // The insertion copies the line into the set, so moving it afterwards is still
            // possible.
            if (seen.insert(line).second) nightLines.push_back(std::move(line));
        }
    }
    for (std::string& line : nightLines) addNoteRow(wb, sheet, std::move(line), columns, 30);
    if (wb.hasRange()) addNoteRow(wb, sheet, violationDayNote(), columns, 30);
    return sheet;
}

// Lists the findings of the common counting in the same layout, but without period columns or
// notes. Value and limit are used directly as counts or minutes, with no conversion as for legal
// violations.
Sheet buildCommonFindingsSheet(Workbook& wb) {
    Sheet sheet = newDriverSheet(wb, translate("Verstöße"));
    addHeaderRow(wb, sheet,
                 driverColumns(wb, {{"Code", false},
                                    {"Regelung", false},
                                    {"Festgestellt am", false},
                                    {"Wert", true},
                                    {"Grenzwert", true},
                                    {"Schwere", false}}));
    for (const PeriodView& view : wb.views) {
        for (const CommonFinding& f : view.model.commonFindings) {
            // Level 4 and above is critical, and this one test sets both the colour and the label,
            // so they cannot contradict each other.
            const bool critical = f.lvl >= 4;
            const ColourClass colour = critical ? kRed : kAmber;
            // The finding's code alone decides whether its numbers are counts and whether its
            // limit is a minimum, which is passed to limitCell as direction 1. A new code must
            // therefore be known to both lookups.
            const bool isCount = isCountFinding(f.code);
            addDataRow(wb, sheet, view.key,
                       {classText(wb, std::to_string(f.code), colour, false),
                        textCell(wb, commonFindingTitle(f.code)), dateTimeCell(wb, f.when, 0),
                        valueCell(wb, isCount, f.val, colour),
                        limitCell(wb, isMinimumFinding(f.code) ? 1 : 0, isCount, f.lim),
                        classText(wb, translate(critical ? "Kritisch" : "Warnung"), colour, true)});
        }
    }
    finishTable(wb, sheet, noFindingsText(wb, "Keine Verstöße"));
    return sheet;
}

}  // namespace ddd::report
