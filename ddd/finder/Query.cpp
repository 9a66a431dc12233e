/*
 * Reads the finder page's query, picks the trips that answer it and writes recorded activity as
 * JSON. parse fills a FinderQuery; matchTrips folds its plate, VIN and name into keys once, puts
 * the trips through the vehicle, name and time tests in chunks, then merges and sorts what passed.
 * Query and trip texts go through the same folding, because the comparisons themselves are
 * bytewise. Times are UTC seconds in half-open ranges. activityJson stands apart from the matching
 * and works on a detail that is already filled.
 */
#include "ddd/finder/Query.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <tuple>

#include "ddd/common/CaseFold.h"
#include "ddd/common/JsonString.h"
#include "ddd/common/Text.h"
#include "ddd/finder/ReportText.h"
#include "ddd/finder/TripChunks.h"
#include "ddd/tacho/Odometer.h"
#include "ddd/tz/Calendar.h"

namespace ddd::finder {

namespace {

constexpr std::int64_t kOpenTripSpan = 315360000;  // 3650 days

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The position of the member's value, or npos: the first occurrence of the quoted key that a
// colon follows (blanks and tabs allowed around it).
std::size_t findMemberValue(std::string_view text, std::string_view key) {
    // In {"name":"plate","plate":"X"} the first "plate" is a value followed by a comma, so the
    // search goes on to the second. The result may equal text.size(), which callers must test
    // before reading there.
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(quoted, from);
        if (at == std::string_view::npos) return at;
        std::size_t pos = at + quoted.size();
        while (pos < text.size() && isBlankOrTab(text[pos])) ++pos;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            while (pos < text.size() && isBlankOrTab(text[pos])) ++pos;
            return pos;
        }
        from = at + 1;
    }
}

std::string readStringMember(std::string_view text, std::string_view key) {
    std::size_t pos = findMemberValue(text, key);
    std::string value;
    if (pos == std::string_view::npos || pos >= text.size() || text[pos] != '"') return value;
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
        // The backslash is dropped and the character after it taken as it is, so an escaped quote
        // does not end the value. Without a closing quote the value runs to the end of the text.
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value.push_back(text[pos]);
    }
    return value;
}

std::int32_t readIntMember(std::string_view text, std::string_view key, std::int32_t fallback) {
    std::size_t pos = findMemberValue(text, key);
    if (pos == std::string_view::npos || pos >= text.size()) return fallback;
    const bool negative = text[pos] == '-';
    if (negative) ++pos;
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return fallback;
    std::int64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        // Capping after each digit keeps the 64-bit product from overflowing however many digits
        // follow: 5000000000 gives 2147483647.
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// The trip's end for the time test: an open end counts as ten years after a known start.
std::int64_t effectiveEnd(const Trip& trip) {
    if (trip.end > 0) return trip.end;
    // Only a negative end is given the long span; for an end of 0 matchTrips asks openEnd instead.
    if (trip.end < 0) return trip.start > 0 ? trip.start + kOpenTripSpan : 0;
    return 0;
}

bool nameMatches(const std::string& nameKey, const Trip& trip) {
    if (nameKey.empty()) return true;
    const std::string name = searchFolded(displayName(trip));
    std::size_t pos = 0;
    while (pos < nameKey.size()) {
        if (nameKey[pos] == ' ') {
            ++pos;
            continue;
        }
        // Every word of the key must occur somewhere in the name, in any order and also as part of
        // a word: "smi ann" finds Ann Smith. min turns the npos after the last word into the key's
        // end.
        const std::size_t end = std::min(nameKey.find(' ', pos), nameKey.size());
        if (name.find(nameKey.substr(pos, end - pos)) == std::string::npos) return false;
        pos = end;
    }
    return true;
}

void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace

FinderQuery FinderQuery::parse(std::string_view text, tz::Zone zone) {
    FinderQuery query;
    query.plate = readStringMember(text, "plate");
    query.name = readStringMember(text, "name");
    query.vin = readStringMember(text, "vin");
    query.zone = zone;
    query.limit = 500;
    const std::int32_t year = readIntMember(text, "y", 0);
    const std::int32_t month = readIntMember(text, "mo", 0);
    const std::int32_t day = readIntMember(text, "d", 0);
    const std::int32_t hourStart = readIntMember(text, "hStart", -1);
    const std::int32_t hourEnd = readIntMember(text, "hEnd", -1);
    if (year < 1 || month < 1 || day < 1) return query;
    // Hours of the one day asked for: a start beyond the day's last hour is that hour.
    const std::int32_t h1 = std::clamp(hourStart, 0, 23);
    // hStart 8 alone asks for 8 to 9, hStart 23 alone for 23 to 24, and no hours at all for 0 to
    // 24.
    const std::int32_t h2 = hourEnd >= 0 ? std::min(hourEnd, 24) : (hourStart >= 0 ? h1 + 1 : 24);
    query.hasTime = true;
    query.from = localToUtc(zone, year, static_cast<std::uint32_t>(month), day, h1, 0);
    query.to = localToUtc(zone, year, static_cast<std::uint32_t>(month), day, h2, 0);
    return query;
}

namespace {

// Letters of other alphabets stay folded small, ASCII ones are upper-cased as ever.
void appendPlateLetters(std::string& out, std::string_view folded) {
    // ab-12 cd becomes AB12CD.
    for (const char c : folded) {
        if (c == ' ' || c == '-') continue;
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
}

}  // namespace

void appendPlateKey(std::string& out, std::string_view plate) {
    appendPlateLetters(out, caseFolded(plate));
}

std::string plateKey(std::string_view plate) {
    std::string key;
    key.reserve(plate.size());
    appendPlateLetters(key, searchFolded(plate));
    return key;
}

OdometerKm tripKm(const Trip& trip) {
    const auto reading = [](std::int64_t raw) -> OdometerKm {
        // The range test must come before the cast, which would wrap a negative or oversized value
        // into a believable reading.
        if (raw < 0 || raw > tacho::kOdometerNotSet) return std::nullopt;
        return tacho::odometerKm(static_cast<std::uint32_t>(raw));
    };
    const OdometerKm begin = reading(trip.odometerBegin);
    return begin && *begin >= 1 ? begin : reading(trip.odometerEnd);
}

std::string displayName(const Trip& trip) { return joinNames(trip.firstNames, trip.surname); }

VehicleKeys::VehicleKeys(const FinderQuery& query)
    : plate(plateKey(query.plate)), vin(searchFolded(query.vin)) {}

// An empty key passes any vehicle; when both keys are set, both must pass. A plate key of ten or
// more bytes may match the VIN instead, which is brought into plate form first so that case,
// blanks and hyphens do not matter.
bool VehicleKeys::exactMatch(const std::string& plateText, const std::string& vinText) const {
    if (!plate.empty() && plateKey(plateText) != plate &&
        !(plate.size() >= 10 && plateKey(vinText) == plate)) {
        return false;
    }
    return vin.empty() || searchFolded(vinText) == vin;
}

// Follows the rules of exactMatch, but a part is enough: the key B12 finds the plate AB 123.
bool VehicleKeys::containsMatch(const std::string& plateText, const std::string& vinText) const {
    if (!plate.empty() && plateKey(plateText).find(plate) == std::string::npos &&
        !(plate.size() >= 10 && plateKey(vinText).find(plate) != std::string::npos)) {
        return false;
    }
    return vin.empty() || searchFolded(vinText).find(vin) != std::string::npos;
}

std::vector<TripMatch> matchTrips(const std::vector<Trip>& trips, const FinderQuery& query,
                                  const OpenTripEnd& openEnd) {
    const VehicleKeys keys(query);
    const std::string nameKey = searchFolded(query.name);
    // Each chunk fills its own part and only reads the shared keys and query. openEnd is called
    // from within the chunks, so it has to cope with however overTripChunks runs them.
    auto parts = overTripChunks<std::vector<TripMatch>>(
        trips, [&](std::vector<TripMatch>& part, std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i) {
                const Trip& trip = trips[i];
                if (!keys.containsMatch(trip.plate, trip.vin)) continue;
                if (!nameMatches(nameKey, trip)) continue;
                bool exact = false;
                if (query.hasTime) {
                    std::int64_t end = effectiveEnd(trip);
                    // Without openEnd the end stays 0, so a trip that starts at 0 or later is
                    // skipped here.
                    if (trip.end == 0) {
                        end = openEnd ? openEnd(trip) : 0;
                        if (end <= trip.start) continue;
                    }
                    // For a query from 08:00 to 09:00, a trip from 07:30 to 08:10 passes as exact,
                    // one from 08:20 to 12:00 passes but is not exact, and one that ends at 08:00
                    // fails.
                    if (!(trip.start < query.to && query.from < end)) continue;
                    exact = trip.start <= query.from && query.from < end;
                }
                part.push_back(TripMatch{trip, exact});
            }
        });
    // Relies on overTripChunks giving at least one part even for an empty trip list, since front()
    // needs an element.
    std::vector<TripMatch> matches = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        matches.insert(matches.end(), std::make_move_iterator(parts[i].begin()),
                       std::make_move_iterator(parts[i].end()));
    }
    // false sorts before true, so !timeExact puts exact matches first; in an untimed query no
    // match is exact and the start decides. Trips equal in all compared fields keep their merged
    // order. The query's limit is not applied here.
    std::stable_sort(matches.begin(), matches.end(), [](const TripMatch& a, const TripMatch& b) {
        const Trip& x = a.trip;
        const Trip& y = b.trip;
        return std::make_tuple(!a.timeExact, x.start, x.end, std::string_view(x.plate),
                               std::string_view(x.vin), std::string_view(x.cardNumber),
                               static_cast<std::uint32_t>(x.slot), std::string_view(x.file)) <
               std::make_tuple(!b.timeExact, y.start, y.end, std::string_view(y.plate),
                               std::string_view(y.vin), std::string_view(y.cardNumber),
                               static_cast<std::uint32_t>(y.slot), std::string_view(y.file));
    });
    return matches;
}

// The closing brace must stay the last character written, because activityJson removes it to add
// members to the row.
void appendActivityRowJson(std::string& out, const ActivityRow& row) {
    out += "{\"activity\":";
    appendNumber(out, static_cast<std::uint32_t>(row.activity));
    out += ",\"name\":\"";
    out += activityKindName(row.activity);
    out += "\",\"start\":";
    appendNumber(out, row.start);
    out += ",\"end\":";
    appendNumber(out, row.end);
    out += ",\"slot\":";
    appendNumber(out, static_cast<std::uint32_t>(row.slot));
    out += row.crew ? ",\"crew\":true" : ",\"crew\":false";
    out += row.card ? ",\"card\":true}" : ",\"card\":false}";
}

std::string activityJson(const VehicleUnitDetail& detail) {
    std::string out = "{\"file\":";
    report::appendJsonString(out, detail.file);
    out += ",\"files\":[";
    for (std::size_t i = 0; i < detail.files.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"path\":";
        report::appendJsonString(out, detail.files[i].path);
        out += ",\"start\":";
        appendNumber(out, detail.files[i].start);
        out += ",\"end\":";
        appendNumber(out, detail.files[i].end);
        out += '}';
    }
    // The answer comes from hitRow, not from detail.found: -1 or an index past the rows gives
    // false and leaves out "at".
    const bool found = detail.hitRow >= 0 && static_cast<std::size_t>(detail.hitRow) < detail.rows.size();
    out += found ? "],\"found\":true" : "],\"found\":false";
    if (found) {
        out += ",\"at\":";
        appendActivityRowJson(out, detail.rows[static_cast<std::size_t>(detail.hitRow)]);
        // Takes off the row's closing brace so that "from" and "to" join the same object; the
        // brace is put back after them. They can reach beyond the row's own start and end, as they
        // follow it over midnight.
        out.pop_back();
        out += ",\"from\":";
        appendNumber(out, detail.hitFrom);
        out += ",\"to\":";
        appendNumber(out, detail.hitTo);
        out += '}';
    }
    out += ",\"day\":[";
    for (std::size_t i = 0; i < detail.rows.size(); ++i) {
        if (i > 0) out += ',';
        appendActivityRowJson(out, detail.rows[i]);
    }
    out += "]}";
    return out;
}

}  // namespace ddd::finder
