/*
 * Assembles an XLSX package in memory: writeXlsxPackage builds each XML part as a string and adds
 * it to a ZipWriter. The parts refer to one another by number, so sheet file names, relationship
 * ids, style positions and string ids have to agree between the functions that write them.
 * Worksheets are produced before the shared strings part, because writing them fills the table it
 * prints. The styles part turns the CellStyles registry into the lists that cell style numbers
 * index.
 */
#include "ddd/report/export/XlsxPackage.h"

#include <cstdio>

#include "ddd/report/export/Worksheet.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/export/Zip.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kOfficeRels =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRels =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kBrand = "QUORVELIN DDD";

// The default for "xml" is too general for the parts a reader must recognise, so each gets an
// override. Sheet numbers start at 1 and must give the same paths that writeXlsxPackage uses for
// its entries.
std::string contentTypes(std::size_t sheetCount) {
    std::string out(kDeclaration);
    out +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
        "main+xml\"/>";
    for (std::size_t i = 1; i <= sheetCount; ++i) {
        out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    out +=
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+"
        "xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+"
        "xml\"/></Types>";
    return out;
}

// The entry point of the package: a reader finds the workbook and both property parts through
// these relationships. Targets are relative to the package root.
std::string packageRels() {
    std::string out(kDeclaration);
    out += "<Relationships xmlns=\"" + std::string(kPackageRels) +
           "\"><Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeRels) +
           "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           std::string(kPackageRels) +
           "/metadata/core-properties\" Target=\"docProps/core.xml\"/><Relationship "
           "Id=\"rId3\" Type=\"" +
           std::string(kOfficeRels) +
           "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    return out;
}

std::string w3cdtf(std::int64_t utc) {
    // Rounds towards minus infinity so that the second of the day stays within 0 to 86399. For -1
    // this gives day -1 and second 86399, where plain division would give day 0 and second -1.
    const std::int64_t days = utc >= 0 ? utc / 86400 : (utc - 86399) / 86400;
    // For 90061 the day is 1 and the second 3661, which prints as 1970-01-02T01:01:01Z.
    const std::int64_t second = utc - days * 86400;
    const CivilDate date = ddd::civilFromDays(days);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return buffer;
}

std::string coreProperties(std::string_view title, std::int64_t createdUtc) {
    std::string out(kDeclaration);
    out +=
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
        "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>";
    // Cleaning has to come first, since appendXmlEscaped passes most control characters and
    // malformed bytes straight through.
    appendXmlEscaped(out, cleanXlsxText(title, kTitleUnits));
    out += "</dc:title><dc:creator>" + std::string(kBrand) + "</dc:creator><cp:lastModifiedBy>" +
           std::string(kBrand) + "</cp:lastModifiedBy>";
    if (createdUtc > 0) {
        // The document is written in one go, so one instant serves as both creation and
        // modification time.
        const std::string when = w3cdtf(createdUtc);
        out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when +
               "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
               "</dcterms:modified>";
    }
    out += "</cp:coreProperties>";
    return out;
}

std::string appProperties() {
    std::string out(kDeclaration);
    out +=
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "extended-properties\"><Application>" +
        std::string(kBrand) + "</Application></Properties>";
    return out;
}

// Lists the sheets in vector order. Sheet i gets relationship id i + 1, which workbookRels must
// map to the file with the same number, while localSheetId below counts from 0.
std::string workbookXml(const std::vector<Sheet>& sheets) {
    std::string out(kDeclaration);
    out += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
           std::string(kOfficeRels) +
           "\"><workbookPr date1904=\"false\"/><bookViews><workbookView xWindow=\"0\" "
           "yWindow=\"0\" windowWidth=\"28800\" windowHeight=\"17000\" "
           "activeTab=\"0\"/></bookViews><sheets>";
    // Collected on the side during the same loop, because the defined names must follow the closed
    // sheets element.
    std::string names;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        const std::string id = std::to_string(i + 1);
        out += "<sheet name=\"";
        appendXmlEscaped(out, sheet.name);
        out += "\" sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
        // A sheet without a header row has neither a filter nor repeating title rows, so it adds
        // no names.
        if (sheet.headerRow == 0) continue;
        const std::string header = std::to_string(sheet.headerRow);
        // The hidden name that goes with the sheet's autoFilter and has to cover the same cells.
        // For a sheet "Trips" with header row 3, 5 columns and last row 20 it is
        // 'Trips'!$A$3:$E$20.
        names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) +
                 "\" hidden=\"1\">";
        appendXmlEscaped(
            names,
            quotedSheetRef(sheet.name, "$A$" + header + ":$" + columnLetters(sheet.columnCount) +
                                           "$" + std::to_string(sheet.lastRow)));
        names += "</definedName><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" +
                 std::to_string(i) + "\">";
        // A row-only range such as $3:$3 repeats the header row at the top of each printed page.
        appendXmlEscaped(names, quotedSheetRef(sheet.name, "$" + header + ":$" + header));
        names += "</definedName>";
    }
    out += "</sheets>";
    if (!names.empty()) out += "<definedNames>" + names + "</definedNames>";
    out += "</workbook>";
    return out;
}

// Styles and shared strings take the ids after the sheets: with two sheets they are rId3 and rId4.
// Targets are relative to the xl folder.
std::string workbookRels(std::size_t sheetCount) {
    std::string out(kDeclaration);
    out += "<Relationships xmlns=\"" + std::string(kPackageRels) + "\">";
    for (std::size_t i = 1; i <= sheetCount; ++i) {
        out += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" +
               std::string(kOfficeRels) + "/worksheet\" Target=\"worksheets/sheet" +
               std::to_string(i) + ".xml\"/>";
    }
    out += "<Relationship Id=\"rId" + std::to_string(sheetCount + 1) + "\" Type=\"" +
           std::string(kOfficeRels) + "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId" +
           std::to_string(sheetCount + 2) + "\" Type=\"" + std::string(kOfficeRels) +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    return out;
}

void appendBorderSide(std::string& out, std::string_view side, std::string_view style,
                      std::string_view colour) {
    // A side without a style becomes an empty element and its colour is ignored.
    if (style.empty()) {
        out += "<" + std::string(side) + "/>";
        return;
    }
    out += "<" + std::string(side) + " style=\"" + std::string(style) + "\"><color rgb=\"" +
           std::string(colour) + "\"/></" + std::string(side) + ">";
}

// Fonts, fills, borders and cell formats have no ids of their own here; each is addressed by its
// position. Cell.style is such a position in cellFormats, so reordering any list changes the look
// of cells that use it. Entry 0 also applies to cells written without a style number.
std::string stylesXml(const CellStyles& styles) {
    std::string out(kDeclaration);
    out += "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
    if (!styles.numberFormats.empty()) {
        out += "<numFmts count=\"" + std::to_string(styles.numberFormats.size()) + "\">";
        for (std::size_t i = 0; i < styles.numberFormats.size(); ++i) {
            // Ids below 164 belong to built-in formats. The custom format at position i is
            // therefore 164 + i, the number a CellFormat has to hold to use it.
            out += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"";
            appendXmlEscaped(out, styles.numberFormats[i]);
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    // The count and the loop bound must match the size of the font table in XlsxText.cpp: fontXml
    // throws for a number beyond it, and a font added there is not written until both are raised.
    out += "<fonts count=\"9\">";
    for (unsigned font = 0; font < 9; ++font) out += fontXml(font, false);
    // Spreadsheet programs reserve the first two fills for "none" and "gray125", so the solid
    // colours start at id 2.
    out +=
        "</fonts><fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill><fill>"
        "<patternFill patternType=\"gray125\"/></fill>";
    for (const std::string_view colour : {"FFE7F3ED", "FFFBE9E8", "FFFDF3DC"}) {
        out += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + std::string(colour) +
               "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    }
    out += "</fills><borders count=\"4\">";
    struct Border {
        std::string_view top;
        std::string_view bottom;
        std::string_view colour;
    };
    // The position here is the border number in CellFormat: 0 has no lines, 1 and 2 a thin bottom
    // line in different colours, 3 a medium top line.
    for (const Border& border :
         {Border{"", "", ""}, Border{"", "thin", "FFE9EDEB"}, Border{"", "thin", "FF0F7A56"},
          Border{"medium", "", "FF0C1512"}}) {
        out += "<border><left/><right/>";
        appendBorderSide(out, "top", border.top, border.colour);
        appendBorderSide(out, "bottom", border.bottom, border.colour);
        out += "<diagonal/></border>";
    }
    out +=
        "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
        std::to_string(styles.cellFormats.size()) + "\">";
    // CellFormat numbers fills without the reserved gray125 pattern: 0 stays 0, while 1, 2 and 3
    // become ids 2, 3 and 4. The apply flags are set just for the parts that differ from the
    // default.
    for (const CellFormat& format : styles.cellFormats) {
        out += "<xf numFmtId=\"" + std::to_string(format.numFmtId) + "\" fontId=\"" +
               std::to_string(format.font) + "\" fillId=\"" +
               std::to_string(format.fill == 0 ? 0 : format.fill + 1) + "\" borderId=\"" +
               std::to_string(format.border) + "\" xfId=\"0\"";
        if (format.numFmtId != 0) out += " applyNumberFormat=\"1\"";
        if (format.font != 0) out += " applyFont=\"1\"";
        if (format.fill != 0) out += " applyFill=\"1\"";
        if (format.border != 0) out += " applyBorder=\"1\"";
        // Without alignment or wrapping the element has no child and is closed at once.
        if (format.align == 0 && !format.wrap) {
            out += "/>";
            continue;
        }
        out += " applyAlignment=\"1\"><alignment";
        switch (format.align) {
            case 1:
                out += " horizontal=\"left\" indent=\"1\"";
                break;
            case 2:
                out += " horizontal=\"right\"";
                break;
            case 3:
                out += " horizontal=\"right\" indent=\"2\"";
                break;
            // Reached with align 0 when only wrapping is on; the horizontal attribute is then left
            // out.
            default:
                break;
        }
        if (format.wrap) out += " vertical=\"top\" wrapText=\"1\"";
        out += "/></xf>";
    }
    out +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles></styleSheet>";
    return out;
}

// Writes the items in id order, since a cell refers to an item by its position. The bodies were
// escaped when the worksheet was built and are copied as they are; escaping them again would show
// the markup as text.
std::string sharedStringsXml(const SharedStrings& strings) {
    std::size_t size = 256;
    // The 9 extra bytes per item are its <si> and </si> tags.
    for (const auto item : strings.items) size += item.size() + 9;
    std::string out;
    out.reserve(size);
    out += kDeclaration;
    // count is the number of cells using the table and uniqueCount the number of entries: three
    // cells sharing two texts give 3 and 2.
    out += "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" +
           std::to_string(strings.references) + "\" uniqueCount=\"" +
           std::to_string(strings.items.size()) + "\">";
    for (const auto item : strings.items) {
        out += "<si>";
        out += item;
        out += "</si>";
    }
    out += "</sst>";
    return out;
}

}  // namespace

std::string writeXlsxPackage(const std::vector<Sheet>& sheets, const CellStyles& styles,
                             std::string_view title, std::int64_t createdUtc) {
    ZipWriter zip;
    zip.add("[Content_Types].xml", contentTypes(sheets.size()));
    zip.add("_rels/.rels", packageRels());
    zip.add("docProps/core.xml", coreProperties(title, createdUtc));
    zip.add("docProps/app.xml", appProperties());
    zip.add("xl/workbook.xml", workbookXml(sheets));
    zip.add("xl/_rels/workbook.xml.rels", workbookRels(sheets.size()));
    // Has to outlive sharedStringsXml, which reads views into this table's keys.
    SharedStrings strings;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Index 0 is the selected tab, in line with activeTab="0" in workbookXml.
        zip.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                worksheetXml(sheets[i], i == 0, strings));
    }
    zip.add("xl/styles.xml", stylesXml(styles));
    // Must come after the worksheet loop; earlier, the table would lack strings whose ids the
    // cells already hold.
    zip.add("xl/sharedStrings.xml", sharedStringsXml(strings));
    return std::move(zip).finish();
}

}  // namespace ddd::report
