/*
 * Checks the usage counters: event names and their indexes, local day keys, the window of days
 * that is kept, the counts and their JSON, and the event chosen from a file's first bytes. Counts
 * are held per day key and event index, so addCount refuses a bad key or index before it stores
 * anything.
 */
#include "ddd/app/usage/Events.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnv.h"

namespace ddd::app::usage {
namespace {

TEST(UsageEvents, NamesInIndexOrder) {
    EXPECT_EQ(eventName(kStart), "start");
    EXPECT_EQ(eventName(kToolDddSync), "tool_ddd_sync");
    EXPECT_EQ(eventName(kAnalysisFailed), "analysis_failed");
    // kEventCount is one past the last index, so it has no name, just like -1.
    EXPECT_EQ(eventName(kEventCount), "");
    EXPECT_EQ(eventName(-1), "");
    // Goes from index to name and back. Two events with the same name would fail here, since a
    // name can lead to only one index.
    for (int i = 0; i < kEventCount; ++i) EXPECT_EQ(eventIndex(eventName(i)), i);
    EXPECT_EQ(eventIndex("Start"), -1);
}

TEST(UsageEvents, DayKeysAreLocalDates) {
    // The zone is fixed because dayKey uses local time, and the expected dates would otherwise
    // depend on the machine.
    testing::ScopedEnv zone("TZ", "Europe/Berlin");
    // 2026-03-01 22:59:59 UTC is 23:59:59 in Berlin; two seconds later it is the next day there.
    EXPECT_EQ(dayKey(1772405999), "2026-03-01");
    EXPECT_EQ(dayKey(1772406001), "2026-03-02");
    // Only the form and the ranges 01 to 12 and 01 to 31 are checked, not the length of the month,
    // so 2026-02-31 passes.
    for (const char* good : {"2026-03-31", "2026-02-31", "0000-01-01"})
        EXPECT_TRUE(isDayKey(good)) << good;
    for (const char* bad : {"2026-13-01", "2026-00-10", "2026-03-1", "2026-03-32", "2026/03/01",
                            "2026-03-01 ", "20a6-03-01", ""}) {
        EXPECT_FALSE(isDayKey(bad)) << bad;
    }
    EXPECT_EQ(dayNumber("1970-01-01"), 0);
    EXPECT_EQ(dayNumber("1969-12-31"), -1);
    EXPECT_EQ(dayNumber("2026-03-01") - dayNumber("2026-02-28"), 1);
}

TEST(UsageEvents, WindowKeepsTodayAndThirtyDaysBefore) {
    Days days;
    for (const char* key : {"2026-02-28", "2026-03-01", "2026-03-15", "2026-03-31", "2026-04-01"})
        addCount(days, key, kStart);
    Days kept = days;
    // Thirty days before 2026-03-31 is 2026-03-01, which stays. 2026-02-28 is too old, and
    // 2026-04-01 goes because it lies after today.
    dropOldDays(kept, "2026-03-31");
    std::vector<std::string> keys;
    for (const auto& day : kept) keys.push_back(day.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"2026-03-01", "2026-03-15", "2026-03-31"}));
    kept = days;
    // If today's key is not valid, no day is dropped.
    dropOldDays(kept, "not a day");
    EXPECT_EQ(kept.size(), days.size());
}

TEST(UsageEvents, CountersStopAtTheLimitAndRefuseBadInput) {
    Days days;
    // One call more than the limit, so the last one must leave the counter at 10000.
    for (int i = 0; i < 10001; ++i) addCount(days, "2026-03-01", kReportPdf);
    addCount(days, "2026-03-01", kEventCount);
    addCount(days, "2026-03-01", -1);
    // The month has one digit, so the key is refused. The single day asserted next shows that no
    // entry was created for it.
    addCount(days, "2026-3-01", kStart);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days["2026-03-01"][kReportPdf], 10000u);
    EXPECT_EQ(countersJson(days["2026-03-01"]), "{\"report_pdf\":10000}");
    Counters counters{};
    EXPECT_EQ(countersJson(counters), "{}");
    counters[kStart] = 2;
    counters[kAnalysisDriver] = 5;
    counters[kUnreadCard] = 1;
    // Counters that are zero are left out of the JSON.
    EXPECT_EQ(countersJson(counters), "{\"start\":2,\"analysis_driver\":5,\"unread_card\":1}");
}

TEST(UsageEvents, FileKindsByTheirFirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int vehicle;
        int unread;
        int unreadSpeedOnly;
    };
    // After 0x76 the second byte decides the generation, and a missing or unknown one such as 0x06
    // gives -1. A card needs 0x00, 0x02 and then 0x00 or 0x02, so a third byte of 0x01 stays
    // unknown.
    const Case cases[] = {
        {{0x76}, -1, kUnreadUnknown, kUnreadVuSpeed},
        {{0x76, 0x01}, kFileVuGen1, kUnreadVuGen1, kUnreadVuSpeed},
        {{0x76, 0x21}, kFileVuGen2, kUnreadVuDamaged, kUnreadVuSpeed},
        {{0x76, 0x35}, kFileVuGen2v2, kUnreadVuDamaged, kUnreadVuSpeed},
        {{0x76, 0x06}, -1, kUnreadUnknown, kUnreadVuSpeed},
        {{0x00, 0x02, 0x00}, -1, kUnreadCard, kUnreadVuSpeed},
        {{0x00, 0x02, 0x02}, -1, kUnreadCard, kUnreadVuSpeed},
        {{0x00, 0x02, 0x01}, -1, kUnreadUnknown, kUnreadVuSpeed},
        {{0x00, 0x02, 0x03}, -1, kUnreadUnknown, kUnreadVuSpeed},
        {{0x00, 0x02}, -1, kUnreadUnknown, kUnreadVuSpeed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vehicleFileEvent(c.bytes.data(), c.bytes.size()), c.vehicle);
        EXPECT_EQ(unreadKind(c.bytes.data(), c.bytes.size(), false, false), c.unread);
        // With the last flag set, the bytes no longer matter. The flag before it wins over both,
        // as the next check shows.
        EXPECT_EQ(unreadKind(c.bytes.data(), c.bytes.size(), false, true), c.unreadSpeedOnly);
        EXPECT_EQ(unreadKind(c.bytes.data(), c.bytes.size(), true, true), kUnreadDlc);
    }
    // With length 0 a null pointer is accepted and nothing is read.
    EXPECT_EQ(unreadKind(nullptr, 0, false, false), kUnreadUnknown);
}

TEST(UsageEvents, InstallIds) {
    // An id is exactly 32 characters from 0-9 and a-f. Upper case, 31 or 33 characters and the
    // letter g are refused.
    EXPECT_TRUE(isInstallId(std::string(32, 'a')));
    EXPECT_TRUE(isInstallId("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(isInstallId("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(isInstallId(std::string(31, 'a')));
    EXPECT_FALSE(isInstallId(std::string(33, 'a')));
    EXPECT_FALSE(isInstallId(std::string(32, 'g')));
}

}  // namespace
}  // namespace ddd::app::usage
