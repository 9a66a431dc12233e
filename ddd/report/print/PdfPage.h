#pragma once

// How a document asks the printer to print it, and the page the printer loads. A document may
// carry a width meta (the CSS width in px it is laid out at), a one-page meta (fit everything on
// one A4 sheet) and "@font-face" (wait for its fonts first). These are plain text conventions:
// any document handed to the printer may carry them. All functions are pure and match bytes
// exactly (case-sensitive unless said otherwise).

#include <cstdint>
#include <string>
#include <string_view>

namespace ddd::report {

// Width bounds and the width of a document that names none (or names it in a form not read).
inline constexpr std::int32_t kPdfWidthMin = 638;
inline constexpr std::int32_t kPdfWidthMax = 1020;
inline constexpr std::int32_t kPdfWidthDefault = 728;

// <meta name="quorvelin-pdf-width" content="N"> with N in signed decimal.
std::string pdfWidthMeta(std::int32_t width);
// The width named by the first width meta, clamped to 638..1020; 728 when the first one is
// absent or malformed (1 to 6 digits followed by a quote).
std::int32_t readPdfWidth(std::string_view html);
// The exact one-page meta is present.
bool isOnePagePdf(std::string_view html);
// "@font-face" is present.
bool hasFontFace(std::string_view html);

// The running texts of a document that continues on further sheets: the header (who and which
// period), the page label with "{n}" and "{m}" for the page and the page count, and the footer.
// <meta name="quorvelin-pdf-header" content="...">, "quorvelin-pdf-pages", "quorvelin-pdf-footer"
// hold them as attribute text; a missing meta gives an empty text. A document whose own head must
// stand alone at the top of its first sheet (a letter) puts the header and the page label at the
// foot instead: <meta name="quorvelin-pdf-running" content="foot">.
struct RunningTexts {
    std::string header;
    std::string pages;
    std::string footer;
    bool atFoot = false;
};
RunningTexts readRunningTexts(std::string_view html);
// The metas for the texts, escaped for the attribute (the placement meta only when at the foot).
std::string runningTextMetas(const RunningTexts& texts);
// The printer's header and footer templates of the texts: the header and "page n of m" at the top
// of every sheet (at its foot, after the footer, when atFoot), the footer at its bottom, at a
// fixed 8 pt. Every "{n}" and "{m}" of the page label is filled; the other texts are never.
std::string runningHeaderTemplate(const RunningTexts& texts);
std::string runningFooterTemplate(const RunningTexts& texts);

// The print style element for the width: pins the body to the width (overridable by the custom
// property --quorvelin-pdf-w), drops page margins and padding, forces exact colours.
std::string printCss(std::int32_t width);
// A document whose footer the printer repeats at the bottom of every sheet would show it twice on
// its last sheet: this print rule leaves out the document's own closing footer (".rp-foot", or the
// last ".foot" of its block), which the saved document keeps.
std::string closingFooterCss();
// Inserts the print style element for the page's own width before the first body tag (any
// letter case), or appends it when there is none, followed by the closing footer's rule when the
// document names a running footer; a page already holding it is unchanged.
std::string insertBeforeBody(std::string html);
// Puts the Content-Security-Policy meta (nothing but inline styles and data: images and fonts)
// right after the doctype, or first when there is no closed doctype.
std::string insertCspMeta(std::string_view html);
// The page as the printer loads it: with isolate the policy meta first, then the print style.
std::string preparePdfHtml(std::string_view html, bool isolate);

}  // namespace ddd::report
