/*
 * Checks the markup that appendBilingualHtml adds for one German text in up to two languages. The
 * helper supplies a buffer that already has content, so each expectation also shows that the
 * function appends and leaves the earlier text alone.
 */
#include "ddd/report/render/Bilingual.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"

namespace {

std::string bilingual(const std::vector<std::string>& languages, std::string_view german) {
    std::string out = "<p>";
    ddd::report::appendBilingualHtml(out, languages, german);
    return out;
}

TEST(Bilingual, OneLanguageWritesOneSpan) {
    EXPECT_EQ(bilingual({"de"}, "für das Unternehmen"),
              "<p><span lang=\"de\">für das Unternehmen</span>");
    // Without languages nothing is appended, not even the German text.
    EXPECT_EQ(bilingual({}, "für das Unternehmen"), "<p>");
}

TEST(Bilingual, EscapesTextsAndCodes) {
    // The language code lands in an attribute, so its quote must be escaped as well as the text.
    EXPECT_EQ(bilingual({"de", "x\"y"}, "A & B <c>"),
              "<p><span lang=\"de\">A &amp; B &lt;c&gt;</span>"
              "<br><span class=\"t2\" lang=\"x&quot;y\">A &amp; B &lt;c&gt;</span>");
    // A lone FC byte is not valid UTF-8 and comes out as U+FFFD.
    EXPECT_EQ(bilingual({"de"}, "M\xFCller"), "<p><span lang=\"de\">M\xEF\xBF\xBDller</span>");
}

TEST(Bilingual, SecondLanguageAndThreadLanguageKept) {
    // "pl" is none of the languages rendered, so the last check would notice if the call left one
    // of its own behind.
    const ddd::report::LanguageScope scope("pl");
    // A text no table knows comes back in German in every language; only two codes are used.
    EXPECT_EQ(bilingual({"fr", "de", "it"}, "Nicht übersetzt"),
              "<p><span lang=\"fr\">Nicht übersetzt</span>"
              "<br><span class=\"t2\" lang=\"de\">Nicht übersetzt</span>");
    EXPECT_EQ(ddd::report::threadLanguage(), "pl");
}

}  // namespace
