/*
 * Builds a worksheet part as one string, front to back, in the element order the schema fixes.
 * worksheetXml writes the view, column widths, rows, filter, merges and page setup, and hands each
 * cell to appendCell. Text and labelled text go into the SharedStrings table, and the cell keeps
 * just the id, so one table has to serve the whole package and be written out after its
 * worksheets. Numbers and inline text stay in the cell itself. One Scratch is passed through the
 * cells to reuse its buffers.
 */
#include "ddd/report/export/Worksheet.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "ddd/report/export/XlsxText.h"
#include "ddd/report/text/TachoTerms.h"

namespace ddd::report {

namespace {

// The largest 64-bit value has 20 digits, so the 24-byte buffer cannot run out and the conversion
// result needs no check.
void appendNumber(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// Base 26 without a zero digit, hence the decrement before each division. Column 28 gives 27 % 26
// = 1, 'B', then n = 1 gives 'A'; the buffer is read backwards as "AB". Column 0 writes no
// letters.
void appendColumnLetters(std::string& out, std::uint32_t column) {
    char buffer[8];
    std::size_t length = 0;
    std::uint32_t n = column;
    while (n > 0 && length < sizeof buffer) {
        --n;
        buffer[length++] = static_cast<char>('A' + n % 26);
        n /= 26;
    }
    while (length > 0) out += buffer[--length];
}

void appendCellRef(std::string& out, std::uint32_t column, std::uint64_t row) {
    appendColumnLetters(out, column);
    appendNumber(out, row);
}

// Reused buffers of one worksheet, so that writing a cell allocates nothing once they are warm.
struct Scratch {
    std::string cleaned;
    std::string body;
};

// Overwrites scratch.cleaned, so text must not be a view into it; body may be scratch.body. The
// text is cut and cleaned before escaping, so entities do not count towards maxUnits.
void appendRunText(std::string& body, Scratch& scratch, std::string_view text,
                   std::size_t maxUnits) {
    scratch.cleaned.clear();
    appendCleanXlsxText(scratch.cleaned, text, maxUnits);
    body += "<t xml:space=\"preserve\">";
    appendXmlText(body, scratch.cleaned);
    body += "</t>";
}

void appendCell(std::string& out, const Cell& cell, std::uint32_t column, std::uint64_t row,
                SharedStrings& strings, Scratch& scratch) {
    // A gap in the row is harmless because each written cell carries its own reference. A styled
    // blank goes on to the closing "/>" so that its formatting shows.
    if (cell.kind == CellKind::blank && cell.style == 0) return;
    out += "<c r=\"";
    appendCellRef(out, column, row);
    out += '"';
    if (cell.style != 0) {
        out += " s=\"";
        appendNumber(out, cell.style);
        out += '"';
    }
    switch (cell.kind) {
        case CellKind::text:
        case CellKind::labelledText: {
            scratch.body.clear();
            // The whole run markup is the table key, so the same words as plain text and as a
            // labelled value are two entries. Label and value have separate length limits.
            if (cell.kind == CellKind::text) {
                appendRunText(scratch.body, scratch, cell.text, kCellTextUnits);
            } else {
                scratch.body += "<r>";
                scratch.body += fontXml(4, true);
                appendRunText(scratch.body, scratch, cell.label, kCaptionRunUnits);
                scratch.body += "</r><r>";
                scratch.body += fontXml(1, true);
                appendRunText(scratch.body, scratch, cell.text, kValueRunUnits);
                scratch.body += "</r>";
            }
            out += " t=\"s\"><v>";
            appendNumber(out, strings.intern(scratch.body));
            out += "</v></c>";
            return;
        }
        case CellKind::number:
            // The text goes into the XML unescaped, which works because an accepted number holds
            // just digits, a minus sign and a point.
            if (!isDecimalNumberText(cell.text)) {
                throw std::invalid_argument("number cell without a decimal number");
            }
            out += "><v>";
            out += cell.text;
            out += "</v></c>";
            return;
        case CellKind::inlineText:
            // Inline text bypasses the shared table and so does not add to its reference count.
            scratch.cleaned.clear();
            appendCleanXlsxText(scratch.cleaned, cell.text, kCellTextUnits);
            out += " t=\"inlineStr\"><is><t>";
            appendXmlText(out, scratch.cleaned);
            out += "</t></is></c>";
            return;
        case CellKind::blank:
            break;
    }
    out += "/>";
}

std::size_t estimatedSize(const Sheet& sheet) {
    std::size_t cells = 0;
    for (const auto& row : sheet.rows) cells += row.size();
    return 1024 + sheet.rows.size() * 24 + cells * 40;
}

}  // namespace

// Interning "a", "b", "a" returns 0, 1, 0 and leaves two items and three references. The views in
// items point at map keys, which stay in place on a rehash; erasing an entry would leave its view
// dangling.
std::uint32_t SharedStrings::intern(std::string_view body) {
    ++references;
    if (const auto found = index.find(body); found != index.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(items.size());
    const auto inserted = index.emplace(std::string(body), id).first;
    items.push_back(inserted->first);
    return id;
}

std::string worksheetXml(const Sheet& sheet, bool firstSheet, SharedStrings& strings) {
    std::string out;
    out.reserve(estimatedSize(sheet));
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:";
    // Covers rows longer than columnCount, and the minimum of 1 keeps the reference valid for an
    // empty sheet, which gets "A1:A1".
    std::uint32_t widest = std::max<std::uint32_t>(sheet.columnCount, 1);
    for (const auto& row : sheet.rows) {
        widest = std::max(widest, static_cast<std::uint32_t>(row.size()));
    }
    appendCellRef(out, widest, std::max<std::size_t>(sheet.rows.size(), 1));
    out += "\"/><sheetViews><sheetView showGridLines=\"0\"";
    if (firstSheet) out += " tabSelected=\"1\"";
    out += " workbookViewId=\"0\"";
    // Header row 0 means no header, so no pane. Header row 3 freezes three rows and starts the
    // scrolling pane at A4.
    if (sheet.headerRow != 0) {
        std::string topLeft = "A";
        appendNumber(topLeft, std::uint64_t{sheet.headerRow} + 1);
        out += "><pane ySplit=\"";
        appendNumber(out, sheet.headerRow);
        out += "\" topLeftCell=\"" + topLeft +
               "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
               "activeCell=\"" +
               topLeft + "\" sqref=\"" + topLeft + "\"/></sheetView>";
    } else {
        out += "/>";
    }
    out += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.columnWidths.empty()) {
        out += "<cols>";
        for (std::size_t i = 0; i < sheet.columnWidths.size(); ++i) {
            out += "<col min=\"";
            appendNumber(out, i + 1);
            out += "\" max=\"";
            appendNumber(out, i + 1);
            out += "\" width=\"";
            appendNumber(out, sheet.columnWidths[i]);
            out += ".71\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    // Indexed by the 1-based row number, leaving slot 0 unused. Height 0 means none was set; if a
    // row is merged twice, the later height wins.
    std::vector<std::uint32_t> heights(sheet.rows.size() + 1, 0);
    for (const MergedRow& merged : sheet.mergedRows) {
        if (merged.row >= 1 && merged.row < heights.size()) heights[merged.row] = merged.height;
    }
    out += "<sheetData>";
    Scratch scratch;
    for (std::size_t r = 1; r <= sheet.rows.size(); ++r) {
        const SheetRow& row = sheet.rows[r - 1];
        // A row without cells is still written when it has a height, as the height would be lost
        // otherwise.
        if (row.empty() && heights[r] == 0) continue;
        out += "<row r=\"";
        appendNumber(out, r);
        out += '"';
        if (heights[r] != 0) {
            out += " ht=\"";
            appendNumber(out, heights[r]);
            out += "\" customHeight=\"1\"";
        }
        out += '>';
        for (std::size_t c = 0; c < row.size(); ++c) {
            appendCell(out, row[c], static_cast<std::uint32_t>(c + 1), r, strings, scratch);
        }
        out += "</row>";
    }
    out += "</sheetData>";
    // The range must match the _FilterDatabase name that workbookXml writes for this sheet, and
    // columnCount must be at least 1 to give a column letter.
    if (sheet.headerRow != 0) {
        out += "<autoFilter ref=\"A";
        appendNumber(out, sheet.headerRow);
        out += ':';
        appendCellRef(out, sheet.columnCount, sheet.lastRow);
        out += "\"/>";
    }
    if (!sheet.mergedRows.empty()) {
        out += "<mergeCells count=\"";
        appendNumber(out, sheet.mergedRows.size());
        out += "\">";
        for (const MergedRow& merged : sheet.mergedRows) {
            out += "<mergeCell ref=\"A";
            appendNumber(out, merged.row);
            out += ':';
            appendCellRef(out, merged.lastColumn, merged.row);
            out += "\"/>";
        }
        out += "</mergeCells>";
    }
    out +=
        "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.6\" bottom=\"0.6\" header=\"0.3\" "
        "footer=\"0.3\"/><pageSetup paperSize=\"9\" orientation=\"";
    out += sheet.landscape ? "landscape" : "portrait";
    out += "\" fitToHeight=\"0\"/><headerFooter><oddFooter>";
    // &L, &C and &R open the left, centre and right sections, and &P and &N are page number and
    // page count. footerText doubles ampersands in the supplied text so they are not read as
    // codes; XML escaping comes last, over the whole string.
    const std::string footer = "&L" + footerText(versionStamp() + " \xC2\xB7 " + sheet.title) +
                               "&C&P / &N&R" + footerText(sheet.footerRight);
    appendXmlEscaped(out, footer);
    out += "</oddFooter></headerFooter></worksheet>";
    return out;
}

}  // namespace ddd::report
