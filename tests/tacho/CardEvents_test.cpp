/*
 * Checks the decoding of event and fault files and the names of their type codes.
 * decodeEventsOrFaults takes the raw value and a group count, divides the value into equal groups
 * of 24-byte records and returns the used ones or a ParseError. The names are checked in English
 * and German, and a pass over all 256 codes ties them to isKnownEventFaultType.
 */
#include "ddd/tacho/CardEvents.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::EventSpec;

TEST(CardEvents, RefusesSizesThatDoNotFitTheGroups) {
    // The size must be a positive multiple of groups * 24. 144 bytes are six records, which cannot
    // be shared among 11 groups, and zero groups gets a message of its own.
    const struct {
        std::size_t size;
        std::uint32_t groups;
        const char* message;
    } cases[] = {
        {144, 11, "events/faults EF: size 144 does not fit 11 groups of 24-byte records"},
        {0, 2, "events/faults EF: size 0 does not fit 2 groups of 24-byte records"},
        {100, 6, "events/faults EF: size 100 does not fit 6 groups of 24-byte records"},
        {48, 0, "event/fault parse: zero groups"},
    };
    for (const auto& c : cases) {
        const auto e = std::get<ParseError>(decodeEventsOrFaults(Bytes(c.size, 0), c.groups));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.message, c.message);
    }
    // Six records fit here, but none has a time, so the list is empty and not an error.
    EXPECT_TRUE(
        std::get<std::vector<CardEventRecord>>(decodeEventsOrFaults(Bytes(144, 0), 6)).empty());
}

TEST(CardEvents, KeepsRecordsWithATimeInStoredOrder) {
    std::vector<EventSpec> specs(4);
    // A record stays if either time is set, and both 0 and 0xFFFFFFFF count as unset. So the
    // second is dropped, the third stays for its end time, and the fourth stays last although it
    // is the earliest.
    specs[0] = {0x05, 1700000000, 1700000600, "X 1"};
    specs[1] = {0x01, 0, 0xFFFFFFFFLL, "GONE"};
    specs[2] = {0x80, 0, 1700000000, ""};
    specs[3] = {0x03, 1600000000, 1600000600, "Y 2"};
    Bytes value = testing::eventsValue(2, 3, specs);
    // The registration follows one type byte and two four-byte times, so it starts at 2 * 24 + 9 =
    // 57 and fills the 15 bytes up to 72.
    std::fill(value.begin() + 2 * 24 + 9, value.begin() + 3 * 24, 0);  // registration all zero
    const auto events = std::get<std::vector<CardEventRecord>>(decodeEventsOrFaults(value, 2));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].eventType, 0x05);
    EXPECT_EQ(events[0].vehicle.number, "X 1");
    EXPECT_EQ(events[1].beginTime, 0);
    EXPECT_EQ(events[1].endTime, 1700000000);
    EXPECT_EQ(events[1].vehicle.nation, 0);
    EXPECT_EQ(events[1].vehicle.codePage, 0u);
    EXPECT_EQ(events[1].vehicle.number, "");
    EXPECT_EQ(events[2].beginTime, 1600000000);
}

TEST(CardEvents, NamesEveryTypeCode) {
    EXPECT_EQ(eventFaultNameEn(0x1D), "RFU (29)");
    EXPECT_EQ(eventFaultNameEn(0x64), "RFU (100)");
    EXPECT_EQ(eventFaultNameEn(0x7F), "RFU (127)");
    EXPECT_EQ(eventFaultNameEn(0x80), "Manufacturer specific (128)");
    EXPECT_EQ(eventFaultNameEn(0x03), "Time overlap");
    EXPECT_EQ(eventFaultNameEn(0x40), "Card fault, no further details");
    EXPECT_EQ(eventFaultNameDe(0x41), "Reserviert (65)");
    EXPECT_EQ(eventFaultNameDe(0xFF), "Herstellerspezifisch (255)");
    EXPECT_EQ(eventFaultNameDe(0x0B), "Zeitkonflikt (GNSS und Uhr der Fahrzeugeinheit)");
    EXPECT_EQ(eventFaultNameDe(0x3A), "Fehler des internen Sensors");
    int known = 0;
    // The counter is an int because an 8-bit one would wrap after 255 and never end the loop.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const std::string numbered = "(" + std::to_string(code) + ")";
        const std::string en = eventFaultNameEn(c);
        // Tests whether the name ends in its own number, such as "RFU (29)" for 29. The length
        // check comes first, as the subtraction would otherwise wrap round.
        const bool patterned =
            en.size() > numbered.size() &&
            en.compare(en.size() - numbered.size(), numbered.size(), numbered) == 0;
        // Exactly one of the two must hold: a code is either known or named by its number.
        EXPECT_NE(isKnownEventFaultType(c), patterned) << code;
        if (isKnownEventFaultType(c)) ++known;
    }
    EXPECT_EQ(known, 47);
    // These codes and those in the next line sit on both sides of where known codes end, for
    // example 0x1C and 0x1D.
    for (std::uint8_t c : {0x1C, 0x25, 0x3A, 0x40}) EXPECT_TRUE(isKnownEventFaultType(c));
    for (std::uint8_t c : {0x1D, 0x26, 0x3B, 0x41, 0x80}) EXPECT_FALSE(isKnownEventFaultType(c));
}

}  // namespace
}  // namespace ddd
