/*
 * Checks the sections on coverage gaps and card events in the driver report. The fixture runs the
 * writers listed in driverReportSections one after the other into one string, and the tests look
 * for exact markup in it. Clock times in that markup depend on the display clock, which is set
 * before each test and put back afterwards.
 */
#include "ddd/report/render/Sections.h"

#include <gtest/gtest.h>

#include "ddd/tz/Clock.h"
#include "tests/report/render/ReportFixtures.h"

namespace ddd::report {
namespace {

using fixtures::at;

class Sections : public ::testing::Test {
  protected:
    // Under UTC the printed hours equal those given to at(); under another clock the expected
    // strings would shift.
    void SetUp() override { tz::applyClock(tz::resolveClock("utc", "", std::nullopt)); }
    // The clock outlives the fixture object, so it returns to the default setting for tests that
    // run later.
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }

    static std::string render(const ReportModel& model, const RenderOptions& options) {
        std::string out;
        for (const SectionWriter section : driverReportSections) section(out, model, options);
        return out;
    }
};

TEST_F(Sections, GapsBeforeEventsWithSpansAndEscapedPlates) {
    ReportModel m = fixtures::driverModel();
    // Begins and ends on one day, so the date is printed once: "08:00 bis 09:30". The gap of the
    // shared model crosses midnight and shows both dates.
    m.coverageGaps.push_back(CoverageGap{at(2026, 3, 12, 8), at(2026, 3, 12, 9, 30), 1});
    CardEventRecord closed;
    closed.eventType = 0x08;
    closed.beginTime = at(2026, 3, 6, 8);
    closed.endTime = at(2026, 3, 6, 9);
    m.mergedCardData.events.push_back(closed);
    const std::string out = render(m, RenderOptions{});
    // Finding the text at position 0 means the output starts with the gaps, so the events can only
    // come after them.
    ASSERT_EQ(
        out.rfind("<div class=\"rp-gap\"><div class=\"rp-sec\">Nicht bewertbare Zeiträume</div>"
                  "<div class=\"hint\">",
                  0),
        0u);
    EXPECT_NE(out.find("<span class=\"w num\">10.03.2026 · 22:00 bis 11.03.2026 · 06:00</span>"
                       "<span class=\"val num\">08:00</span>"),
              std::string::npos);
    EXPECT_NE(out.find("<span class=\"w num\">12.03.2026 · 08:00 bis 09:30</span>"),
              std::string::npos);
    const auto events = out.find("<div class=\"rp-evt\">");
    ASSERT_NE(events, std::string::npos);
    // An unknown end shows the begin alone.
    EXPECT_NE(
        out.find("<span class=\"w num\">05.03.2026 · 08:00</span><span class=\"val\">A&amp;B 1"),
        std::string::npos);
    EXPECT_NE(out.find("06.03.2026 · 08:00 bis 09:00"), std::string::npos);
    EXPECT_TRUE(out.ends_with("</span></div></div>"));
}

TEST_F(Sections, EmptyOrSwitchedOff) {
    ReportModel m = fixtures::driverModel();
    RenderOptions off;
    off.showCoverageGaps = false;
    std::string out = render(m, off);
    EXPECT_EQ(out.find("rp-gap"), std::string::npos);
    // A section that is switched off leaves no empty frame: the events move up to the very start.
    EXPECT_EQ(out.rfind("<div class=\"rp-evt\">", 0), 0u);
    m.coverageGaps.clear();
    m.mergedCardData.events.clear();
    // The model still has shifts and violations, but none of these sections draws on them, so
    // nothing at all is written.
    EXPECT_EQ(render(m, RenderOptions{}), "");
}

}  // namespace
}  // namespace ddd::report
