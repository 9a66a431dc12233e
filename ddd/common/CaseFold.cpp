#include "ddd/common/CaseFold.h"

#include <array>
#include <utility>

#include "ddd/common/Text.h"

namespace ddd {

namespace {

// Alternating capital and small letters from first to last: the capital is the one with the
// parity of first.
constexpr bool pairedCapital(char32_t c, char32_t first, char32_t last) noexcept {
    return c >= first && c <= last && (c - first) % 2 == 0;
}

char32_t foldedLatin(char32_t c) noexcept {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x130) return U'i';  // capital I with dot
    if (c == 0x178) return 0xFF;  // capital Y with diaeresis
    if (pairedCapital(c, 0x100, 0x12F) || pairedCapital(c, 0x132, 0x137) || pairedCapital(c, 0x139, 0x148) ||
        pairedCapital(c, 0x14A, 0x177) || pairedCapital(c, 0x179, 0x17E) || pairedCapital(c, 0x218, 0x21B)) {
        return c + 1;
    }
    return c;
}

char32_t foldedGreek(char32_t c) noexcept {
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c == 0x3C2) return 0x3C3;  // final sigma
    return c;
}

char32_t foldedCyrillic(char32_t c) noexcept {
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c == 0x4C0) return 0x4CF;
    if (pairedCapital(c, 0x460, 0x481) || pairedCapital(c, 0x48A, 0x4BF) || pairedCapital(c, 0x4C1, 0x4CE) ||
        pairedCapital(c, 0x4D0, 0x52F)) {
        return c + 1;
    }
    return c;
}

// The base letters of the Latin letters from U+00C0 to U+017F, capital and small alike: '*' marks
// a letter written as two ('æ', 'þ', 'ß', 'ĳ', 'œ'), '.' a sign that is no letter (× and ÷).
constexpr std::string_view kLatinBases =
    "aaaaaa*ceeeeiiiidnooooo.ouuuuy**"
    "aaaaaa*ceeeeiiiidnooooo.ouuuuy*y"
    "aaaaaaccccccccddddeeeeeeeeeegggg"
    "gggghhhhiiiiiiiiii**jjkkklllllll"
    "lllnnnnnnnnnoooooo**rrrrrrssssss"
    "ssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(kLatinBases.size() == 0x180 - 0xC0);

std::string_view twoLetterBase(char32_t c) noexcept {
    if (c == 0xC6 || c == 0xE6) return "ae";
    if (c == 0xDE || c == 0xFE) return "th";
    if (c == 0xDF) return "ss";
    if (c == 0x132 || c == 0x133) return "ij";
    return "oe";  // U+0152, U+0153
}

// The small Greek and Cyrillic letters with an accent, diaeresis or breve, and their bases.
constexpr std::array<std::pair<char32_t, char32_t>, 19> kGreekCyrillicBases = {{
    {0x390, 0x3B9}, {0x3AC, 0x3B1}, {0x3AD, 0x3B5}, {0x3AE, 0x3B7}, {0x3AF, 0x3B9},
    {0x3B0, 0x3C5}, {0x3CA, 0x3B9}, {0x3CB, 0x3C5}, {0x3CC, 0x3BF}, {0x3CD, 0x3C5},
    {0x3CE, 0x3C9}, {0x439, 0x438}, {0x450, 0x435}, {0x451, 0x435}, {0x453, 0x433},
    {0x457, 0x456}, {0x45C, 0x43A}, {0x45D, 0x438}, {0x45E, 0x443},
}};

char32_t greekCyrillicBase(char32_t c) noexcept {
    if (c < kGreekCyrillicBases.front().first || c > kGreekCyrillicBases.back().first) return c;
    for (const auto& [marked, base] : kGreekCyrillicBases) {
        if (marked == c) return base;
    }
    return c;
}

void appendFoldedUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A folded letter without its diacritics; a combining mark adds nothing.
void appendSearchBase(std::string& out, char32_t c) {
    if (c >= 0x300 && c <= 0x36F) return;
    if (c >= 0xC0 && c < 0x180) {
        const char base = kLatinBases[c - 0xC0];
        if (base == '*') {
            out += twoLetterBase(c);
        } else if (base == '.') {
            appendFoldedUtf8(out, c);
        } else {
            out.push_back(base);
        }
        return;
    }
    if (c >= 0x218 && c <= 0x21B) {  // S and T with comma below
        out.push_back(c < 0x21A ? 's' : 't');
        return;
    }
    appendFoldedUtf8(out, greekCyrillicBase(c));
}

// Every letter of text through `letter`, ASCII ones folded small first; bytes that start no
// well-formed sequence are kept, as are letters beyond U+07FF (none of them folds).
template <class Letter>
std::string foldedWith(std::string_view text, Letter letter) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const std::size_t length = lead < 0x80 ? 1 : utf8SequenceLength(text, pos);
        if (length == 1 || length == 0) {
            out.push_back(static_cast<char>(lead >= U'A' && lead <= U'Z' ? lead + 32 : lead));
            ++pos;
            continue;
        }
        if (length != 2) {
            out.append(text.substr(pos, length));
            pos += length;
            continue;
        }
        const char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) |
                           (static_cast<unsigned char>(text[pos + 1]) & 0x3F);
        letter(out, foldedCodePoint(c));
        pos += 2;
    }
    return out;
}

}  // namespace

char32_t foldedCodePoint(char32_t c) noexcept {
    if (c < 0x250) return foldedLatin(c);
    if (c >= 0x370 && c < 0x400) return foldedGreek(c);
    if (c >= 0x400 && c < 0x530) return foldedCyrillic(c);
    return c;
}

char32_t capitalCodePoint(char32_t c) noexcept {
    if (c == 0xFF) return 0x178;
    if (c == 0x3AC) return 0x386;
    if (c == 0x3CC) return 0x38C;
    // Every other capital lies one of these distances below its small letter.
    for (const char32_t distance : {32u, 80u, 1u, 37u, 63u}) {
        if (c >= distance && foldedCodePoint(c - distance) == c) return c - distance;
    }
    return c;
}

std::string withCapitalFirst(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    std::string out;
    std::size_t taken = 1;
    if (lead < 0x80) {
        out.push_back(static_cast<char>(capitalCodePoint(lead)));
    } else if (utf8SequenceLength(text, 0) == 2) {
        appendFoldedUtf8(out, capitalCodePoint((static_cast<char32_t>(lead & 0x1F) << 6) |
                                         (static_cast<unsigned char>(text[1]) & 0x3F)));
        taken = 2;
    } else {
        taken = 0;
    }
    out.append(text.substr(taken));
    return out;
}

std::string caseFolded(std::string_view text) {
    return foldedWith(text, [](std::string& out, char32_t c) { appendFoldedUtf8(out, c); });
}

std::string searchFolded(std::string_view text) { return foldedWith(text, appendSearchBase); }

}  // namespace ddd
