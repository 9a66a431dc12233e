#pragma once

// The EU attestation of activities: one filled form sheet per coverage gap and form language,
// as a printable HTML document, and the pieces the sheets are made of.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/letters/FormLanguages.h"
#include "ddd/report/model/CoverageGaps.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

inline constexpr int kFormWidthPx = 680;

// The values of one attestation run.
struct AttestationFields {
    std::vector<std::string> languages;  // the company letter language, then the second one
    std::int64_t issuedAt = 0;           // UTC seconds; the date of fields 20 and 22
    std::string company;
    std::string address;
    std::string place;
    std::string signatory;
    std::string role;
    std::string phone;
    std::string fax;
    std::string email;
    std::string documentNumber;
    std::string employedSince;  // "yyyy-mm-dd" or empty
};

// The request's reason ("krank", "urlaub", "urlaub_ruhe", "ausserhalb", "andere", "bereit"; any
// other text ticks nothing) and second language.
struct AttestationChoice {
    std::string reason;
    std::string secondLanguage;
};

// The whole document; sheets go gap by gap, each in every form language.
std::string renderAttestationForm(const ReportModel& view, const std::vector<CoverageGap>& gaps,
                                  const AttestationChoice& choice, const AttestationFields& fields);

// Appends one sheet for one gap in the row's language.
void renderAttestationSheet(std::string& out, const FormLanguage& row, const ReportModel& view,
                            const CoverageGap& gap, const AttestationChoice& choice,
                            const AttestationFields& fields);

// Text `index` of the row as HTML: note tokens become marks ("<sup>(1)</sup>", "(*)" for
// one_box), "{blank}" the given fragment (HTML, not escaped), everything else escaped text.
std::string formTextHtml(const FormLanguage& row, std::size_t index, std::string_view blank);
// The value line of a field: the escaped value, or a dotted blank line for an empty value.
std::string valueSpan(std::string_view value);
// The date in the row's order and separator.
std::string formDateText(const FormLanguage& row, std::int32_t year, std::int32_t month, std::int32_t day);
// Time and date of the instant in the display clock, in the row's order; empty below 1.
std::string formDateTimeText(const FormLanguage& row, std::int64_t utc);
// A "yyyy-mm-dd" or "dd.mm.yyyy" text rewritten with formDateText(); any other text unchanged.
std::string formDateFromText(const FormLanguage& row, std::string_view text);

}  // namespace ddd::report
