/*
 * Turns searches over the index into JSON text: the search reply, the totals, the list of drivers
 * and vehicles, and the speeds per minute. A search text is parsed into a FinderQuery, matched
 * against the trips, joined with the vehicle unit detail and then appended piece by piece to one
 * string. The totals and the list go over the trips in chunks, each chunk filling its own Part,
 * and the parts are merged afterwards. Both keep views into the trips, which must not change
 * meanwhile. Commas and braces are placed by hand, so the order of the appends is part of the
 * format.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <map>
#include <set>
#include <utility>

#include "ddd/common/JsonString.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/ReportText.h"
#include "ddd/finder/TripChunks.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/tacho/CardEvents.h"
#include "ddd/tacho/VuSpeed.h"
#include "ddd/tz/Calendar.h"

namespace ddd::finder {

namespace {

// Applies to each list of the vehicle unit detail on its own; the matches of a search are cut by
// the limit of the query instead.
constexpr std::size_t kMostListEntries = 200;

void number(std::string& out, std::int64_t value) { out += std::to_string(value); }

// Adds the surrounding quotes as well as the escapes, so callers write none. Texts appended
// directly between literal quotes, such as the kind names, skip this and must hold nothing that
// JSON has to escape.
void string(std::string& out, std::string_view text) { report::appendJsonString(out, text); }

// A reading, or null where none was recorded.
void kilometres(std::string& out, const OdometerKm& km) {
    if (km) {
        number(out, *km);
    } else {
        out += "null";
    }
}

// Writes at most the first 200 entries, separated by commas.
template <typename Entry, typename Write>
void entries(std::string& out, const char* name, const std::vector<Entry>& list, Write&& write) {
    // Starts with a comma, so the object must already have a member when this is called. An empty
    // list still writes its name with [].
    out += ",\"";
    out += name;
    out += "\":[";
    const std::size_t count = std::min(list.size(), kMostListEntries);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        write(list[i]);
    }
    out += ']';
}

// The file comes first and without a condition, which lets each later member begin with a comma.
// Without a day, date and odometer are left out altogether, while a day without a reading gives an
// odometer of null.
std::string vehicleUnitJson(const VehicleUnitDetail& d) {
    std::string out = "{\"file\":";
    string(out, d.file);
    if (d.hasDay) {
        out += ",\"date\":";
        number(out, d.date);
        out += ",\"odometer\":";
        kilometres(out, d.odometer);
    }
    entries(out, "places", d.places, [&](const PlaceEntry& p) {
        out += "{\"time\":";
        number(out, p.time);
        out += ",\"typeName\":\"";
        out += placeKindName(p.kind);
        out += "\",\"country\":";
        string(out, report::countryName(p.country));
        out += ",\"odometer\":";
        kilometres(out, p.odometer);
        out += p.gnss ? ",\"gnss\":true}" : ",\"gnss\":false}";
    });
    entries(out, "conditions", d.conditions, [&](const ConditionEntry& c) {
        out += "{\"time\":";
        number(out, c.time);
        out += ",\"typeName\":\"";
        out += conditionKindName(c.kind);
        out += "\"}";
    });
    entries(out, "borders", d.borders, [&](const BorderEntry& b) {
        out += "{\"time\":";
        number(out, b.time);
        out += ",\"from\":";
        string(out, report::countryName(b.from));
        out += ",\"to\":";
        string(out, report::countryName(b.to));
        out += ",\"odometer\":";
        kilometres(out, b.odometer);
        out += '}';
    });
    entries(out, "loads", d.loads, [&](const LoadEntry& l) {
        out += "{\"time\":";
        number(out, l.time);
        out += ",\"typeName\":\"";
        out += loadKindName(l.kind);
        out += "\",\"odometer\":";
        kilometres(out, l.odometer);
        out += '}';
    });
    entries(out, "events", d.events, [&](const EventEntry& e) {
        out += "{\"begin\":";
        number(out, e.begin);
        out += ",\"end\":";
        number(out, e.end);
        out += e.fault ? ",\"fault\":true" : ",\"fault\":false";
        out += ",\"typeName\":";
        string(out, eventFaultNameDe(e.type));
        out += '}';
    });
    entries(out, "overspeed", d.overspeeds, [&](const OverspeedEntry& o) {
        out += "{\"begin\":";
        number(out, o.begin);
        out += ",\"end\":";
        number(out, o.end);
        out += ",\"max\":";
        number(out, o.max);
        out += ",\"avg\":";
        number(out, o.average);
        out += '}';
    });
    out += d.speedAvailable ? ",\"speedAvailable\":true}" : ",\"speedAvailable\":false}";
    return out;
}

void matchJson(std::string& out, const TripMatch& match) {
    const Trip& t = match.trip;
    out += "{\"driver\":";
    string(out, displayName(t));
    out += ",\"slot\":";
    number(out, t.slot);
    out += ",\"source\":\"";
    // Whatever is not 'C' is written as 'V', so the reply knows just these two values and the
    // character needs no escaping.
    out += t.source == 'C' ? 'C' : 'V';
    out += "\",\"plate\":";
    string(out, t.plate);
    out += ",\"vin\":";
    string(out, t.vin);
    out += ",\"start\":";
    number(out, t.start);
    out += ",\"end\":";
    number(out, t.end);
    out += ",\"km\":";
    kilometres(out, tripKm(t));
    out += ",\"card\":";
    string(out, t.cardNumber);
    out += ",\"file\":";
    string(out, t.file);
    out += match.timeExact ? ",\"timeExact\":true}" : ",\"timeExact\":false}";
}

// The vehicle identity of a trip into key: "P" and the normalised plate, else "V" and the VIN;
// false when the trip has neither. The key's storage is reused from trip to trip.
bool vehicleIdentity(const Trip& trip, std::string& key) {
    // The leading letter keeps a plate and a VIN of the same characters apart as keys. It also
    // shows whether the plate gave anything: if normalising leaves nothing, the key is still "P"
    // with size 1, and the VIN is tried.
    key.assign(1, 'P');
    appendPlateKey(key, trip.plate);
    if (key.size() > 1) return true;
    if (trip.vin.empty()) return false;
    key.assign(1, 'V');
    key += trip.vin;
    return true;
}

// The keys of a hash map in byte order.
template <typename Map>
std::vector<typename Map::const_iterator> sortedEntries(const Map& map) {
    // Holds iterators instead of copies, so the map must outlive the result and must not be
    // changed while it is used. Sorting makes the reply independent of the order in which the hash
    // map keeps its entries.
    std::vector<typename Map::const_iterator> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it) entries.push_back(it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->first < b->first; });
    return entries;
}

}  // namespace

std::string DriverIndex::queryJson(std::string_view text) const {
    return queryReply(FinderQuery::parse(text, displayZone()));
}

// The top-level members are the same for every query, with null or false where there is nothing to
// tell, so a reader of the reply need not test for missing ones.
std::string DriverIndex::queryReply(const FinderQuery& query) const {
    const QueryMatches matches = matchQuery(query);
    const VehicleUnitDetail detail = vehicleDayDetail(query, matches);
    // The count is that of all matches and only the written ones are limited: 340 matches with a
    // limit of 50 give count 340 and shown 50.
    const std::size_t shown = std::min<std::size_t>(query.limit, matches.matches.size());
    std::string out = "{\"count\":";
    number(out, static_cast<std::int64_t>(matches.matches.size()));
    out += ",\"shown\":";
    number(out, static_cast<std::int64_t>(shown));
    out += ",\"matches\":[";
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ',';
        matchJson(out, matches.matches[i]);
    }
    out += "],\"activity\":";
    // The activity needs a window, a day that was found and at least one row; the vehicle unit
    // detail below needs only the unit, so it can be present while activity is null.
    const bool activity = detail.found && detail.hasWindow && detail.dayFound && !detail.rows.empty();
    out += activity ? activityJson(detail) : "null";
    out += ",\"vuDetail\":";
    out += detail.found ? vehicleUnitJson(detail) : "null";
    if (detail.found && detail.vehicleOnly) {
        out += ",\"vehicleOnly\":true,\"cardSeen\":";
        out += detail.cardSeen ? "true" : "false";
        out += ",\"vehicle\":{\"plate\":";
        string(out, detail.vehicle.plate);
        out += ",\"vin\":";
        string(out, detail.vehicle.vin);
        out += '}';
    } else {
        out += ",\"vehicleOnly\":false,\"cardSeen\":false,\"vehicle\":null";
    }
    out += ",\"window\":";
    if (query.hasTime) {
        // Only the start of the range picks the day. A range that runs past midnight still gets
        // the bounds of the day it begins on.
        const auto [dayStart, dayEnd] = localDayBounds(query.zone, query.from);
        out += "{\"start\":";
        number(out, query.from);
        out += ",\"end\":";
        number(out, query.to);
        out += ",\"dayStart\":";
        number(out, dayStart);
        out += ",\"dayEnd\":";
        number(out, dayEnd);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"zone\":{\"standardHours\":";
    number(out, query.zone.standardHours);
    // Written only when summer time is off; a reply without the member means that the zone
    // observes it.
    if (!query.zone.summerTime) out += ",\"summerTime\":false";
    out += "}}";
    return out;
}

// Drivers are counted by distinct card number and vehicles by the key of vehicleIdentity. Trips
// without a card, or with neither plate nor VIN, still count as sessions but add no driver or
// vehicle.
IndexTotals DriverIndex::totals() const {
    // What one chunk of trips contributes. The cards are views into the trips, the vehicle keys
    // are owned because they are built in a reused string. A time of 0 means that none was seen
    // yet.
    struct Part {
        std::unordered_set<std::string_view> cards;
        std::unordered_set<std::string> vehicles;
        std::int64_t earliest = 0;
        std::int64_t latest = 0;
    };
    std::vector<Part> parts = overTripChunks<Part>(trips, [&](Part& part, std::size_t first, std::size_t last) {
        std::string key;
        for (std::size_t i = first; i < last; ++i) {
            const Trip& trip = trips[i];
            if (!trip.cardNumber.empty()) part.cards.insert(trip.cardNumber);
            // Looking the key up first copies it only for a vehicle that is new to this part.
            if (vehicleIdentity(trip, key) && part.vehicles.find(key) == part.vehicles.end()) part.vehicles.insert(key);
            // Starts of 0 or less are no times and are skipped. Starts of 0, 500 and 300 set
            // earliest to 500 and then to 300.
            if (trip.start > 0 && (part.earliest == 0 || trip.start < part.earliest)) part.earliest = trip.start;
            // A trip without an end counts with its start: start 900 and end 0 give 900.
            part.latest = std::max(part.latest, trip.end >= 1 ? trip.end : trip.start);
        }
    });
    // Takes over the first part as the base of the merge, so there has to be at least one part,
    // even for an index without trips.
    Part all = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        all.cards.insert(parts[i].cards.begin(), parts[i].cards.end());
        // Moves the nodes over without copying the keys; keys already present stay behind in the
        // part and go with it.
        all.vehicles.merge(parts[i].vehicles);
        // A part whose trips had no valid start holds 0, which would otherwise win as the smallest
        // time.
        if (parts[i].earliest > 0 && (all.earliest == 0 || parts[i].earliest < all.earliest)) {
            all.earliest = parts[i].earliest;
        }
        all.latest = std::max(all.latest, parts[i].latest);
    }
    IndexTotals totals;
    totals.files = static_cast<std::uint32_t>(fileCount);
    totals.sessions = static_cast<std::uint32_t>(trips.size());
    totals.drivers = static_cast<std::uint32_t>(all.cards.size());
    totals.vehicles = static_cast<std::uint32_t>(all.vehicles.size());
    totals.earliest = all.earliest;
    totals.latest = all.latest;
    return totals;
}

std::string DriverIndex::statsJson() const {
    const IndexTotals t = totals();
    std::string out = "{\"files\":";
    number(out, t.files);
    out += ",\"sessions\":";
    number(out, t.sessions);
    out += ",\"drivers\":";
    number(out, t.drivers);
    out += ",\"vehicles\":";
    number(out, t.vehicles);
    out += ",\"earliest\":";
    number(out, t.earliest);
    out += ",\"latest\":";
    number(out, t.latest);
    out += '}';
    return out;
}

// Groups the trips by card number and by vehicle identity. Taking the smallest text gives the same
// result in whatever order trips are seen, so the split into chunks does not show in the reply.
std::string DriverIndex::driversVehiclesJson() const {
    // Per card its smallest non-empty name; per vehicle its smallest shown plate and VIN. The
    // texts stay in the trips until they are written.
    using Drivers = std::unordered_map<std::string_view, std::string>;
    using Vehicles = std::unordered_map<std::string, std::pair<std::string_view, std::string_view>>;
    // Empty names never replace anything: "B", "" and "A" in turn leave "A". The comparison is by
    // bytes, not by the rules of a language.
    const auto keepName = [](std::string& named, std::string_view name) {
        if (!name.empty() && (named.empty() || named > name)) named = name;
    };
    // Plate and VIN are chosen independently of each other, so the pair kept for one vehicle can
    // come from two different trips.
    const auto keepVehicle = [](std::pair<std::string_view, std::string_view>& kept, std::string_view shown,
                                std::string_view vin) {
        if (!shown.empty() && (kept.first.empty() || kept.first > shown)) kept.first = shown;
        if (!vin.empty() && (kept.second.empty() || kept.second > vin)) kept.second = vin;
    };
    struct Part {
        Drivers drivers;
        Vehicles vehicles;
    };
    std::vector<Part> parts = overTripChunks<Part>(trips, [&](Part& part, std::size_t first, std::size_t last) {
        std::string key;
        std::string name;
        for (std::size_t i = first; i < last; ++i) {
            const Trip& trip = trips[i];
            if (!trip.cardNumber.empty()) {
                name.assign(trip.firstNames);
                // The space goes in only between two parts that both exist, so a lone surname or
                // first name gets no stray blank.
                if (!trip.firstNames.empty() && !trip.surname.empty()) name += ' ';
                name += trip.surname;
                // The lookup creates the entry even when the name is empty, so a card without any
                // name is still listed, with an empty one.
                keepName(part.drivers[trip.cardNumber], name);
            }
            if (!vehicleIdentity(trip, key)) continue;
            auto at = part.vehicles.find(key);
            if (at == part.vehicles.end()) at = part.vehicles.emplace(key, Vehicles::mapped_type{}).first;
            // A trip without a plate shows its VIN in the plate's place, so the plate member of
            // the reply is then filled with the VIN.
            keepVehicle(at->second, trip.plate.empty() ? std::string_view(trip.vin) : std::string_view(trip.plate),
                        trip.vin);
        }
    });
    Drivers drivers = std::move(parts.front().drivers);
    Vehicles vehicles = std::move(parts.front().vehicles);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        for (auto& [card, name] : parts[i].drivers) keepName(drivers[card], name);
        for (auto& [identity, kept] : parts[i].vehicles) {
            auto at = vehicles.find(identity);
            if (at == vehicles.end()) {
                // The copied views point into the trips and not into the part, so they stay valid
                // when the parts are gone.
                vehicles.emplace(identity, kept);
            } else {
                keepVehicle(at->second, kept.first, kept.second);
            }
        }
    }
    std::string out = "{\"drivers\":[";
    bool first = true;
    for (const auto& entry : sortedEntries(drivers)) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":";
        string(out, entry->second);
        out += ",\"card\":";
        string(out, entry->first);
        out += '}';
    }
    out += "],\"vehicles\":[";
    first = true;
    for (const auto& entry : sortedEntries(vehicles)) {
        if (!first) out += ',';
        first = false;
        out += "{\"plate\":";
        string(out, entry->second.first);
        out += ",\"vin\":";
        string(out, entry->second.second);
        out += '}';
    }
    out += "]}";
    return out;
}

std::string DriverIndex::speedSeriesJson(std::string_view text) const {
    return minuteSpeeds(FinderQuery::parse(text, displayZone()));
}

// Reads the speed files of the matched vehicle unit from disk on each call and reduces every block
// to its highest and average speed. When no unit is found the reply keeps its shape with an empty
// list.
std::string DriverIndex::minuteSpeeds(const FinderQuery& query) const {
    const VehicleUnitDetail detail = vehicleDayDetail(query, matchQuery(query));
    if (!detail.found) return "{\"minutes\":[]}";
    std::vector<VuSpeedBlock> blocks;
    for (const std::string& file : detail.speedFiles) {
        for (const VuSpeedBlock& block : readVuSpeedBlocks(readWholeFile(file))) {
            // The day is half open: a block that starts exactly at dayEnd belongs to the next day.
            // Without a window every block is kept.
            if (detail.hasWindow && (block.start < detail.dayStart || block.start >= detail.dayEnd)) continue;
            blocks.push_back(block);
        }
    }
    // Several files can hold the same minute. Sorting puts equal starts side by side, as
    // std::unique drops only neighbours, and the stable sort lets the block from the file listed
    // first survive. A single file keeps its own order.
    if (detail.speedFiles.size() > 1) {
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const VuSpeedBlock& a, const VuSpeedBlock& b) { return a.start < b.start; });
        blocks.erase(std::unique(blocks.begin(), blocks.end(),
                                 [](const VuSpeedBlock& a, const VuSpeedBlock& b) { return a.start == b.start; }),
                     blocks.end());
    }
    std::string out = "{\"minutes\":[";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        unsigned max = 0;
        unsigned sum = 0;
        for (const std::uint8_t speed : blocks[i].speeds) {
            max = std::max<unsigned>(max, speed);
            sum += speed;
        }
        if (i > 0) out += ',';
        out += "{\"t\":";
        number(out, blocks[i].start);
        out += ",\"max\":";
        number(out, max);
        out += ",\"avg\":";
        // Rounds to the nearest whole number, taking a block as 60 speeds: a sum of 2970 gives
        // 3000 / 60 = 50, a sum of 2969 gives 49.
        number(out, (sum + 30) / 60);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace ddd::finder
