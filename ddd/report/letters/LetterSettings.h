#pragma once

// What an instruction letter needs besides the driver's model and violations: its period, date,
// sender, languages and the user's own body texts per language.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/letters/LetterTexts.h"

namespace ddd::report {

enum class LetterTextKind { intro, instruction, disclaimer };

struct LetterSettings {
    std::string periodKey;  // "", "all", "__all__" for the whole period, else a month key
    std::int64_t rangeFrom = 0;
    std::int64_t rangeTo = 0;
    std::int64_t letterDate = 0;  // UTC seconds; 0: no date line
    std::string company;
    std::string address;
    std::string place;
    std::string signatory;
    std::string role;
    std::vector<std::string> languages;         // in the user's order, the binding one first
    std::map<std::string, LetterTexts> texts;  // own texts by language code as listed

    // The user's own text of the kind for the language, "de" and "de-CH" standing in for each
    // other; null when neither holds a non-empty one.
    const std::string* customText(std::string_view language, LetterTextKind kind) const;
};

// The languages of the letter (repeats removed, ["de"] when none) that lack an own text of a
// kind which another of its languages has, in order, each once.
std::vector<std::string> standardTextLanguages(const LetterSettings& settings);

}  // namespace ddd::report
