/*
 * Collects the shown report with a page script, checks that it has content and completes it for
 * the PDF printer. The script's result goes to prepareShownReportForPdf, which runs
 * hasPrintableReport first and gives up on an empty report.
 */
#include "ddd/app/analysis/ShownReport.h"

#include <cstdint>
#include <string_view>

#include "ddd/report/print/PdfPage.h"

namespace ddd::app {

// Leaves body and html open; prepareShownReportForPdf appends the closing tags after its head
// insert.
const char* const kShownReportScript =
    "(function(){var c='';var s=document.getElementsByTagName('style');for(var i=0;i<s.length;i++)c+=s[i]."
    "outerHTML;var p=document.getElementById('printReport');return '<!doctype html><meta charset=utf-8>'+c+'<body "
    "class=printing>'+(p?p.outerHTML:'');})()";

namespace {

constexpr std::int32_t kShownReportWidth = 748;
constexpr const char* kOnePageMeta = "<meta name=\"quorvelin-pdf\" content=\"one-page\">";

void appendEscapedTitle(std::string& out, const std::string& title) {
    for (const char c : title) {
        const auto b = static_cast<unsigned char>(c);
        // The unsigned copy matters: as a negative char, each UTF-8 byte from 0x80 up would be
        // dropped here as a control character.
        if (b < 0x20) continue;
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

}  // namespace

bool hasPrintableReport(const std::string& html) {
    constexpr std::string_view kId = "id=\"printReport\"";
    // The id text has 16 characters, so 15 or fewer cannot hold it.
    if (html.size() <= 15) return false;
    const std::size_t at = html.find(kId);
    if (at == std::string::npos) return false;
    const std::size_t g = html.find('>', at);
    if (g == std::string::npos) return false;
    const std::size_t e = html.rfind("</div>");
    if (e == std::string::npos || g >= e) return false;
    for (std::size_t i = g + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        // The first non-blank character after the opening tag decides. In "<div id="printReport">
        // </div>" it is the "<" of the last "</div>", so i equals e and the report counts as
        // empty.
        return i < e;
    }
    return false;
}

std::string prepareShownReportForPdf(std::string&& html, bool onePage, const std::string& title) {
    if (!hasPrintableReport(html)) {
        html.clear();
        return {};
    }
    std::string head = report::pdfWidthMeta(kShownReportWidth);
    if (onePage) head += kOnePageMeta;
    if (!title.empty()) {
        head += "<title>";
        appendEscapedTitle(head, title);
        head += "</title>";
    }
    constexpr std::string_view kCharset = "<meta charset=utf-8>";
    const std::size_t at = html.find(kCharset);
    std::string out = std::move(html);
    // The insert goes right behind the charset meta, so the encoding is declared before the title
    // text.
    out.insert(at == std::string::npos ? 0 : at + kCharset.size(), head);
    out += "</body></html>";
    return out;
}

}  // namespace ddd::app
