#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/CardWriter.h"

// Writers of synthetic vehicle-unit downloads for tests, benchmarks and fuzz seeds. A download
// is described compactly by a VuSpec (plain values with defaults, for designated
// initialisers) and written in either generation; the building blocks (one block, one record
// array, one record) are public for fixtures that need damaged or unusual files. Signatures
// are filler bytes: a signature test overwrites them where the framing says they lie.

namespace ddd::testing {

// No position: both coordinates 0x7FFFFF.
inline constexpr std::uint32_t kNoCoordinate = 0x7FFFFF;

struct VuCardIwSpec {
    std::string surname{};
    std::string firstNames{};
    std::uint8_t codePage = 1;
    std::uint8_t cardType = 1;  // driver card
    std::uint8_t cardNation = 0;
    std::string cardNumber{};  // 16 bytes, padded with blanks
    std::uint32_t insertionTime = 0;
    std::uint32_t withdrawalTime = 0;
    std::uint32_t odometerAtInsertion = 0;
    std::uint32_t odometerAtWithdrawal = 0;
    std::uint8_t slot = 0;
};

struct VuPlaceSpec {
    std::uint32_t time = 0;
    std::uint8_t entryType = 0;
    std::uint8_t country = 0;
    std::uint8_t region = 0;
    std::uint32_t odometer = 0;
    std::uint32_t latitude = kNoCoordinate;  // second generation only
    std::uint32_t longitude = kNoCoordinate;
};

struct VuConditionSpec {
    std::uint32_t time = 0;
    std::uint8_t type = 0;
};

// Second generation only: a position after accumulated driving, a border crossing, a load or
// unload operation.
struct VuGnssSpec {
    std::uint32_t time = 0;
    std::uint32_t odometer = 0;
    std::uint32_t latitude = kNoCoordinate;
    std::uint32_t longitude = kNoCoordinate;
};
struct VuBorderSpec {
    std::uint32_t time = 0;
    std::uint8_t countryLeft = 0;
    std::uint8_t countryEntered = 0;
    std::uint32_t odometer = 0;
    std::uint32_t latitude = kNoCoordinate;
    std::uint32_t longitude = kNoCoordinate;
};
struct VuLoadSpec {
    std::uint32_t time = 0;
    std::uint8_t operationType = 1;
    std::uint32_t odometer = 0;
    std::uint32_t latitude = kNoCoordinate;
    std::uint32_t longitude = kNoCoordinate;
};

struct VuDaySpec {
    std::uint32_t date = 0;  // UTC seconds of the day start
    std::uint32_t odometerMidnight = 0;
    std::vector<VuCardIwSpec> cardIw{};
    std::vector<std::uint16_t> activityWords{};
    std::vector<VuPlaceSpec> places{};
    std::vector<VuConditionSpec> conditions{};
    std::vector<VuGnssSpec> gnss{};
    std::vector<VuBorderSpec> borderCrossings{};
    std::vector<VuLoadSpec> loadUnload{};
};

struct VuEventSpec {
    std::uint8_t type = 0;
    std::uint8_t purpose = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

struct VuOverspeedSpec {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint8_t maxSpeed = 0;
    std::uint8_t averageSpeed = 0;
};

struct VuEventsSpec {
    std::vector<VuEventSpec> faults{};
    std::vector<VuEventSpec> events{};
    std::uint32_t lastControlTime = 0;
    std::uint32_t firstOverspeedSince = 0;
    std::uint8_t overspeedCountSince = 0;
    std::vector<VuOverspeedSpec> overspeeds{};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> timeAdjustments{};  // old, new
};

struct VuSpeedSpec {
    std::uint32_t start = 0;
    std::array<std::uint8_t, 60> speeds{};
};

// One minute at a constant speed.
VuSpeedSpec vuSpeedMinute(std::uint32_t start, std::uint8_t kmh);

struct VuSpec {
    // Overview; written when `overview` is set.
    bool overview = true;
    std::string vin{};
    std::uint8_t nation = 0;
    std::uint8_t plateCodePage = 1;
    std::string plate{};
    std::uint32_t currentTime = 0;
    std::uint32_t downloadableBegin = 0;
    std::uint32_t downloadableEnd = 0;
    std::uint32_t lastDownloadTime = 0;
    Bytes memberStateCertificate{};  // first generation: 194 bytes (padded with zeros)
    Bytes vuCertificate{};
    // The other blocks, in this order: one activities block per day, the events block when
    // set, one detailed-speed block per entry, the technical-data block when set.
    std::vector<VuDaySpec> days{};
    std::optional<VuEventsSpec> events{};
    std::vector<std::vector<VuSpeedSpec>> speed{};
    std::optional<std::uint8_t> calibrations{};  // technical data with this many calibrations
    std::uint8_t signatureFill = 0x5A;
};

// ---- first generation: TREP 76 01 .. 76 05, each block followed by 128 signature bytes ----

Bytes vuGen1Overview(const VuSpec& spec);
Bytes vuGen1Activities(const VuDaySpec& day, std::uint8_t signatureFill = 0x5A);
Bytes vuGen1Events(const VuEventsSpec& events, std::uint8_t signatureFill = 0x5A);
Bytes vuGen1Speed(const std::vector<VuSpeedSpec>& blocks, std::uint8_t signatureFill = 0x5A);
Bytes vuGen1Technical(std::uint8_t calibrations, std::uint8_t signatureFill = 0x5A);
// 76, the TREP, the data as given and 128 signature bytes.
Bytes vuGen1Block(std::uint8_t trep, const Bytes& data, std::uint8_t signatureFill = 0x5A);
Bytes writeVuGen1(const VuSpec& spec);

// ---- second generation: blocks of record arrays ----

// The TREP base of a version: 0x20 for the first version, 0x30 for the second.
inline constexpr std::uint8_t kVuGen2V1 = 0x20;
inline constexpr std::uint8_t kVuGen2V2 = 0x30;

// A record array: the header and the records, each padded with zeros or cut to recordSize.
Bytes vuArray(std::uint8_t type, std::uint16_t recordSize, const std::vector<Bytes>& records);
// A record array header as given, followed by the bytes as given (for damaged arrays).
Bytes vuArrayRaw(std::uint8_t type, std::uint16_t recordSize, std::uint16_t count,
                 const Bytes& records = {});
// 76, the TREP and the arrays one after the other.
Bytes vuGen2Block(std::uint8_t trep, const std::vector<Bytes>& arrays);

// Records in the layout of a version (place and position records grew in the second).
Bytes vuGen2CardIwRecord(const VuCardIwSpec& card);
Bytes vuGen2PlaceRecord(const VuPlaceSpec& place, std::uint8_t version = kVuGen2V2);
Bytes vuGen2GnssRecord(const VuGnssSpec& gnss, std::uint8_t version = kVuGen2V2);
Bytes vuGen2BorderRecord(const VuBorderSpec& border);
Bytes vuGen2LoadRecord(const VuLoadSpec& load);
Bytes vuGen2EventRecord(const VuEventSpec& event, bool fault);

Bytes vuGen2Overview(const VuSpec& spec, std::uint8_t version = kVuGen2V2);
Bytes vuGen2Activities(const VuDaySpec& day, std::uint8_t version = kVuGen2V2,
                       std::uint8_t signatureFill = 0x5A);
Bytes vuGen2Events(const VuEventsSpec& events, std::uint8_t version = kVuGen2V2,
                   std::uint8_t signatureFill = 0x5A);
Bytes vuGen2Speed(const std::vector<VuSpeedSpec>& blocks, std::uint8_t version = kVuGen2V2,
                  std::uint8_t signatureFill = 0x5A);
Bytes vuGen2Technical(std::uint8_t calibrations, std::uint8_t version = kVuGen2V2,
                      std::uint8_t signatureFill = 0x5A);
Bytes writeVuGen2(const VuSpec& spec, std::uint8_t version = kVuGen2V2);

// Appends `more` to `out` (the field writers are those of the card writer).
void appendBytes(Bytes& out, const Bytes& more);
// The parts one after the other.
Bytes concat(std::initializer_list<Bytes> parts);

// The blocks of a unit download (either generation) whose kind (the TREP's low digit: 1 overview,
// 2 activities, 3 events and faults, 4 detailed speed, 5 technical data) is in `kinds`, in file
// order: the file a download tool writes when it asks for those blocks alone. Empty when the
// download does not frame.
Bytes keepVuBlocks(const Bytes& download, std::initializer_list<std::uint8_t> kinds);

}  // namespace ddd::testing
