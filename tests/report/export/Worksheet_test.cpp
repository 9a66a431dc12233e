/*
 * Checks the XML that worksheetXml makes from a Sheet, without packing it into an archive. The
 * caller owns the SharedStrings table; worksheetXml adds the texts of the cells to it and writes
 * only their index into the sheet, so the tests look at both the XML and the table. SpreadsheetML
 * prescribes the order of the elements, which is why the pieces are searched in sequence and not
 * one by one.
 */
#include "ddd/report/export/Worksheet.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace ddd::report;

// Builds a text cell with no width and no label, the last two values of Cell.
Cell textOf(std::string text, std::uint32_t style = 0) {
    return Cell{CellKind::text, std::move(text), style, 0, {}};
}

// The positions of the pieces in the text, each searched after the previous one; npos when one
// is missing or out of order.
bool inOrder(const std::string& text, std::initializer_list<std::string_view> pieces) {
    std::size_t at = 0;
    for (const auto piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos) return false;
        // Moving past the match keeps two pieces from sharing characters. Other text may stand
        // between them, so a test lists just the parts it cares about.
        at += piece.size();
    }
    return true;
}

TEST(Worksheet, EmptySheetIsMinimal) {
    SharedStrings strings;
    // The second argument marks the tab as selected; with false no tabSelected attribute may
    // appear.
    const std::string xml = worksheetXml(Sheet{}, false, strings);
    EXPECT_TRUE(inOrder(
        xml, {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
              "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>", "<dimension ref=\"A1:A1\"/>",
              "<sheetViews><sheetView showGridLines=\"0\" workbookViewId=\"0\"/></sheetViews>",
              "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData></sheetData>",
              "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.6\" bottom=\"0.6\" "
              "header=\"0.3\" footer=\"0.3\"/>",
              "<pageSetup paperSize=\"9\" orientation=\"portrait\" fitToHeight=\"0\"/>",
              "<headerFooter><oddFooter>&amp;L", "&amp;C&amp;P / &amp;N&amp;R",
              "</oddFooter></headerFooter></worksheet>"}))
        << xml;
    // Optional elements are left out altogether when they have no content, not written empty.
    for (const auto absent : {"<cols>", "autoFilter", "mergeCells", "tabSelected", "<pane"}) {
        EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
    }
}

TEST(Worksheet, TableSheetElementsInOrder) {
    Sheet sheet;
    sheet.title = "R&D";
    sheet.footerRight = "A&B";
    sheet.landscape = true;
    // Header row 8 freezes the rows above A9 and starts the filter at A8. With nine columns and
    // last row 20, the filter and the dimension both end at I20.
    sheet.headerRow = 8;
    sheet.columnCount = 9;
    sheet.lastRow = 20;
    sheet.columnWidths = {12, 6};
    sheet.rows.resize(20);
    // Three kinds of empty matter here: a default cell is skipped, while a blank cell with style 3
    // is written as C1 without a value so that its format shows.
    sheet.rows[0] = {textOf("R&D <5>"), Cell{}, Cell{CellKind::blank, "", 3, 0, {}}};
    // Two default cells still make a row element, but one without content.
    sheet.rows[1] = {Cell{}, Cell{}};
    sheet.rows[2] = {Cell{CellKind::labelledText, "Max", 2, 0, "Fahrer: "}};
    // The inline text stays out of the shared table and loses its carriage return. The third cell
    // repeats the text of A1 and so reuses index 0.
    sheet.rows[3] = {Cell{CellKind::number, "45352", 4, 0, {}},
                     Cell{CellKind::inlineText, "a\rb & c", 5, 0, {}}, textOf("R&D <5>")};
    // Two merges in the same row: both ranges are written, A5:D5 and A5:F5, but the row has one
    // height, 90.
    sheet.mergedRows = {{5, 4, 30}, {5, 6, 90}};
    SharedStrings strings;
    const std::string xml = worksheetXml(sheet, true, strings);
    EXPECT_TRUE(inOrder(
        xml,
        {"<dimension ref=\"A1:I20\"/>",
         "<sheetView showGridLines=\"0\" tabSelected=\"1\" workbookViewId=\"0\"><pane "
         "ySplit=\"8\" topLeftCell=\"A9\" activePane=\"bottomLeft\" state=\"frozen\"/><selection "
         "pane=\"bottomLeft\" activeCell=\"A9\" sqref=\"A9\"/></sheetView>",
         "<cols><col min=\"1\" max=\"1\" width=\"12.71\" customWidth=\"1\"/><col min=\"2\" "
         "max=\"2\" width=\"6.71\" customWidth=\"1\"/></cols>",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" s=\"3\"/></row>",
         "<row r=\"2\"></row>", "<row r=\"3\"><c r=\"A3\" s=\"2\" t=\"s\"><v>1</v></c></row>",
         "<row r=\"4\"><c r=\"A4\" s=\"4\"><v>45352</v></c><c r=\"B4\" s=\"5\" "
         "t=\"inlineStr\"><is><t>ab &amp; c</t></is></c><c r=\"C4\" t=\"s\"><v>0</v></c></row>",
         "<row r=\"5\" ht=\"90\" customHeight=\"1\"></row>", "</sheetData>",
         "<autoFilter ref=\"A8:I20\"/>",
         "<mergeCells count=\"2\"><mergeCell ref=\"A5:D5\"/><mergeCell "
         "ref=\"A5:F5\"/></mergeCells>",
         "orientation=\"landscape\"",
         "\xC2\xB7 R&amp;&amp;D&amp;C&amp;P / &amp;N&amp;RA&amp;&amp;B<"}))
        << xml;
    EXPECT_EQ(xml.find("<row r=\"6\""), std::string::npos);  // no cells, no height
    // Three cells refer to the table (A1, A3 and C4), but two of them hold the same text, hence
    // two items and three references.
    ASSERT_EQ(strings.items.size(), 2u);
    EXPECT_EQ(strings.references, 3u);
    EXPECT_EQ(strings.items[0], "<t xml:space=\"preserve\">R&amp;D &lt;5&gt;</t>");
    // A labelled text is one item with two runs, the small grey label first and the bold value
    // second.
    EXPECT_EQ(strings.items[1],
              "<r><rPr><b/><sz val=\"8\"/><color rgb=\"FF93A29C\"/><rFont val=\"Arial\"/><family "
              "val=\"2\"/></rPr><t xml:space=\"preserve\">Fahrer: </t></r><r><rPr><b/><sz "
              "val=\"10\"/><rFont val=\"Arial\"/><family val=\"2\"/></rPr><t "
              "xml:space=\"preserve\">Max</t></r>");
}

TEST(Worksheet, NumberCellWithoutDecimalNumberFailsTheExport) {
    Sheet sheet;
    // The text of a number cell goes between the v tags as it is, so text that is not a plain
    // decimal number would change the structure of the sheet. The export throws instead.
    sheet.rows = {{Cell{CellKind::number, "1</v><v>2", 0, 0, {}}}};
    SharedStrings strings;
    EXPECT_THROW(worksheetXml(sheet, false, strings), std::invalid_argument);
}

}  // namespace
