#include "ddd/tacho/CardActivity.h"

namespace ddd {

namespace {

// Reads of the cyclic area, where every byte offset is taken modulo the area's size. Offsets
// are a record start (below the size) plus at most one record length (at most the size), so
// one subtraction replaces the division.
struct CyclicArea {
    const std::uint8_t* data;
    std::uint64_t size;

    std::uint8_t at(std::uint64_t p) const { return data[p >= size ? p - size : p]; }
    std::uint32_t u16(std::uint64_t p) const { return (std::uint32_t{at(p)} << 8) | at(p + 1); }
    std::uint32_t u32(std::uint64_t p) const { return (u16(p) << 16) | u16(p + 2); }
};

constexpr std::uint32_t kMinutesPerDay = 1440;

// Reads the day record at p of length L (more than 12 bytes, even) into `day`; false when the
// record is implausible and must be skipped. Counts non-increasing minutes into `nonIncreasing`.
bool readDay(const CyclicArea& area, std::uint64_t p, std::uint32_t length,
             DailyActivityRecord& day, bool& nonIncreasing) {
    const std::uint32_t k = length / 2 - 6;
    if (k > kMinutesPerDay) return false;
    const std::uint32_t date = area.u32(p + 4);
    if (date % 86400 != 0) return false;
    day.dayStart = date;
    const std::uint8_t hi = area.at(p + 8), lo = area.at(p + 9);
    day.presenceCounterValid =
        (hi >> 4) <= 9 && (hi & 0xF) <= 9 && (lo >> 4) <= 9 && (lo & 0xF) <= 9;
    day.presenceCounter =
        day.presenceCounterValid
            ? ((hi >> 4) * 1000u + (hi & 0xFu) * 100u + (lo >> 4) * 10u + (lo & 0xFu))
            : 0;
    day.distanceKm = area.u16(p + 10);
    day.changes.resize(k);
    std::uint64_t words = p + 12;
    if (words >= area.size) words -= area.size;
    const bool linear = words + 2 * std::uint64_t{k} <= area.size;  // the words do not wrap
    bool hasMidnight = false;
    nonIncreasing = false;
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < k; ++i) {
        const std::uint64_t at = words + 2 * std::uint64_t{i};
        const auto word = static_cast<std::uint16_t>(
            linear ? (area.data[at] << 8) | area.data[at + 1] : area.u16(at));
        const std::uint32_t minute = word & 0x7FFu;
        if (minute >= kMinutesPerDay) return false;
        if (minute == 0) hasMidnight = true;
        if (i != 0 && previous >= minute) nonIncreasing = true;
        previous = minute;
        day.changes[i] = word;
    }
    return hasMidnight;
}

// Walks the chain of day records from the oldest record (whose header was checked) and calls
// visit(start, length) for every record of a plausible length. True when the walk reached the
// newest record; false when it had to stop: a previous-record length that does not match, a
// length under 12, odd or larger than the area, or lengths adding up past the area.
template <typename Visit>
bool walkChain(const CyclicArea& area, std::uint64_t oldest, std::uint64_t newest, Visit&& visit) {
    std::uint64_t p = oldest;
    std::uint32_t previousLength = 0;
    std::uint64_t walked = 0;
    for (bool first = true;; first = false) {
        if (!first && area.u16(p) != previousLength) return false;
        const std::uint32_t length = area.u16(p + 2);
        if (length <= 11 || length > area.size || length % 2 != 0) return false;
        visit(p, length);
        walked += length;
        if (walked > area.size) return false;
        if (p == newest) return true;
        previousLength = length;
        p = (p + length) % area.size;
    }
}

}  // namespace

std::variant<DriverActivityData, ParseError> decodeDriverActivityData(
    std::span<const std::uint8_t> value) {
    const std::uint64_t n = value.size();
    if (n <= 15)
        return ParseError{0,
                          "EF Driver_Activity_Data: too small (" + std::to_string(n) + " bytes)"};
    const CyclicArea area{value.data() + 4, n - 4};
    const std::uint32_t oldest = (std::uint32_t{value[0]} << 8) | value[1];
    const std::uint32_t newest = (std::uint32_t{value[2]} << 8) | value[3];
    if (oldest >= area.size || newest >= area.size)
        return ParseError{0, "EF Driver_Activity_Data: pointer outside cyclic area"};

    DriverActivityData result;
    const std::uint32_t firstLength = area.u16(oldest + 2);
    if (firstLength == 0) return result;
    if (firstLength < 12 || area.u16(oldest) != 0) {
        result.malformedStops = 1;
        return result;
    }

    // A first walk counts the records, so the day list is allocated once.
    std::size_t records = 0;
    walkChain(area, oldest, newest, [&](std::uint64_t, std::uint32_t) { ++records; });
    result.days.reserve(records);
    const bool regular =
        walkChain(area, oldest, newest, [&](std::uint64_t p, std::uint32_t length) {
            DailyActivityRecord day;
            bool nonIncreasing = false;
            if (length > 12 && readDay(area, p, length, day, nonIncreasing)) {
                if (nonIncreasing) ++result.nonIncreasingDays;
                result.days.push_back(std::move(day));
            } else {
                ++result.skippedRecords;
            }
        });
    if (!regular) result.malformedStops = 1;
    return result;
}

}  // namespace ddd
