/*
 * Pins the German, English and other wording that reports use for time zones, the display clock
 * and the marks near a summer time switch. Most functions get the zone as an argument, so their
 * tests need only a LanguageScope, which selects the language for the texts that follow. The
 * captions, suffixes and marks of the fixture test instead read the clock last given to
 * tz::applyClock, which is shared by the whole process. For that reason the fixture resets it, and
 * the check for no clock at all runs in a process of its own.
 */
#include "ddd/report/text/ZoneNames.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {
namespace {

using tz::Zone;

// The first field is the standard offset from UTC in hours, the second tells whether summer time
// adds another: 10:05 UTC in July reads 12:05 in this zone.
constexpr Zone kCet{1, true};
constexpr Zone kUtc{0, false};

// Counts seconds from whole days plus the time of day, so 01:30 adds 3600 + 1800 = 5400 to the
// day's start. Nothing is range checked.
std::int64_t utcAt(int y, unsigned mo, int d, int h, int mi, int s = 0) {
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// Leaves the region at its default; a test that needs one sets it on the result.
tz::ClockSetting clockOf(Zone zone, std::string country, bool utc = false) {
    tz::ClockSetting setting;
    setting.zone = zone;
    setting.country = std::move(country);
    setting.utc = utc;
    return setting;
}

// Tests that set the display clock put the default setting back afterwards.
class ZoneNamesClockTest : public ::testing::Test {
  protected:
    // Runs after a failed check too, so a clock set by one test cannot leak into the next.
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }
};

TEST(ZoneNames, CountryAndPairNames) {
    {
        LanguageScope de("de");
        EXPECT_EQ(zoneCountryName("AT"), "Österreich");
        // Codes match by exact case. A code that is not found comes back unchanged, and so does an
        // empty one.
        EXPECT_EQ(zoneCountryName("at"), "at");
        EXPECT_EQ(zoneCountryName("XX"), "XX");
        EXPECT_EQ(zoneCountryName(""), "");
        EXPECT_EQ(zonePairName(kCet), "MEZ/MESZ");
        // Offset 3 has no pair name here, even with summer time, and falls back to UTC.
        EXPECT_EQ(zonePairName(Zone{3, true}), "UTC");
    }
    {
        LanguageScope en("en");
        EXPECT_EQ(zoneCountryName("DE"), "Germany");
        EXPECT_EQ(zonePairName(kCet), "CET/CEST");
        EXPECT_EQ(zonePairName(kUtc), "UTC");
    }
    LanguageScope da("da");
    // The fallback to English works name by name: Belgium stays English while Germany has its
    // Danish name.
    EXPECT_EQ(zoneCountryName("BE"), "Belgium");
    EXPECT_EQ(zoneCountryName("DE"), "Tyskland");
}

TEST(ZoneNames, PairNamesReadBack) {
    // No language is set on purpose: German and English names are both read back, whatever the
    // report language.
    EXPECT_EQ(parseZonePairName("CET/CEST"), kCet);
    EXPECT_EQ(parseZonePairName("MEZ/MESZ"), kCet);
    EXPECT_EQ(parseZonePairName("WET/WEST"), (Zone{0, true}));
    EXPECT_EQ(parseZonePairName("OEZ/OESZ"), (Zone{2, true}));
    EXPECT_EQ(parseZonePairName("UTC"), kUtc);
    // Matching is case-sensitive, and unknown text gives nullopt rather than UTC, so the two stay
    // distinguishable.
    EXPECT_EQ(parseZonePairName("mez/mesz"), std::nullopt);
    EXPECT_EQ(parseZonePairName(""), std::nullopt);
}

TEST(ZoneNames, Suffixes) {
    LanguageScope de("de");
    // Central European time is the unmarked case. Other suffixes carry their own leading space, so
    // they can be appended directly to a label.
    EXPECT_EQ(zoneSuffix(kCet), "");
    EXPECT_EQ(zoneSuffix(kUtc), " (UTC)");
    EXPECT_EQ(zoneSuffix(Zone{2, true}), " (OEZ/OESZ)");
}

TEST(ZoneNames, NearTheSummerTimeSwitch) {
    // The instant of the switch: at 01:00 UTC local clocks go from 03:00 back to 02:00, so local
    // 02:00 to 03:00 happens twice.
    const std::int64_t autumn = utcAt(2024, 10, 27, 1, 0);
    // With no end given, a start counts as near from one hour before the autumn switch up to, but
    // not including, one hour after it. The spring instant alone does not count, as no local hour
    // repeats then.
    const std::pair<std::int64_t, bool> starts[] = {
        {utcAt(2024, 10, 27, 0, 0), true},
        {utcAt(2024, 10, 26, 23, 59, 59), false},
        {utcAt(2024, 10, 27, 1, 59, 59), true},
        {utcAt(2024, 10, 27, 2, 0), false},
        {autumn, true},
        {utcAt(2024, 3, 31, 1, 0), false},
    };
    for (const auto& [start, near] : starts) {
        EXPECT_EQ(nearSummerTimeSwitch(kCet, start, 0), near) << start;
    }
    // A span of less than a day that crosses the spring switch.
    EXPECT_TRUE(nearSummerTimeSwitch(kCet, utcAt(2024, 3, 31, 0, 30), utcAt(2024, 3, 31, 2, 0)));
    // The end alone near the autumn switch.
    EXPECT_TRUE(nearSummerTimeSwitch(kCet, utcAt(2024, 10, 20, 0, 0), autumn));
    // A zero start means no time, so the answer is false even though the end lies one minute after
    // the switch.
    EXPECT_FALSE(nearSummerTimeSwitch(kCet, 0, autumn + 60));
    EXPECT_FALSE(nearSummerTimeSwitch(kUtc, autumn, 0));
}

TEST(ClockText, Captions) {
    LanguageScope de("de");
    // The UTC flag wins over zone and country, neither of which appears in the caption.
    EXPECT_EQ(describeClock(clockOf(kCet, "DE", true)),
              "Alle Uhrzeiten in UTC (wie auf dem Tachografen)");
    EXPECT_EQ(describeClock(clockOf(kCet, "DE")),
              "Alle Uhrzeiten: Ortszeit Deutschland (MEZ/MESZ)");
    // The region adds its own name after the country, and the zone is the one passed in, not one
    // derived from the country.
    tz::ClockSetting canary = clockOf(Zone{0, true}, "ES");
    canary.region = 1;
    EXPECT_EQ(describeClock(canary),
              "Alle Uhrzeiten: Ortszeit Spanien, Kanarische Inseln (WEZ/WESZ)");
    EXPECT_EQ(describeClock(clockOf(kUtc, "IS")), "Alle Uhrzeiten: Ortszeit Island (UTC)");
    // Without a country the zone pair stands alone, with neither the local time wording nor
    // brackets.
    EXPECT_EQ(describeClock(clockOf(kCet, "")), "Alle Uhrzeiten: MEZ/MESZ");
    EXPECT_EQ(describeClock(clockOf(kCet, "XX")), "Alle Uhrzeiten: Ortszeit XX (MEZ/MESZ)");
    // A country text that holds a placeholder is shown as it is.
    EXPECT_EQ(describeClock(clockOf(kCet, "{1}")), "Alle Uhrzeiten: Ortszeit {1} (MEZ/MESZ)");
    // Opened while the German scope still lives: the newest scope decides the language.
    LanguageScope en("fr");
    EXPECT_EQ(describeClock(canary),
              "Toutes les heures : heure locale Espagne, Îles Canaries (WET/WEST)");
}

TEST(ClockText, ZoneAbbreviations) {
    LanguageScope de("de");
    EXPECT_EQ(zoneAbbreviation(kCet, utcAt(2024, 1, 15, 12, 0)), "MEZ");
    EXPECT_EQ(zoneAbbreviation(kCet, utcAt(2024, 7, 15, 12, 0)), "MESZ");
    // The switch second itself already has the winter name; one second earlier still has the
    // summer name.
    EXPECT_EQ(zoneAbbreviation(kCet, utcAt(2024, 10, 27, 1, 0)), "MEZ");
    EXPECT_EQ(zoneAbbreviation(kCet, utcAt(2024, 10, 27, 0, 59, 59)), "MESZ");
    EXPECT_EQ(zoneAbbreviation(Zone{0, true}, utcAt(2024, 7, 15, 12, 0)), "WESZ");
    EXPECT_EQ(zoneAbbreviation(Zone{2, true}, utcAt(2024, 1, 15, 12, 0)), "OEZ");
    EXPECT_EQ(zoneAbbreviation(Zone{3, true}, utcAt(2024, 7, 15, 12, 0)), "UTC");
    EXPECT_EQ(zoneAbbreviation(kUtc, utcAt(2024, 7, 15, 12, 0)), "UTC");
    LanguageScope pl("pl");
    EXPECT_EQ(zoneAbbreviation(kCet, utcAt(2024, 7, 15, 12, 0)), "CEST");
}

TEST(ClockText, ZoneTags) {
    LanguageScope de("de");
    EXPECT_EQ(zoneTagHtml(kCet, utcAt(2024, 7, 15, 10, 5), 0, 0), "15.07.2024 12:05");
    // 00:30 UTC on the autumn day is the first 02:30 of the repeated hour.
    EXPECT_EQ(zoneTagHtml(kCet, utcAt(2024, 10, 27, 0, 30), 0, 0),
              "27.10.2024 02:30 <span class=\"z\">MESZ</span>");
    const std::int64_t s = utcAt(2024, 10, 27, 1, 30);
    // This time is 03:30 UTC, outside the hour after the switch, but it is tagged because the
    // span's start is near.
    EXPECT_EQ(zoneTagHtml(kCet, s + 7200, s, s + 7200),
              "27.10.2024 04:30 <span class=\"z\">MEZ</span>");
    EXPECT_EQ(zoneTagHtml(kCet, 0, 0, 0), "\xE2\x80\x94");
    // A zero time shows a placeholder instead of a date, yet the tag still follows when the span
    // is near the switch.
    EXPECT_EQ(zoneTagHtml(kCet, 0, s, s + 60), "\xE2\x80\x94 <span class=\"z\">MEZ</span>");
}

TEST_F(ZoneNamesClockTest, NotesMarksAndSuffixesFollowTheCurrentClock) {
    LanguageScope de("de");
    // The first of the two local 02:30s, so a local clock must mark it as summer time.
    const std::int64_t repeated = utcAt(2024, 10, 27, 0, 30);
    tz::applyClock(clockOf(kCet, "DE", true));
    EXPECT_EQ(clockCaption(), "Alle Uhrzeiten in UTC (wie auf dem Tachografen)");
    EXPECT_EQ(vuSheetClockNote(),
              "Alle Uhrzeiten in UTC (wie auf dem Tachografen). Die Tage der Tabellen sind die "
              "Tage des Fahrzeuggeräts (UTC).");
    tz::applyClock(tz::resolveClock("utc", "DE", std::nullopt));
    // The same instant gets no mark under UTC, where no hour repeats.
    EXPECT_EQ(switchZoneMark(repeated, repeated, 0), "");
    EXPECT_EQ(clockSuffix(), " (UTC)");

    tz::applyClock(clockOf(kCet, "DE"));
    EXPECT_EQ(clockSuffix(), "");
    EXPECT_EQ(switchZoneMark(repeated, repeated, 0), " MESZ");
    // Two hours later is 03:30 local time, marked only because the span began in the repeated
    // hour.
    EXPECT_EQ(switchZoneMark(repeated + 7200, repeated, repeated + 7200), " MEZ");
    EXPECT_EQ(switchZoneMark(utcAt(2024, 7, 1, 0, 0), utcAt(2024, 7, 1, 0, 0), 0), "");
    EXPECT_EQ(vuClockNote(), "Die Tage der Tabellen sind die Tage des Fahrzeuggeräts (UTC).");
    // Changing the language is enough: the note is worded when asked for, without applying the
    // clock again.
    LanguageScope en("en");
    EXPECT_EQ(vuSheetClockNote(),
              "All times: local time Germany (CET/CEST). The days of the tables are the vehicle "
              "unit's days (UTC).");
}

// Without any clock setting in the process: runs in a re-executed process.
int checkWithoutClock() {
    // The instant lies in the repeated hour, so an empty mark comes from the absent clock and not
    // from a date far from any switch.
    const bool ok =
        clockCaption().empty() && clockSuffix().empty() && vuClockNote().empty() &&
        vuSheetClockNote().empty() &&
        switchZoneMark(utcAt(2024, 10, 27, 0, 30), utcAt(2024, 10, 27, 0, 30), 0).empty();
    return ok ? 0 : 1;
}

TEST(ZoneNamesDeathTest, EverythingIsEmptyWithoutAClockSetting) {
    // The threadsafe style starts the test binary afresh for the child. A plain fork would inherit
    // whatever clock earlier tests had applied.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit status, so a failure shows only that some text was not
    // empty, not which one.
    EXPECT_EXIT(std::exit(checkWithoutClock()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ddd::report
