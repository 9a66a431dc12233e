/*
 * Decides which instants, stretches and vehicle uses belong to a period. A month slice compares
 * against bounds computed once from its key and falls back to comparing month keys when there are
 * none. The selection of vehicle uses works with any slice and also looks at the shifts that begin
 * in it.
 */
#include "ddd/report/model/MonthSlices.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

MonthSlice::MonthSlice(std::string key) : key_(std::move(key)) {
    const bool wellFormed = key_.size() == 7 && key_[4] == '/' &&
                            std::all_of(key_.begin(), key_.end(),
                                        [](char c) { return c == '/' || (c >= '0' && c <= '9'); });
    // bounds() reads only key_, so it can be called while from_ and to_ are still 0. A key such as
    // "2024/13" yields (0, 0) and leaves the key comparison in force.
    if (wellFormed) std::tie(from_, to_) = bounds();
}

bool MonthSlice::contains(std::int64_t t) const {
    if (from_ < to_) return from_ <= t && t < to_;
    return monthKey(t) == key_;
}

bool MonthSlice::overlaps(std::int64_t a, std::int64_t b) const {
    // Both ends of the stretch count as part of it: one that ends exactly at from_ still meets the
    // month, one that begins at to_ does not.
    if (from_ < to_) return std::min(a, b) < to_ && std::max(a, b) >= from_;
    std::string ka = monthKey(a);
    std::string kb = monthKey(b);
    if (kb < ka) std::swap(ka, kb);
    return ka <= key_ && key_ <= kb;
}

std::pair<std::int64_t, std::int64_t> MonthSlice::bounds() const {
    if (key_.size() != 7) return {0, 0};
    // Lenient decimal reading, as atoi reads: blanks and a sign first, stops at a non-digit.
    const int year = std::atoi(key_.substr(0, 4).c_str());
    const int month = std::atoi(key_.substr(5, 2).c_str());
    if (month < 1 || month > 12) return {0, 0};
    const std::int64_t from = fromDisplayTime(year, static_cast<std::uint32_t>(month), 1, 0, 0);
    // For "2024/12" the end is the start of January 2025, as there is no month 13.
    const std::int64_t to =
        month == 12 ? fromDisplayTime(year + 1, 1, 1, 0, 0)
                    : fromDisplayTime(year, static_cast<std::uint32_t>(month + 1), 1, 0, 0);
    return {from, to};
}

std::vector<VehicleUse> selectVehicleUses(const ReportModel& model, const Slice& slice) {
    const std::vector<VehicleUse>& source =
        model.vehicleUses.empty() ? model.mergedCardData.vehicleUses : model.vehicleUses;
    std::vector<const Shift*> shifts;
    for (const Shift& s : model.shifts) {
        if (slice.contains(s.begin)) shifts.push_back(&s);
    }
    std::vector<VehicleUse> kept;
    for (const VehicleUse& u : source) {
        const bool f = validUseTime(u.firstUse);
        const bool l = validUseTime(u.lastUse);
        bool keep = false;
        if (f && l) {
            // A shift belongs to the month it begins in. If it runs from 22:00 on 31 March to
            // 06:00 on 1 April, a use that starts at 00:30 on 1 April is kept for March too.
            keep = slice.overlaps(u.firstUse, u.lastUse) ||
                   std::any_of(shifts.begin(), shifts.end(), [&](const Shift* s) {
                       return s->begin < u.lastUse && u.firstUse < s->end;
                   });
        } else if (f || l) {
            // With one valid time the use is treated as a single instant; with none it is dropped.
            const std::int64_t x = f ? u.firstUse : u.lastUse;
            keep = slice.overlaps(x, x);
        }
        if (keep) kept.push_back(u);
    }
    return kept;
}

}  // namespace ddd::report
