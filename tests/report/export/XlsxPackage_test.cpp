/*
 * Covers the way from sheets and styles to the finished archive: the checksum and entry limit of
 * the ZIP writer, the parts of the package and the references between them, the style table, and
 * the preparation of column widths and tab names. Most checks write a package in memory and read
 * single parts back. Styles are registered in CellStyles before the write, because cells refer to
 * them by the returned index. Shared strings come after the worksheets in the archive, as their
 * table is filled while the sheets are written.
 */
#include "ddd/report/export/XlsxPackage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ddd/report/export/Zip.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::readZip;
using ddd::testing::zipPart;

// One sheet with a header row and one without, to show both sides of what depends on it. The name
// of the first has an apostrophe, which must be doubled in references, and both hold the text
// \"a\" so that the shared table has something to merge.
std::vector<Sheet> twoSheets() {
    Sheet table;
    table.title = "Verstöße";
    table.name = "O'Neil";
    table.headerRow = 8;
    table.columnCount = 3;
    table.lastRow = 12;
    table.rows = {{Cell{CellKind::text, "a", 0, 0, {}}}};
    Sheet plain;
    plain.title = "Bericht";
    plain.name = "Bericht";
    plain.rows = {{Cell{CellKind::text, "a", 0, 0, {}}}};
    return {table, plain};
}

TEST(Zip, Crc32) {
    EXPECT_EQ(crc32(""), 0u);
    // The commonly published check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    const std::string long_(1000, 'x');
    // The second argument continues an earlier checksum, so a text summed in two portions, 300 and
    // 700 bytes, must give the same result as in one go.
    EXPECT_EQ(
        crc32(std::string_view(long_).substr(300), crc32(std::string_view(long_).substr(0, 300))),
        crc32(long_));
}

TEST(Zip, RefusesWhatWouldNeedZip64) {
    ZipWriter zip;
    // The classic end record counts entries in 16 bits, so 65535 entries are accepted and the next
    // one throws. Repeated names are no obstacle to the writer.
    for (int i = 0; i < 65535; ++i) zip.add("a", "");
    EXPECT_THROW(zip.add("a", ""), std::length_error);
}

TEST(XlsxPackage, EntriesAndArchiveBytes) {
    const std::string bytes = writeXlsxPackage(twoSheets(), CellStyles{}, "T", 0);
    const auto entries = readZip(bytes);
    // The order is part of the check. The indices used below rely on it: 6 and 7 are the
    // worksheets, 9 is the string table.
    const std::vector<std::string> expected = {"[Content_Types].xml",
                                               "_rels/.rels",
                                               "docProps/core.xml",
                                               "docProps/app.xml",
                                               "xl/workbook.xml",
                                               "xl/_rels/workbook.xml.rels",
                                               "xl/worksheets/sheet1.xml",
                                               "xl/worksheets/sheet2.xml",
                                               "xl/styles.xml",
                                               "xl/sharedStrings.xml"};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i]);
        // Entries are stored, not compressed, so their data can be compared directly with the XML.
        EXPECT_EQ(entries[i].method, 0);
        EXPECT_EQ(entries[i].flags, 0x0800);
        EXPECT_EQ(entries[i].time, 0);
        // A DOS date packs year since 1980, month and day: 0 * 512 + 1 * 32 + 1 = 33 = 0x21, which
        // is 1 January 1980.
        EXPECT_EQ(entries[i].date, 0x0021);
        // Tells whether the local header agrees with the central directory; a reader may use
        // either one.
        EXPECT_TRUE(entries[i].localMatches) << entries[i].name;
        EXPECT_EQ(entries[i].crc, crc32(entries[i].data));
    }
    EXPECT_EQ(entries.front().localOffset, 0u);
    // The first tab alone is selected. With several selected tabs a spreadsheet program would
    // group them and apply edits to all.
    EXPECT_NE(entries[6].data.find("tabSelected"), std::string::npos);
    EXPECT_EQ(entries[7].data.find("tabSelected"), std::string::npos);
    // Both sheets use \"a\": two references, one unique item.
    EXPECT_EQ(entries[9].data,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
              "uniqueCount=\"1\"><si><t xml:space=\"preserve\">a</t></si></sst>");
}

TEST(XlsxPackage, WorkbookNamesAndRelationships) {
    const std::string bytes = writeXlsxPackage(twoSheets(), CellStyles{}, "T", 0);
    const std::string workbook = zipPart(bytes, "xl/workbook.xml");
    // The tab name appears as it is in the sheet list, but with a doubled apostrophe inside the
    // quoted references. The filter range $A$8:$C$12 comes from header row 8, three columns and
    // last row 12. Note the two ways of counting: sheetId starts at 1, localSheetId at 0. The
    // sheet without a header row gets no defined names.
    EXPECT_NE(workbook.find("<sheets><sheet name=\"O'Neil\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                            "name=\"Bericht\" sheetId=\"2\" r:id=\"rId2\"/></sheets><definedNames>"
                            "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" "
                            "hidden=\"1\">'O''Neil'!$A$8:$C$12</definedName><definedName "
                            "name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'O''Neil'!$8:$8</"
                            "definedName></definedNames></workbook>"),
              std::string::npos)
        << workbook;
    const std::string rels = zipPart(bytes, "xl/_rels/workbook.xml.rels");
    // Relationship ids go to the sheets first, then to styles and shared strings: with two sheets
    // that is rId1, rId2, rId3 and rId4.
    EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/styles\""),
              std::string::npos);
    EXPECT_NE(rels.find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/sharedStrings\""),
              std::string::npos);

    auto plainOnly = twoSheets();
    // Drops the sheet with the header row. No defined name remains, so the whole element must go,
    // and with one sheet the string table moves up from rId4 to rId3.
    plainOnly.erase(plainOnly.begin());
    const std::string single = writeXlsxPackage(plainOnly, CellStyles{}, "T", 0);
    EXPECT_EQ(zipPart(single, "xl/workbook.xml").find("definedNames"), std::string::npos);
    EXPECT_NE(zipPart(single, "xl/_rels/workbook.xml.rels")
                  .find("Id=\"rId3\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/sharedStrings\""),
              std::string::npos);
}

TEST(XlsxPackage, DocumentProperties) {
    // The time is given in Unix seconds and written in UTC. Created and modified get the same
    // value.
    const std::string dated =
        zipPart(writeXlsxPackage({}, CellStyles{}, "A&B", 1700000000), "docProps/core.xml");
    EXPECT_NE(dated.find("<dc:title>A&amp;B</dc:title><dc:creator>QUORVELIN DDD</dc:creator>"
                         "<cp:lastModifiedBy>QUORVELIN DDD</cp:lastModifiedBy><dcterms:created "
                         "xsi:type=\"dcterms:W3CDTF\">2023-11-14T22:13:20Z</dcterms:created>"
                         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2023-11-14T22:13:20Z</"
                         "dcterms:modified></cp:coreProperties>"),
              std::string::npos)
        << dated;
    // A time of 0 means undated and leaves both dates out; a title of 300 characters is cut to
    // 255.
    const std::string undated =
        zipPart(writeXlsxPackage({}, CellStyles{}, std::string(300, 't'), 0), "docProps/core.xml");
    EXPECT_EQ(undated.find("dcterms:created"), std::string::npos);
    EXPECT_NE(undated.find("<dc:title>" + std::string(255, 't') + "</dc:title>"),
              std::string::npos);
    // Even a package without sheets has a string table, with both counts at 0.
    const std::string empty =
        zipPart(writeXlsxPackage({}, CellStyles{}, "", 0), "xl/sharedStrings.xml");
    EXPECT_NE(empty.find("count=\"0\" uniqueCount=\"0\"></sst>"), std::string::npos);
}

TEST(XlsxPackage, StyleSheet) {
    CellStyles styles;
    // Registering returns the index that a cell carries as its style. The default format must be
    // index 0, since cells without a style attribute use that one.
    EXPECT_EQ(styles.cellFormat(CellFormat{}), 0u);
    EXPECT_EQ(styles.numberFormat("dd.mm.yyyy"), 164);
    EXPECT_EQ(styles.numberFormat("0;-0;\"-\""), 165);
    // The same format code gets its earlier id back. New codes count up from 164, the first id
    // that SpreadsheetML leaves to custom formats.
    EXPECT_EQ(styles.numberFormat("dd.mm.yyyy"), 164);
    EXPECT_EQ(styles.cellFormat({164, 0, 0, 1, 1, false}), 1u);
    EXPECT_EQ(styles.cellFormat({0, 8, 2, 0, 0, true}), 2u);
    // Differs from the one before only in the last value, the line wrap, and still needs an index
    // of its own. Equal formats, as in the next line, are merged.
    EXPECT_EQ(styles.cellFormat({0, 8, 2, 0, 0, false}), 3u);
    EXPECT_EQ(styles.cellFormat({164, 0, 0, 1, 1, false}), 1u);
    const std::string xml = zipPart(writeXlsxPackage({}, styles, "", 0), "xl/styles.xml");
    EXPECT_NE(xml.find("<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
                       "<numFmt numFmtId=\"165\" formatCode=\"0;-0;&quot;-&quot;\"/></numFmts>"
                       "<fonts count=\"9\"><font><sz val=\"10\"/>"),
              std::string::npos)
        << xml;
    // The entries stand in the order of registration. Fill 2 is written as fillId 3, while fill 0
    // stays 0. The apply attributes appear just for the properties that differ from the default.
    EXPECT_NE(xml.find("<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                       "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" "
                       "borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" applyBorder=\"1\" "
                       "applyAlignment=\"1\"><alignment horizontal=\"left\" indent=\"1\"/></xf><xf "
                       "numFmtId=\"0\" fontId=\"8\" fillId=\"3\" borderId=\"0\" xfId=\"0\" "
                       "applyFont=\"1\" applyFill=\"1\" applyAlignment=\"1\"><alignment "
                       "vertical=\"top\" wrapText=\"1\"/></xf><xf numFmtId=\"0\" fontId=\"8\" "
                       "fillId=\"3\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\"/>"
                       "</cellXfs>"),
              std::string::npos)
        << xml;
    EXPECT_NE(
        xml.find("<border><left/><right/><top style=\"medium\"><color rgb=\"FF0C1512\"/></top>"
                 "<bottom/><diagonal/></border></borders>"),
        std::string::npos);
    // With no custom number format the numFmts element is missing, not written with a count of 0.
    EXPECT_EQ(zipPart(writeXlsxPackage({}, CellStyles{}, "", 0), "xl/styles.xml").find("numFmts"),
              std::string::npos);
}

TEST(SheetModel, WidthsAndUniqueTabNames) {
    Sheet sheet;
    // addRow keeps the widest cell per column and adds 2: 61 gives 63, and the empty cell gives 2.
    // The narrower text of the next row, 3 + 2 = 5, does not lower the 63.
    sheet.addRow({Cell{CellKind::text, "x", 0, 61, {}}, Cell{}});
    sheet.addRow({Cell{CellKind::text, "x", 0, 3, {}}});
    EXPECT_EQ(sheet.columnWidths, (std::vector<std::uint32_t>{63, 2}));
    // Clamping is a separate step after the last row, to the range 6 to 62: 63 becomes 62 and 2
    // becomes 6.
    clampColumnWidths(sheet);
    EXPECT_EQ(sheet.columnWidths, (std::vector<std::uint32_t>{62, 6}));

    std::vector<Sheet> sheets(5);
    sheets[0].title = "Bericht";
    sheets[1].title = "Verstöße";
    sheets[2].title = "Verstöße";
    sheets[3].title = "BERICHT";
    sheets[4].title = std::string(31, 'L');
    sheets.push_back(sheets[4]);
    sheets.push_back(sheets[1]);
    // Names are compared without regard to case, as Excel does, so BERICHT collides with Bericht.
    // The first sheet keeps its name and later ones count on from 2 in sheet order.
    assignSheetNames(sheets);
    EXPECT_EQ(sheets[1].name, "Verstöße");
    EXPECT_EQ(sheets[2].name, "Verstöße (2)");
    EXPECT_EQ(sheets[3].name, "BERICHT (2)");
    // A tab name may have 31 characters. The suffix takes 4 of them, so the title is cut to 27
    // before it is added.
    EXPECT_EQ(sheets[5].name, std::string(27, 'L') + " (2)");
    EXPECT_EQ(sheets[6].name, "Verstöße (3)");
}

}  // namespace
