#pragma once

// The language versions of the EU attestation-of-activities form: one static row per language
// with its texts, notes, field-number style and date orders.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ddd::report {

// A note printed at the foot of the form; texts refer to it by key ("{note:url}").
struct FormNote {
    std::string_view key;   // "url", "aetr" or "one_box"
    std::string_view mark;  // "1", "2" or "*"
    std::string_view text;
};

inline constexpr std::size_t kFormTextCount = 35;

struct FormLanguage {
    std::string_view code;
    std::uint64_t flag = 0;  // 1 for "is" and "nb"; read by nothing
    std::string_view numberPattern;  // "{n}" stands for the field number
    std::array<std::string_view, 3> dateOrder;      // "day", "month", "year" in written order
    std::array<std::string_view, 4> dateTimeOrder;  // its first word tells whether the hour leads
    std::array<std::string_view, kFormTextCount> texts;
    std::array<FormNote, 3> notes;  // in printed order

    // The note whose key equals `key`, or null.
    const FormNote* fieldByKey(std::string_view key) const;
};

// The 25 rows, sorted by code: bg cs da de el en es et fi fr hr hu is it lt lv mt nb nl pl pt ro
// sk sl sv.
std::span<const FormLanguage> formLanguageRows();
// The same rows, as the form and the dialog read them.
std::span<const FormLanguage> formLanguages();
// The row whose code equals `code` byte for byte, or null.
const FormLanguage* findFormLanguage(std::string_view code);
// The key of text `index` ("header_1" for 0 ... "f22_driver_signature" for 34); empty above 34.
std::string_view attestationFieldKey(std::uint8_t index);
// The field number label: the row's pattern with every "{n}" replaced by the number.
std::string formFieldText(const FormLanguage& row, std::int32_t number);

// Indexes of the texts, in the order of the keys.
enum FormText : std::uint8_t {
    kHeader1 = 0, kHeader2, kInstructionFill, kInstructionKeep, kWarningFalse, kSectionUndertaking,
    kF01UndertakingName, kF02Address, kF03Phone, kF04Fax, kF05Email, kSectionUndersigned,
    kF06SignatoryName, kF07SignatoryPosition, kSectionDeclaresDriver, kF08DriverName,
    kF09DriverBirthDate, kF10DriverDocumentNumber, kF11DriverEmployedSince, kSectionPeriod,
    kF12PeriodFrom, kF13PeriodTo, kF14SickLeave, kF15AnnualLeave, kF16LeaveOrRest,
    kF17ExemptVehicle, kF18OtherWork, kF19Available, kF20Place, kF20Date, kF20Signature,
    kF21DriverDeclaration, kF22Place, kF22Date, kF22DriverSignature
};

}  // namespace ddd::report
