/*
 * Checks the text edits that prepare a report's HTML for printing. Settings travel inside the
 * document as meta elements: one set of functions writes them, another reads them back, and the
 * print style is built from the width found there. The edits work on the plain text without an
 * HTML parser, so the cases pin down exactly which spellings count. Running headers and footers
 * become templates that the print engine fills with page numbers.
 */
#include "ddd/report/print/PdfPage.h"

#include <gtest/gtest.h>

namespace ddd::report {
namespace {

std::string widthMeta(const std::string& content) {
    return "<head><meta name=\"quorvelin-pdf-width\" content=\"" + content + "\"></head>";
}

TEST(PdfPage, ReadsOnlyTheFirstWellFormedWidthMeta) {
    // A number of up to six digits is read and then held between 638 and 1020, so 0 gives 638 and
    // 99999 gives 1020. Seven digits, a sign, a unit or a missing end give the default 728
    // instead. The first meta decides even when it is malformed: the 900 after it is not tried.
    struct Case {
        std::string html;
        std::int32_t width;
    } cases[] = {
        {widthMeta("800"), 800},
        {widthMeta("000800"), 800},
        {widthMeta("0"), 638},
        {widthMeta("99999"), 1020},
        {widthMeta("1234567"), 728},
        {widthMeta("800px"), 728},
        {widthMeta(""), 728},
        {widthMeta("-800"), 728},
        {"", 728},
        {widthMeta("bad") + widthMeta("900"), 728},
        {"<meta name=\"quorvelin-pdf-width\" content=\"800", 728},
        {"<META name=\"quorvelin-pdf-width\" content=\"800\">", 728},
        {pdfWidthMeta(748), 748},
    };
    for (const auto& c : cases) EXPECT_EQ(readPdfWidth(c.html), c.width) << c.html;
    EXPECT_EQ(pdfWidthMeta(748), "<meta name=\"quorvelin-pdf-width\" content=\"748\">");
    // The writer puts down the number as it is; range and sign are the reader's concern, which
    // answers 728 for a negative width.
    EXPECT_EQ(pdfWidthMeta(-5), "<meta name=\"quorvelin-pdf-width\" content=\"-5\">");
}

TEST(PdfPage, RecognisesOnlyTheExactOnePageMetaAndFontFace) {
    EXPECT_TRUE(isOnePagePdf("<head><meta name=\"quorvelin-pdf\" content=\"one-page\"></head>"));
    // These spellings mean the same to a browser, but the check compares the exact text, so
    // whatever writes the meta must keep to this form.
    for (const char* other : {"<meta name=\"quorvelin-pdf\" content=\"one-page\"/>",
                              "<meta  name=\"quorvelin-pdf\" content=\"one-page\">",
                              "<meta name='quorvelin-pdf' content='one-page'>",
                              "<META NAME=\"quorvelin-pdf\" CONTENT=\"one-page\">", ""})
        EXPECT_FALSE(isOnePagePdf(other)) << other;
    EXPECT_TRUE(hasFontFace("<style>@font-face{font-family:x}</style>"));
    EXPECT_FALSE(hasFontFace("@font-fac"));
    EXPECT_FALSE(hasFontFace("@FONT-FACE"));
}

TEST(PdfPage, PrintStyleIsTheFixedElement) {
    // The width is only the fallback of the custom property --quorvelin-pdf-w: once that property
    // is set on the page, its value wins over the 748px written here.
    EXPECT_EQ(printCss(748),
              "<style id=\"quorvelin-pdf-print\">@media print{html{--quorvelin-pdf-pad:0px}"
              "html,body{margin:0!important;padding:0!important;background:#fff!important}"
              "body{width:var(--quorvelin-pdf-w,748px)!important;min-width:0!important;max-width:none!important}"
              "*{-webkit-print-color-adjust:exact!important;print-color-adjust:exact!important}}</style>");
}

TEST(PdfPage, PrintStyleGoesBeforeTheBodyTag) {
    const std::string s = printCss(728);
    // The tag name is matched in any case but must end there, so tbody and bodyx are passed over.
    // Without a complete body tag the style goes to the end. A document that already has the style
    // element is returned unchanged, so a second pass adds nothing.
    struct Case {
        std::string html;
        std::string want;
    } cases[] = {
        {"<head></head><BoDy class=x><p>", "<head></head>" + s + "<BoDy class=x><p>"},
        {"<body>", s + "<body>"},
        {"<body\n>", s + "<body\n>"},
        {"<tbody><bodyx><body/>", "<tbody><bodyx>" + s + "<body/>"},
        {"<p>no body", "<p>no body" + s},
        {"", s},
        {"<body", "<body" + s},
        {widthMeta("900") + "<body>", widthMeta("900") + printCss(900) + "<body>"},
        {"<style id=\"quorvelin-pdf-print\"></style><p>", "<style id=\"quorvelin-pdf-print\"></style><p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(insertBeforeBody(c.html), c.want) << c.html;
}

TEST(PdfPage, ARunningFooterLeavesOutTheDocumentsOwnClosingFooter) {
    const std::string footer = runningTextMetas({"Fahrer", "Seite {n} von {m}", "QUORVELIN DDD"});
    // The closing footer's style is added only when a running footer is set; otherwise that text
    // would stand on the last sheet twice.
    EXPECT_EQ(insertBeforeBody(footer + "<body>"), footer + printCss(728) + closingFooterCss() + "<body>");
    const std::string headerOnly = runningTextMetas({"Fahrer", "Seite {n} von {m}", ""});
    EXPECT_EQ(insertBeforeBody(headerOnly + "<body>"), headerOnly + printCss(728) + "<body>");
}

// The running texts read back as written; a report's header and page label go to the top of the
// sheet, a letter's to its foot beside its footer, the top left blank (an empty template would be
// the engine's own date and title). Every "{n}" and "{m}" of the label becomes the engine's page
// number and count, a driver called "{n}" stays "{n}", and markup is text.
TEST(PdfPage, RunningTextsGoToTheTopOrTheFootAndOnlyTheLabelIsFilled) {
    const std::string number = "<span class=\"pageNumber\"></span>";
    const std::string count = "<span class=\"totalPages\"></span>";
    const RunningTexts report{"A <b> · {n}", "Seite {n} von {m}", "QUORVELIN DDD"};
    // The label names {n} and {m} twice, so replacing only the first of each would fail. The last
    // field, true, puts the texts at the foot.
    const RunningTexts letter{"{n} & Co · DF1", "Seite {n} von {m} · Strona {n} z {m}", "", true};
    for (const RunningTexts& texts : {report, letter}) {
        const RunningTexts back = readRunningTexts(runningTextMetas(texts) + "<body>");
        EXPECT_EQ(back.header, texts.header);
        EXPECT_EQ(back.pages, texts.pages);
        EXPECT_EQ(back.footer, texts.footer);
        EXPECT_EQ(back.atFoot, texts.atFoot);
    }
    const std::string reportHead = runningHeaderTemplate(report);
    EXPECT_NE(reportHead.find("<span>A &lt;b&gt; · {n}</span><span>Seite " + number + " von " + count + "</span>"),
              std::string::npos) << reportHead;
    EXPECT_NE(runningFooterTemplate(report).find("<span>QUORVELIN DDD</span></div>"), std::string::npos);

    const std::string letterHead = runningHeaderTemplate(letter);
    EXPECT_NE(letterHead.find("><span></span></div>"), std::string::npos) << letterHead;
    EXPECT_EQ(letterHead.find("DF1"), std::string::npos) << letterHead;
    const std::string letterFoot = runningFooterTemplate(letter);
    EXPECT_NE(letterFoot.find("><span>{n} &amp; Co · DF1</span><span>Seite " + number + " von " + count + " · Strona " +
                              number + " z " + count + "</span></div>"),
              std::string::npos) << letterFoot;
    // A letter names no footer, so its own closing line stays in print.
    const std::string metas = runningTextMetas(letter);
    EXPECT_EQ(insertBeforeBody(metas + "<body>"), metas + printCss(728) + "<body>");
}

TEST(PdfPage, PolicyMetaFollowsTheDoctype) {
    const std::string csp =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:; font-src data:; base-uri 'none'; form-action 'none'\">";
    ASSERT_EQ(csp.size(), 167u);
    // The policy goes after a complete doctype, even behind a byte order mark and blanks, because
    // an element before the doctype would put the browser into quirks mode. With no doctype, or an
    // unfinished one, it goes to the very front.
    struct Case {
        std::string html;
        std::string want;
    } cases[] = {
        {"\xEF\xBB\xBF  <!DOCTYPE html><p>", "\xEF\xBB\xBF  <!DOCTYPE html>" + csp + "<p>"},
        {"<html><p>", csp + "<html><p>"},
        {"<!doctype html", csp + "<!doctype html"},
        {" \n", csp + " \n"},
        {"", csp},
    };
    for (const auto& c : cases) EXPECT_EQ(insertCspMeta(c.html), c.want) << c.html;
    // The policy comes before the print style, which it permits through 'unsafe-inline'; a policy
    // in a meta element governs only what follows it. The flag decides on the policy alone: the
    // print style is added either way.
    EXPECT_EQ(preparePdfHtml("<!doctype html><body>", true),
              "<!doctype html>" + csp + printCss(728) + "<body>");
    EXPECT_EQ(preparePdfHtml("<!doctype html><body>", false), "<!doctype html>" + printCss(728) + "<body>");
}

}  // namespace
}  // namespace ddd::report
