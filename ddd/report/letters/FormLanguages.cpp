/*
 * Finds form rows, notes and text keys by linear search and builds the field-number labels.
 * Results other than labels are pointers or views into static tables, so callers never free them;
 * a miss gives null or an empty view.
 */
#include "ddd/report/letters/FormLanguages.h"

namespace ddd::report {
namespace {

// The position is the link: key i names texts[i] and equals the FormText value i, so 14 is both
// "section_declares_driver" and kSectionDeclaresDriver. A list with too few keys would still
// compile and leave empty keys at the end.
constexpr std::array<std::string_view, kFormTextCount> kKeys{
    "header_1", "header_2", "instruction_fill", "instruction_keep", "warning_false",
    "section_undertaking", "f01_undertaking_name", "f02_address", "f03_phone", "f04_fax",
    "f05_email", "section_undersigned", "f06_signatory_name", "f07_signatory_position",
    "section_declares_driver", "f08_driver_name", "f09_driver_birth_date",
    "f10_driver_document_number", "f11_driver_employed_since", "section_period", "f12_period_from",
    "f13_period_to", "f14_sick_leave", "f15_annual_leave", "f16_leave_or_rest",
    "f17_exempt_vehicle", "f18_other_work", "f19_available", "f20_place", "f20_date",
    "f20_signature", "f21_driver_declaration", "f22_place", "f22_date", "f22_driver_signature",
};

}  // namespace

const FormNote* FormLanguage::fieldByKey(std::string_view key) const {
    for (const FormNote& note : notes) {
        if (note.key == key) return &note;
    }
    return nullptr;
}

std::span<const FormLanguage> formLanguages() { return formLanguageRows(); }

const FormLanguage* findFormLanguage(std::string_view code) {
    for (const FormLanguage& row : formLanguageRows()) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

std::string_view attestationFieldKey(std::uint8_t index) {
    return index < kKeys.size() ? kKeys[index] : std::string_view();
}

std::string formFieldText(const FormLanguage& row, std::int32_t number) {
    const std::string digits = std::to_string(number);
    std::string out;
    const std::string_view pattern = row.numberPattern;
    for (std::size_t i = 0; i < pattern.size();) {
        // substr() clips at the end, so the test stays in range on the last characters. The
        // pattern "({n})" with 7 gives "(7)"; a brace outside the token is copied.
        if (pattern.substr(i, 3) == "{n}") {
            out += digits;
            i += 3;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

}  // namespace ddd::report
