/*
 * Turns a row's raw texts and plain values into what the sheet prints. formTextHtml() and
 * valueSpan() return finished HTML, while the date functions return plain text that still has to
 * be escaped. The functions that recognise a date all end in formDateText(), which takes the order
 * of the parts from the row and the separator from the language code.
 */
#include <cstdio>

#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

// The separator is not part of the row: a new language gets the dot unless its code is added here.
std::string_view dateSeparator(std::string_view code) {
    for (std::string_view slash : {"el", "en", "es", "fr", "it", "mt", "pt"}) {
        if (code == slash) return "/";
    }
    if (code == "lt" || code == "nl") return "-";
    return ".";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The positions are not checked against the length, so callers test for 10 characters first.
bool digitsAt(std::string_view text, std::initializer_list<std::size_t> positions) {
    for (std::size_t at : positions) {
        if (!isDigit(text[at])) return false;
    }
    return true;
}

// Expects digits in range, which digitsAt() has to confirm first. Callers read at most four, so
// the value cannot overflow.
std::int32_t numberAt(std::string_view text, std::size_t at, std::size_t count) {
    std::int32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
}

}  // namespace

std::string formTextHtml(const FormLanguage& row, std::size_t index, std::string_view blank) {
    std::string out;
    if (index >= row.texts.size()) return out;
    const std::string_view text = row.texts[index];
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '{') {
            const std::size_t close = text.find('}', at + 1);
            // Both token kinds need at least five characters between the braces, "note:" or
            // "blank"; anything shorter is ordinary text.
            if (close != std::string_view::npos && close - at - 1 >= 5) {
                const std::string_view inner = text.substr(at + 1, close - at - 1);
                if (inner.substr(0, 5) == "note:") {
                    const std::string_view key = inner.substr(5);
                    const FormNote* note = row.fieldByKey(key);
                    std::string label = "(";
                    // A key the row does not have falls back to the star, so a reference still
                    // shows.
                    htmlEscape(label, note ? note->mark : std::string_view("*"));
                    label += ')';
                    if (key == "one_box") {
                        out += label;
                    } else {
                        out += "<sup>" + label + "</sup>";
                    }
                    at = close + 1;
                    continue;
                }
                if (inner == "blank") {
                    out += blank;
                    at = close + 1;
                    continue;
                }
            }
        }
        // Searching from at + 1 sends an unrecognised brace out as text and keeps the loop moving;
        // a search from at would find the same brace forever.
        std::size_t next = text.find('{', at + 1);
        if (next == std::string_view::npos) next = text.size();
        htmlEscape(out, text.substr(at, next - at));
        at = next;
    }
    return out;
}

std::string valueSpan(std::string_view value) {
    if (value.empty()) return "<span class=\"vl blank\"></span>";
    std::string out = "<span class=\"vl\">";
    htmlEscape(out, value);
    out += "</span>";
    return out;
}

std::string formDateText(const FormLanguage& row, std::int32_t year, std::int32_t month, std::int32_t day) {
    char yearText[16];
    char monthText[8];
    char dayText[8];
    std::snprintf(yearText, sizeof yearText, "%04d", year);
    // The remainder keeps month and day to two digits, which fits the small buffers.
    std::snprintf(monthText, sizeof monthText, "%02u", static_cast<unsigned>(month) % 100);
    std::snprintf(dayText, sizeof dayText, "%02u", static_cast<unsigned>(day) % 100);
    const std::string_view separator = dateSeparator(row.code);
    std::string out;
    // The order year, month, day with "-" gives "2024-03-05". A word other than "day" and "month"
    // stands for the year.
    for (const std::string_view word : row.dateOrder) {
        if (!out.empty()) out += separator;
        out += word == "day" ? dayText : word == "month" ? monthText : yearText;
    }
    return out;
}

std::string formDateTimeText(const FormLanguage& row, std::int64_t utc) {
    if (utc < 1) return {};
    const CivilTime time = toDisplayTime(utc);
    const std::string date = formDateText(row, time.year, static_cast<std::int32_t>(time.month),
                                          static_cast<std::int32_t>(time.day));
    const std::string clock = formatClockTime(time);
    return row.dateTimeOrder[0] == "hour" ? clock + " " + date : date + " " + clock;
}

std::string formDateFromText(const FormLanguage& row, std::string_view text) {
    // The length is tested first, so the reads by index stay in range. "2024-03-05" is split into
    // 2024, 3 and 5. Only the shape counts, not the calendar: month 19 would be rewritten as well.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-' && digitsAt(text, {0, 1, 2, 3, 5, 6, 8, 9})) {
        return formDateText(row, numberAt(text, 0, 4), numberAt(text, 5, 2), numberAt(text, 8, 2));
    }
    // The dotted form has the year last: "05.03.2024" is read from positions 6, 3 and 0.
    if (text.size() == 10 && text[2] == '.' && text[5] == '.' && digitsAt(text, {0, 1, 3, 4, 6, 7, 8, 9})) {
        return formDateText(row, numberAt(text, 6, 4), numberAt(text, 3, 2), numberAt(text, 0, 2));
    }
    return std::string(text);
}

}  // namespace ddd::report
