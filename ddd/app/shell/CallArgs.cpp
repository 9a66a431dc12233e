/*
 * Turns the raw JSON text of a call's arguments into strings, flags and numbers without a full
 * JSON parser. stringArg and stringArgs jump from quote to quote and let readJsonString decode
 * each literal; the shared position it advances is what keeps them from taking a closing or
 * escaped quote for the start of the next literal. The remaining readers work on text that is
 * already decoded.
 */
#include "ddd/app/shell/CallArgs.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ddd::app {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at `at` as a code unit; -1 when they are not there.
long hexUnit(std::string_view text, std::size_t at) {
    // The first test keeps the subtraction from wrapping around when the position lies past the
    // end.
    if (at > text.size() || text.size() - at < 4) return -1;
    long unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = hexValue(text[at + i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Writes one to four bytes by the size of the code: 0x20AC takes the three-byte branch and gives
// E2 82 AC. Surrogates are not refused here, so a lone one becomes three bytes.
void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The \u escape whose "u" is at `pos`; moves `pos` past what it used.
void decodeCodeEscape(std::string_view text, std::size_t& pos, std::string& out) {
    const long unit = hexUnit(text, pos + 1);
    // Only the "u" is used up, so whatever follows is read as ordinary text and a quote among it
    // still ends the literal.
    if (unit < 0) {
        out += 'u';
        ++pos;
        return;
    }
    pos += 5;
    // A high half counts as a pair only when a low half follows directly: D83D and DE00 give
    // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Otherwise the position stays before the second
    // escape, which the caller then decodes by itself.
    if (unit >= 0xD800 && unit <= 0xDBFF && pos + 1 < text.size() && text[pos] == '\\' && text[pos + 1] == 'u') {
        const long low = hexUnit(text, pos + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            appendUtf8(out, 0x10000 + (static_cast<unsigned long>(unit) - 0xD800) * 0x400 +
                                (static_cast<unsigned long>(low) - 0xDC00));
            pos += 6;
            return;
        }
    }
    appendUtf8(out, static_cast<unsigned long>(unit));
}

char simpleEscape(char c) {
    switch (c) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return c;  // \" \\ \/ and every unknown escape stand for the byte itself
    }
}

}  // namespace

std::string readJsonString(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '"') {
        // Moving to the end makes a caller that searches on from here stop.
        pos = text.size();
        return {};
    }
    ++pos;
    std::string out;
    // The next quote at or after pos; searched again only once pos has passed it (an escaped
    // quote), so every byte is searched once.
    std::size_t quoteAt = 0;
    bool first = true;
    while (pos < text.size()) {
        // Keeps the quote at or after the position, which the length of the backslash search below
        // relies on. In "a\"b" the first quote found is at 3; the escape moves the position to 4,
        // so the search runs again and finds 5.
        if (first || quoteAt < pos) {
            const auto* quote = static_cast<const char*>(std::memchr(text.data() + pos, '"', text.size() - pos));
            quoteAt = quote != nullptr ? static_cast<std::size_t>(quote - text.data()) : text.size();
        }
        if (first) out.reserve(quoteAt - pos);
        first = false;
        // A plain run ends at that quote or, before it, at a backslash.
        const auto* slash = static_cast<const char*>(std::memchr(text.data() + pos, '\\', quoteAt - pos));
        const std::size_t end = slash != nullptr ? static_cast<std::size_t>(slash - text.data()) : quoteAt;
        out.append(text.data() + pos, end - pos);
        pos = end;
        if (pos >= text.size()) break;
        if (text[pos] == '"') {
            ++pos;
            return out;
        }
        if (pos + 1 >= text.size()) {  // a backslash as the last byte
            out += '\\';
            ++pos;
            break;
        }
        if (text[pos + 1] == 'u') {
            ++pos;
            decodeCodeEscape(text, pos, out);
        } else {
            out += simpleEscape(text[pos + 1]);
            pos += 2;
        }
    }
    return out;
}

std::string stringArg(std::string_view params, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0;; ++i) {
        pos = params.find('"', pos);
        if (pos == std::string_view::npos) return {};
        // Skipped literals are decoded too, since that is how their end is found. For
        // ["a",{"k":"v"}] and n = 2 the passes read a, k and v.
        std::string literal = readJsonString(params, pos);
        if (i == n) return literal;
    }
}

std::vector<std::string> stringArgs(std::string_view params) {
    std::vector<std::string> out;
    // At most one literal per two quotes: one allocation for the list.
    out.reserve(static_cast<std::size_t>(std::count(params.begin(), params.end(), '"')) / 2 + 1);
    std::size_t pos = 0;
    while ((pos = params.find('"', pos)) != std::string_view::npos) out.push_back(readJsonString(params, pos));
    return out;
}

std::string splitText(std::string_view text) {
    constexpr std::size_t kMax = 200;
    std::string out;
    out.reserve(text.size() < kMax ? text.size() : kMax + 1);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 on would compare as negative and be dropped, so
        // the test is made unsigned.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) out += c;
    }
    if (out.size() > kMax) {
        // The byte at the cut is the first one dropped; while it is a UTF-8 continuation byte, the
        // cut moves back. A two-byte character at 199 and 200 is thus dropped whole, leaving 199
        // bytes.
        std::size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    // Trimming comes after the cut, so blanks that the cut leaves at the end go too.
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

bool flagArg(std::string_view text) { return text == "1" || text == "true"; }

// The value is written only on success, so the caller's default survives a false. "-12px" gives
// -12.
bool numberArg(std::string_view text, std::int32_t& value) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t digits = pos;
    std::int64_t magnitude = 0;
    // One more than the largest value, so that -2147483648 can pass; the same digits without a
    // minus are refused after the loop.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        magnitude = magnitude * 10 + (text[pos] - '0');
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit magnitude.
        if (magnitude > kLimit) return false;
        ++pos;
    }
    if (pos == digits) return false;
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

}  // namespace ddd::app
