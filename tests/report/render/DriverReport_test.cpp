/*
 * Renders driver card reports from fixture models and searches the resulting HTML for the pieces
 * that must or must not appear. Each scenario changes the RenderOptions or the model: legal or
 * common counting, another language, no data, incomplete sources. The fixture class fixes the
 * clock to UTC around each test, because the expected times are literal text. The last test calls
 * the period and title helpers directly, without rendering a page.
 */
#include "ddd/report/render/DriverReport.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/render/ErrorPage.h"
#include "ddd/tz/Clock.h"
#include "tests/report/render/ReportFixtures.h"
#include "tests/support/HtmlCheck.h"

namespace ddd::report {
namespace {

using fixtures::at;

// The search resumes one character after each hit, so overlapping matches count too.
std::size_t countOf(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The applied clock outlasts a single test, so it is set before each one and put back afterwards.
class DriverReport : public ::testing::Test {
  protected:
    // UTC: the instants of the fixtures are the times shown, and the clock line is written.
    void SetUp() override { tz::applyClock(tz::resolveClock("utc", "", std::nullopt)); }
    // The default setting replaces UTC, so tests that run later in the same process do not inherit
    // it.
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }

    // Options for March 2026, with a creation time of 5 April that appears in the report as
    // "Erstellt am 05.04.2026". Tests that want the whole model start from a plain RenderOptions
    // instead.
    static RenderOptions month(std::string language = "de") {
        RenderOptions o;
        o.periodKey = "2026/03";
        o.language = std::move(language);
        o.generatedAt = at(2026, 4, 5, 10);
        return o;
    }
};

TEST_F(DriverReport, GermanLegalReportHoldsEverySection) {
    const std::string html = renderDriverCardHtml(fixtures::driverModel(), month());
    // The checker returns a description of the problem, so an empty string means that it found
    // none.
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_EQ(threadLanguage(), "de");
    EXPECT_TRUE(has(html, "<html lang=\"de\">"));
    // The month report carries this marker; the reports further down with default options or an
    // explicit range must not.
    EXPECT_TRUE(has(html, "<meta name=\"quorvelin-pdf\" content=\"one-page\">"));
    // The fixture's driver name contains an ampersand and angle brackets, which must reach the
    // title escaped.
    EXPECT_TRUE(has(html, "<title>Bericht: Muster &amp; &lt;Sohn&gt;</title>"));
    EXPECT_TRUE(
        has(html, "Auswertung Fahrerkarte · Prüfung nach VO (EG) 561/2006 und RL 2002/15/EG"));
    EXPECT_TRUE(has(html, "<span class=\"rp-status\"><span class=\"d\"></span>2 Verstöße</span>"));
    EXPECT_TRUE(has(html, "<div class=\"rp-gen\">Erstellt am 05.04.2026</div>"));
    EXPECT_TRUE(has(html, "rp-clock"));
    EXPECT_TRUE(has(html, "<div class=\"v num\">DF&quot;000123</div>"));
    EXPECT_TRUE(has(html, "Deutschland"));
    // The month's period text notes the last shift ending in April.
    EXPECT_TRUE(
        has(html, "01. März 2026 bis 31. März 2026 · letzte Schicht endet am 01.04.2026, 04:00"));
    EXPECT_EQ(countOf(html, "<div class=\"rp-s\">"), 5u);
    EXPECT_TRUE(has(html, "<div class=\"n num cr\">2</div><div class=\"k\">Verstöße</div>"));
    // The total and the average belong together: 14:30 is 870 minutes, and over the two shifts
    // that makes 435, or 07:15.
    EXPECT_TRUE(
        has(html, "<div class=\"n num\">14:30</div><div class=\"k\">Lenkzeit gesamt</div>"));
    EXPECT_TRUE(
        has(html, "<div class=\"n num\">07:15</div><div class=\"k\">Ø Lenkzeit / Schicht</div>"));
    // Shift table: rows, vehicle chip, per-shift counts and the totals row.
    EXPECT_EQ(countOf(html, "<tr><td class=\"l pri\">"), 2u);
    EXPECT_TRUE(has(html, "<td class=\"l pri\">Mo 02.03.2026</td><td>06:00</td><td>17:30</td>"));
    EXPECT_TRUE(has(html, "<span class=\"rp-fc\">B-AB 123</span>"));
    // Each of the two shifts carries one violation, which adds up to the 2 in the status and the
    // summary.
    EXPECT_EQ(countOf(html, "<span class=\"rp-vc\">1</span>"), 2u);
    EXPECT_TRUE(has(html, "<td class=\"l\">Summe (2 Schichten)</td>"));
    // Legal lines: a serious finding is a warning, a very serious one is not; count values.
    EXPECT_EQ(countOf(html, "<div class=\"rp-vline lg"), 2u);
    // The count above leaves the class attribute open, so it takes in lines with and without
    // "warn"; this one asks for the warning itself.
    EXPECT_TRUE(has(html, "<div class=\"rp-vline lg warn\">"));
    // Values read as found against permitted. Durations are written as hours and minutes, while a
    // counted limit, as in the next check, stays a plain number.
    EXPECT_TRUE(has(html, "<span class=\"val num\">10:30 / max. 09:00</span>"));
    EXPECT_TRUE(has(html, "<span class=\"val num\">3 / max. 2</span>"));
    // Sections in order, with escaped registration.
    const auto gap = html.find("<div class=\"rp-gap\">");
    const auto evt = html.find("<div class=\"rp-evt\">");
    // Both must be found before they are compared: npos is the largest value, so a missing events
    // section would otherwise pass as coming after the gaps.
    ASSERT_NE(gap, std::string::npos);
    ASSERT_NE(evt, std::string::npos);
    EXPECT_LT(gap, evt);
    EXPECT_TRUE(has(html, "<span class=\"val\">A&amp;B 1</span>"));
    EXPECT_TRUE(has(html, "10.03.2026 · 22:00 bis 11.03.2026 · 06:00"));
    // The match runs to the closing html tag, which proves that the card number is the last
    // content and that the document was written to its end.
    EXPECT_TRUE(has(
        html, "<span class=\"num\">DF&quot;000123</span></div></div></div>\n</body>\n</html>\n"));
    // The internal-use note was not asked for, so its element must be absent.
    EXPECT_FALSE(has(html, "<div class=\"rp-note\">"));
}

TEST_F(DriverReport, EnglishReportTranslatesTheFixedTexts) {
    RenderOptions options = month("en");
    // With this option set, the lang attribute of the html element is expected to follow the
    // report language.
    options.localizedHtmlLang = true;
    const std::string html = renderDriverCardHtml(fixtures::driverModel(), options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    // The report was rendered in English, yet the thread's language reads "de" afterwards, so one
    // report does not affect the next.
    EXPECT_EQ(threadLanguage(), "de");
    EXPECT_TRUE(has(html, "<html lang=\"en\">"));
    for (const char* text :
         {"Driver card analysis", "2 violations", "Work shifts", "Total driving", "Card number",
          "Issuing country", "Violations found", "Periods that cannot be assessed",
          "Events and faults", "Total (2 shifts)", "01 March 2026 to 31 March 2026"}) {
        EXPECT_TRUE(has(html, text)) << text;
    }
    // A heading left in German would show that a fixed text had missed translation.
    EXPECT_FALSE(has(html, "Arbeitsschichten"));
}

TEST_F(DriverReport, CommonCountingListsTheFindingsAndNoLegalNotes) {
    RenderOptions options = month();
    // The model is the same as in the legal report, but this way of counting finds one violation
    // where the other finds two.
    options.strictCounting = false;
    const std::string html = renderDriverCardHtml(fixtures::driverModel(), options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_TRUE(has(html, "Auswertung Fahrerkarte · Zählweise gängiger Auswerteprogramme"));
    EXPECT_TRUE(has(html, "1 Verstoß</span>"));
    // The quote right after "rp-vline" matters: it excludes the legal lines, whose class goes on
    // with "lg".
    EXPECT_TRUE(has(html, "<div class=\"rp-vline\"><span class=\"c num\">200801</span>"));
    EXPECT_TRUE(has(html, "<s>Kritischer Verstoß</s>"));
    EXPECT_TRUE(has(html, "<span class=\"val num\">10:30 / max. 09:00</span>"));
    EXPECT_FALSE(has(html, "rp-vline lg"));
    EXPECT_FALSE(has(html, "<div class=\"rp-gnote\">"));
}

TEST_F(DriverReport, EmptyStatesAndTheSwissScope) {
    // The model counts as successfully read but holds neither activities nor shifts, which is the
    // case where a missing finding proves nothing.
    ReportModel m;
    m.ok = true;
    m.ruleSet = RuleSet::arv1;
    RenderOptions options;  // whole model, no marker, no creation line
    options.showCoverageGaps = true;
    std::string html = renderDriverCardHtml(m, options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_FALSE(has(html, "content=\"one-page\""));
    EXPECT_FALSE(has(html, "<div class=\"rp-gen\">"));
    // Without any activity data the report never reads as free of violations.
    EXPECT_FALSE(has(html, "Keine Verstöße"));
    EXPECT_TRUE(has(html, "<span class=\"rp-status\"><span class=\"d\"></span>Keine "
                          "Tätigkeitsdaten im Zeitraum gefunden</span>"));
    EXPECT_TRUE(has(html, "<div class=\"rp-none rp-nodata\">Keine Tätigkeitsdaten im Zeitraum "
                          "gefunden</div>"));
    EXPECT_TRUE(has(html, "<div class=\"rp-none\">Keine Arbeitsschichten im Zeitraum</div>"));
    {
        // The copy gains a single activity span of one hour. That is enough data for the absence
        // of findings to count as a clean result, so the status turns from the no-data text to the
        // "ok" class.
        ReportModel rested = m;
        ActivitySpan rest;
        rest.start = 1700000000;
        rest.end = rest.start + 3600;
        rested.activities = {rest};
        const std::string clean = renderDriverCardHtml(rested, options);
        EXPECT_TRUE(has(clean, "<span class=\"rp-status ok\"><span class=\"d\"></span>Keine "
                               "Verstöße</span>"));
        EXPECT_TRUE(
            has(clean, "<div class=\"rp-none\">Keine Verstöße im Zeitraum festgestellt</div>"));
    }
    EXPECT_TRUE(has(html, "Geprüft nach ARV 1: Lenkzeit (Art. 5 Abs. 1 bis 3)"));
    // The three bytes are an en dash in UTF-8.
    EXPECT_TRUE(has(html, "<div class=\"v\">\xE2\x80\x93</div>"));  // empty name and period
    EXPECT_FALSE(has(html, "<div class=\"rp-gap\">"));
    EXPECT_FALSE(has(html, "<div class=\"rp-evt\">"));
    // Without shifts the table is left out altogether instead of being shown with no rows.
    EXPECT_FALSE(has(html, "<table"));

    // Gaps present but switched off; an explicit range adds the day note; the internal note.
    ReportModel d = fixtures::driverModel();
    // Starting from fresh options drops the setting made above. The fixture model does hold a gap,
    // as the first test shows, so its absence here comes from the switch alone.
    options = RenderOptions{};
    options.showCoverageGaps = false;
    options.internalUseNote = true;
    // The range is given without a period key, which is why the one-page marker is expected to be
    // missing again.
    options.rangeFrom = at(2026, 3, 1);
    options.rangeTo = at(2026, 3, 8);
    html = renderDriverCardHtml(d, options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_FALSE(has(html, "<div class=\"rp-gap\">"));
    EXPECT_FALSE(has(html, "content=\"one-page\""));
    EXPECT_TRUE(has(html, "Ein Verstoß steht bei dem Tag"));
    // The style rule and the element are checked separately, since one without the other would
    // give an unstyled note or a rule with no use.
    EXPECT_TRUE(has(html, ".rp-note{color:var(--m);font-size:11px;margin-top:28px}\n"));
    EXPECT_TRUE(has(html, "<div class=\"rp-note\">Unterstützender Hinweis"));
}

// A period without findings is green only when the analysis is whole: a download that lacks what
// the analysis reads turns the title and the list amber with words that say so; one that lacks
// only what the analysis does not read leaves the result clean.
TEST_F(DriverReport, NoFindingsOfAnIncompleteAnalysisAreNotClean) {
    ReportModel m;
    m.ok = true;
    ActivitySpan rest;
    rest.start = 1700000000;
    rest.end = rest.start + 3600;
    m.activities = {rest};
    // The two sources differ in their first flag and in the block they name as missing. Alone,
    // this one keeps the result clean; the next one does not.
    SourceFile withoutUsage{"Berg.ddd", SourceState::used, true, false, {"EF 0x0507 (Gen1)"}};
    SourceFile withoutActivities{"Berg neu.ddd", SourceState::used, false, false, {"EF 0x0504 (Gen1)"}};
    // Each row gives the sources, the unreadable file names and whether the result may look clean.
    // The third row mixes a harmless source with a harmful one: a single harmful one is enough to
    // turn the result amber.
    const struct {
        std::vector<SourceFile> sources;
        std::vector<std::string> unreadable;
        bool clean;
    } cases[] = {
        {{}, {}, true},
        {{withoutUsage}, {}, true},
        {{withoutUsage, withoutActivities}, {}, false},
        {{unusedSource("halb.ddd", SourceState::cut)}, {}, false},
        {{}, {"kurz.ddd"}, false},
    };
    // Both lists are overwritten in every round, so nothing carries over from the previous row,
    // and the activity span stays the same throughout.
    for (const auto& c : cases) {
        m.sources = c.sources;
        m.unreadableFiles = c.unreadable;
        const std::string html = renderDriverCardHtml(m, RenderOptions{});
        EXPECT_EQ(testing::htmlProblem(html), "");
        // The label names the row in a failure message: "2/0" stands for two sources and no
        // unreadable file.
        const std::string label = std::to_string(c.sources.size()) + "/" + std::to_string(c.unreadable.size());
        // Comparing with the flag tests both directions: the green texts must appear in clean rows
        // and be absent from the others, and the amber ones the reverse.
        EXPECT_EQ(has(html, "<span class=\"rp-status ok\"><span class=\"d\"></span>Keine Verstöße</span>"),
                  c.clean) << label;
        EXPECT_EQ(has(html, "<div class=\"rp-none\">Keine Verstöße im Zeitraum festgestellt</div>"), c.clean)
            << label;
        EXPECT_EQ(has(html, "<span class=\"rp-status rp-partial\"><span class=\"d\"></span>Keine Verstöße "
                            "gefunden – die Auswertung ist möglicherweise unvollständig</span>"),
                  !c.clean) << label;
        EXPECT_EQ(has(html, "<div class=\"rp-none rp-partial\">Keine Verstöße gefunden – die Auswertung ist "
                            "möglicherweise unvollständig</div>"),
                  !c.clean) << label;
        // The gap stays named where it is.
        EXPECT_EQ(has(html, "Die Auswertung ist möglicherweise unvollständig</div>"), !c.clean) << label;
    }
    // In another language the same warning, translated.
    m.sources = {unusedSource("halb.ddd", SourceState::cut)};
    RenderOptions english;
    english.language = "en";
    const std::string html = renderDriverCardHtml(m, english);
    EXPECT_TRUE(has(html, "No violations found – the analysis may be incomplete"));
    // The words alone are not enough; the green class must be gone too, or the warning would still
    // look like a clean result.
    EXPECT_FALSE(has(html, "rp-status ok"));
}

TEST_F(DriverReport, PeriodTextsOfKeys) {
    ReportModel m;
    RenderOptions o;
    // With neither a period key nor activity data there is nothing to state, so an en dash stands
    // in.
    EXPECT_EQ(lastShiftEndNote(m, o), "\xE2\x80\x93");
    // The month's last day follows the leap year: 29 February in 2024, 28 in 2023.
    o.periodKey = "2024/02";
    EXPECT_EQ(lastShiftEndNote(m, o), "01. Februar 2024 bis 29. Februar 2024");
    o.periodKey = "2023/02";
    EXPECT_EQ(lastShiftEndNote(m, o), "01. Februar 2023 bis 28. Februar 2023");
    // Month 13 has no first or last day, so the key is returned unchanged.
    o.periodKey = "2024/13";
    EXPECT_EQ(lastShiftEndNote(m, o), "2024/13");
    // The shift ends at 09:00 on 1 March 2024, and the year key below is followed by exactly that
    // time.
    m.shifts.push_back(fixtures::shift(at(2024, 3, 1, 6), at(2024, 3, 1, 9), 0));
    o.periodKey = "2024";
    EXPECT_EQ(lastShiftEndNote(m, o), "2024 · letzte Schicht endet am 01.03.2024, 09:00");
    o.periodKey = "all";
    // The whole period is that of the activity data; a shift without any states none.
    EXPECT_EQ(lastShiftEndNote(m, o), "\xE2\x80\x93");
    // The activity begins and ends on one day, so the period shrinks to a single date. No shift
    // note follows, although the shift is still in the model.
    m.activities.push_back({at(2024, 3, 1, 6), at(2024, 3, 1, 9), 3});
    EXPECT_EQ(lastShiftEndNote(m, o), "01.03.2024");
    EXPECT_EQ(driverReportTitle(RuleSet::arv2, true),
              "Auswertung Fahrerkarte · Prüfung nach ARV 2 (Schweiz)");
}

}  // namespace
}  // namespace ddd::report
