/*
 * Converts, cleans and compares text byte by byte, without using the locale. utf8SequenceLength is
 * the one judge of well-formed UTF-8: validUtf8, utf8ToWide and cleanUserText step through their
 * input by its result, and each decides for itself what becomes of a byte for which it returns 0.
 * The functions keep no shared state and can be called in any order.
 */
#include "ddd/common/Text.h"

#include <algorithm>

namespace ddd {

namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";
constexpr char16_t kReplacementChar = 0xFFFD;

bool isAsciiAlnum(unsigned char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Writes one code point in its shortest form; 0x20AC, for example, gives E2 82 AC. It checks
// nothing, so the caller must pass no surrogate and nothing above 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) noexcept {
    if (pos >= text.size()) return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The range allowed for the second byte; some lead bytes narrow it below. Later bytes always
    // use the full 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F
        // would encode a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads of later bytes. The subtraction cannot wrap, since pos is below the
    // size here.
    if (text.size() - pos < length) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    }
    return length;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = utf8SequenceLength(text, pos);
        if (length == 0) {
            out += kReplacementUtf8;
            // Moving on by a single byte lets the next good character survive: E2 82 41 gives two
            // replacements and then "A".
            ++pos;
        } else {
            out.append(text, pos, length);
            pos += length;
        }
    }
    return out;
}

std::u16string utf8ToWide(std::string_view text) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, one of four bytes
    // gives two, and a bad byte gives one.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = utf8SequenceLength(text, pos);
        if (length == 0) {
            out += kReplacementChar;
            ++pos;
            continue;
        }
        const auto byte = [&](std::size_t i) {
            return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]));
        };
        // The length is known to be valid here, so the masks only strip the marker bits and the
        // shifts join the payload bits.
        char32_t cp = 0;
        switch (length) {
            case 1:
                cp = byte(0);
                break;
            case 2:
                cp = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
                break;
            case 3:
                cp = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
                break;
            default:
                cp = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                     (byte(3) & 0x3F);
                break;
        }
        if (cp >= 0x10000) {
            // Splits the 20 remaining bits into two halves of ten: 0x1F600 leaves 0xF600, which
            // gives D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        pos += length;
    }
    return out;
}

std::string wideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts only with a low one right behind it; both are then consumed. Any
        // other surrogate falls to the next branch and is replaced alone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += kReplacementUtf8;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string archiveKey(std::uint8_t kind, std::string_view text) {
    std::string key;
    key.reserve(text.size() + 2);
    key += static_cast<char>(kind);
    // Appended as a char, so the key holds a real zero byte; code that treats the key as a C
    // string would stop there.
    key += '\0';
    key += text;
    return key;
}

std::string joinNames(std::string_view firstNames, std::string_view surname) {
    std::string name(firstNames);
    if (!firstNames.empty() && !surname.empty()) name += ' ';
    name += surname;
    return name;
}

}  // namespace ddd

namespace ddd::app {

std::string trimmed(std::string_view text) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed, and
    // UTF-8 letters at the ends would be trimmed.
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string hexLower(const void* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string identKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Turns "ab-12 c" into "AB12C".
        if (c >= 'a' && c <= 'z') {
            key += static_cast<char>(c - 'a' + 'A');
        } else if (c >= 0x80 || isAsciiAlnum(c)) {
            key += ch;
        }
    }
    return key;
}

std::string forwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool hasAlnum(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return isAsciiAlnum(static_cast<unsigned char>(c)); });
}

std::string cleanUserText(std::string_view text, bool crlf) {
    const std::string_view lineBreak = crlf ? "\r\n" : "\n";
    std::string out;
    out.reserve(std::min(text.size() + 16, kCleanUserTextMax));
    // Asked before every append, so the result never exceeds the limit. The first piece that does
    // not fit ends the copy, even if a later, shorter one would.
    const auto fits = [&](std::size_t more) { return out.size() + more <= kCleanUserTextMax; };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c == '\r' || c == '\n') {
            if (!fits(lineBreak.size())) break;
            out += lineBreak;
            // CR LF is consumed as one break, while LF CR counts as two.
            pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        } else if (c == '\t' || (c >= 0x20 && c <= 0x7E)) {
            if (!fits(1)) break;
            out += static_cast<char>(c);
            ++pos;
        } else if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, pos);
            if (length == 0) {
                ++pos;
                continue;
            }
            if (!fits(length)) break;
            out.append(text, pos, length);
            pos += length;
        } else {
            ++pos;  // other control bytes and DEL
        }
    }
    return out;
}

bool lessByNameThenCard(std::string_view nameA, std::string_view cardA, std::string_view nameB,
                        std::string_view cardB) {
    // When both names are empty, the loop and the size test find no difference and the card
    // decides.
    if (nameA.empty() != nameB.empty()) return nameB.empty();
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::size_t common = std::min(nameA.size(), nameB.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        const auto a = static_cast<unsigned char>(lower(nameA[i]));
        const auto b = static_cast<unsigned char>(lower(nameB[i]));
        if (a != b) return a < b;
    }
    // One name is a prefix of the other here, and the shorter goes first: "Ann" before "Anna".
    if (nameA.size() != nameB.size()) return nameA.size() < nameB.size();
    return cardA < cardB;
}

}  // namespace ddd::app
