// The period head of the driver CSV sets: an explicit range, a month key with the end of the last
// shift, and the whole period, in the display clock.

#include "ddd/report/text/PeriodTexts.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/tz/Clock.h"
#include "tests/report/render/ReportFixtures.h"

namespace ddd::report {
namespace {

using fixtures::at;

class PeriodAndLastShift : public ::testing::Test {
  protected:
    // Central European time: the instants below are UTC, the texts show local dates and times.
    void SetUp() override { tz::applyClock(tz::resolveClock("local", "DE", std::nullopt)); }
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }

    static ReportModel twoShifts() {
        ReportModel m;
        m.ok = true;
        m.shifts.push_back(fixtures::shift(at(2024, 3, 4, 5), at(2024, 3, 4, 15), 30000));
        // Begins on the last evening of March and ends in April local time (CEST from 31 March).
        m.shifts.push_back(fixtures::shift(at(2024, 3, 31, 19), at(2024, 3, 31, 23, 30), 9000));
        // The card's data begins with a rest two days before the first shift.
        for (const auto& [start, activity] : {std::pair{at(2024, 3, 2, 8), 0u}, {at(2024, 3, 4, 5), 3u},
                                             {at(2024, 3, 31, 19), 3u}})
            m.activities.push_back({start, start + 3600, activity});
        return m;
    }
};

TEST_F(PeriodAndLastShift, WithoutShiftsOrRangeTheWholePeriodHasNoText) {
    const ReportModel empty;
    for (const char* key : {"", "all", "__all__"}) {
        EXPECT_EQ(describePeriodAndLastShift(empty, key, {}), "") << key;
        EXPECT_EQ(describePeriodAndLastShift(empty, key, {100, 100}), "") << key;
    }
    // Only the whole period is empty: a month without shifts still names the month.
    EXPECT_EQ(describePeriodAndLastShift(empty, "2024/02", {}),
              "01. Februar 2024 bis 29. Februar 2024");
}

TEST_F(PeriodAndLastShift, AnExplicitRangeWinsOverTheKey) {
    const ReportModel m = twoShifts();
    // 10 March 00:00 to 20 March 00:00 local time: the range ends on the 19th.
    const DateRange tenDays{at(2024, 3, 9, 23), at(2024, 3, 19, 23)};
    EXPECT_EQ(describePeriodAndLastShift(m, "2024/03", tenDays), "10.03. bis 19.03.2024");
    EXPECT_EQ(describePeriodAndLastShift(m, "", tenDays), "10.03. bis 19.03.2024");
    const DateRange oneDay{at(2024, 3, 9, 23), at(2024, 3, 10, 23)};
    EXPECT_EQ(describePeriodAndLastShift(m, "all", oneDay), "Tag 10.03.2024");
    // A range that is empty or reversed is not in force: the key decides.
    EXPECT_EQ(describePeriodAndLastShift(m, "", {tenDays.to, tenDays.from}),
              describePeriodAndLastShift(m, "", {}));
}

TEST_F(PeriodAndLastShift, KeysWithTheEndOfTheLastShift) {
    const ReportModel m = twoShifts();
    // The last shift ends at 01:30 on 1 April local time, after the March view.
    EXPECT_EQ(describePeriodAndLastShift(m, "2024/03", {}),
              "01. März 2024 bis 31. März 2024 · letzte Schicht endet am 01.04.2024, 01:30");
    EXPECT_EQ(describePeriodAndLastShift(m, "2024/04", {}), "01. April 2024 bis 30. April 2024");
    // The whole period as the analysis states it everywhere: the days of its activity data.
    EXPECT_EQ(describePeriodAndLastShift(m, "", {}), "02.03.2024 \xE2\x80\x93 31.03.2024");
    EXPECT_EQ(describePeriodAndLastShift(m, "", {}), wholePeriodText(m));
    // The same text as the driver document's, for every key.
    for (const char* key : {"", "all", "2024/03", "2024/04", "2024/13", "2024"}) {
        RenderOptions options;
        options.periodKey = key;
        EXPECT_EQ(describePeriodAndLastShift(m, key, {}), lastShiftEndNote(m, options)) << key;
    }
    const LanguageScope english("en");
    EXPECT_EQ(describePeriodAndLastShift(m, "2024/04", {}), "01 April 2024 to 30 April 2024");
}

}  // namespace
}  // namespace ddd::report
