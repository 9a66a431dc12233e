/*
 * Pins the German display texts of the vehicle view: names looked up by numeric code, the remark
 * of an odometer day, event and overspeeding texts, durations and dates. The tests feed literal
 * values to free functions and compare the exact string, so a changed wording fails here. They
 * share no data apart from the display zone, which belongs to the whole process and which the last
 * test changes and puts back.
 */
#include "ddd/vehicle/VehicleTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "ddd/tacho/CardEvents.h"
#include "ddd/tz/Calendar.h"

namespace ddd::vehicle {
namespace {

TEST(VehicleTexts, Names) {
    EXPECT_STREQ(cardTypeName(1), "Fahrerkarte");
    EXPECT_STREQ(cardTypeName(2), "Werkstattkarte");
    EXPECT_STREQ(cardTypeName(0), "Karte");
    EXPECT_STREQ(cardTypeName(5), "Karte");

    // Kind 0 has a real name here, while the first number past the known kinds gives an empty
    // string. EXPECT_STREQ tells "" from a null pointer, so callers may print the result
    // unchecked.
    EXPECT_STREQ(noCardKindName(0), "Keine Karte");
    EXPECT_STREQ(noCardKindName(1), "Werkstattkarte");
    EXPECT_STREQ(noCardKindName(2), "Strecke ohne aufgezeichnete Lenkzeit");
    EXPECT_STREQ(noCardKindName(3), "");

    EXPECT_STREQ(eventKindName(0), "Ereignis");
    EXPECT_STREQ(eventKindName(1), "St\xC3\xB6rung");
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows:
    // the b and e of the next letters would join it.
    EXPECT_STREQ(eventKindName(2),
                 "Geschwindigkeits\xC3\xBC"
                 "berschreitung");
    EXPECT_STREQ(eventKindName(3), "Zeitkorrektur");
    EXPECT_STREQ(eventKindName(4), "");
}

TEST(VehicleTexts, OdometerRemarks) {
    struct Case {
        std::uint8_t remark;
        bool gap, complete;
        const char* text;
    };
    // The rows fix the precedence: a known remark first, then the gap, then the incomplete day.
    // Remark 3 on an incomplete day therefore still gives "Strecke ohne Lenkzeit", not "Tag des
    // Downloads".
    const Case cases[] = {
        {2, false, true, "Sprung"},
        {3, false, false, "Strecke ohne Lenkzeit"},
        {1, true, true,
         "R\xC3\xBC"
         "ckgang"},  // a remark goes before the gap
        {0, true, true,
         "L\xC3\xBC"
         "cke"},
        {0, false, true, ""},
        {0, false, false, "Tag des Downloads"},
        {7, false, false, "Tag des Downloads"},  // unknown remark counts as none
    };
    for (const Case& c : cases) {
        const OdometerDay row{.gap = c.gap, .complete = c.complete, .remark = c.remark};
        EXPECT_STREQ(odometerRemarkName(row), c.text) << int{c.remark} << c.gap << c.complete;
    }
}

TEST(VehicleTexts, EventsAndOverspeeding) {
    // Event, speeding and other share code 7, so the differing texts below can come from the kind
    // alone.
    const LogEntry event{.kind = 0, .code = 7};
    const LogEntry fault{.kind = 1, .code = 0x31};
    const LogEntry speeding{.kind = 2, .code = 7, .maxSpeed = 95, .averageSpeed = 88};
    const LogEntry adjustment{.kind = 3};
    const LogEntry other{.kind = 4, .code = 7};
    EXPECT_EQ(eventText(event), eventFaultNameDe(7));
    EXPECT_EQ(eventText(fault), eventFaultNameDe(0x31));
    EXPECT_EQ(eventText(speeding), eventKindName(2));
    EXPECT_EQ(eventText(adjustment), "Zeitkorrektur");
    EXPECT_EQ(eventText(other), "");

    EXPECT_EQ(speedingText(speeding), "max 95 km/h \xC2\xB7 \xC3\x98 88 km/h");
    EXPECT_EQ(speedingText(LogEntry{.kind = 2}), "max 0 km/h \xC2\xB7 \xC3\x98 0 km/h");
    EXPECT_EQ(speedingText(event), "");
    EXPECT_EQ(speedingText(fault), "");
}

TEST(VehicleTexts, DurationsAndDayDates) {
    // Hours run on past a day: 90061 s is 25 h, 1 min and 1 s. A negative duration is shown as
    // zero.
    const std::pair<std::int64_t, const char*> durations[] = {{0, "0:00:00"},
                                                              {-5, "0:00:00"},
                                                              {3599, "0:59:59"},
                                                              {90061, "25:01:01"},
                                                              {360000, "100:00:00"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(durationText(seconds), text);

    const tz::Zone saved = displayZone();
    setDisplayZone({2, false});
    // The date must not move with the display zone: midnight and the day's last second, 86399
    // later, give the same date, and so does midnight under the second zone.
    const std::int64_t day = daysFromCivil(2024, 3, 5) * 86400;
    EXPECT_EQ(dayDateText(day), "05.03.2024");
    EXPECT_EQ(dayDateText(day + 86399), "05.03.2024");
    setDisplayZone({-11, false});
    EXPECT_EQ(dayDateText(day), "05.03.2024");
    setDisplayZone(saved);
}

}  // namespace
}  // namespace ddd::vehicle
