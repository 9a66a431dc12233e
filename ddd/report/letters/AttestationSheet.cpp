/*
 * Appends one form sheet to the caller's string as nested div elements. Each helper writes one
 * shape of row, and renderAttestationSheet() calls them in printed order, pairing a field number
 * from 1 to 22 with the index of its text. Labels come from the language row through
 * formTextHtml(), values go through valueSpan(), which escapes them and leaves a dotted line where
 * one is missing. The class names have to match the style sheet of the document around the sheet.
 */
#include <array>

#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

// The reason words of boxes 14 to 19, in order.
constexpr std::array<std::string_view, 6> kReasons{"krank", "urlaub", "urlaub_ruhe", "ausserhalb", "andere", "bereit"};

// formFieldText() returns plain text, so it is escaped here, unlike the results of formTextHtml().
void number(std::string& out, const FormLanguage& row, std::int32_t n) {
    out += "<span class=\"no\">";
    htmlEscape(out, formFieldText(row, n));
    out += "</span>";
}

// The text is HTML already; escaping it again would print the note marks as visible tags.
void groupHeading(std::string& out, const FormLanguage& row, std::size_t text) {
    out += "<div class=\"gh\">";
    out += formTextHtml(row, text, "");
    out += "</div>";
}

void appendNumberedField(std::string& out, const FormLanguage& row, std::int32_t n, std::size_t text,
                         std::string_view value) {
    out += "<div class=\"fld\">";
    number(out, row, n);
    out += "<span class=\"lb\">";
    out += formTextHtml(row, text, "");
    out += "</span>";
    out += valueSpan(value);
    out += "</div>";
}

// The box is drawn in both cases, so a form without a known reason can still be ticked by hand.
void appendTickField(std::string& out, const FormLanguage& row, std::int32_t n, std::size_t text, bool ticked) {
    out += "<div class=\"tk\">";
    number(out, row, n);
    out += ticked ? "<span class=\"bx on\"></span>" : "<span class=\"bx\"></span>";
    out += "<span class=\"tl\">";
    out += formTextHtml(row, text, "");
    out += "</span></div>";
}

void appendPlaceDateField(std::string& out, const FormLanguage& row, std::int32_t n, std::size_t placeText,
                          std::size_t dateText, std::string_view place, std::string_view date) {
    out += "<div class=\"fld pd\">";
    number(out, row, n);
    out += "<span class=\"lb\">";
    out += formTextHtml(row, placeText, "");
    out += "</span>";
    out += valueSpan(place);
    out += "<span class=\"lb\">";
    // Where the language puts the date inside the sentence, its text holds "{blank}" and the
    // finished value span goes in at that point, within the label. Otherwise the date follows the
    // label as a span of its own. The span is HTML, which formTextHtml() inserts unescaped.
    if (row.texts[dateText].find("{blank}") != std::string_view::npos) {
        out += formTextHtml(row, dateText, valueSpan(date));
        out += "</span>";
    } else {
        out += formTextHtml(row, dateText, "");
        out += "</span>";
        out += valueSpan(date);
    }
    out += "</div>";
}

// The signature takes no value: its line is left blank for signing by hand.
void appendSignatureLine(std::string& out, const FormLanguage& row, std::size_t text) {
    out += "<div class=\"sg\"><span class=\"lb\">";
    out += formTextHtml(row, text, "");
    out += "</span><span class=\"vl blank\"></span></div>";
}

}  // namespace

void renderAttestationSheet(std::string& out, const FormLanguage& row, const ReportModel& view,
                            const CoverageGap& gap, const AttestationChoice& choice,
                            const AttestationFields& fields) {
    // Stays empty without an issue time, so fields 20 and 22 print a blank line instead of a date
    // in 1970.
    std::string issued;
    if (fields.issuedAt >= 1) {
        // The day is that of the display clock: with a clock one hour ahead, 23:30 UTC already
        // prints the next day.
        const CivilTime day = toDisplayTime(fields.issuedAt);
        issued = formDateText(row, day.year, static_cast<std::int32_t>(day.month), static_cast<std::int32_t>(day.day));
    }
    out += "<div class=\"sheet\" lang=\"";
    htmlEscape(out, row.code);
    out += "\"><div class=\"hd\"><div class=\"t\">";
    out += formTextHtml(row, kHeader1, "");
    out += "</div><div class=\"t\">";
    out += formTextHtml(row, kHeader2, "");
    out += "</div><div class=\"i\">";
    out += formTextHtml(row, kInstructionFill, "");
    out += "</div><div class=\"i\">";
    out += formTextHtml(row, kInstructionKeep, "");
    out += "</div><div class=\"w\">";
    out += formTextHtml(row, kWarningFalse, "");
    out += "</div></div><div class=\"frame\">";
    groupHeading(out, row, kSectionUndertaking);
    appendNumberedField(out, row, 1, kF01UndertakingName, fields.company);
    appendNumberedField(out, row, 2, kF02Address, fields.address);
    appendNumberedField(out, row, 3, kF03Phone, fields.phone);
    appendNumberedField(out, row, 4, kF04Fax, fields.fax);
    appendNumberedField(out, row, 5, kF05Email, fields.email);
    groupHeading(out, row, kSectionUndersigned);
    appendNumberedField(out, row, 6, kF06SignatoryName, fields.signatory);
    appendNumberedField(out, row, 7, kF07SignatoryPosition, fields.role);
    groupHeading(out, row, kSectionDeclaresDriver);
    appendNumberedField(out, row, 8, kF08DriverName, view.driver);
    appendNumberedField(out, row, 9, kF09DriverBirthDate, formDateFromText(row, view.birthDate));
    // A document number given for this run goes before the licence number of the report.
    appendNumberedField(out, row, 10, kF10DriverDocumentNumber,
                        fields.documentNumber.empty() ? view.licenceNumber : fields.documentNumber);
    appendNumberedField(out, row, 11, kF11DriverEmployedSince, formDateFromText(row, fields.employedSince));
    groupHeading(out, row, kSectionPeriod);
    // A gap bound below 1 gives an empty text and so a blank line.
    appendNumberedField(out, row, 12, kF12PeriodFrom, formDateTimeText(row, gap.begin));
    appendNumberedField(out, row, 13, kF13PeriodTo, formDateTimeText(row, gap.end));
    // Reason, field number and text index advance together: i = 2 gives "urlaub_ruhe", field 16
    // and kF16LeaveOrRest. This holds only while kReasons and the six texts from kF14SickLeave on
    // keep the same order. The words differ, so at most one box is ticked.
    for (std::size_t i = 0; i < kReasons.size(); ++i) {
        appendTickField(out, row, static_cast<std::int32_t>(14 + i), kF14SickLeave + i, choice.reason == kReasons[i]);
    }
    appendPlaceDateField(out, row, 20, kF20Place, kF20Date, fields.place, issued);
    appendSignatureLine(out, row, kF20Signature);
    // This closes the frame; the driver's own declaration and signature stand below it in a
    // separate block.
    out += "</div><div class=\"after\"><div class=\"decl\">";
    // Field 21 is written by hand because it has no value: appendNumberedField() would add a blank
    // line to it.
    number(out, row, 21);
    out += "<span class=\"tx\">";
    out += formTextHtml(row, kF21DriverDeclaration, "");
    out += "</span></div>";
    appendPlaceDateField(out, row, 22, kF22Place, kF22Date, fields.place, issued);
    appendSignatureLine(out, row, kF22DriverSignature);
    out += "</div><div class=\"notes\">";
    // The marks are put in parentheses as formTextHtml() does for the references, so a reader can
    // match the two.
    for (const FormNote& note : row.notes) {
        out += "<div>(";
        htmlEscape(out, note.mark);
        out += ") ";
        htmlEscape(out, note.text);
        out += "</div>";
    }
    // Ends the notes and the sheet itself. An open sheet would swallow the next one, and the page
    // break between sibling sheets would no longer apply.
    out += "</div></div>";
}

}  // namespace ddd::report
