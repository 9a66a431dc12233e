#include "ddd/report/render/ErrorPage.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "tests/support/HtmlCheck.h"

namespace ddd::report {
namespace {

std::size_t countOf(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

bool has(const std::string& text, std::string_view part) {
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
    EXPECT_FALSE(has(html, "quorvelin-pdf"));
    EXPECT_FALSE(has(html, "<div class=\"rp-gen\">"));
    EXPECT_TRUE(has(html, "<div class=\"rp-err\">"));
    EXPECT_TRUE(has(html, "<s>no readable card files &lt;x&gt;</s>"));
    EXPECT_EQ(countOf(html, "<div class=\"rp-f\">"), 2u);
    m.card.clear();
    m.error.clear();
    const std::string bare = renderErrorHtml(m, RenderOptions{});
    EXPECT_EQ(testing::htmlProblem(bare), "");
    EXPECT_FALSE(has(bare, "<div class=\"rp-who\">"));
    EXPECT_TRUE(has(bare, "Diese Fahrerkarte konnte nicht ausgewertet werden.</div>"));
}

// The refusal is shown in the report's language; a cut file keeps its numbers, and a text
// that is no refusal stays as it came.
TEST(ErrorPage, TheRefusalIsInTheReportLanguage) {
    struct Row {
        const char* language;
        const char* error;
        const char* shown;
    };
    const Row rows[] = {
        {"en", "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach 500 von 900 Bytes.",
         "The driver card file is incomplete: it ends after 500 of 900 bytes."},
        {"pl", "Die Datei ist leer.", "Plik jest pusty."},
        {"de", "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach 500 von 900 Bytes.",
         "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach 500 von 900 Bytes."},
        {"en", "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach x von 900 Bytes.",
         "Die Fahrerkarten-Datei ist unvollständig: Sie endet nach x von 900 Bytes."},
        {"en", "Unbekanntes Regelwerk.", "Unknown rule set."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.error);
        ReportModel m;
        m.error = row.error;
        const LanguageScope language(row.language);
        const std::string html = renderErrorHtml(m, RenderOptions{});
        EXPECT_TRUE(has(html, std::string("<s>") + row.shown + "</s>")) << html;
    }
}

}  // namespace
}  // namespace ddd::report
