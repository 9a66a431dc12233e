/*
 * Checks the building blocks that the HTML documents share: escaping, the document head, identity
 * rows, summary tiles, the drawn mark and the style sheet. The writing functions append to a
 * string that the caller owns, so one test can call several in a row and compare the joined result
 * as a whole. Row and tile labels are handed over as German texts and looked up in the current
 * language, which LanguageScope sets for a test.
 */
#include "ddd/report/render/Html.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/render/StyleSheet.h"

namespace ddd::report {
namespace {

TEST(HtmlEscape, EscapesTheFourCharactersAndKeepsTheRest) {
    EXPECT_EQ(htmlEscaped("<>&\""), "&lt;&gt;&amp;&quot;");
    // An apostrophe stays raw, so escaped text fits only into attribute values that stand in
    // double quotes.
    EXPECT_EQ(htmlEscaped("O'Brien Müller {1}"), "O'Brien Müller {1}");
    EXPECT_EQ(htmlEscaped(""), "");
    // Bytes that are no UTF-8 become U+FFFD, one per byte.
    EXPECT_EQ(htmlEscaped("a\xC3(\xFF"), "a\xEF\xBF\xBD(\xEF\xBF\xBD");
    // The "x" already in the string must survive: htmlEscape appends to its target and does not
    // replace it.
    std::string document = "x";
    htmlEscape(document, "&");
    EXPECT_EQ(document, "x&amp;");
}

// With localizedHtmlLang off the attribute is "de" whatever the language says. With it on, the
// spelling is normalised ("FR" gives "fr", "de-ch" gives "de-CH"), and a language without a table
// falls back to "de". The last case would close the attribute if it were copied into the head as
// it came.
TEST(HtmlHead, LangAttributeFromTheTableLanguageOnlyWhenAskedFor) {
    struct Case {
        const char* language;
        bool localized;
        const char* lang;
    } cases[] = {{"FR", true, "fr"},  {"uk", true, "de"},       {"de", true, "de"},
                 {"fr", false, "de"}, {"de-ch", true, "de-CH"}, {"\"><x", true, "de"}};
    for (const Case& c : cases) {
        RenderOptions options;
        options.language = c.language;
        options.localizedHtmlLang = c.localized;
        std::string document;
        writeHtmlHead(document, options);
        EXPECT_EQ(document, "<!doctype html>\n<html lang=\"" + std::string(c.lang) +
                                "\">\n<head>\n<meta charset=\"utf-8\">\n")
            << c.language;
    }
}

TEST(HtmlPieces, IdentityRowAndSummaryTile) {
    const LanguageScope english("en");
    std::string document;
    appendIdentityRow(document, "Fahrer", "A<B", false);
    // An empty value prints an en dash, so the row never looks unfinished; the last argument adds
    // the class "num" to the value.
    appendIdentityRow(document, "Kartennummer", "", true);
    EXPECT_EQ(document,
              "<div class=\"rp-f\"><div class=\"l\">Driver</div><div class=\"v\">A&lt;B</div></div>"
              "<div class=\"rp-f\"><div class=\"l\">Card number</div>"
              "<div class=\"v num\">\xE2\x80\x93</div></div>");
    document.clear();
    appendSummaryTile(document, "12:30", "Lenkzeit gesamt", false);
    // Here the last argument means something else than in a row: the number has "num" in both
    // tiles, and true adds "cr".
    appendSummaryTile(document, "3", "Verstöße", true);
    EXPECT_EQ(document,
              "<div class=\"rp-s\"><div class=\"n num\">12:30</div>"
              "<div class=\"k\">Total driving</div></div>"
              "<div class=\"rp-s\"><div class=\"n num cr\">3</div>"
              "<div class=\"k\">violations</div></div>");
}

TEST(HtmlPieces, TranslatedLabelsAreEscaped) {
    // A label that no table knows comes back as it is; its markup characters must not reach the
    // document raw, whatever a table may hold one day.
    std::string document;
    appendIdentityRow(document, "Fahrer <A&B>", "x", false);
    appendSummaryTile(document, "1", "Verstöße \"&\"", false);
    EXPECT_EQ(document,
              "<div class=\"rp-f\"><div class=\"l\">Fahrer &lt;A&amp;B&gt;</div>"
              "<div class=\"v\">x</div></div>"
              "<div class=\"rp-s\"><div class=\"n num\">1</div>"
              "<div class=\"k\">Verstöße &quot;&amp;&quot;</div></div>");
}

TEST(HtmlPieces, MarkAndStyleSheetAreSelfContained) {
    const std::string_view mark = reportMarkSvg();
    constexpr std::string_view start =
        "<svg class=\"rp-mk\" viewBox=\"89 294 1085 655\" aria-hidden=\"true\">";
    EXPECT_EQ(mark.substr(0, start.size()), start);
    EXPECT_TRUE(mark.ends_with("</svg>"));
    std::size_t paths = 0;
    // Each search starts one character behind the last hit; without the + 1 it would find the same
    // path forever.
    for (std::size_t at = mark.find("<path"); at != std::string_view::npos;
         at = mark.find("<path", at + 1)) {
        ++paths;
    }
    EXPECT_EQ(paths, 7u);
    const std::string_view css = driverReportCss();
    EXPECT_EQ(css.front(), '\n');
    EXPECT_EQ(css.back(), '\n');
    // A page rule, an outside address or an import would tie the sheet to something beyond the
    // document it is embedded in.
    EXPECT_EQ(css.find("@page"), std::string_view::npos);
    EXPECT_EQ(css.find("url("), std::string_view::npos);
    EXPECT_EQ(css.find("@import"), std::string_view::npos);
    // Debian prints Liberation Sans: it comes before the system font (DejaVu there).
    const std::size_t liberation = css.find("\"Liberation Sans\"");
    ASSERT_NE(liberation, std::string_view::npos);
    EXPECT_LT(liberation, css.find("system-ui"));
    EXPECT_LT(liberation, css.find("\"DejaVu Sans\""));
    // The closing brace fixes the end of the font list: nothing may follow the generic sans-serif.
    EXPECT_NE(css.find("\"DejaVu Sans\",sans-serif}"), std::string_view::npos);
    EXPECT_NE(css.find("@media print{"), std::string_view::npos);
}

}  // namespace
}  // namespace ddd::report
