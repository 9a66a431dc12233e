/*
 * Each test points the process at one time zone through ScopedTz and then checks what the platform
 * functions report: the zone found by probing, the Greenwich flag or the UTC offset at an instant.
 * The expected values come from the system's zone database, so a machine without it skips the
 * tests.
 */
#include "ddd/platform/SystemZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "ddd/tz/Calendar.h"

namespace ddd::app {
namespace {

// Sets TZ for the process and puts the previous value back (or unsets it) at the end.
class ScopedTz {
  public:
    explicit ScopedTz(const char* value) {
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        set(value);
    }
    ~ScopedTz() { set(saved_ ? saved_->c_str() : nullptr); }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

  private:
    // Changing the variable alone is not enough: tzset makes the C library take up the new zone.
    static void set(const char* value) {
        if (value) {
            ::setenv("TZ", value, 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Empty means TZ was not set, which differs from a TZ set to an empty string.
    std::optional<std::string> saved_;
};

bool haveZoneDatabase() {
    return std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin") &&
           std::filesystem::exists("/usr/share/zoneinfo/Atlantic/Reykjavik");
}

std::int64_t utcAt(std::int32_t y, std::uint32_t mo, std::int32_t d, int h, int mi) {
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60;
}

TEST(SystemZone, ProbeRecognisesEuZonesOnly) {
    if (!haveZoneDatabase()) GTEST_SKIP() << "no system zone database (package tzdata)";
    struct Case {
        const char* tz;
        std::optional<tz::Zone> zone;
        bool greenwich;
    };
    // The leading colon and the absolute path are other spellings TZ allows. Etc/UTC shares
    // Reykjavik's offset, yet no zone is expected for it.
    const Case cases[] = {
        {"Europe/Berlin", tz::Zone{1, true}, false},
        {"Europe/London", tz::Zone{0, true}, false},
        {"Europe/Helsinki", tz::Zone{2, true}, false},
        {":Europe/Lisbon", tz::Zone{0, true}, false},
        {"America/New_York", std::nullopt, false},
        {"Asia/Tokyo", std::nullopt, false},
        {"Europe/Moscow", std::nullopt, false},
        {"Atlantic/Reykjavik", tz::Zone{0, false}, true},
        {"/usr/share/zoneinfo/Africa/Abidjan", tz::Zone{0, false}, true},
        {"Etc/UTC", std::nullopt, false},
        {"Etc/GMT", std::nullopt, false},
        {"", std::nullopt, false},
    };
    // A fixed instant keeps the result independent of the day the test runs.
    const std::int64_t now = utcAt(2024, 6, 1, 12, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        const ScopedTz scoped(c.tz);
        EXPECT_EQ(systemZoneIsGreenwich(), c.greenwich);
        EXPECT_EQ(probeSystemZone(now), c.zone);
    }
}

TEST(SystemZone, OffsetsFollowTheZoneDatabase) {
    if (!haveZoneDatabase()) GTEST_SKIP() << "no system zone database (package tzdata)";
    const ScopedTz berlin("Europe/Berlin");
    const std::int64_t start = euSummerTimeSwitches(2024).first;
    EXPECT_EQ(systemUtcOffsetAt(start - 1), 3600);
    // The offset changes in the very second of the switch, from 3600 to 7200.
    EXPECT_EQ(systemUtcOffsetAt(start), 7200);
    EXPECT_EQ(systemUtcOffsetAt(utcAt(1969, 12, 31, 23, 0)), 3600);
    // Destruction runs in reverse, so this object puts Berlin back before the outer one restores
    // the first value.
    const ScopedTz newYork("America/New_York");
    EXPECT_EQ(systemUtcOffsetAt(utcAt(2024, 1, 15, 12, 0)), -18000);
}

}  // namespace
}  // namespace ddd::app
