#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/model/SourceFacts.h"

// The analysed picture of one vehicle over all of its usable vehicle-unit downloads. Times are
// signed UTC seconds, days are UTC days [d, d + 86400) with d a multiple of 86400, odometer values
// and distances are kilometres, texts are UTF-8. A model is built once (VehicleBuild.h) and never
// changed afterwards, so any number of readers may share it without a lock; a month view
// (VehicleMonth.h) is a separate value.

namespace ddd::vehicle {

// Driving without a proper card in the driver slot, or distance that no driving explains.
struct NoCardDrive {
    // 0 no card in the driver slot, 1 workshop card in the driver slot, 2 odometer distance
    // during a card-less gap without any recorded driving without a card.
    std::uint8_t kind = 0;
    std::int64_t from = 0;  // kind 2: the gap's begin
    std::int64_t to = 0;    // exclusive; kind 2: the gap's end
    // Index into cardlessGaps of the gap the drive falls into (kind 0) or stands for (kind 2);
    // -1 when none.
    std::int32_t gapIndex = -1;
    // Holder of the card in the co-driver slot when the drive began, unless a workshop card.
    std::string codriver{};
};

// A span without a card in the driver slot.
struct CardlessGap {
    std::int64_t begin = 0;
    std::int64_t end = 0;        // the next insertion into the driver slot, or the period end
    std::string beforeHolder{};  // driver-slot card withdrawn before the gap; empty when none
    std::int64_t beforeAt = 0;   // its withdrawal; 0 when none
    bool kmKnown = false;
    // Odometer at the closing insertion minus odometer at the withdrawal; where no insertion
    // closes the gap or no withdrawal opens it, the unit's last or first 24:00 reading inside the
    // gap stands in, so the distance is then at least what was driven.
    std::uint32_t km = 0;
};

// One downloaded UTC day, or one run of days without data (a gap row) placed before the day
// that ends it.
struct OdometerDay {
    std::int64_t day = 0;  // day start; a gap row: the first missing day
    bool gap = false;
    std::uint32_t days = 1;  // a gap row: the number of missing days
    bool startKnown = false;
    std::uint32_t start = 0;  // odometer at 00:00 UTC (a gap row: at the end of the day before)
    bool endKnown = false;
    std::uint32_t end = 0;            // odometer at 24:00 UTC (a gap row: of the day after the gap)
    std::int64_t drivingMinutes = 0;  // driver slot; 0 for a gap row
    bool complete = false;    // the data reach 24:00 UTC; a day row that is not is a download day
    std::uint8_t remark = 0;  // 0 none, 1 decrease, 2 jump, 3 distance without driving time
    bool firstCardOdoKnown = false;  // first row only
    std::uint32_t firstCardOdo = 0;
    bool lastCardOdoKnown = false;  // last row only
    std::uint32_t lastCardOdo = 0;
};

// One distinct card insertion.
struct CardSession {
    std::string holder{};  // first names, a blank, surname (either alone when the other is empty)
    std::string cardNumber{};    // as stored in the download
    std::uint32_t cardType = 0;  // 1 driver card, 2 workshop card, others as read
    std::uint32_t slot = 0;      // 0 driver slot, 1 co-driver slot, others as read
    std::int64_t insertedAt = 0;
    std::int64_t withdrawnAt = 0;  // 0 while still inserted at the download
    std::uint32_t odoIn = 0;
    std::uint32_t odoOut = 0;  // 0 while still inserted
};

// The event type the unit records for driving without an appropriate card.
inline constexpr std::uint8_t kDrivingWithoutCardEvent = 0x04;

// An event, a fault, an overspeeding or a time adjustment of the unit.
struct LogEntry {
    std::uint8_t kind = 0;  // 0 event, 1 fault, 2 overspeeding, 3 time adjustment
    std::uint8_t code = 0;  // event or fault type; 7 for an overspeeding; 0 for a time adjustment
    std::uint8_t purpose = 0;        // record purpose of an event or fault
    std::int64_t begin = 0;          // a time adjustment: the old time
    std::int64_t end = 0;            // 0 when not given; a time adjustment: the new time
    std::uint32_t maxSpeed = 0;      // km/h, overspeeding only
    std::uint32_t averageSpeed = 0;  // km/h, overspeeding only
};

// The detailed speed of one UTC day.
struct SpeedDay {
    std::int64_t day = 0;
    std::uint32_t minutes = 0;   // one-minute blocks of the day
    std::uint32_t maxSpeed = 0;  // highest one-second speed, km/h
    std::int64_t maxAt = 0;      // the second it was first reached
};

// A download of the vehicle that was found but not analysed, with why: "multiple" (more than one
// download, or two vehicles), "trailing" (bytes of no record after it), "tampered" (its
// signature check fails beside downloads whose check does not) or "damaged" (it does not frame:
// cut, or damaged inside a block).
struct SetAsideDownload {
    std::string name;  // the file name, without its folder
    std::string reason;
    friend bool operator==(const SetAsideDownload&, const SetAsideDownload&) = default;
};

struct VehicleModel {
    bool ok = false;  // at least one usable download; when false everything else is empty
    std::string vin{};
    std::string plate{};
    std::uint32_t nation = 0;
    std::int64_t downloads = 0;
    std::int64_t newestDownload = 0;
    std::int64_t periodBegin = 0;  // start of the first downloaded day; 0 without days
    std::int64_t periodEnd = 0;    // exclusive end of the covered time; 0 without days
    std::uint32_t daysDownloaded = 0;
    std::uint32_t daysMissing = 0;
    std::string monthKey{};  // empty for the whole model; "2024/03" for a month view
    std::vector<NoCardDrive> noCardDrives{};  // ascending by from
    std::vector<CardlessGap> cardlessGaps{};  // ascending by begin
    std::vector<OdometerDay> odometerDays{};  // ascending by day
    std::vector<CardSession> cardSessions{};  // ascending by insertedAt, then slot
    std::vector<LogEntry> log{};              // ascending by begin, kind, code, end
    std::vector<SpeedDay> speedDays{};        // ascending by day
    bool hasOverspeedControl = false;
    std::int64_t lastControlTime = 0;
    std::int64_t firstOverspeedSince = 0;
    std::uint32_t overspeedCountSince = 0;
    // The kinds of data none of the downloads holds: a download holds only what its download
    // tool asked for, so an empty list of such a kind means "not downloaded", never "none".
    bool absentActivities = false;
    bool absentEventsFaults = false;
    bool absentSpeed = false;
    bool absentTechnical = false;
    // Filled by the caller that searched the downloads; every document names them.
    std::vector<SetAsideDownload> setAside{};
    // The downloads analysed that every document names with their check's verdict, in the order
    // of the downloads: each analysed although its check fails (no download of the vehicle passes
    // its check: `failedCheck`), each that cannot be checked beside one confirmed authentic
    // (`unchecked`). Filled by the caller that checked them.
    std::vector<report::SourceFile> namedSources{};

    // Km between the first and the last odometer reading of the day list; negative when the
    // last is lower; 0 without readings.
    std::int64_t drivenKm() const noexcept;
    // Number of drives of kind 0.
    std::int64_t noCardSessions() const noexcept;
    // Sum of the whole minutes of each drive of kind 0.
    std::int64_t noCardMinutes() const noexcept;
    // Number of events of the unit's own log that say "driving without an appropriate card".
    std::int64_t noCardEvents() const noexcept;
    // Sum of the known distances of the drives of kind 2: km that the odometer counted while no
    // card was in the driver slot and no driving without a card was recorded.
    std::int64_t unexplainedKm() const noexcept;
    // The km of the card-less gap that the drive names, when known; `km` is written only then.
    bool gapKm(const NoCardDrive& drive, std::uint32_t& km) const noexcept;
};

}  // namespace ddd::vehicle
