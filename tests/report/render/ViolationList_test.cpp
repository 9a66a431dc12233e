/*
 * Checks the HTML lines for two kinds of findings: violations with their legal source, drawn by
 * renderViolationRow, and common findings known by a numeric code, drawn by renderViolationList.
 * Both functions append to the string they are given, so the tests clear it between renderings.
 * German is set for each test because the expected words depend on the language.
 */
#include "ddd/report/render/ViolationList.h"

#include <gtest/gtest.h>

#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/render/FindingLimits.h"
#include "ddd/report/text/Languages.h"

namespace ddd::report {
namespace {

// Legal values are in seconds: 32400 is 09:00 and 39600 is 11:00. Searching backwards from
// position 0 makes rfind a test for the start of the text. The most serious level has no warn
// class, while levels 0 to 2 carry it.
TEST(ViolationList, LegalLinesEscapeTextsAndShowValueAgainstLimit) {
    const LanguageScope german("de");
    std::string out;
    renderViolationRow(out, {});
    renderViolationList(out, {});
    EXPECT_EQ(out, "");
    Violation v;
    v.rule = "x.<&>";
    v.instrument = "Act & Co";
    v.article = "Art. 1";
    v.direction = LimitDirection::min;
    v.valNumber = 32400;
    v.limNumber = 39600;
    v.severity = Severity::mostSerious;
    renderViolationRow(out, {v});
    EXPECT_EQ(out.rfind("<div class=\"rp-vline lg\"><span class=\"r\">x.&lt;&amp;&gt;<s>", 0), 0u)
        << out;
    EXPECT_NE(out.find("Act &amp; Co"), std::string::npos);
    EXPECT_NE(out.find("<span class=\"val num\">09:00 / mind. 11:00</span></div>"),
              std::string::npos);
    for (const std::int32_t severity : {0, 1, 2}) {
        out.clear();
        v.severity = severity;
        renderViolationRow(out, {v});
        EXPECT_EQ(out.rfind("<div class=\"rp-vline lg warn\">", 0), 0u) << severity;
    }
}

TEST(ViolationList, CommonLinesByCodeAndLevel) {
    const LanguageScope german("de");
    std::string out;
    renderViolationList(out, {CommonFinding{200814, 0, 3, 2, 3}});
    EXPECT_EQ(out.rfind("<div class=\"rp-vline warn\"><span class=\"c num\">200814</span>", 0), 0u);
    EXPECT_NE(out.find("<s>Warnung</s>"), std::string::npos);
    EXPECT_NE(out.find("<span class=\"val num\">3 / max. 2</span>"), std::string::npos);
    out.clear();
    // Common durations are in minutes, unlike the legal ones: 600 is 10:00 and 660 is 11:00. Code
    // 200814 above is a count, so its 3 and 2 are printed as plain numbers.
    renderViolationList(out, {CommonFinding{200810, 0, 600, 660, 4}});
    EXPECT_EQ(out.rfind("<div class=\"rp-vline\">", 0), 0u);
    EXPECT_NE(out.find("<s>Kritischer Verstoß</s>"), std::string::npos);
    EXPECT_NE(out.find("10:00 / mind. 11:00"), std::string::npos);
    EXPECT_EQ(limitPrefix(1), "mind. ");
    EXPECT_EQ(limitPrefix(7), "max. ");
    EXPECT_TRUE(isMinimumFinding(200818));
    EXPECT_FALSE(isMinimumFinding(200814));
    EXPECT_TRUE(isCountFinding(200814));
}

}  // namespace
}  // namespace ddd::report
