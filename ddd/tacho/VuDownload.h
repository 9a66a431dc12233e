#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The in-memory form of one vehicle-unit download of either tachograph generation. A plain
// value: the parsers fill it field by field and hand it over by move; it keeps no pointer
// into the file's bytes. Times are UTC seconds widened from the file's unsigned 32-bit
// values (0 where the file did not supply one); odometers are kilometres from 3-byte fields;
// nation and country codes are the file's one-byte numeric codes.

namespace ddd {

// One card insertion with its withdrawal.
struct VuCardIwRecord {
    std::string surname;     // UTF-8
    std::string firstNames;  // UTF-8
    std::string cardNumber;  // first 14 bytes of the card number, trailing blanks cut, raw
    std::uint32_t cardType = 0;
    std::uint32_t cardNation = 0;
    std::int64_t insertionTime = 0;
    std::int64_t withdrawalTime = 0;
    std::uint32_t odometerAtInsertion = 0;
    std::uint32_t odometerAtWithdrawal = 0;
    std::uint32_t slot = 0;  // slot number byte as stored
};

// One 16-bit activity change word, split (see splitActivityChange).
struct VuActivityChange {
    std::uint16_t minute = 0;       // low 11 bits, 0 to 2047 as stored
    std::uint8_t slot = 0;          // bit 15: 0 driver, 1 co-driver
    std::uint8_t activity = 0;      // bits 12-11: 0 break/rest, 1 availability, 2 work, 3 driving
    std::uint8_t crew = 0;          // bit 14
    std::uint8_t cardInserted = 0;  // 1 when bit 13 is clear
};

// Begin or end of a daily work period entered at the unit (the region byte is not kept).
struct VuPlaceRecord {
    std::int64_t time = 0;
    std::uint8_t entryType = 0;
    std::uint32_t country = 0;
    std::uint32_t odometer = 0;
    bool hasPosition = false;  // always false for the first generation
};

struct VuSpecificCondition {
    std::int64_t time = 0;
    std::uint8_t conditionType = 0;
};

// A position recorded after three hours of accumulated driving (second generation).
struct VuGnssRecord {
    std::int64_t time = 0;
    std::uint32_t odometer = 0;  // 0 when the record is too short to carry it
    bool hasPosition = false;
};

struct VuBorderCrossing {
    std::int64_t time = 0;
    std::uint32_t countryLeft = 0;
    std::uint32_t countryEntered = 0;
    std::uint32_t odometer = 0;
    bool hasPosition = false;
};

struct VuLoadUnload {
    std::int64_t time = 0;
    std::uint8_t operationType = 0;
    std::uint32_t odometer = 0;
    bool hasPosition = false;
};

// One downloaded day. The declared counts are kept as the file states them; the lists hold
// what was decoded (in the second generation a count is that of the last array of its type,
// while the list gathers the readable records of all such arrays).
struct VuDayRecord {
    std::int64_t day = 0;
    std::uint32_t odometerMidnight = 0;
    std::uint32_t cardIwCount = 0;
    std::uint32_t activityChangeCount = 0;
    std::vector<VuCardIwRecord> cardIw;
    std::vector<VuActivityChange> activityChanges;
    std::vector<VuPlaceRecord> places;
    std::vector<VuSpecificCondition> specificConditions;
    std::vector<VuGnssRecord> gnssAccumulatedDriving;
    std::vector<VuBorderCrossing> borderCrossings;
    std::vector<VuLoadUnload> loadUnload;
};

// An event or a fault; both share one list.
struct VuEventFault {
    std::uint8_t eventType = 0;
    std::uint8_t recordPurpose = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool isFault = false;  // came from a fault list
};

struct VuOverspeedControl {
    std::int64_t lastControlTime = 0;
    std::int64_t firstOverspeedSince = 0;
    std::uint32_t overspeedCountSince = 0;
};

struct VuOverspeedEvent {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::uint32_t maxSpeed = 0;      // km/h
    std::uint32_t averageSpeed = 0;  // km/h
};

struct VuTimeAdjustment {
    std::int64_t oldTime = 0;
    std::int64_t newTime = 0;
};

struct VuDownload {
    bool isGen2 = false;
    std::string vin;    // raw bytes, trailing blanks cut
    std::string plate;  // UTF-8
    bool vinConflict = false;
    bool plateConflict = false;
    std::uint32_t nation = 0;
    bool nationKnown = false;
    std::int64_t currentTime = 0;
    std::int64_t downloadableBegin = 0;
    std::int64_t downloadableEnd = 0;
    std::int64_t lastDownloadTime = 0;
    std::uint32_t activityBlocks = 0;
    std::uint32_t eventBlocks = 0;
    std::uint32_t speedBlocks = 0;
    std::uint32_t technicalBlocks = 0;
    std::vector<VuDayRecord> days;
    std::vector<VuEventFault> eventsFaults;
    std::vector<VuOverspeedControl> overspeedControls;
    std::vector<VuOverspeedEvent> overspeedEvents;
    std::vector<VuTimeAdjustment> timeAdjustments;
    // The whole input was read as well-formed blocks. Only a framed download is analysed or
    // has its signatures checked.
    bool framed = false;
};

// Splits a big-endian activity change word; both generations use the same split.
VuActivityChange splitActivityChange(std::uint16_t word) noexcept;

}  // namespace ddd
