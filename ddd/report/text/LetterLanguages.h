#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The languages of the instruction letter and of the attestation form. Results are spelled as
// the report-language lists spell them, or "de".
namespace ddd::report {

// The letter language the driver card suggests: its preferred language (two letters, any case,
// blanks around it ignored) and issuing nation (10 is Switzerland, where "de" means "de-CH").
// Empty when the card suggests no language with report texts.
std::string letterLanguageFor(std::string_view cardLanguage, std::uint32_t issuingNation);

// The language the letter dialog preselects: the remembered choice, else the card's language,
// else the company's letter-language setting, else "de". Never empty.
std::string pickLetterLanguage(std::string_view remembered, std::string_view cardLanguage,
                               std::uint32_t issuingNation, std::string_view letterLanguageSetting);

// The one or two languages of a letter: the company language first, the driver's language
// second when it is another report language (two German variants count as one).
std::vector<std::string> pickSecondLetterLanguage(std::string_view companyLanguage,
                                                  std::string_view driverLanguage);

// The attestation-form language of a language code as an owned text; empty when it has none.
std::string formLanguageFor(std::string_view code);

// The form languages of the codes, in order, without repeats; ["de"] when none has one.
std::vector<std::string> formLanguageList(const std::vector<std::string>& codes);

}  // namespace ddd::report
