/*
 * Text and number helpers for building spreadsheet XML. Raw text first goes through
 * appendCleanXlsxText, which repairs the UTF-8 and limits the length, and then through one of two
 * escapers: appendXmlEscaped suits attributes and simple elements, appendXmlText suits cell text.
 * Other helpers make font markup, sheet names and references, footers and date serials.
 * serialMinutes and daysText fit together: the first gives a time in whole minutes, the second
 * prints minutes as decimal days without floating point.
 */
#include "ddd/report/export/XlsxText.h"

#include <array>
#include <charconv>

#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Length of the well-formed sequence at pos (1 to 4), or 0 when the bytes there start none.
std::size_t wellFormedLength(std::string_view text, std::size_t pos) {
    // Requires pos < text.size(), because the lead byte is read before any length check.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = at(0);
    const std::size_t left = text.size() - pos;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3) return 0;
        // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F
        // would be a UTF-16 surrogate.
        const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4) return 0;
        // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would pass
        // U+10FFFF.
        const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= lo && at(1) <= hi && isContinuation(at(2)) && isContinuation(at(3)) ? 4 : 0;
    }
    return 0;
}

struct FontRow {
    bool bold;
    bool italic;
    unsigned size;
    std::string_view colour;
};

// The position is the font number used by cell formats and text runs, so new rows belong at the
// end. An empty colour leaves the colour element out.
constexpr std::array<FontRow, 9> kFonts{{
    {false, false, 10, ""},
    {true, false, 10, ""},
    {true, false, 14, "FF0C1512"},
    {false, false, 10, "FF5C6B66"},
    {true, false, 8, "FF93A29C"},
    {true, false, 10, "FF0F7A56"},
    {true, false, 10, "FFC8423D"},
    {true, false, 10, "FFA6720F"},
    {false, true, 10, "FF5C6B66"},
}};

// Text runs and the style sheet use different wrappers, and the typeface is rFont in a run but
// name in the style sheet.
std::string buildFontXml(const FontRow& font, bool runForm) {
    std::string out = runForm ? "<rPr>" : "<font>";
    if (font.bold) out += "<b/>";
    if (font.italic) out += "<i/>";
    out += "<sz val=\"" + std::to_string(font.size) + "\"/>";
    if (!font.colour.empty()) out += "<color rgb=\"" + std::string(font.colour) + "\"/>";
    out += runForm ? "<rFont val=\"Arial\"/><family val=\"2\"/></rPr>"
                   : "<name val=\"Arial\"/><family val=\"2\"/></font>";
    return out;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string cleanXlsxText(std::string_view text, std::size_t maxUnits) {
    std::string out;
    // Only a hint: each malformed byte grows into a three-byte replacement, so the result can be
    // longer than the input.
    out.reserve(text.size() < 4 * maxUnits ? text.size() : 4 * maxUnits);
    appendCleanXlsxText(out, text, maxUnits);
    return out;
}

// Counts UTF-16 units, so a four-byte character costs 2. With a limit of 3, "ab" followed by an
// emoji gives "ab", as 2 + 2 exceeds 3; copying stops there, and the result never ends in half a
// character.
void appendCleanXlsxText(std::string& out, std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // Control characters other than tab and line feed are dropped, carriage returns included,
        // and use up none of the limit.
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            ++pos;
            continue;
        }
        const std::size_t length = wellFormedLength(text, pos);
        const std::size_t cost = length == 4 ? 2 : 1;
        if (units + cost > maxUnits) break;
        units += cost;
        const std::string_view piece = text.substr(pos, length);
        // U+FFFE and U+FFFF are well-formed UTF-8 but not allowed in XML. After a malformed byte
        // the scan moves on by one, so a sequence cut off after two bytes yields two replacements.
        if (length == 0 || piece == "\xEF\xBF\xBE" || piece == "\xEF\xBF\xBF") {
            out += kReplacement;
        } else {
            out += piece;
        }
        pos += length == 0 ? 1 : length;
    }
}

// Tab and line feed become character references because an XML parser turns raw ones in attributes
// into spaces. Apostrophes are left alone, so attributes must be in double quotes.
void appendXmlEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            default:
                out += c;
                break;
        }
    }
}

// Copies unchanged stretches in one piece and stops just for characters that need replacing. Tabs
// and line feeds stay raw, so this is for element content rather than attributes.
void appendXmlText(std::string& out, std::string_view text) {
    std::size_t plain = 0;  // start of the bytes not yet copied
    const auto flush = [&](std::size_t upTo) { out.append(text.data() + plain, upTo - plain); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view replacement;
        switch (text[i]) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            case '_':
                // Spreadsheet programs read _xHHHH_ in cell text as an escaped character. Escaping
                // the first underscore keeps it literal: "_x0041_" becomes "_x005F_x0041_" and
                // does not turn into "A".
                if (i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) &&
                    isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) &&
                    text[i + 6] == '_') {
                    replacement = "_x005F_";
                }
                break;
            default:
                break;
        }
        if (replacement.empty()) continue;
        flush(i);
        out += replacement;
        plain = i + 1;
    }
    flush(text.size());
}

// The table is built on the first call and kept, so the returned views stay valid between calls. A
// font number of 9 or more throws std::out_of_range.
std::string_view fontXml(unsigned font, bool runForm) {
    static const auto table = [] {
        std::array<std::array<std::string, 2>, 9> xml;
        for (std::size_t i = 0; i < kFonts.size(); ++i) {
            xml[i][0] = buildFontXml(kFonts[i], false);
            xml[i][1] = buildFontXml(kFonts[i], true);
        }
        return xml;
    }();
    return table.at(font)[runForm ? 1 : 0];
}

std::string columnLetters(std::uint32_t column) {
    std::string letters;
    std::uint32_t n = column;
    while (n > 0) {
        --n;
        letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return letters;
}

// The length limit applies before ampersands are doubled, so the result can be longer. "A & B"
// becomes "A && B", which still needs XML escaping.
std::string footerText(std::string_view text) {
    std::string out;
    for (const char c : cleanXlsxText(text, kFooterUnits)) {
        if (c == '\t' || c == '\n') {
            out += ' ';
        } else if (c == '&') {
            out += "&&";
        } else {
            out += c;
        }
    }
    return out;
}

std::string safeSheetName(std::string_view title) {
    // Cut first, so trimming below also removes a space or quote that the cut left at the end.
    std::string name = cleanXlsxText(title, kSheetNameUnits);
    for (char& c : name) {
        switch (c) {
            case '\t':
            case '\n':
            case '*':
            case '/':
            case ':':
            case '?':
            case '[':
            case '\\':
            case ']':
                c = ' ';
                break;
            default:
                break;
        }
    }
    // A sheet name may not begin or end with an apostrophe. Inner ones stay, and quotedSheetRef
    // doubles them.
    const auto trimmable = [](char c) { return c == '\'' || c == ' '; };
    while (!name.empty() && trimmable(name.back())) name.pop_back();
    std::size_t first = 0;
    while (first < name.size() && trimmable(name[first])) ++first;
    name.erase(0, first);
    if (name.empty()) return "Sheet";
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Spreadsheet programs reserve this name in any letter case. "History" becomes "History_" and
    // keeps its capitals.
    if (lower == "history") name += '_';
    return name;
}

// Quoting every name spares a check for spaces and the like: "Driver's" gives 'Driver''s'!. The
// result is not yet XML-escaped.
std::string quotedSheetRef(std::string_view sheetName, std::string_view range) {
    std::string out = "'";
    for (const char c : sheetName) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += "'!";
    out += range;
    return out;
}

// 25569 is the serial number of 1970-01-01 in the 1900 date system, which workbookXml selects with
// date1904="false".
std::int64_t serialDay(std::int32_t year, std::uint32_t month, std::uint32_t day) {
    return ddd::daysFromCivil(year, month, day) + 25569;
}

// Uses display time, not UTC. 1970-01-01 06:00 on that clock gives 25569 * 1440 + 360 = 36819720,
// which daysText prints as 25569.25.
std::int64_t serialMinutes(std::int64_t utc) {
    const CivilTime local = ddd::toDisplayTime(utc);
    return serialDay(local.year, local.month, local.day) * 1440 + local.minuteOfDay;
}

// Long division by 1440 in integers: 2160 leaves 720 after one whole day, 7200 / 1440 = 5, giving
// "1.5". Negative input counts as 0.
std::string daysText(std::int64_t minutes) {
    if (minutes < 0) minutes = 0;
    std::int64_t whole = minutes / 1440;
    std::int64_t rest = minutes % 1440;
    if (rest == 0) return std::to_string(whole);
    const std::string wholeText = std::to_string(whole);
    // Aims at 17 digits in total: 25569 leaves 12 decimals, and a whole part of 0 takes all 17.
    const std::size_t digitCount = whole == 0               ? 17
                                   : wholeText.size() <= 15 ? 17 - wholeText.size()
                                                            : 1;
    std::array<char, 17> digits{};
    for (std::size_t i = 0; i < digitCount; ++i) {
        rest *= 10;
        digits[i] = static_cast<char>('0' + rest / 1440);
        rest %= 1440;
    }
    // Rounds half up, since 720 is half a day. For 960 minutes the digits are seventeen sixes with
    // 960 left over, so the last becomes 7. A 9 turns to 0 and carries on, at worst into the whole
    // days.
    if (rest >= 720) {
        std::size_t i = digitCount;
        bool carry = true;
        while (carry && i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                carry = false;
            }
        }
        if (carry) ++whole;
    }
    std::size_t kept = digitCount;
    while (kept > 0 && digits[kept - 1] == '0') --kept;
    std::string out = std::to_string(whole);
    if (kept > 0) {
        out += '.';
        out.append(digits.data(), kept);
    }
    return out;
}

// Accepts "7", "-12.5" and "007"; rejects "", "-", ".5", "5.", "+1" and "1e3", as digits are
// required on both sides of a point.
bool isDecimalNumberText(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t j = from;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        return j;
    };
    const std::size_t afterWhole = digitsFrom(i);
    if (afterWhole == i) return false;
    if (afterWhole == text.size()) return true;
    if (text[afterWhole] != '.') return false;
    const std::size_t afterFraction = digitsFrom(afterWhole + 1);
    return afterFraction > afterWhole + 1 && afterFraction == text.size();
}

// Lowest byte first whatever the host's byte order: 0x12345678 is appended as 78 56 34 12.
void appendLe32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendLe16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Counts the bytes that are not UTF-8 continuation bytes. A four-byte character counts once here
// but costs two units in appendCleanXlsxText.
std::size_t codePoints(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace ddd::report
