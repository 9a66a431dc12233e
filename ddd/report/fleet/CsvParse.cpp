/*
 * Guesses the separator of a CSV text from its first line and splits the text into records of
 * unquoted fields. The parser is one loop with two modes, inside and outside quotes; it copies
 * runs of plain bytes in one append and hands finished fields and records to RecordState. That
 * state is reset after each line end, while the end of the text is handled after the loop, because
 * a last record may lack its line end or its closing quote.
 */
#include "ddd/report/fleet/CsvParse.h"

#include <array>
#include <cstddef>
#include <utility>

namespace ddd::report {

namespace {

std::string_view withoutBom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// The parser's state for one record being read.
struct RecordState {
    std::vector<CsvRecord>& records;
    CsvRecord record;
    std::string field;
    bool quoted = false;
    bool started = false;
    std::size_t width = 0;  // fields of the last record, the likely width of the next

    void endField() {
        record.push_back(std::move(field));
        field.clear();
        quoted = false;
        started = true;
    }
    void endRecord() {
        // Tells an empty line from a record with one empty field: a bare line end leaves all three
        // conditions false and gives nothing, while a line holding just "" has set started and
        // gives one empty field.
        if (started || !field.empty() || quoted) {
            record.push_back(std::move(field));
            width = record.size();
            records.push_back(std::move(record));
        }
        record.clear();
        record.reserve(width);
        field.clear();
        quoted = false;
        started = false;
    }
};

}  // namespace

char detectCsvSeparator(std::string_view text, char preferred) {
    text = withoutBom(text);
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (line.empty()) return preferred;
    const std::array<char, 5> candidates = {preferred, ';', ',', '\t', '|'};
    std::array<std::size_t, 5> counts{};
    bool inQuotes = false;
    for (const char c : line) {
        if (c == '"') {
            // A doubled quote inside a quoted field flips this twice, so it needs no case of its
            // own here.
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes) continue;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (c == candidates[k]) ++counts[k];
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < candidates.size(); ++k) {
        // Strictly greater, so a tie keeps the earlier candidate. The preferred character sits at
        // index 0 and may occur again further on; its second count is equal and cannot displace
        // it.
        if (counts[k] > counts[best]) best = k;
    }
    return counts[best] == 0 ? preferred : candidates[best];
}

std::vector<CsvRecord> parseCsv(std::string_view text, char separator, bool* unterminated,
                                bool lineMode) {
    text = withoutBom(text);
    std::vector<CsvRecord> records;
    if (unterminated != nullptr) *unterminated = false;
    RecordState state{records, {}, {}, false, false, 0};
    // False as soon as a byte of a new record is read. It decides after the loop whether a record
    // is still pending, so "a\n" gives one record and not a second, empty one.
    bool afterRecordEnd = true;
    bool inQuotes = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    state.field.push_back('"');
                    i += 2;
                    continue;
                }
                inQuotes = false;
                state.quoted = true;
                state.started = true;
                ++i;
                continue;
            }
            if (lineMode && (c == '\r' || c == '\n')) {
                // In line mode a missing closing quote costs one record at most: the line end
                // closes field and record, and the next line starts outside quotes.
                inQuotes = false;
                state.quoted = true;
                state.endRecord();
                i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                afterRecordEnd = true;
                continue;
            }
            // A run of bytes up to the next quote (or line end in line mode) in one append.
            std::size_t end = i + 1;
            while (end < n && text[end] != '"' &&
                   !(lineMode && (text[end] == '\r' || text[end] == '\n'))) {
                ++end;
            }
            state.field.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        afterRecordEnd = false;
        // A quote opens a quoted field only at the field's start. Later ones are plain text and
        // fall to the last branch, so 5" stays 5" and "a"b reads as ab.
        if (c == '"' && state.field.empty() && !state.quoted) {
            inQuotes = true;
            state.started = true;
            ++i;
        } else if (c == separator) {
            state.endField();
            ++i;
        } else if (c == '\r' || c == '\n') {
            state.endRecord();
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            afterRecordEnd = true;
        } else {
            // A run of ordinary bytes up to the next separator, line end or quote.
            std::size_t end = i + 1;
            while (end < n && text[end] != separator && text[end] != '\r' && text[end] != '\n' &&
                   text[end] != '"') {
                ++end;
            }
            state.field.append(text.data() + i, end - i);
            state.started = true;
            i = end;
        }
    }
    if (inQuotes) {
        if (unterminated != nullptr) *unterminated = true;
        state.record.push_back(std::move(state.field));
        records.push_back(std::move(state.record));
    } else if (!afterRecordEnd) {
        // Adds the last field even when it is empty: "a," ends with a separator and must give two
        // fields, "a" and "".
        state.record.push_back(std::move(state.field));
        records.push_back(std::move(state.record));
    }
    return records;
}

}  // namespace ddd::report
