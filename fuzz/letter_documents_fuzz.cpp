// Texts from downloads, the settings and the page (driver name, card number, sender data, own
// letter texts, language codes, reason, document number, dates) through the instruction letter
// and the attestation form: nothing may crash and both documents must stay well-formed HTML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/letters/InstructionLetter.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"
#include "tests/support/HtmlCheck.h"

namespace letter_documents_fuzz {

// Splits the input at bars into exactly eleven fields, which run spreads over a report model, one
// violation and the settings of both documents. Missing fields come out empty, so "a|b" gives two
// texts and nine empty ones and f[10] can be read for any input; text after an eleventh bar is
// dropped. Several fields serve twice, so one text is written in different places of the HTML.
// Numbers and dates come from the input size.
std::vector<std::string> fieldsOf(std::string_view input) {
    std::vector<std::string> fields;
    while (fields.size() < 11) {
        const std::size_t cut = input.find('|');
        fields.emplace_back(input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    return fields;
}

int run(const std::uint8_t* data, std::size_t size) {
    using namespace ddd::report;
    const std::vector<std::string> f = fieldsOf(std::string_view(reinterpret_cast<const char*>(data), size));
    ReportModel model;
    model.ok = true;
    model.driver = f[0];
    model.card = f[1];
    model.birthDate = f[9];
    model.licenceNumber = f[10];
    model.nation = size > 0 ? data[0] : 0;
    Violation v;
    v.rule = f[2];
    v.instrument = f[3];
    v.article = f[4];
    // Sizes modulo 6 reach all four pairs of unit and direction: 6 gives count with min, 7 gives
    // seconds with max.
    v.unit = size % 2 == 0 ? ValueUnit::count : ValueUnit::seconds;
    v.direction = size % 3 == 0 ? LimitDirection::min : LimitDirection::max;
    // The cast comes first because an unsigned subtraction would wrap; 5 bytes give -115, and from
    // 9 bytes on the value exceeds the limit of 3600.
    v.valNumber = static_cast<std::int64_t>(size) * 977 - 5000;
    v.limNumber = 3600;
    v.when = static_cast<std::int64_t>(size) * 86400;

    LetterSettings settings;
    settings.company = f[2];
    settings.place = f[3];
    settings.signatory = f[4];
    settings.periodKey = f[5];
    settings.languages = {f[6], f[7]};
    // Keyed by the first chosen language, so the own texts belong to a language the letter is
    // asked for.
    settings.texts[f[6]] = LetterTexts{f[8], f[0], f[1]};
    settings.letterDate = v.when;
    const std::string letter = renderInstructionLetter(model, {v, v}, settings);
    fuzzCheck(ddd::testing::htmlProblem(letter).empty());

    AttestationFields fields;
    fields.languages = {f[6], f[7]};
    fields.company = f[2];
    fields.documentNumber = f[8];
    fields.employedSince = f[9];
    fields.issuedAt = v.when;
    const std::string form =
        renderAttestationForm(model, {{v.when, v.when + 3600, 0}}, AttestationChoice{f[5], f[7]}, fields);
    fuzzCheck(ddd::testing::htmlProblem(form).empty());
    return 0;
}

}  // namespace letter_documents_fuzz
