// Vehicle-unit days read at query time: which download serves a day, and how daily records
// become activity rows of a window.
#include <gtest/gtest.h>

#include "ddd/finder/DriverIndex.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::int64_t kDayNumber = 19884;  // 2024-06-10
constexpr std::int64_t kVehicleDaysDay = kDayNumber * 86400;

// Writes a first-generation vehicle-unit download whose one day holds a single activity word, and
// returns its path. That string is also the file's key in the coverage cache, so the cases can
// compare it with the chosen file.
std::string dayFile(const TempDir& dir, const std::string& name, std::uint16_t activityWord) {
    VuSpec spec;
    spec.vin = "VIN1";
    spec.currentTime = static_cast<std::uint32_t>(kVehicleDaysDay + 3 * 86400);
    VuDaySpec day;
    day.date = static_cast<std::uint32_t>(kVehicleDaysDay);
    day.activityWords = {activityWord};
    spec.days = {day};
    return dir.write(name, text(writeVuGen1(spec))).native();
}

// Coverage of the one test day, as if the file had already been scanned. The run starts and ends
// on the same day number, so both ends belong to it, and the cases differ just in download time
// and mixed identity.
detail::DayCoverage coverage(std::int64_t downloadTime, bool mixed = false) {
    detail::DayCoverage c;
    c.ok = true;
    c.dayRuns = {{kDayNumber, kDayNumber}};
    c.lastDay = kDayNumber;
    c.downloadTime = downloadTime;
    c.mixedIdentity = mixed;
    return c;
}

TEST(VehicleDays, TheBestDownloadServesEachDay) {
    TempDir dir;
    const std::string a = dayFile(dir, "a.ddd", changeWord(0, 0));
    const std::string b = dayFile(dir, "b.ddd", changeWord(0, 3));
    struct Case {
        detail::DayCoverage first, second;
        std::string main;
        std::string chosen;
    };
    // A day counts as complete once the download time reaches its end: with +3600 the data stops
    // at 01:00, while +86400, exactly the next midnight, is already enough.
    const Case cases[] = {
        {coverage(kVehicleDaysDay + 3600), coverage(kVehicleDaysDay + 86400), "",
         b},  // only b covers the day completely
        {coverage(kVehicleDaysDay + 86400), coverage(kVehicleDaysDay + 90000), "",
         a},  // the first complete one
        {coverage(kVehicleDaysDay + 3600), coverage(kVehicleDaysDay + 7200), "",
         b},  // neither: the later download
        {coverage(kVehicleDaysDay + 3600), coverage(kVehicleDaysDay + 3600), "",
         a},  // equal: the earlier in the list
        {coverage(0), coverage(kVehicleDaysDay + 3600), "",
         b},  // the last day stays partly covered
        {coverage(kVehicleDaysDay + 86400, true), coverage(kVehicleDaysDay + 3600), "",
         b},  // mixed identity: passed over
        {coverage(kVehicleDaysDay + 86400, true), coverage(kVehicleDaysDay + 3600), a,
         a},  // unless it is the trip's own
    };
    for (const Case& c : cases) {
        // A fresh cache for each case, filled beforehand so that the choice rests on these
        // entries. The files themselves carry a time three days later, by which both would cover
        // the day fully and the first case would choose a.
        auto cache = std::make_shared<detail::DayCache>();
        cache->coverage[a] = c.first;
        cache->coverage[b] = c.second;
        // The second day asked for lies in neither file's run, so it yields no entry, and just the
        // download that serves a day is kept.
        const VehicleDays days = readVehicleDays(cache, {a, b}, c.main, {kDayNumber, kDayNumber + 1});
        ASSERT_EQ(days.days.size(), 1u);
        EXPECT_EQ(days.days[0].file, c.chosen);
        EXPECT_EQ(days.days[0].day, kDayNumber);
        EXPECT_EQ(days.downloads.size(), 1u);
    }
    // Without a cache the result is empty, even though files are given.
    EXPECT_TRUE(readVehicleDays(nullptr, {a, b}, "", {}).downloads.empty());
}

TEST(VehicleDays, AtMost512FilesAreConsidered) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 512; ++i) files.push_back(dir.path().native() + "/missing" + std::to_string(i));
    files.push_back(dayFile(dir, "real.ddd", changeWord(0, 3)));
    auto cache = std::make_shared<detail::DayCache>();
    // The real file is the 513th, one past the limit, so its day is not found. The 512 unreadable
    // ones still get a coverage entry each, marked as not ok.
    EXPECT_TRUE(readVehicleDays(cache, files, "", {kDayNumber}).days.empty());
    EXPECT_EQ(cache->coverage.size(), 512u);
    EXPECT_FALSE(cache->coverage.begin()->second.ok);
}

ddd::VuDayRecord record(std::int64_t dayStart, std::vector<ddd::VuActivityChange> changes) {
    ddd::VuDayRecord r;
    r.day = dayStart;
    r.activityChanges = std::move(changes);
    return r;
}

// Takes the activity before the slot, while the record's own order is minute, slot, activity.
ddd::VuActivityChange change(std::uint16_t minute, std::uint8_t activity, std::uint8_t slot = 0, bool card = true) {
    return ddd::VuActivityChange{minute, slot, activity, 0, static_cast<std::uint8_t>(card ? 1 : 0)};
}

TEST(VehicleDays, DayRows) {
    // The changes come unsorted and the day 77 seconds late, which is cut back to midnight. Of the
    // two slot 0 changes at minute 480 the later in the list wins, giving activity 2 from 08:00 to
    // 10:00, then activity 0 to midnight. Slot 1 runs through the whole day, as its change at
    // minute 1440 opens no row.
    const auto rows = dayActivityRows(record(
        kVehicleDaysDay + 77,
        {change(600, 0), change(480, 3), change(480, 2), change(0, 1, 1), change(1440, 3, 1)}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].start, kVehicleDaysDay + 480 * 60);
    EXPECT_EQ(rows[0].activity, 2);
    EXPECT_EQ(rows[0].end, kVehicleDaysDay + 600 * 60);
    EXPECT_EQ(rows[1].end, kVehicleDaysDay + 86400);
    EXPECT_EQ(rows[2].slot, 1);
    EXPECT_EQ(rows[2].end, kVehicleDaysDay + 1440 * 60);
}

TEST(VehicleDays, WindowRowsJoinAcrossMidnightAndStopAtTheDataEnd) {
    const ddd::VuDayRecord first = record(kVehicleDaysDay, {change(0, 0), change(1320, 3)});
    const ddd::VuDayRecord same = record(kVehicleDaysDay + 86400, {change(0, 3), change(60, 0)});
    const ddd::VuDayRecord other =
        record(kVehicleDaysDay + 86400, {change(0, 3, 0, false), change(60, 0)});
    // Records may come out of order and with a null among them. The activity 3 from 22:00 and the
    // one at the next midnight become one row ending at 01:00, so the rows are 01:00-22:00,
    // 22:00-01:00 and 01:00-02:00.
    const auto joined = windowActivityRows({{&same, 0}, {nullptr, 0}, {&first, 0}},
                                           kVehicleDaysDay + 3600, kVehicleDaysDay + 86400 + 7200);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0].start, kVehicleDaysDay + 3600);  // cut to the window
    EXPECT_EQ(joined[1].start, kVehicleDaysDay + 1320 * 60);
    EXPECT_EQ(joined[1].end, kVehicleDaysDay + 86400 + 3600);
    // The card state differs at midnight, so activity 3 stays split there: two rows on each day.
    EXPECT_EQ(
        windowActivityRows({{&first, 0}, {&other, 0}}, kVehicleDaysDay, kVehicleDaysDay + 2 * 86400)
            .size(),
        4u);
    // The second value of the pair is where the data ends: at minute 1380 the row begun at 22:00
    // stops at 23:00 instead of midnight.
    const auto cut = windowActivityRows({{&first, kVehicleDaysDay + 1380 * 60}}, kVehicleDaysDay,
                                        kVehicleDaysDay + 86400);
    EXPECT_EQ(cut.back().end, kVehicleDaysDay + 1380 * 60);
    // A data end no later than the day's own start cuts nothing, and the last row reaches
    // midnight.
    EXPECT_EQ(
        windowActivityRows({{&first, kVehicleDaysDay}}, kVehicleDaysDay, kVehicleDaysDay + 86400)
            .back()
            .end,
        kVehicleDaysDay + 86400);
}

}  // namespace
