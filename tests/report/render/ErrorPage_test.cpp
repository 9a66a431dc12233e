/*
 * Checks the page that renderErrorHtml builds when a report could not be made. Each test fills a
 * ReportModel by hand, renders it to one string and looks for exact pieces of markup in it. The
 * first test also runs htmlProblem, which answers with an empty string for a well-formed page. The
 * searches work on plain text, so a renamed class or a new attribute order fails them even if the
 * page looks the same.
 */
#include "ddd/report/render/ErrorPage.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "tests/support/HtmlCheck.h"

namespace ddd::report {
namespace {

// Goes on from pos + 1, not from behind the match, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t errorPageCountOf(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

bool errorPageHas(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(ErrorPage, FailedModelWithAndWithoutIdentity) {
    ReportModel m;
    m.ok = false;
    m.error = "no readable card files <x>";
    m.card = "C1";
    RenderOptions options;
    options.periodKey = "2026/03";
    const std::string html = renderErrorHtml(m, options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_FALSE(errorPageHas(html, "quorvelin-pdf"));
    EXPECT_FALSE(errorPageHas(html, "<div class=\"rp-gen\">"));
    EXPECT_TRUE(errorPageHas(html, "<div class=\"rp-err\">"));
    EXPECT_TRUE(errorPageHas(html, "<s>no readable card files &lt;x&gt;</s>"));
    // The model has no driver name, so the two rows stand for the card and the period key.
    EXPECT_EQ(errorPageCountOf(html, "<div class=\"rp-f\">"), 2u);
    m.card.clear();
    m.error.clear();
    const std::string bare = renderErrorHtml(m, RenderOptions{});
    EXPECT_EQ(testing::htmlProblem(bare), "");
    EXPECT_FALSE(errorPageHas(bare, "<div class=\"rp-who\">"));
    // The closing tag right behind the sentence shows that an empty error adds nothing after the
    // fallback text.
    EXPECT_TRUE(errorPageHas(bare, "Diese Fahrerkarte konnte nicht ausgewertet werden.</div>"));
}

// The refusal is shown in the report's language; a cut file keeps its numbers, and a text
// that is no refusal stays as it came.
TEST(ErrorPage, TheRefusalIsInTheReportLanguage) {
    struct Row {
        const char* language;
        const char* error;
        const char* shown;
    };
    // The fourth row has "x" where the number belongs, so it is not taken as a known refusal and
    // stays German under "en".
    const Row rows[] = {
        {"en", "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 500.",
         "The file is cut off: a part is missing from byte 500 on."},
        {"pl", "Die Datei ist leer.", "Plik jest pusty."},
        {"de", "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 500.",
         "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte 500."},
        {"en", "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte x.",
         "Die Datei ist abgeschnitten: ein Teil fehlt ab Byte x."},
        {"en", "Unbekanntes Regelwerk.", "Unknown rule set."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.error);
        ReportModel m;
        m.error = row.error;
        // The options below are default ones, so the language comes from this object alone; it has
        // to exist before the page is rendered.
        const LanguageScope language(row.language);
        const std::string html = renderErrorHtml(m, RenderOptions{});
        EXPECT_TRUE(has(html, std::string("<s>") + row.shown + "</s>")) << html;
    }
}

}  // namespace
}  // namespace ddd::report
