/*
 * Turns month keys into time bounds and cuts a vehicle model down to one month. A key is parsed
 * once into [begin, end) in the display clock; drives, sessions and log entries are tested against
 * these bounds, while day rows and speed days are picked by comparing the key text of their UTC
 * month. The counters of days are then summed again from the rows that stayed, so they have to be
 * filtered first.
 */
#include "ddd/vehicle/VehicleMonth.h"

#include <algorithm>
#include <cstdio>

#include "ddd/report/text/MonthKeys.h"
#include "ddd/tz/Calendar.h"

namespace ddd::vehicle {

namespace {

std::string keyOf(std::int32_t year, std::uint32_t month) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02u", year, month);
    return text;
}

// Unlike std::isdigit, independent of the locale and defined for negative char values, so any byte
// of a key may be passed.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps the order of the list, so the sort orders the model promises also hold in a month view.
template <class T, class Keep>
std::vector<T> kept(const std::vector<T>& list, Keep keep) {
    std::vector<T> result;
    for (const T& item : list) {
        if (keep(item)) result.push_back(item);
    }
    return result;
}

}  // namespace

bool parseMonthKey(std::string_view key, std::int64_t& begin, std::int64_t& end) {
    // The length is tested first, which makes the fixed indexes below valid.
    if (key.size() != 7 || key[4] != '/') return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i != 4 && !isDigit(key[i])) return false;
    }
    const std::int32_t year =
        (key[0] - '0') * 1000 + (key[1] - '0') * 100 + (key[2] - '0') * 10 + (key[3] - '0');
    const std::uint32_t month = static_cast<std::uint32_t>((key[5] - '0') * 10 + (key[6] - '0'));
    if (year < 1970 || month < 1 || month > 12) return false;
    begin = fromDisplayTime(year, month, 1, 0, 0);
    // December ends where January of the next year begins: "2024/12" ends at the start of 2025/01.
    end = month == 12 ? fromDisplayTime(year + 1, 1, 1, 0, 0)
                      : fromDisplayTime(year, month + 1, 1, 0, 0);
    return true;
}

std::string monthKey(std::int64_t utc) {
    // Works on the UTC day number without the display clock, so a day starting 2024-03-01 00:00
    // UTC stays in "2024/03" even where the display clock still shows February.
    const CivilDate date = civilFromDays(utc / 86400);
    return keyOf(date.year, date.month);
}

std::string displayMonthKey(std::int64_t utc) {
    const CivilTime time = toDisplayTime(utc);
    return keyOf(time.year, time.month);
}

std::vector<std::string> monthKeys(const VehicleModel& model) {
    std::vector<std::string> keys;
    for (const OdometerDay& row : model.odometerDays) {
        // A gap row holds no data, so it does not put its month on the list.
        if (!row.gap) keys.push_back(monthKey(row.day));
    }
    for (const NoCardDrive& drive : model.noCardDrives) {
        keys.push_back(displayMonthKey(drive.from));
        // `to` is exclusive: a drive that ends exactly at midnight on 1 April must not add April,
        // hence the last second inside it is used.
        if (drive.to > drive.from) keys.push_back(displayMonthKey(drive.to - 1));
    }
    for (const LogEntry& entry : model.log) keys.push_back(displayMonthKey(entry.begin));
    for (const SpeedDay& day : model.speedDays) keys.push_back(monthKey(day.day));
    return report::monthKeysOf(keys);
}

std::string monthLabel(std::string_view key) {
    // The length test also keeps substr from throwing on a text shorter than 5 bytes.
    if (key.size() != 7) return {};
    std::string label;
    label.reserve(7);
    label.append(key.substr(5, 2)).append(".").append(key.substr(0, 4));
    return label;
}

VehicleModel monthOf(const VehicleModel& model, std::string_view key) {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    if (!model.ok || !parseMonthKey(key, begin, end)) return model;

    VehicleModel view;
    view.ok = model.ok;
    view.vin = model.vin;
    view.plate = model.plate;
    view.nation = model.nation;
    view.downloads = model.downloads;
    view.newestDownload = model.newestDownload;
    view.hasOverspeedControl = model.hasOverspeedControl;
    view.lastControlTime = model.lastControlTime;
    view.firstOverspeedSince = model.firstOverspeedSince;
    view.overspeedCountSince = model.overspeedCountSince;
    view.absentActivities = model.absentActivities;
    view.absentEventsFaults = model.absentEventsFaults;
    view.absentSpeed = model.absentSpeed;
    view.absentTechnical = model.absentTechnical;
    view.setAside = model.setAside;
    view.namedSources = model.namedSources;
    view.monthKey = std::string(key);

    for (const NoCardDrive& drive : model.noCardDrives) {
        // Distance without a card stands for its whole gap: every month the gap reaches shows it
        // uncut, with the gap's distance, so no month of a long card-less stretch looks clean.
        if (drive.kind == 2) {
            if (drive.from < end && begin < drive.to) view.noCardDrives.push_back(drive);
            continue;
        }
        // Drives of the other kinds are split at the month's bounds: one from 23:30 on 31 March to
        // 00:40 on 1 April leaves 30 minutes in March and 40 in April. Outside the month `from` is
        // not below `to` after the cut, and the drive is dropped. The gap index is carried over
        // unchanged.
        NoCardDrive cut = drive;
        cut.from = std::max(drive.from, begin);
        cut.to = std::min(drive.to, end);
        if (cut.from < cut.to) view.noCardDrives.push_back(std::move(cut));
    }
    view.cardlessGaps = model.cardlessGaps;
    view.odometerDays =
        kept(model.odometerDays, [&](const OdometerDay& row) { return monthKey(row.day) == key; });
    for (const OdometerDay& row : view.odometerDays) {
        if (row.gap)
            view.daysMissing += row.days;
        else
            ++view.daysDownloaded;
    }
    view.cardSessions = kept(model.cardSessions, [&](const CardSession& s) {
        // A card still inserted counts as present up to the period end, but for at least one
        // second, so that an insertion at or after that end still has a span and shows in its own
        // month.
        const std::int64_t sessionEnd =
            s.withdrawnAt != 0 ? s.withdrawnAt : std::max(s.insertedAt + 1, model.periodEnd);
        return s.insertedAt < end && begin < sessionEnd;
    });
    // Only the begin decides, so an event running past the month's end is listed once, in the
    // month it began.
    view.log =
        kept(model.log, [&](const LogEntry& e) { return begin <= e.begin && e.begin < end; });
    view.speedDays =
        kept(model.speedDays, [&](const SpeedDay& day) { return monthKey(day.day) == key; });

    view.periodBegin = std::max(model.periodBegin, begin);
    view.periodEnd = std::min(model.periodEnd, end);
    // Without overlap the bounds cross; both become 0, the model's own sign for a period without
    // days.
    if (view.periodBegin > view.periodEnd) view.periodBegin = view.periodEnd = 0;
    return view;
}

}  // namespace ddd::vehicle
