/*
 * Builds the attestation as one HTML string: a head with the style sheet, then a body of form
 * sheets. Language codes are first resolved to table rows, with German as the fallback, and the
 * first row also sets the document's language and title. renderAttestationSheet() appends to the
 * same string, so the order of calls is the order on paper. An empty gap list still gives a
 * complete document, with an empty body.
 */
#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/LetterLanguages.h"

namespace ddd::report {
namespace {

// Plain boxes only: the PDF renderer turns shadows and rounded corners into image tiles.
constexpr std::string_view kFormStyle =
    "\n:root{--ink:#141414;--muted:#565656;--line:#8f8f8f;--soft:#b5b5b5;"
    "--font:\"Segoe UI\",system-ui,-apple-system,\"Helvetica Neue\",Arial,\"Liberation Sans\","
    "\"DejaVu Sans\",sans-serif}\n"
    "*{box-sizing:border-box}\n"
    "html,body{margin:0}\n"
    "body{background:#fff;color:var(--ink);font-family:var(--font);font-size:12px;line-height:1.4}\n"
    ".sheet{max-width:680px;margin:0 auto;background:#fff;padding:30px 0}\n"
    ".sheet+.sheet{margin-top:26px;border-top:1px dashed var(--soft)}\n"
    ".hd{text-align:center;margin-bottom:10px}\n"
    ".hd .t{font-weight:700;font-size:14px}\n"
    ".hd .i{font-style:italic;font-size:11px;margin-top:4px}\n"
    ".hd .i+.i{margin-top:0}\n"
    ".hd .w{font-weight:700;font-size:11px;margin-top:2px}\n"
    "sup{font-size:.62em;line-height:0;vertical-align:super;font-weight:400}\n"
    ".frame{border:1px solid var(--ink);padding:10px 22px 12px}\n"
    ".gh{font-weight:700;font-size:11.5px;margin:9px 0 3px}\n"
    ".frame .gh:first-child{margin-top:0}\n"
    ".fld,.sg{display:flex;align-items:baseline;gap:8px;margin:3px 0;font-size:11.5px}\n"
    ".no{flex:none;width:24px;color:var(--muted);font-size:10px;text-align:right}\n"
    ".fld .lb{flex:none;width:270px;color:var(--muted)}\n"
    ".fld .vl,.sg .vl{flex:1;min-width:0}\n"
    ".vl.blank{border-bottom:1px dotted var(--line);min-height:15px}\n"
    ".fld.pd .lb{width:auto}\n"
    ".fld.pd .vl{flex:1 1 0}\n"
    ".fld.pd .lb .vl{display:inline-block}\n"
    ".fld.pd .lb .vl.blank{min-width:110px}\n"
    ".sg{margin-top:12px}\n"
    ".sg .lb{flex:none;color:var(--muted);padding-left:32px}\n"
    ".sg .vl.blank{min-height:30px}\n"
    ".tk{display:flex;align-items:flex-start;gap:8px;margin:4px 0;font-size:11.5px}\n"
    ".tk .no{margin-top:1px}\n"
    ".tk .bx{flex:none;width:12px;height:12px;margin-top:2px;border:1.3px solid var(--ink)}\n"
    ".tk .bx.on{background:var(--ink)}\n"
    ".tk .tl{flex:1}\n"
    ".after{padding:10px 22px 0}\n"
    ".decl{display:flex;gap:8px;font-size:11.5px}\n"
    ".decl .tx{flex:1}\n"
    ".notes{margin:14px 22px 0;padding-top:5px;border-top:1px solid var(--line);font-size:9.5px;"
    "color:var(--muted);line-height:1.35}\n"
    ".notes div+div{margin-top:2px}\n"
    "@media print{.sheet{max-width:none;margin:0;padding:0;break-inside:avoid}"
    ".sheet+.sheet{margin-top:0;border-top:0;break-before:page}}\n";

// The title has to be plain text, so the first heading is cut at its note token instead of going
// through formTextHtml(), which would add mark elements. "Form {note:url}" gives "Form": first the
// token and all behind it go, then the trailing spaces. The result is not escaped yet; the caller
// does that.
std::string titleOf(const FormLanguage& row) {
    std::string_view header = row.texts[kHeader1];
    if (const std::size_t token = header.find("{note:"); token != std::string_view::npos) {
        header = header.substr(0, token);
    }
    while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
    return std::string(header);
}

}  // namespace

std::string renderAttestationForm(const ReportModel& view, const std::vector<CoverageGap>& gaps,
                                  const AttestationChoice& choice, const AttestationFields& fields) {
    // Pointers into the static language table, so no row is copied or owned here.
    std::vector<const FormLanguage*> rows;
    for (const std::string& code : formLanguageList(fields.languages)) {
        // The lookup compares exactly, and a code without a row is dropped silently. The remaining
        // rows keep the order of the list.
        if (const FormLanguage* row = findFormLanguage(code)) rows.push_back(row);
    }
    // rows[0] is read below, so the list must not stay empty. This relies on the table having a
    // "de" row, because the pointer is not tested again.
    if (rows.empty()) rows.push_back(findFormLanguage("de"));

    std::string doc;
    // Room for about 12 KiB per sheet, to spare regrowth: 2 languages and 3 gaps give 12288 * 6 =
    // 73728 bytes. The lower limit of 1 keeps room for the head when there are no gaps. A longer
    // document still grows as needed.
    doc.reserve(12288 * std::max<std::size_t>(1, rows.size() * gaps.size()));
    doc += "<!doctype html>\n<html lang=\"";
    htmlEscape(doc, rows[0]->code);
    doc += "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The width equals the max-width of .sheet in kFormStyle, 680px; change both together.
    doc += pdfWidthMeta(kFormWidthPx);
    doc += "\n<title>";
    htmlEscape(doc, titleOf(*rows[0]));
    doc += ": ";
    htmlEscape(doc, view.driver);
    doc += "</title>\n<style>";
    // The style goes in unescaped, because entities are not decoded inside a style element and the
    // quoted font names would break.
    doc += kFormStyle;
    doc += "</style>\n</head>\n<body>\n";
    // The gap is the outer loop, so the versions of one gap lie together: two gaps in de and fr
    // give de, fr, de, fr. In print the .sheet+.sheet rule starts each later sheet on a new page.
    for (const CoverageGap& gap : gaps) {
        for (const FormLanguage* row : rows) renderAttestationSheet(doc, *row, view, gap, choice, fields);
    }
    doc += "</body>\n</html>\n";
    return doc;
}

}  // namespace ddd::report
