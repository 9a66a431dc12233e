#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/finder/Trip.h"
#include "ddd/tacho/VuDownload.h"
#include "ddd/tz/Zone.h"

// The finder's questions and the pieces of their answers.
namespace ddd::finder {

namespace detail {
struct DayCache;
}

// One query of the finder page.
struct FinderQuery {
    std::string plate;
    std::string name;
    std::string vin;
    bool hasTime = false;
    std::int64_t from = 0;  // [from, to) in UTC seconds
    std::int64_t to = 0;
    std::uint64_t limit = 500;
    tz::Zone zone{};

    // Reads the page's query object key by key (not as JSON).
    static FinderQuery parse(std::string_view text, tz::Zone zone);
};

// A trip that answers a query; timeExact: the queried instant lies inside it.
struct TripMatch {
    Trip trip;
    bool timeExact = false;
};

// What matching a query gives: the matches and the trip whose vehicle is examined.
struct QueryMatches {
    std::vector<TripMatch> matches;
    bool hasVehicleTrip = false;
    Trip vehicleTrip;
    bool vehicleOnly = false;  // made from vehicle-unit files alone
};

// The plate key and the VIN key of a query.
struct VehicleKeys {
    std::string plate;
    std::string vin;
    explicit VehicleKeys(const FinderQuery& query);
    // The identity equals the keys (a long plate key may equal the VIN instead).
    bool exactMatch(const std::string& plate, const std::string& vin) const;
    // The identity contains the keys.
    bool containsMatch(const std::string& plate, const std::string& vin) const;
};

// One activity interval recorded by a vehicle unit.
struct ActivityRow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int32_t activity = 0;  // 0 rest, 1 availability, 2 work, 3 driving
    std::int32_t slot = 0;      // 0 driver, 1 co-driver
    bool crew = false;
    bool card = false;
};

// One download a detail draws on and the part of the day it supplies.
struct DetailFile {
    std::string path;
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// Odometer readings are kilometres; none where the unit recorded no reading.
using OdometerKm = std::optional<std::uint32_t>;

struct PlaceEntry {
    std::int64_t time = 0;
    std::uint8_t kind = 0;
    std::uint32_t country = 0;
    OdometerKm odometer;
    bool gnss = false;
};
struct EventEntry {
    std::uint8_t type = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool fault = false;
};
struct OverspeedEntry {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int32_t max = 0;
    std::int32_t average = 0;
};
struct ConditionEntry {
    std::int64_t time = 0;
    std::uint8_t kind = 0;
};
struct BorderEntry {
    std::int64_t time = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    OdometerKm odometer;
};
struct LoadEntry {
    std::int64_t time = 0;
    std::uint8_t kind = 0;
    OdometerKm odometer;
};

// What a query shows of the matched vehicle unit.
struct VehicleUnitDetail {
    Trip vehicle;             // the vehicle trip; its slot selects the shown rows
    bool readByDay = false;   // rows read day by day: the report names every file of files
    std::vector<ActivityRow> rows;  // slot 0 in time order, then slot 1
    std::int64_t hitRow = -1;       // the row of the queried instant, -1 when none
    std::int64_t hitFrom = 0;       // that row followed over midnight
    std::int64_t hitTo = 0;
    std::vector<DetailFile> files;
    std::string file;
    std::vector<PlaceEntry> places;
    std::vector<EventEntry> events;
    std::vector<OverspeedEntry> overspeeds;
    std::vector<ConditionEntry> conditions;
    std::vector<BorderEntry> borders;
    std::vector<LoadEntry> loads;
    // Further members of the query operations.
    bool found = false;
    bool vehicleOnly = false;
    bool cardSeen = false;  // a card was inserted during the searched time
    bool hasWindow = false;
    std::int64_t dayStart = 0;
    std::int64_t dayEnd = 0;
    bool dayFound = false;
    bool hasDay = false;
    std::int64_t date = 0;
    OdometerKm odometer;  // at the day's midnight
    bool speedAvailable = false;
    std::vector<std::string> speedFiles;
};

// The time up to which a trip without an end lasts for the timed queries (the card was still
// inserted when its download was made): its download's time; 0 or less when unknown.
using OpenTripEnd = std::function<std::int64_t(const Trip&)>;

// The trips that pass the query, in match order. Without openEnd a timed query passes by the
// trips that have no end.
std::vector<TripMatch> matchTrips(const std::vector<Trip>& trips, const FinderQuery& query,
                                  const OpenTripEnd& openEnd = {});

// The JSON object of the detail's activity ("file", "files", "found", "at", "day").
std::string activityJson(const VehicleUnitDetail& detail);
void appendActivityRowJson(std::string& out, const ActivityRow& row);

// The key a plate search compares: blanks and hyphens removed, diacritics left out
// (searchFolded), ASCII letters upper-cased, letters of other alphabets folded small.
std::string plateKey(std::string_view plate);
// The plate as the key of a vehicle's identity: as plateKey, but keeping the diacritics, so that
// plates told apart by them stay two vehicles.
void appendPlateKey(std::string& out, std::string_view plate);
// The kilometres a trip shows: the reading at its start, else the one at its end; none when
// neither was recorded (a start of 0 counts as unrecorded, an end still open is not set).
OdometerKm tripKm(const Trip& trip);
// First names, a blank and the surname; either alone when the other is empty.
std::string displayName(const Trip& trip);

// One vehicle-unit day read at query time.
struct VehicleDay {
    std::int64_t day = 0;
    std::string file;
    VuDayRecord record;
    std::int64_t downloadTime = 0;  // the day's data is complete up to this time
    bool hasSpeed = false;
};

struct VehicleDays {
    std::vector<VehicleDay> days;
    std::map<std::string, VuDownload> downloads;  // every file a day was taken from
};

// A day record and the time up to which its data is complete.
struct DaySlice {
    const VuDayRecord* record = nullptr;
    std::int64_t until = 0;
};

// For each UTC day, the best of the files (in order of preference, at most the first 512); the
// cache may be null.
VehicleDays readVehicleDays(const std::shared_ptr<detail::DayCache>& cache,
                            const std::vector<std::string>& files, const std::string& mainFile,
                            const std::vector<std::int64_t>& days);
// The rows of one daily record: slot 0, then slot 1.
std::vector<ActivityRow> dayActivityRows(const VuDayRecord& record);
// The rows of several days cut to the window [start, end), joined across midnight.
std::vector<ActivityRow> windowActivityRows(const std::vector<DaySlice>& slices, std::int64_t start,
                                            std::int64_t end);

}  // namespace ddd::finder
