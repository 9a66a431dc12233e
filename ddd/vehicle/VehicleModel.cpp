/*
 * Derives the totals of a vehicle model from its lists on every call: distance from the day rows,
 * counts and minutes from the drives and the log, unexplained distance by following a drive's
 * index into the card-less gaps. Nothing is cached, so a month view yields the totals of its own
 * cut lists.
 */
#include "ddd/vehicle/VehicleModel.h"

namespace ddd::vehicle {

namespace {

// A row offers up to four readings, in time order firstCardOdo, start, end, lastCardOdo. Its first
// reading is the earliest known one; its last reading prefers the 24:00 value to the card
// readings, and the late card reading to the 00:00 value.
bool firstReading(const OdometerDay& row, std::int64_t& value) {
    if (row.firstCardOdoKnown)
        value = row.firstCardOdo;
    else if (row.startKnown)
        value = row.start;
    else if (row.endKnown)
        value = row.end;
    else if (row.lastCardOdoKnown)
        value = row.lastCardOdo;
    else
        return false;
    return true;
}

// Needs a row that firstReading has accepted: without any reading it would return the default 0 of
// firstCardOdo as if it were one.
std::int64_t lastReading(const OdometerDay& row) {
    if (row.endKnown) return row.end;
    if (row.lastCardOdoKnown) return row.lastCardOdo;
    if (row.startKnown) return row.start;
    return row.firstCardOdo;
}

}  // namespace

std::int64_t VehicleModel::drivenKm() const noexcept {
    bool found = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
    for (const OdometerDay& row : odometerDays) {
        std::int64_t value = 0;
        if (!firstReading(row, value)) continue;
        if (!found) first = value;
        found = true;
        // Overwritten by each row with a reading, so the result depends on the ascending order of
        // the list. A single row from 1000 to 1250 gives 250; a single reading gives 0.
        last = lastReading(row);
    }
    return found ? last - first : 0;
}

std::int64_t VehicleModel::noCardSessions() const noexcept {
    std::int64_t count = 0;
    for (const NoCardDrive& drive : noCardDrives) count += drive.kind == 0 ? 1 : 0;
    return count;
}

std::int64_t VehicleModel::noCardMinutes() const noexcept {
    std::int64_t minutes = 0;
    for (const NoCardDrive& drive : noCardDrives) {
        // Each drive is cut to whole minutes before adding: two drives of 90 s give 1 + 1 = 2, not
        // 3.
        if (drive.kind == 0) minutes += (drive.to - drive.from) / 60;
    }
    return minutes;
}

std::int64_t VehicleModel::noCardEvents() const noexcept {
    std::int64_t count = 0;
    for (const LogEntry& entry : log) {
        count += entry.kind == 0 && entry.code == kDrivingWithoutCardEvent ? 1 : 0;
    }
    return count;
}

std::int64_t VehicleModel::unexplainedKm() const noexcept {
    std::int64_t sum = 0;
    for (const NoCardDrive& drive : noCardDrives) {
        std::uint32_t km = 0;
        if (drive.kind == 2 && gapKm(drive, km)) sum += km;
    }
    return sum;
}

bool VehicleModel::gapKm(const NoCardDrive& drive, std::uint32_t& km) const noexcept {
    // The sign is tested before the cast, because -1 (no gap) would become a huge unsigned index.
    if (drive.gapIndex < 0 || static_cast<std::size_t>(drive.gapIndex) >= cardlessGaps.size())
        return false;
    const CardlessGap& gap = cardlessGaps[static_cast<std::size_t>(drive.gapIndex)];
    if (!gap.kmKnown) return false;
    km = gap.km;
    return true;
}

}  // namespace ddd::vehicle
