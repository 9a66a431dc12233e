/*
 * Answers a finder query about a vehicle: which trip or vehicle is meant, and what its unit
 * recorded on the day asked for. matchQuery comes first and its result is handed to
 * vehicleDayDetail. When no vehicle trip matches directly, it falls back to the identities in the
 * vehicle files. The detail then gathers the vehicle's files, reads the UTC days under the
 * office-clock day through the shared day cache, and fills rows, lists and file spans from them.
 * Without a time in the query it shows the last day of the trip's own file instead.
 */
#include <algorithm>
#include <set>

#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/TripMerge.h"
#include "ddd/tacho/Odometer.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Calendar.h"

namespace ddd::finder {

namespace {

// Limits how far the hit row is followed: each pass widens the window by at most one day on either
// side, so at most seven days each way.
constexpr int kMostFollowPasses = 7;

// The first source-'V' match, preferring one whose time is exact.
const TripMatch* vehicleMatch(const std::vector<TripMatch>& matches) {
    // The result points into matches and is valid only as long as that vector is left unchanged.
    const TripMatch* first = nullptr;
    for (const TripMatch& match : matches) {
        if (match.trip.source != 'V') continue;
        if (match.timeExact) return &match;
        if (first == nullptr) first = &match;
    }
    return first;
}

// The UTC days that [start, end) touches. end is exclusive, hence end - 1: a window ending exactly
// at midnight does not pull in the next day. An office-clock day from 22:00 UTC to 22:00 UTC gives
// two numbers.
std::vector<std::int64_t> dayNumbers(std::int64_t start, std::int64_t end) {
    std::vector<std::int64_t> days;
    for (std::int64_t n = utcDayOf(start); n <= utcDayOf(end - 1); ++n) days.push_back(n);
    return days;
}

// The slices point at the records inside days, so days must outlive them and must not be resized
// meanwhile.
std::vector<DaySlice> slicesOf(const std::vector<VehicleDay>& days) {
    std::vector<DaySlice> slices;
    slices.reserve(days.size());
    for (const VehicleDay& day : days) slices.push_back(DaySlice{&day.record, day.downloadTime});
    return slices;
}

// The first row of the slot that holds the instant; -1 when none.
std::int64_t rowAt(const std::vector<ActivityRow>& rows, std::int32_t slot, std::int64_t instant) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].slot == slot && rows[i].start <= instant && instant < rows[i].end) {
            return static_cast<std::int64_t>(i);
        }
    }
    return -1;
}

// Tells whether [start, end) meets [s, e). When e is not after s, the second range counts as the
// single instant s: against [100, 200), s = e = 100 touches and s = e = 200 does not.
bool touches(std::int64_t start, std::int64_t end, std::int64_t s, std::int64_t e) {
    return s < e ? start < e && s < end : start <= s && s < end;
}

// keep is a plain function pointer, so a lambda passed here cannot capture anything. It gets
// detail instead, and a filter that uses the day bounds needs them set beforehand. Entries are
// appended in record order, unsorted.
void takeDayLists(VehicleUnitDetail& detail, const VuDayRecord& record, bool (*keep)(std::int64_t, const VehicleUnitDetail&)) {
    for (const VuPlaceRecord& place : record.places) {
        if (keep(place.time, detail)) {
            detail.places.push_back(PlaceEntry{place.time, place.entryType, place.country,
                                               tacho::odometerKm(place.odometer), place.hasPosition});
        }
    }
    for (const VuSpecificCondition& condition : record.specificConditions) {
        if (keep(condition.time, detail)) detail.conditions.push_back(ConditionEntry{condition.time, condition.conditionType});
    }
    for (const VuBorderCrossing& border : record.borderCrossings) {
        if (keep(border.time, detail)) {
            detail.borders.push_back(BorderEntry{border.time, border.countryLeft, border.countryEntered,
                                                 tacho::odometerKm(border.odometer)});
        }
    }
    for (const VuLoadUnload& load : record.loadUnload) {
        if (keep(load.time, detail)) {
            detail.loads.push_back(LoadEntry{load.time, load.operationType, tacho::odometerKm(load.odometer)});
        }
    }
}

// The download's events, faults and overspeeding that touch the shown day [from, to): the list
// stands under that day's heading. An entry without a recorded end counts at its beginning.
void takeDownloadLists(VehicleUnitDetail& detail, const VuDownload& download, std::int64_t from, std::int64_t to) {
    for (const VuEventFault& event : download.eventsFaults) {
        if (!touches(from, to, event.begin, event.end)) continue;
        detail.events.push_back(EventEntry{event.eventType, event.begin, event.end, event.isFault});
    }
    for (const VuOverspeedEvent& over : download.overspeedEvents) {
        if (!touches(from, to, over.begin, over.end)) continue;
        detail.overspeeds.push_back(OverspeedEntry{over.begin, over.end, static_cast<std::int32_t>(over.maxSpeed),
                                                   static_cast<std::int32_t>(over.averageSpeed)});
    }
}

template <typename Entry>
void sortByTime(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
}

}  // namespace

std::vector<TripMatch> DriverIndex::findTrips(const FinderQuery& query) const {
    // The callback supplies an end for trips that are still open, so that they too can be matched
    // against a time.
    return matchTrips(trips, query, openTripEnd(dayCache, query.zone));
}

// Looks for the one vehicle the query can mean among the vehicle files. It returns false when no
// file or more than one identity fits; on success it fills vehicle with a stand-alone source-'V'
// trip that has VIN and plate but no file or times set.
bool DriverIndex::vehicleFromVuFiles(const FinderQuery& query, Trip& vehicle) const {
    const VehicleKeys keys(query);
    // One exact match anywhere, in a trip or a file, rules out partial matches. A query for a full
    // plate thus does not become ambiguous through longer plates that contain it.
    const bool exact =
        std::any_of(trips.begin(), trips.end(), [&](const Trip& t) { return keys.exactMatch(t.plate, t.vin); }) ||
        std::any_of(vehicleFiles.begin(), vehicleFiles.end(),
                    [&](const VehicleFile& f) { return keys.exactMatch(f.plate, f.vin); });
    std::vector<const VehicleFile*> kept;
    std::set<std::string> identities;
    for (const VehicleFile& file : vehicleFiles) {
        if (file.vin.empty() && file.plate.empty()) continue;
        if (exact ? !keys.exactMatch(file.plate, file.vin) : !keys.containsMatch(file.plate, file.vin)) continue;
        kept.push_back(&file);
        // The prefix keeps a plate and a VIN of the same text apart. A file with only a plate
        // counts as an identity of its own, even beside a file with the same plate and a VIN.
        identities.insert(file.vin.empty() ? "P" + file.plate : "V" + file.vin);
    }
    if (identities.size() != 1) return false;
    vehicle = Trip{};
    vehicle.vin = kept.front()->vin;
    vehicle.source = 'V';
    vehicle.slot = 0;
    std::vector<std::string> plates;
    for (const VehicleFile* file : kept) {
        if (!file->plate.empty()) plates.push_back(file->plate);
    }
    // Sorting makes the choice independent of file order. The plate shown is the one equal to the
    // query's, else the first that contains it, else the first in sort order.
    std::sort(plates.begin(), plates.end());
    if (plates.empty()) return true;
    vehicle.plate = plates.front();
    if (keys.plate.empty()) return true;
    for (const std::string& plate : plates) {
        if (plateKey(plate) == keys.plate) {
            vehicle.plate = plate;
            return true;
        }
    }
    for (const std::string& plate : plates) {
        if (plateKey(plate).find(keys.plate) != std::string::npos) {
            vehicle.plate = plate;
            return true;
        }
    }
    return true;
}

QueryMatches DriverIndex::matchQuery(const FinderQuery& query) const {
    QueryMatches result;
    result.matches = findTrips(query);
    if (const TripMatch* match = vehicleMatch(result.matches)) {
        result.hasVehicleTrip = true;
        result.vehicleTrip = match->trip;
        return result;
    }
    // The fallback needs a time and a plate or VIN, and no driver name. In other cases the direct
    // matches stand as they are.
    if (!query.hasTime || !query.name.empty() || (query.plate.empty() && query.vin.empty())) return result;
    Trip vehicle;
    if (!vehicleFromVuFiles(query, vehicle)) return result;
    // The vehicle may have trips under its VIN that the query's plate did not find, so the same
    // query is run again by VIN alone.
    if (!vehicle.vin.empty()) {
        FinderQuery byVin = query;
        byVin.plate.clear();
        byVin.vin = vehicle.vin;
        const std::vector<TripMatch> ofVin = matchTrips(trips, byVin, openTripEnd(dayCache, query.zone));
        if (vehicleMatch(ofVin) != nullptr) {
            std::vector<Trip> list;
            for (const TripMatch& match : result.matches) list.push_back(match.trip);
            for (const TripMatch& match : ofVin) {
                if (match.trip.source == 'V') list.push_back(match.trip);
            }
            // The direct matches and the trips found by VIN are matched once more by time as one
            // list. Plate and VIN are cleared because the query's plate would drop the trips just
            // found.
            FinderQuery timeOnly = query;
            timeOnly.plate.clear();
            timeOnly.vin.clear();
            result.matches = matchTrips(list, timeOnly, openTripEnd(dayCache, query.zone));
            const TripMatch* chosen = vehicleMatch(result.matches);
            result.hasVehicleTrip = chosen != nullptr;
            if (chosen != nullptr) result.vehicleTrip = chosen->trip;
            return result;
        }
    }
    // The vehicle is known but has no matching trip. vehicleOnly makes vehicleDayDetail demand
    // recorded activity at the time asked for before it reports anything.
    result.hasVehicleTrip = true;
    result.vehicleTrip = std::move(vehicle);
    result.vehicleOnly = true;
    return result;
}

// The trip's own file comes first, which gives it precedence in readVehicleDays when several files
// hold the whole day. The set sorts the others by path and drops duplicates. Plates are compared
// only when the trip has no VIN.
std::vector<std::string> DriverIndex::filesOfVehicle(const Trip& trip) const {
    std::vector<std::string> files;
    if (!trip.file.empty()) files.push_back(trip.file);
    std::set<std::string> others;
    for (const VehicleFile& file : vehicleFiles) {
        const bool same = trip.vin.empty() ? !file.plate.empty() && file.plate == trip.plate : file.vin == trip.vin;
        if (same && file.file != trip.file) others.insert(file.file);
    }
    files.insert(files.end(), others.begin(), others.end());
    return files;
}

VehicleUnitDetail DriverIndex::vehicleDayDetail(const FinderQuery& query, const QueryMatches& matches) const {
    VehicleUnitDetail detail;
    if (!matches.hasVehicleTrip) return detail;
    detail.vehicle = matches.vehicleTrip;
    detail.vehicleOnly = matches.vehicleOnly;
    const Trip& trip = detail.vehicle;

    if (!query.hasTime) {
        if (trip.file.empty()) return detail;
        const VuDownload download = parseVuDownload(readWholeFile(trip.file));
        detail.found = true;
        detail.file = trip.file;
        if (!download.days.empty()) {
            const VuDayRecord& last = download.days.back();
            detail.hasDay = true;
            detail.date = last.day;
            detail.odometer = tacho::odometerKm(last.odometerMidnight);
            if (!last.activityChanges.empty()) detail.rows = dayActivityRows(last);
            // No window exists without a time, so every entry of the day is kept.
            takeDayLists(detail, last, [](std::int64_t, const VehicleUnitDetail&) { return true; });
            const std::int64_t dayStart = utcDayOf(last.day) * 86400;
            takeDownloadLists(detail, download, dayStart, dayStart + 86400);
        }
        detail.speedAvailable = download.speedBlocks != 0;
        detail.speedFiles = {trip.file};
        return detail;
    }

    const std::int64_t s = query.from;
    const std::int64_t e = query.to;
    detail.hasWindow = true;
    // The shown day is the office-clock day that holds the start of the query, even if the query
    // runs on into later days.
    std::tie(detail.dayStart, detail.dayEnd) = localDayBounds(query.zone, s);
    const std::vector<std::string> files = filesOfVehicle(trip);
    VehicleDays days = readVehicleDays(dayCache, files, trip.file, dayNumbers(detail.dayStart, detail.dayEnd));
    // The days read cover the whole shown day, but the query may touch none of them. They are then
    // dropped, and the detail falls back to the trip's file without a day record.
    detail.dayFound = std::any_of(days.days.begin(), days.days.end(), [&](const VehicleDay& day) {
        return touches(day.day * 86400, day.day * 86400 + 86400, s, e);
    });
    if (!detail.dayFound) days.days.clear();

    const VehicleDay* chosen = nullptr;
    std::int64_t bestScore = -1;
    for (const VehicleDay& day : days.days) {
        const std::int64_t start = day.day * 86400;
        const std::int64_t end = start + 86400;
        const std::int64_t overlap = std::max<std::int64_t>(0, std::min(e, end) - std::max(s, start));
        // The day with the longest overlap wins, and the extra point breaks ties for the day that
        // holds s. A query from 23:00 to 01:00 UTC scores 2 * 3600 + 1 = 7201 against 7200, so the
        // first day is chosen. For a single instant the overlap is 0 and the point alone decides.
        const std::int64_t score = 2 * overlap + (start <= s && s < end ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            chosen = &day;
        }
    }
    const std::string chosenFile = chosen != nullptr ? chosen->file : trip.file.str();
    // With neither a day nor a file of the trip there is nothing to show, so the fields filled so
    // far are discarded.
    if (chosenFile.empty()) return VehicleUnitDetail{};

    detail.readByDay = true;
    detail.rows = windowActivityRows(slicesOf(days.days), detail.dayStart, detail.dayEnd);
    detail.hitRow = rowAt(detail.rows, trip.slot, s);
    if (detail.hitRow >= 0) {
        detail.hitFrom = detail.rows[static_cast<std::size_t>(detail.hitRow)].start;
        detail.hitTo = detail.rows[static_cast<std::size_t>(detail.hitRow)].end;
        std::int64_t windowStart = detail.dayStart;
        std::int64_t windowEnd = detail.dayEnd;
        // A hit row that reaches the edge of the window may go on beyond it. Each pass moves only
        // the edges it reaches by a day, reads again and finds the row anew, since its index
        // differs in the wider list. A row from midnight that really began at 20:00 the evening
        // before gets its true start in the first pass. Only hitFrom and hitTo grow; rows and
        // hitRow stay within the shown day.
        for (int pass = 0; pass < kMostFollowPasses &&
                           (detail.hitFrom == windowStart || detail.hitTo == windowEnd);
             ++pass) {
            if (windowStart == detail.hitFrom) windowStart -= 86400;
            if (windowEnd == detail.hitTo) windowEnd += 86400;
            const VehicleDays wider = readVehicleDays(dayCache, files, trip.file, dayNumbers(windowStart, windowEnd));
            const std::vector<ActivityRow> rows = windowActivityRows(slicesOf(wider.days), windowStart, windowEnd);
            if (rows.empty()) break;
            const std::int64_t at = rowAt(rows, trip.slot, s);
            if (at < 0) break;
            const ActivityRow& row = rows[static_cast<std::size_t>(at)];
            // The row did not grow, so the days further out hold no continuation of it.
            if (row.start >= detail.hitFrom && row.end <= detail.hitTo) break;
            detail.hitFrom = std::min(detail.hitFrom, row.start);
            detail.hitTo = std::max(detail.hitTo, row.end);
        }
    }
    bool anyTouch = false;
    for (const ActivityRow& row : detail.rows) {
        if (!touches(row.start, row.end, s, e)) continue;
        anyTouch = true;
        if (row.card) detail.cardSeen = true;
    }
    // A vehicle without a trip counts as found only if some row, in either slot, touches the
    // query.
    if (detail.vehicleOnly && !anyTouch) return VehicleUnitDetail{};

    detail.found = true;
    detail.file = chosenFile;
    if (chosen != nullptr) {
        detail.hasDay = true;
        detail.date = chosen->record.day;
        detail.odometer = tacho::odometerKm(chosen->record.odometerMidnight);
    }
    for (const VehicleDay& day : days.days) {
        const std::int64_t start = day.day * 86400;
        // A file vouches for a day only up to its download, so its span ends there. A download
        // time not after the day's start sets no limit.
        const std::int64_t cap = day.downloadTime > start ? std::min(start + 86400, day.downloadTime) : start + 86400;
        const std::int64_t from = std::max(start, detail.dayStart);
        const std::int64_t to = std::min(cap, detail.dayEnd);
        if (from >= to) continue;
        // Two UTC days from the same file become one span when they meet: 22:00-24:00 and
        // 00:00-22:00 are listed as a single entry.
        if (!detail.files.empty() && detail.files.back().path == day.file && detail.files.back().end == from) {
            detail.files.back().end = to;
        } else {
            detail.files.push_back(DetailFile{day.file, from, to});
        }
    }
    for (const VehicleDay& day : days.days) {
        // A UTC day record also holds entries from outside the office-clock day; these are left
        // out here.
        takeDayLists(detail, day.record, [](std::int64_t t, const VehicleUnitDetail& d) {
            return d.dayStart <= t && t < d.dayEnd;
        });
    }
    // The lists were appended day by day in recorded order, so they are put in time order only
    // once all days are in.
    sortByTime(detail.places);
    sortByTime(detail.conditions);
    sortByTime(detail.borders);
    sortByTime(detail.loads);

    // Declared out here because download may refer to it until the end. The file is parsed only if
    // readVehicleDays did not already return it.
    VuDownload readNow;
    const auto parsed = days.downloads.find(chosenFile);
    if (parsed == days.downloads.end()) readNow = parseVuDownload(readWholeFile(chosenFile));
    const VuDownload& download = parsed != days.downloads.end() ? parsed->second : readNow;
    takeDownloadLists(detail, download, detail.dayStart, detail.dayEnd);
    // Without day records the speed data can only be judged from the file itself; otherwise each
    // day names its own file, listed once.
    if (days.days.empty()) {
        detail.speedAvailable = download.speedBlocks != 0;
        detail.speedFiles = {chosenFile};
    }
    for (const VehicleDay& day : days.days) {
        if (!day.hasSpeed) continue;
        detail.speedAvailable = true;
        if (std::find(detail.speedFiles.begin(), detail.speedFiles.end(), day.file) == detail.speedFiles.end()) {
            detail.speedFiles.push_back(day.file);
        }
    }
    return detail;
}

}  // namespace ddd::finder
