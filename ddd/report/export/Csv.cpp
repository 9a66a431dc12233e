#include "ddd/report/export/Csv.h"

#include "ddd/common/Text.h"

namespace ddd::report {

std::string csvQuote(std::string_view field, char separator) {
    std::string valid = ddd::validUtf8(field);
    bool needsQuotes = false;
    for (const char c : valid) {
        if (c == separator || c == '\n' || c == '\r' || c == '"') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) return valid;
    std::string quoted;
    quoted.reserve(valid.size() + 2);
    quoted += '"';
    for (const char c : valid) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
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
