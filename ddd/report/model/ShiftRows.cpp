/*
 * Turns detected shifts into the rows of the shift table. The spans are first cut into ordered
 * pieces without overlap, the vehicle uses are filtered, and the gaps that count as weekly rest
 * are found over all shifts at once. Each shift then walks its own pieces for minutes, night
 * parts, stops and the longest rest, and is finally set against the start of the next shift to
 * judge the rest that follows. The shifts must be in time order, and the span arguments should be
 * those given to detectShifts, because the activity count starts from its pieceCount.
 */
#include "ddd/report/model/ShiftRows.h"

#include <algorithm>
#include <optional>
#include <set>

#include "ddd/report/model/BuildOptions.h"
#include "ddd/tacho/Odometer.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kWeeklyRestSeconds = 162000;  // 45 hours
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::int64_t kWeeklyBlockSeconds = 414720;

// Seconds shared by a..b and c..d; disjoint ranges would give a negative difference, which is
// raised to 0.
std::int64_t overlap(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return std::max<std::int64_t>(0, std::min(b, d) - std::max(a, c));
}

std::int64_t shiftNightSeconds(std::int64_t a, std::int64_t b) {
    const auto [nightStart, nightEndRaw] = nightWindow();
    if (nightStart == nightEndRaw) return 0;
    // A window that ends before it starts runs past midnight, so its end moves into the next day:
    // 79200 to 21600 becomes 79200 to 108000.
    const std::int64_t nightEnd =
        nightEndRaw < nightStart ? nightEndRaw + kDaySeconds : nightEndRaw;
    std::int64_t total = 0;
    // Starts one day early so that the window begun the evening before is seen. With that 22:00 to
    // 06:00 window, a piece from 01:00 to 03:00 overlaps only the previous day's window and yields
    // 7200.
    for (std::int64_t d = (a / kDaySeconds - 1) * kDaySeconds; d < b; d += kDaySeconds) {
        total += overlap(a, b, d + nightStart, d + nightEnd);
    }
    return total;
}

std::vector<ShiftVehicleUse> usableUses(const std::vector<ShiftVehicleUse>& uses) {
    std::vector<ShiftVehicleUse> kept;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const ShiftVehicleUse& u = uses[i];
        if (u.lastUse == 0xFFFFFFFF || !tacho::odometerDistance(u.odometerBegin, u.odometerEnd))
            continue;
        // Looks for an equal use among the earlier entries of the unfiltered list, so the first of
        // several identical uses stays.
        if (std::find(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(i), u) !=
            uses.begin() + static_cast<std::ptrdiff_t>(i))
            continue;
        kept.push_back(u);
    }
    // The order by first use decides the order of the registration numbers in a row.
    std::stable_sort(
        kept.begin(), kept.end(),
        [](const ShiftVehicleUse& a, const ShiftVehicleUse& b) { return a.firstUse < b.firstUse; });
    return kept;
}

// Indices of the shifts whose following gap counts as a weekly rest. A gap of 45 hours always
// does, one of 24 hours only once the block of shifts before it is long enough. The last shift has
// no following gap and is never included.
std::set<std::size_t> weeklyBoundaries(const std::vector<WorkShift>& shifts) {
    std::set<std::size_t> out;
    if (shifts.empty()) return out;
    std::int64_t blockStart = shifts[0].begin;
    std::optional<std::pair<std::size_t, std::int64_t>> pending;
    for (std::size_t k = 0; k + 1 < shifts.size(); ++k) {
        const std::int64_t g = shifts[k + 1].begin - shifts[k].end;
        const bool longBlock = shifts[k].end - blockStart > kWeeklyBlockSeconds;
        if (g >= kWeeklyRestSeconds || (g >= kDaySeconds && longBlock)) {
            out.insert(k);
            blockStart = shifts[k + 1].begin;
            pending.reset();
        } else if (g >= kDaySeconds) {
            // A gap of 24 hours after a block still too short is only remembered, and a later one
            // replaces it. Say the block starts at 0, shift 2 ends at 200000 and shift 3 begins at
            // 300000. If shift 4 ends at 430000 before a short gap, the block exceeds 414720, so
            // shift 2 becomes the boundary after all and the block restarts at 300000.
            pending = std::make_pair(k, shifts[k + 1].begin);
        } else if (pending && longBlock) {
            out.insert(pending->first);
            blockStart = pending->second;
            pending.reset();
        }
    }
    return out;
}

// A timeline span with positive length contains the instant m (searched backward from the last
// span starting at or before m, no further than two days back).
bool timelineContains(const std::vector<ActivitySpan>& timeline, std::int64_t m) {
    // The binary search needs the timeline sorted by start. Walking back is necessary because an
    // empty or short span may start after a longer one that still covers m.
    auto it = std::partition_point(timeline.begin(), timeline.end(),
                                   [m](const ActivitySpan& s) { return s.start <= m; });
    while (it != timeline.begin()) {
        --it;
        if (it->start < m - 2 * kDaySeconds) break;
        if (it->start < it->end && it->start <= m && m < it->end) return true;
    }
    return false;
}

// Whether a vehicle use begins or ends within one second of the instant a.
bool useTouches(const std::vector<ShiftVehicleUse>& uses, std::int64_t a) {
    for (const ShiftVehicleUse& u : uses) {
        if ((u.firstUse >= a - 1 && u.firstUse <= a + 1) ||
            (u.lastUse >= a - 1 && u.lastUse <= a + 1))
            return true;
    }
    return false;
}

struct Sums {
    std::int64_t seconds[5] = {};  // driving, work, availability, rest, unknown
    std::int64_t night[5] = {};
};

}  // namespace

std::vector<ShiftRow> buildShiftRows(const std::vector<WorkShift>& shifts,
                                     std::span<const ActivitySpan> allSpans,
                                     const std::vector<ActivitySpan>& timeline,
                                     const std::vector<ShiftVehicleUse>& uses) {
    const std::vector<detail::ShiftPiece> pieces =
        detail::shiftPieces(allSpans.empty() ? std::span<const ActivitySpan>(timeline) : allSpans);
    const std::vector<ShiftVehicleUse> usable = usableUses(uses);
    const std::set<std::size_t> weekly = weeklyBoundaries(shifts);

    std::vector<ShiftRow> rows;
    rows.reserve(shifts.size());
    for (std::size_t k = 0; k < shifts.size(); ++k) {
        const WorkShift& shift = shifts[k];
        const std::int64_t s = shift.begin;
        const std::int64_t e = shift.end;
        ShiftRow row;
        Sums sums;
        std::int64_t joined = 0;
        std::int64_t longest = 0;
        std::int64_t restSum = 0;
        std::int64_t lastRestEnd = -1;  // end of the previous rest piece; -1: none
        bool inStop = false;
        std::optional<std::uint32_t> previous;
        // Pieces may stick out of the shift on either side, so each is clipped to its bounds
        // before it is counted.
        for (std::size_t i = detail::firstPieceEndingAfter(pieces, s);
             i < pieces.size() && pieces[i].from < e; ++i) {
            const std::int64_t a = std::max(pieces[i].from, s);
            const std::int64_t b = std::min(pieces[i].end, e);
            if (b <= a) continue;
            const std::uint32_t act = pieces[i].activity;
            const std::int64_t night = shiftNightSeconds(a, b);
            int slot = 4;
            if (act == kActivityDriving) slot = 0;
            if (act == kActivityWork) slot = 1;
            if (act == kActivityAvailability) slot = 2;
            if (act == kActivityBreak) slot = 3;
            sums.seconds[slot] += b - a;
            sums.night[slot] += night;
            if (act == kActivityBreak) {
                if (!inStop) ++row.stops;
                inStop = true;
                // Only rest pieces that touch add up: 3600 seconds followed directly by 7200 make
                // one rest of 10800, which reaches the split-rest threshold below. A hole between
                // them starts the sum again.
                restSum = lastRestEnd == a ? restSum + (b - a) : b - a;
                longest = std::max(longest, restSum);
                lastRestEnd = b;
            } else if (act == kActivityUnknown) {
                if (!inStop) ++row.stops;
                inStop = true;
                // Unknown time keeps the stop open but breaks the rest run, so it never lengthens
                // a rest.
                lastRestEnd = -1;
            } else {
                // Driving after driving counts as one activity when no vehicle use begins or ends
                // at the seam and the timeline has no span at the middle of the piece.
                if (act == kActivityDriving && previous == kActivityDriving &&
                    !useTouches(uses, a) && !timelineContains(timeline, a + (b - a) / 2)) {
                    ++joined;
                }
                inStop = false;
                lastRestEnd = -1;
            }
            previous = act;
        }
        row.activityCount = shift.pieceCount - joined;

        std::set<std::string> listed;
        for (const ShiftVehicleUse& u : usable) {
            // The set lists a vehicle once however often it was used in the shift.
            if (u.firstUse < e && u.lastUse > s && listed.insert(u.registrationNumber).second) {
                if (!row.vehicles.empty()) row.vehicles += ", ";
                row.vehicles += u.registrationNumber;
            }
            if (u.lastUse % kDaySeconds == kDaySeconds - 1 && u.lastUse <= e &&
                u.lastUse > std::max(u.firstUse, s)) {
                row.distance += static_cast<std::int64_t>(u.odometerEnd) - u.odometerBegin;
            }
        }

        if (k + 1 < shifts.size()) {
            const std::int64_t g = shifts[k + 1].begin - e;
            row.restAfterMinutes = g / 60;
            if (g >= kWeeklyRestSeconds) {
                row.dailyRestMinutes = row.restAfterMinutes;
                row.low = true;
            } else {
                if (weekly.count(k) != 0) {
                    row.dailyRestMinutes = row.restAfterMinutes;
                } else {
                    const std::int64_t period = shift.availabilitySeconds >= 10800 ? 1800 : 1440;
                    // The daily rest is what the period leaves after the shift, capped by the
                    // actual rest. With a period of 1440, a shift of 840 minutes followed by 720
                    // of rest gets 600, not 720; the outer maximum stops a shift longer than the
                    // period from going negative.
                    row.dailyRestMinutes = std::min(
                        row.restAfterMinutes, std::max<std::int64_t>(0, period - (e - s) / 60));
                }
                // A split rest is reported only when the daily rest stays under 660 minutes and
                // one unbroken rest in the shift lasted three hours.
                if (longest >= 10800 && row.dailyRestMinutes <= 659) {
                    row.splitRestMinutes = longest / 60;
                    row.low = row.restAfterMinutes == 0;
                } else {
                    row.low = row.dailyRestMinutes > 1439 || row.restAfterMinutes == 0;
                }
            }
        } else {
            // Nothing is known after the last shift, so both rest figures stay 0 and the row is
            // marked as not assessed.
            row.splitRestMinutes = longest >= 10800 ? longest / 60 : 0;
            row.low = true;
        }

        // Seconds are summed first and cut to whole minutes here, so the columns can add up to
        // slightly less than the shift's length.
        row.drivingMinutes = sums.seconds[0] / 60;
        row.workMinutes = sums.seconds[1] / 60;
        row.availabilityMinutes = sums.seconds[2] / 60;
        row.restMinutes = sums.seconds[3] / 60;
        row.unknownMinutes = sums.seconds[4] / 60;
        row.drivingNightMinutes = sums.night[0] / 60;
        row.workNightMinutes = sums.night[1] / 60;
        row.availabilityNightMinutes = sums.night[2] / 60;
        row.restNightMinutes = sums.night[3] / 60;
        row.unknownNightMinutes = sums.night[4] / 60;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ddd::report
