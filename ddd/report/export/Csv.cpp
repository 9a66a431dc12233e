/*
 * Makes single CSV fields: guardCsvFormula looks at the raw first byte, then appendCsvQuoted
 * repairs the UTF-8 and quotes where needed, and guardedCsvField runs both in that order.
 */
#include "ddd/report/export/Csv.h"

#include "ddd/common/Text.h"

namespace ddd::report {

void appendCsvQuoted(std::string& out, std::string_view field, char separator) {
    bool ascii = true;
    for (const char c : field) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Declared outside the branch because `field` becomes a view into it and is read until the
    // function ends; an ASCII field skips the repair and its copy.
    std::string repaired;
    if (!ascii) {
        repaired = ddd::validUtf8(field);
        field = repaired;
    }
    bool needsQuotes = false;
    for (const char c : field) {
        if (c == separator || c == '\n' || c == '\r' || c == '"') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) {
        out += field;
        return;
    }
    // Under ";" the field a"b;c is written as "a""b;c".
    out += '"';
    for (const char c : field) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}

std::string csvQuote(std::string_view field, char separator) {
    std::string out;
    appendCsvQuoted(out, field, separator);
    return out;
}

std::string guardCsvFormula(std::string_view value) {
    if (!value.empty()) {
        switch (value.front()) {
            case '\t':
            case '\r':
            case '+':
            case '-':
            case '=':
            case '@':
                // The value -5 becomes '-5, which a spreadsheet takes as text.
                return "'" + std::string(value);
            default:
                break;
        }
    }
    return std::string(value);
}

std::string guardedCsvField(std::string_view value, char separator) {
    return csvQuote(guardCsvFormula(value), separator);
}

}  // namespace ddd::report
