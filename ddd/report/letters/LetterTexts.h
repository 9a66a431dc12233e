#pragma once

#include <string>

namespace ddd::report {

// The three body texts of an instruction letter in one language: the paragraph after the
// salutation, the one after the violation table and the small print before the acknowledgement.
struct LetterTexts {
    std::string intro;
    std::string instruction;
    std::string disclaimer;

    friend bool operator==(const LetterTexts&, const LetterTexts&) = default;
};

}  // namespace ddd::report
