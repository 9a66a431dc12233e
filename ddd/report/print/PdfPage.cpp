/*
 * Prepares a report's HTML for printing and carries the print settings within the document itself.
 * Width, one-page mode and running texts are stored as meta tags that one group of functions
 * writes and another finds again by exact text, so both sides must spell the tags alike.
 * preparePdfHtml adds the content policy if asked, then the print style built from the width and
 * footer it reads back. The running header and footer templates are built apart from the document,
 * from the same RunningTexts.
 */
#include "ddd/report/print/PdfPage.h"

#include <algorithm>
#include <utility>

#include "ddd/report/text/HtmlEscape.h"

namespace ddd::report {

namespace {

// Ends right after the opening quote, so pdfWidthMeta can append the number and readPdfWidth can
// start reading digits there.
constexpr std::string_view kWidthNeedle = "<meta name=\"quorvelin-pdf-width\" content=\"";
constexpr std::string_view kOnePageMeta = "<meta name=\"quorvelin-pdf\" content=\"one-page\">";
constexpr std::string_view kFontFace = "@font-face";
constexpr std::string_view kPrintStyleId = "id=\"quorvelin-pdf-print\"";
// The added print styles are inline, so style-src has to allow that; images and fonts load from
// data: URLs. Scripts have no entry of their own and fall under default-src 'none'.
constexpr std::string_view kCspMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "img-src data:; font-src data:; base-uri 'none'; form-action 'none'\">";
// Six digits keep the value at 999999 or less, so the sum in readPdfWidth cannot overflow.
constexpr int kMaxWidthDigits = 6;

// The position of the first `needle`, found by its first byte and compared whole there.
std::size_t findExact(std::string_view text, std::string_view needle) {
    // The loop reads needle[0], which an empty needle does not have.
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    for (std::size_t at = text.find(needle[0]); at != std::string_view::npos && text.size() - at >= needle.size();
         at = text.find(needle[0], at + 1)) {
        if (text.compare(at, needle.size(), needle) == 0) return at;
    }
    return std::string_view::npos;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsTagName(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// The first "<body" (any case) followed by white space, "/" or ">".
std::size_t findBodyTag(std::string_view html) {
    constexpr std::string_view kBody = "body";
    // Six bytes are "<body" plus the character after it, so html[at + 5] stays in range. A text
    // that ends in "<body" has no match.
    for (std::size_t at = html.find('<'); at != std::string_view::npos && html.size() - at >= 6;
         at = html.find('<', at + 1)) {
        bool name = true;
        for (std::size_t i = 0; i < kBody.size() && name; ++i) name = lowerAscii(html[at + 1 + i]) == kBody[i];
        // Without the check of the next character, a tag such as "<bodywork>" would match.
        if (name && endsTagName(html[at + 5])) return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string pdfWidthMeta(std::int32_t width) {
    return std::string(kWidthNeedle) + std::to_string(width) + "\">";
}

std::int32_t readPdfWidth(std::string_view html) {
    const std::size_t at = findExact(html, kWidthNeedle);
    if (at == std::string_view::npos) return kPdfWidthDefault;
    std::size_t pos = at + kWidthNeedle.size();
    std::int32_t value = 0;
    int digits = 0;
    while (pos < html.size() && html[pos] >= '0' && html[pos] <= '9') {
        if (++digits > kMaxWidthDigits) return kPdfWidthDefault;
        value = value * 10 + (html[pos] - '0');
        ++pos;
    }
    // No digits, or digits not closed by a quote as in "800px", count as no setting: the default
    // is used, not the part read so far. A well-formed number is clamped to the range instead.
    if (digits == 0 || pos >= html.size() || html[pos] != '"') return kPdfWidthDefault;
    return std::clamp(value, kPdfWidthMin, kPdfWidthMax);
}

bool isOnePagePdf(std::string_view html) { return findExact(html, kOnePageMeta) != std::string_view::npos; }

bool hasFontFace(std::string_view html) { return findExact(html, kFontFace) != std::string_view::npos; }

namespace {

// The attribute text of the first meta of that name, up to its closing quote.
std::string metaContent(std::string_view html, std::string_view name) {
    // The tag must match byte for byte, including attribute order. The value stops at the next
    // quote, so a quote inside the text has to be stored as an entity.
    const std::string needle = "<meta name=\"" + std::string(name) + "\" content=\"";
    const std::size_t at = findExact(html, needle);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + needle.size();
    const std::size_t end = html.find('"', from);
    return end == std::string_view::npos ? std::string() : std::string(html.substr(from, end - from));
}

// Attribute text back to plain text for the entities htmlEscape writes (and &#39;).
std::string unescapeText(std::string text) {
    // "&amp;" must come last: the text "&amp;lt;" stands for "&lt;", and decoding the ampersand
    // first would turn it into "<".
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        // The search goes on behind the replacement, so "&amp;amp;" becomes "&amp;" and is not
        // decoded a second time.
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + plain.size()))
            text.replace(at, entity.size(), plain);
    }
    return text;
}

constexpr const char* kTemplateStyle =
    "font-family:Arial,Helvetica,sans-serif;font-size:8pt;color:#333;width:100%;margin:0 15mm;"
    "display:flex;justify-content:space-between;gap:4mm";

}  // namespace

RunningTexts readRunningTexts(std::string_view html) {
    return {unescapeText(metaContent(html, "quorvelin-pdf-header")), unescapeText(metaContent(html, "quorvelin-pdf-pages")),
            unescapeText(metaContent(html, "quorvelin-pdf-footer")), metaContent(html, "quorvelin-pdf-running") == "foot"};
}

// The counterpart of readRunningTexts. The "running" tag is written for the foot position alone;
// when it is absent, the reader takes the texts as placed at the head.
std::string runningTextMetas(const RunningTexts& texts) {
    return "<meta name=\"quorvelin-pdf-header\" content=\"" + htmlEscaped(texts.header) +
           "\"><meta name=\"quorvelin-pdf-pages\" content=\"" + htmlEscaped(texts.pages) +
           "\"><meta name=\"quorvelin-pdf-footer\" content=\"" + htmlEscaped(texts.footer) + "\">" +
           (texts.atFoot ? "<meta name=\"quorvelin-pdf-running\" content=\"foot\">" : "");
}

namespace {

// The escaped page label with each "{n}" and "{m}" as the engine's page number and page count.
std::string pageLabelHtml(const std::string& pages) {
    // Escaping comes before the placeholders are filled, otherwise the inserted spans would be
    // escaped too and printed as text.
    std::string html = htmlEscaped(pages);
    static const std::pair<std::string_view, std::string_view> fields[] = {
        {"{n}", "<span class=\"pageNumber\"></span>"}, {"{m}", "<span class=\"totalPages\"></span>"}};
    for (const auto& [placeholder, span] : fields) {
        for (std::size_t at = html.find(placeholder); at != std::string::npos; at = html.find(placeholder, at + span.size()))
            html.replace(at, placeholder.size(), span);
    }
    return html;
}

// The header and the page label, one at each end of the line.
std::string headerAndPages(const RunningTexts& texts) {
    return "<span>" + htmlEscaped(texts.header) + "</span><span>" + pageLabelHtml(texts.pages) + "</span>";
}

}  // namespace

std::string runningHeaderTemplate(const RunningTexts& texts) {
    // An empty template would let the engine print its own header (date and title).
    return std::string("<div style=\"") + kTemplateStyle + "\">" + (texts.atFoot ? "<span></span>" : headerAndPages(texts)) +
           "</div>";
}

std::string runningFooterTemplate(const RunningTexts& texts) {
    std::string line = std::string("<div style=\"") + kTemplateStyle + "\">";
    // At the head position the footer span is written even when empty. At the foot an empty footer
    // is left out, so the header and the page label take the two ends of the line instead of
    // sharing it with a blank third item.
    if (!texts.atFoot || !texts.footer.empty()) line += "<span>" + htmlEscaped(texts.footer) + "</span>";
    if (texts.atFoot) line += headerAndPages(texts);
    return line + "</div>";
}

// The width is the fallback of var(): it holds until the page break script sets --quorvelin-pdf-w
// on the root element. The !important marks let these rules win over the report's normal ones.
std::string printCss(std::int32_t width) {
    return "<style id=\"quorvelin-pdf-print\">@media print{html{--quorvelin-pdf-pad:0px}"
           "html,body{margin:0!important;padding:0!important;background:#fff!important}"
           "body{width:var(--quorvelin-pdf-w," +
           std::to_string(width) +
           "px)!important;min-width:0!important;max-width:none!important}"
           "*{-webkit-print-color-adjust:exact!important;print-color-adjust:exact!important}}</style>";
}

std::string closingFooterCss() {
    return "<style>@media print{.rp-foot,.foot:last-child{display:none!important}}</style>";
}

std::string insertBeforeBody(std::string html) {
    // The style's id marks a document that was already prepared, so a second call returns it
    // unchanged.
    if (html.find(kPrintStyleId) != std::string::npos) return html;
    std::string style = printCss(readPdfWidth(html));
    // With a running footer on the pages, the document's own closing footer would repeat the text,
    // so it is hidden in print.
    if (!readRunningTexts(html).footer.empty()) style += closingFooterCss();
    const std::size_t at = findBodyTag(html);
    if (at == std::string_view::npos) {
        // Without a body tag the style goes at the end of the text.
        html += style;
    } else {
        html.insert(at, style);
    }
    return html;
}

std::string insertCspMeta(std::string_view html) {
    std::size_t pos = 0;
    while (pos < html.size()) {
        const auto b = static_cast<unsigned char>(html[pos]);
        // Skips a UTF-8 byte order mark, byte by byte, and white space, so that a doctype behind
        // them is still recognised.
        if (b != 0xEF && b != 0xBB && b != 0xBF && b != '\t' && b != '\n' && b != '\r' && b != ' ') break;
        ++pos;
    }
    constexpr std::string_view kDoctype = "<!doctype";
    std::size_t insertAt = 0;
    // More than 8 bytes must be left, since "<!doctype" has 9 and the loop reads them without a
    // further check.
    if (html.size() - pos > 8) {
        bool doctype = true;
        for (std::size_t i = 0; i < kDoctype.size() && doctype; ++i) doctype = lowerAscii(html[pos + i]) == kDoctype[i];
        if (doctype) {
            // The tag goes behind the doctype, because a tag ahead of it would put the browser
            // into quirks mode. With no doctype, or one that is not closed, it goes to the very
            // start.
            const std::size_t close = html.find('>', pos);
            if (close != std::string_view::npos) insertAt = close + 1;
        }
    }
    std::string out;
    out.reserve(html.size() + kCspMeta.size());
    out.append(html.substr(0, insertAt));
    out.append(kCspMeta);
    out.append(html.substr(insertAt));
    return out;
}

std::string preparePdfHtml(std::string_view html, bool isolate) {
    return insertBeforeBody(isolate ? insertCspMeta(html) : std::string(html));
}

}  // namespace ddd::report
