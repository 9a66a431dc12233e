#pragma once

// Builds synthetic card downloads from compact descriptions: records of (FID, appendix, value)
// and the values of the driver-card EFs of both generations, cyclic buffers wrapped wherever a
// test wants them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::testing {

using Bytes = std::vector<std::uint8_t>;

// Big-endian field writers appending to `out`.
void putU8(Bytes& out, std::uint32_t v);
void putU16(Bytes& out, std::uint32_t v);
void putU24(Bytes& out, std::uint32_t v);
void putU32(Bytes& out, std::uint32_t v);
// `text` cut or padded with `fill` to exactly `width` bytes.
void putText(Bytes& out, std::string_view text, std::size_t width, std::uint8_t fill = 0x20);
void putName(Bytes& out, std::uint8_t codePage, std::string_view text);  // 36 bytes
void putRegistration(Bytes& out, std::uint8_t nation, std::uint8_t codePage,
                     std::string_view number);                             // 15 bytes
void putBcdDate(Bytes& out, unsigned year, unsigned month, unsigned day);  // 4 bytes

// One container record; `declaredLength` < 0 writes the value's own length.
struct CardRecord {
    std::uint16_t fid = 0;
    std::uint8_t appendix = 0;
    Bytes value;
    long declaredLength = -1;
};
Bytes writeCardDownload(const std::vector<CardRecord>& records);

// 2024-01-01 00:00 UTC, a convenient day for tests.
inline constexpr std::int64_t kDay2024 = 1704067200;

// ---- EF values ----

Bytes applicationIdentificationValue(bool gen2, std::uint8_t cardType = 1);

struct IdentificationSpec {
    std::uint8_t nation = 0x0D;
    std::string cardNumber = "DF00000123456789";
    std::string authority = "Authority";
    std::int64_t issueDate = 1600000000;
    std::int64_t validityBegin = 1600000000;
    std::int64_t expiryDate = 1900000000;
    std::uint8_t codePage = 1;
    std::string surname = "Muster";
    std::string firstNames = "Max";
    unsigned birthYear = 1980, birthMonth = 5, birthDay = 17;
    std::string language = "de";
};
Bytes identificationValue(const IdentificationSpec& spec);                       // 143 bytes
Bytes drivingLicenceValue(std::string_view number, std::uint8_t nation = 0x0D);  // 53 bytes

// An activity change word: minute of the day (0-1439) and activity (0 break, 1 availability,
// 2 work, 3 driving); the other bits as given.
std::uint16_t changeWord(unsigned minute, unsigned activity, bool secondSlot = false,
                         bool crew = false, bool cardNotInserted = false);

struct DaySpec {
    std::int64_t dayStart = kDay2024;
    std::uint32_t presenceBcd = 0x0001;  // written as stored, two BCD bytes
    std::uint32_t distanceKm = 0;
    std::vector<std::uint16_t> changes;
};
// `count` consecutive days from `firstDay`, each with `changesPerDay` (>= 1) changes spread over
// the day and starting at minute 0.
std::vector<DaySpec> sampleDays(std::int64_t firstDay, std::size_t count,
                                std::size_t changesPerDay = 6);
// The Driver_Activity_Data value: the days chained oldest first in a cyclic area of
// `areaSize` bytes, the oldest record starting at `oldestOffset` (records wrap at the end).
// No days gives an empty buffer (both pointers 0, zero bytes).
Bytes activityValue(const std::vector<DaySpec>& days, std::size_t areaSize,
                    std::size_t oldestOffset = 0);

struct VehicleSpec {
    std::uint32_t odometerBegin = 1000;
    std::uint32_t odometerEnd = 1200;
    std::int64_t firstUse = kDay2024 + 3600;
    std::int64_t lastUse = kDay2024 + 7200;
    std::string registration = "B AB 123";
    std::uint8_t nation = 0x0D;
    std::uint32_t counterBcd = 0x0001;
    std::string vin = "WDB12345678901234";
};
// A cyclic file of `capacity` slots holding `oldestFirst` with the newest at `newestIndex`;
// the other slots are zero.
Bytes vehiclesUsedValue(bool gen2, const std::vector<VehicleSpec>& oldestFirst,
                        std::size_t capacity, std::size_t newestIndex);

struct PlaceSpec {
    std::int64_t entryTime = kDay2024 + 3600;
    std::uint8_t entryType = 0;
    std::uint8_t country = 0x0D;
    std::uint8_t region = 0;
    std::uint32_t odometer = 1000;
    std::int64_t gnssTime = 0;
    std::uint8_t gnssAccuracy = 0;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
};
Bytes placesValue(bool gen2, const std::vector<PlaceSpec>& oldestFirst, std::size_t capacity,
                  std::size_t newestIndex);

struct EventSpec {
    std::uint8_t type = 0x03;
    std::int64_t begin = kDay2024;
    std::int64_t end = kDay2024 + 60;
    std::string registration = "B AB 123";
};
// `groups` groups of `perGroup` 24-byte records, filled in order with `records`, the rest zero.
Bytes eventsValue(std::uint32_t groups, std::uint32_t perGroup,
                  const std::vector<EventSpec>& records);

Bytes controlActivityValue(std::int64_t controlTime, std::uint8_t controlType = 0x80);
Bytes currentUsageValue(std::int64_t sessionOpen, std::string_view registration = "B AB 123");
Bytes cardDownloadValue(std::int64_t time);
// Records as stored (time, type); for the second generation with the newest pointer first.
Bytes specificConditionsValue(bool gen2,
                              const std::vector<std::pair<std::int64_t, std::uint8_t>>& stored,
                              std::uint16_t newestPointer = 0);

// ---- whole downloads ----

struct DriverCardSpec {
    bool gen1 = true;
    bool gen2 = false;
    IdentificationSpec identification;
    std::vector<DaySpec> days = sampleDays(kDay2024, 7);
    std::size_t activityArea = 13776;
    std::size_t activityOldest = 0;
    std::vector<VehicleSpec> vehicles = {VehicleSpec{}};
    std::vector<PlaceSpec> places = {PlaceSpec{}};
    std::vector<EventSpec> events = {EventSpec{}};
    std::vector<EventSpec> faults;
    std::vector<std::pair<std::int64_t, std::uint8_t>> conditions = {{kDay2024 + 600, 1},
                                                                      {kDay2024 + 900, 2}};
    // What the second-generation block holds after the records both blocks hold.
    std::vector<EventSpec> gen2OnlyEvents;
    std::vector<EventSpec> gen2OnlyFaults;
    std::vector<std::pair<std::int64_t, std::uint8_t>> gen2OnlyConditions;
    // Vehicle uses only the second-generation block keeps, older than those both blocks hold.
    std::vector<VehicleSpec> gen2OnlyVehicles;
    // When set, the second-generation block's uses in place of `vehicles` (after gen2OnlyVehicles):
    // the two blocks record some days otherwise.
    std::optional<std::vector<VehicleSpec>> gen2Vehicles;
    std::vector<std::uint16_t> gen1Without;  // EFs the first-generation block leaves out
    std::int64_t lastDownload = kDay2024 + 8 * 86400;
    bool signatures = true;  // a signature record after each data record
};
// The EF records of one generation's block (appendix 0 or 2), each followed by its signature
// record when asked.
std::vector<CardRecord> driverCardRecords(const DriverCardSpec& spec, bool gen2);
Bytes driverCardDownload(const DriverCardSpec& spec);
// A second-generation card with both application blocks and a year of activity (about 67 KB).
Bytes fullGen2DriverCard();

}  // namespace ddd::testing
