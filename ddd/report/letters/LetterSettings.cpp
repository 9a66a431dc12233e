/*
 * Finds the user's own letter texts and tells which languages would show standard wording where
 * another language of the letter has its own. customText is the one lookup: the exact code first,
 * then the other German code. standardTextLanguages asks it for each language and kind, so both
 * follow the same fallback.
 */
#include "ddd/report/letters/LetterSettings.h"

#include <algorithm>
#include <array>

namespace ddd::report {
namespace {

const std::string& textOf(const LetterTexts& texts, LetterTextKind kind) {
    switch (kind) {
        case LetterTextKind::intro: return texts.intro;
        case LetterTextKind::instruction: return texts.instruction;
        case LetterTextKind::disclaimer: break;
    }
    return texts.disclaimer;
}

// The code has to match the map key exactly. An empty text counts as none, which lets customText
// go on to the other German code. The pointer refers into the settings and lasts only as long as
// that entry does.
const std::string* storedText(const LetterSettings& settings, std::string_view language,
                              LetterTextKind kind) {
    const auto it = settings.texts.find(std::string(language));
    if (it == settings.texts.end()) return nullptr;
    const std::string& text = textOf(it->second, kind);
    return text.empty() ? nullptr : &text;
}

}  // namespace

const std::string* LetterSettings::customText(std::string_view language, LetterTextKind kind) const {
    if (const std::string* text = storedText(*this, language, kind)) return text;
    if (language == "de") return storedText(*this, "de-CH", kind);
    if (language == "de-CH") return storedText(*this, "de", kind);
    return nullptr;
}

std::vector<std::string> standardTextLanguages(const LetterSettings& settings) {
    std::vector<std::string> working;
    for (const std::string& code : settings.languages) {
        if (std::find(working.begin(), working.end(), code) == working.end()) working.push_back(code);
    }
    if (working.empty()) working.emplace_back("de");
    constexpr std::array<LetterTextKind, 3> kKinds{LetterTextKind::intro, LetterTextKind::instruction,
                                                   LetterTextKind::disclaimer};
    std::vector<std::string> result;
    for (const std::string& language : working) {
        for (const LetterTextKind kind : kKinds) {
            if (settings.customText(language, kind)) continue;
            const bool another = std::any_of(working.begin(), working.end(), [&](const std::string& other) {
                return settings.customText(other, kind) != nullptr;
            });
            // With an own intro for de and none for pl, pl is added here; the break keeps a
            // language that lacks several kinds from being added again.
            if (another) {
                result.push_back(language);
                break;
            }
        }
    }
    return result;
}

}  // namespace ddd::report
