/*
 * Checks how a clock setting is chosen from mode, country and computer zone, how it is written as
 * JSON, and how it becomes the process-wide current setting and display zone. Applying takes
 * effect at once unless a ClockHold is open; then the newest setting waits until the last hold
 * ends. Because this state is shared, the tests that apply settings in this process use a fixture
 * that restores the default, and the start state is checked in a separate process. The last test
 * reads the state from four threads during constant changes.
 */
#include "ddd/tz/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ddd/tz/Calendar.h"

namespace ddd::tz {
namespace {

std::int64_t utcAt(std::int32_t y, std::uint32_t mo, std::int32_t d, int h, int mi) {
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}

// Builds a setting directly, bypassing resolveClock, so a test can pair a country with hours it
// would not get there, such as -3 with PT.
ClockSetting settingOf(Zone zone, std::string country = {}) {
    ClockSetting s;
    s.zone = zone;
    s.country = std::move(country);
    s.source = 1;
    return s;
}

// The clock is process-wide: every test that applies a setting leaves the default current again.
class ClockStateTest : public ::testing::Test {
  protected:
    // The tests' holds are local to their bodies and have ended by now, so the default is applied
    // at once and does not stay pending.
    void TearDown() override { applyClock(ClockSetting{}); }
};

TEST(Clock, CountryZones) {
    EXPECT_EQ(countryZone("DE"), (Zone{1, true}));
    EXPECT_EQ(countryZone("PT"), (Zone{0, true}));
    EXPECT_EQ(countryZone("RO"), (Zone{2, true}));
    EXPECT_EQ(countryZone("IS"), (Zone{0, false}));
    // Only the exact two upper-case letters match; lower case, a trailing space or an unknown code
    // give no zone.
    for (const char* text : {"de", "D", "DEU", "", "XX", "DE "}) {
        EXPECT_FALSE(countryZone(text).has_value()) << text;
    }
}

TEST(Clock, ResolveClock) {
    const ClockSetting def;
    EXPECT_EQ(def.zone, (Zone{1, true}));
    EXPECT_EQ(def.source, 3);

    struct Case {
        const char* mode;
        const char* country;
        // The zone found on the computer, or none if it is unknown.
        std::optional<Zone> computer;
        Zone zone;
        bool utc;
        const char* wantCountry;
        // 0 for no region; 1, 2 and 3 are the canary, faroe and gibraltar keys of regionKey.
        std::int32_t region;
        // What decided the zone: 0 the utc mode, 1 the country, 2 the computer, 3 the default.
        std::int32_t source;
    };
    const std::optional<Zone> none;
    // A computer zone overrides the country's only where it fits one of its regions: ES with {0,
    // true} becomes region 1, while ES with {0, false} keeps {1, true}, and DE ignores {0, true}.
    // In the last row neither "UTC" nor "fi" matches because of case, so the mode counts as local,
    // the country is dropped and the computer's zone decides.
    const Case cases[] = {
        {"utc", "FR", none, {0, false}, true, "FR", 0, 0},
        {"utc", "XX", Zone{2, true}, {0, false}, true, "", 0, 0},
        {"local", "ES", Zone{0, true}, {0, true}, false, "ES", 1, 1},
        {"local", "ES", Zone{0, false}, {1, true}, false, "ES", 0, 1},
        {"local", "DK", Zone{0, true}, {0, true}, false, "DK", 2, 1},
        {"local", "GB", Zone{1, true}, {1, true}, false, "GB", 3, 1},
        {"local", "GB", Zone{0, true}, {0, true}, false, "GB", 0, 1},
        {"local", "DE", Zone{0, true}, {1, true}, false, "DE", 0, 1},
        {"local", "", Zone{2, true}, {2, true}, false, "", 0, 2},
        {"local", "", none, {1, true}, false, "", 0, 3},
        {"UTC", "fi", Zone{0, false}, {0, false}, false, "", 0, 2},
    };
    for (const Case& c : cases) {
        const ClockSetting s = resolveClock(c.mode, c.country, c.computer);
        SCOPED_TRACE(std::string(c.mode) + " " + c.country);
        EXPECT_EQ(s.zone, c.zone);
        EXPECT_EQ(s.utc, c.utc);
        EXPECT_EQ(s.country, c.wantCountry);
        EXPECT_EQ(s.region, c.region);
        EXPECT_EQ(s.source, c.source);
    }
}

TEST(Clock, ZoneFromOffsets) {
    const std::int32_t year = 2024;
    const std::int64_t start = euSummerTimeSwitches(year).first;
    const std::int64_t end = euSummerTimeSwitches(year).second;
    // Makes an offset function that switches shift seconds before the EU instants; winter is the
    // standard offset in seconds.
    const auto euZone = [&](std::int64_t winter, std::int64_t shift) {
        return [=](std::int64_t t) {
            return (t >= start - shift && t < end - shift) ? winter + 3600 : winter;
        };
    };
    EXPECT_EQ(zoneFromOffsets(euZone(3600, 0), year, false), (Zone{1, true}));
    EXPECT_EQ(zoneFromOffsets(euZone(0, 0), year, false), (Zone{0, true}));
    EXPECT_EQ(zoneFromOffsets(euZone(7200, 0), year, false), (Zone{2, true}));
    EXPECT_FALSE(zoneFromOffsets(euZone(3600, 86400), year, false));  // switches a day early
    // Two minutes off is enough to reject the zone.
    EXPECT_FALSE(zoneFromOffsets(euZone(3600, 120), year, false));
    // The switches are right here, but standard offsets of -5, 3 and half an hour give no zone.
    EXPECT_FALSE(zoneFromOffsets(euZone(-18000, 0), year, false));
    EXPECT_FALSE(zoneFromOffsets(euZone(10800, 0), year, false));
    EXPECT_FALSE(zoneFromOffsets(euZone(1800, 0), year, false));
    const auto constant = [](std::int64_t v) { return [v](std::int64_t) { return v; }; };
    // A constant offset gives a zone only if it is zero and the last argument is true.
    EXPECT_EQ(zoneFromOffsets(constant(0), year, true), (Zone{0, false}));
    EXPECT_FALSE(zoneFromOffsets(constant(0), year, false));
    EXPECT_FALSE(zoneFromOffsets(constant(3600), year, true));
    EXPECT_FALSE(zoneFromOffsets(nullptr, year, true));
    // Two hours more in summer is not the EU rule.
    EXPECT_FALSE(zoneFromOffsets([&](std::int64_t t) { return (t >= start && t < end) ? 7200 : 0; },
                                 year, false));
}

TEST(Clock, Json) {
    EXPECT_EQ(clockJson(ClockSetting{}),
              R"({"standardHours":1,"summerTime":true,"utc":false,"country":"","region":""})");
    EXPECT_EQ(
        clockJson(resolveClock("local", "ES", Zone{0, true})),
        R"({"standardHours":0,"summerTime":true,"utc":false,"country":"ES","region":"canary"})");
    // A country text that would break the JSON and a region without a key both come out as empty
    // strings.
    ClockSetting west = settingOf(Zone{-5, false}, "x\"}");
    west.region = 7;
    EXPECT_EQ(clockJson(west),
              R"({"standardHours":-5,"summerTime":false,"utc":false,"country":"","region":""})");
    EXPECT_EQ(regionKey(2), "faroe");
    EXPECT_EQ(regionKey(3), "gibraltar");
    EXPECT_EQ(regionKey(0), "");
    EXPECT_EQ(regionKey(-1), "");
}

// The start state, then a first setting applied under a hold: configured at once, shown only
// when the hold ends. Exit code 0 when everything held.
int checkStartStateAndFirstApply() {
    bool ok = displayZone() == Zone{1, true} && !clockConfigured() &&
              currentClock() == ClockSetting{} && !computerZone() &&
              displayOffsetAt(utcAt(2024, 1, 15, 12, 0)) == 3600 &&
              displayOffsetAt(utcAt(2024, 7, 15, 12, 0)) == 7200;
    {
        // The hold ends with this block, so the checks inside see the old setting and those after
        // it the new one.
        const ClockHold hold;
        applyClock(settingOf(Zone{2, true}, "FI"));
        ok = ok && clockConfigured() && currentClock() == ClockSetting{} &&
             displayZone() == Zone{1, true};
    }
    ok = ok && currentClock().country == "FI" && displayZone() == Zone{2, true};
    return ok ? 0 : 1;
}

// Runs in a re-executed process so the clock is in its start state whatever ran before.
TEST(ClockDeathTest, StartStateAndFirstApplyUnderAHold) {
    // The threadsafe style runs the test program anew for the child, whereas the fast style forks
    // this process with whatever clock state it has. The parent only looks at the exit code, so
    // its own clock is not touched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkStartStateAndFirstApply()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClockStateTest, ApplyWithoutHoldIsImmediate) {
    applyClock(settingOf(Zone{0, false}, "IS"));
    EXPECT_TRUE(clockConfigured());
    EXPECT_EQ(currentClock().country, "IS");
    EXPECT_EQ(displayZone(), (Zone{0, false}));
}

TEST_F(ClockStateTest, HoldsKeepTheNewestSettingPendingUntilTheLastEnds) {
    applyClock(settingOf(Zone{1, true}, "DE"));
    // Held by pointer so that it can be moved to another thread and ended there.
    auto outer = std::make_unique<ClockHold>();
    {
        const ClockHold inner;
        applyClock(settingOf(Zone{2, true}, "FI"));
        // Replaces the pending FI, which therefore never becomes current.
        applyClock(settingOf(Zone{0, true}, "PT"));
        EXPECT_EQ(currentClock().country, "DE");
        EXPECT_EQ(displayZone(), (Zone{1, true}));
    }
    // One hold still open: nothing applied yet.
    EXPECT_EQ(currentClock().country, "DE");
    // The last hold ends on another thread, as an asynchronous job's completion would.
    std::thread([h = std::move(outer)]() mutable { h.reset(); }).join();
    // The join comes first, so the hold has ended and its setting is applied before this check.
    EXPECT_EQ(currentClock().country, "PT");
    EXPECT_EQ(displayZone(), (Zone{0, true}));
    // A hold without anything pending changes nothing.
    { const ClockHold hold; }
    EXPECT_EQ(currentClock().country, "PT");
}

TEST_F(ClockStateTest, SharedHoldIsReleasedByItsLastOwner) {
    applyClock(settingOf(Zone{1, true}, "DE"));
    auto hold = std::make_shared<ClockHold>();
    auto second = hold;
    applyClock(settingOf(Zone{2, true}, "GR"));
    // Both pointers share one hold, so dropping the first ends nothing.
    hold.reset();
    EXPECT_EQ(currentClock().country, "DE");
    second.reset();
    EXPECT_EQ(currentClock().country, "GR");
}

TEST_F(ClockStateTest, ApplyChoiceStoresTheComputerZone) {
    applyClockChoice("local", "", Zone{2, true});
    EXPECT_EQ(computerZone(), (Zone{2, true}));
    EXPECT_EQ(currentClock().source, 2);
    EXPECT_EQ(displayZone(), (Zone{2, true}));
    applyClockChoice("utc", "AT", std::nullopt);
    // A missing computer zone clears the stored {2, true} instead of leaving it.
    EXPECT_FALSE(computerZone());
    EXPECT_TRUE(currentClock().utc);
    EXPECT_EQ(displayZone(), (Zone{0, false}));
    setComputerZone(std::nullopt);
}

// Readers on many threads while one thread keeps switching between two settings: each read sees
// one whole setting and one whole zone, never the hours of one with the flag of the other.
TEST_F(ClockStateTest, ReadersSeeWholeSettingsWhileOneThreadWrites) {
    // The two zones differ in both hours and flag, so a mixed read such as {2, true} or {-3,
    // false} equals neither.
    const ClockSetting a = settingOf(Zone{2, false}, "FI");
    ClockSetting b = settingOf(Zone{-3, true}, "PT");
    b.region = 1;
    // Must come before the readers start, or they would count the default setting as torn.
    applyClock(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Zone and setting are read separately and may come from different switches, so
                // each is checked on its own.
                const Zone z = displayZone();
                if (!(z == a.zone || z == b.zone)) ++torn;
                const ClockSetting s = currentClock();
                if (!(s == a || s == b)) ++torn;
                const CivilTime t = toDisplayTime(utcAt(2024, 7, 1, 12, 0));
                // Noon UTC in July is 14:00 with {2, false} and 10:00 with {-3, true}; mixed zones
                // would give 15:00 or 09:00.
                if (t.minuteOfDay != 14 * 60 && t.minuteOfDay != 10 * 60) ++torn;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            applyClock(i % 2 ? a : b);
            // Every hundredth round also publishes through the end of a hold. At i = 100 line one
            // applies b and the held change then switches to a.
            if (i % 100 == 0) {
                const ClockHold hold;
                applyClock(i % 200 ? a : b);
            }
        }
        // The readers loop until this is set, so it comes after the last write and they read
        // during all of them.
        stop = true;
    });
    writer.join();
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace ddd::tz
