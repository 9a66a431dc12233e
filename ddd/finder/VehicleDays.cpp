/*
 * Chooses, for each requested UTC day of a vehicle, the download that covers it best, and turns
 * day records into activity rows. readVehicleDays settles on a file per day by its coverage, then
 * takes the day's record from the parsed file. Coverage and card times go through a shared cache
 * whose mutex is held for lookups and stores, not while a file is read. windowActivityRows builds
 * on dayActivityRows: it cuts each day at its download, joins rows over midnight and clips them to
 * a window. openTripEnd uses the same cache to tell how long an open trip lasts.
 */
#include <algorithm>
#include <optional>

#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/TripMerge.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardRecordUnion.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tz/Calendar.h"

namespace ddd::finder {

namespace {

// Files past this position in the list are not looked at, so the order the caller gives them in
// matters.
constexpr std::size_t kMostFiles = 512;

// The best file so far for one day. A settled choice holds the day to its end and is final; an
// unsettled one gives way to a file that holds the whole day or was downloaded later.
struct DayChoice {
    std::optional<std::size_t> file;
    bool settled = false;
    std::int64_t downloadTime = 0;
};

// The coverage of a file: from the cache, or read, parsed and stored (the download is kept).
detail::DayCoverage coverageOf(const std::shared_ptr<detail::DayCache>& cache, const std::string& file,
                               std::optional<VuDownload>& parsed) {
    if (cache) {
        const std::lock_guard<std::mutex> lock(cache->mutex);
        const auto known = cache->coverage.find(file);
        if (known != cache->coverage.end()) return known->second;
    }
    bool opened = false;
    // Reading and parsing happen outside the lock, so other threads can use the cache meanwhile.
    // Two threads may therefore parse the same file at once.
    const std::vector<std::uint8_t> bytes = readWholeFile(file, opened);
    detail::DayCoverage coverage;
    if (opened) {
        parsed = parseVuDownload(bytes);
        coverage = dayCoverageOf(*parsed);
    }
    if (cache) {
        const std::lock_guard<std::mutex> lock(cache->mutex);
        // try_emplace leaves an entry that another thread stored in the meantime, and both callers
        // then return that same entry.
        return cache->coverage.try_emplace(file, std::move(coverage)).first->second;
    }
    return coverage;
}

// Going through the day number drops any time of day in record.day, so the result is UTC midnight.
std::int64_t dayStartOf(const VuDayRecord& record) { return utcDayOf(record.day) * 86400; }

// When the card of a download was read and when it last recorded its holder at something.
detail::CardTimes cardTimesOf(detail::DayCache& cache, const std::string& file) {
    {
        const std::lock_guard<std::mutex> lock(cache.mutex);
        const auto known = cache.cardTimes.find(file);
        if (known != cache.cardTimes.end()) return known->second;
    }
    const std::vector<std::uint8_t> bytes = readWholeFile(file);
    const auto parsed = parseCardDownload(bytes);
    const auto* card = std::get_if<DriverCardFile>(&parsed);
    // A file that does not parse as a driver card gets default times, which are stored too, so it
    // is not parsed again on the next call.
    const detail::CardTimes times =
        card != nullptr ? detail::CardTimes{cardReadTime(*card), cardNewestActivity(*card)} : detail::CardTimes{};
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.cardTimes.try_emplace(file, times).first->second;
}

// The end of the office-clock day that holds the instant.
std::int64_t officeDayEnd(tz::Zone zone, std::int64_t utc) { return localDayBounds(zone, utc).second; }

// A card's trip still open at its download: it lasts until the card was read, and at least to
// the end of the office-clock day it began, so that it is found on its own day; never past the
// end of the office-clock day of the card's newest recorded activity, so that nothing of the
// card is named on the days after its download.
std::int64_t openCardTripEnd(const detail::CardTimes& times, std::int64_t start, tz::Zone zone) {
    // A trip begun Monday 08:00 on a card read Wednesday 10:00 would last until Wednesday 10:00.
    // If the newest activity is Monday 17:00, the last line cuts it back to the end of Monday.
    // Taking the later of newest activity and start keeps that limit from falling before the
    // trip's own day ends.
    const std::int64_t end = std::max(times.read, officeDayEnd(zone, start));
    if (times.newestActivity <= 0) return end;
    return std::min(end, officeDayEnd(zone, std::max(times.newestActivity, start)));
}

}  // namespace

OpenTripEnd openTripEnd(const std::shared_ptr<detail::DayCache>& cache, tz::Zone zone) {
    // The callback holds its own share of the cache, so it may outlive the caller's pointer.
    // Without a cache it answers 0 and reads no file.
    return [cache, zone](const Trip& trip) -> std::int64_t {
        if (!cache) return 0;
        if (trip.source == 'C') return openCardTripEnd(cardTimesOf(*cache, trip.file), trip.start, zone);
        std::optional<VuDownload> parsed;
        return coverageOf(cache, trip.file, parsed).downloadTime;
    };
}

// Works in two passes: the first picks a file index per day, the second fetches the records. The
// result follows the order of the days argument; a day that no file covers, or whose record is not
// found, is left out.
VehicleDays readVehicleDays(const std::shared_ptr<detail::DayCache>& cache,
                            const std::vector<std::string>& files, const std::string& mainFile,
                            const std::vector<std::int64_t>& days) {
    std::vector<DayChoice> choices(days.size());
    std::map<std::size_t, VuDownload> kept;
    const std::size_t fileCount = std::min(files.size(), kMostFiles);
    for (std::size_t f = 0; f < fileCount; ++f) {
        // Stops as soon as no day can improve, which spares reading the remaining files. An empty
        // day list stops here at once.
        if (std::all_of(choices.begin(), choices.end(), [](const DayChoice& c) { return c.settled; })) {
            break;
        }
        std::optional<VuDownload> parsed;
        const detail::DayCoverage coverage = coverageOf(cache, files[f], parsed);
        // A file of mixed identity may hold days of another vehicle, so it counts only when it is
        // the main file itself.
        if (!coverage.ok || (coverage.mixedIdentity && files[f] != mainFile)) continue;
        bool taken = false;
        for (std::size_t i = 0; i < days.size(); ++i) {
            DayChoice& choice = choices[i];
            if (choice.settled) continue;
            const std::int64_t day = days[i];
            const bool covered = std::any_of(coverage.dayRuns.begin(), coverage.dayRuns.end(),
                                             [&](const auto& run) { return run.first <= day && day <= run.second; });
            if (!covered) continue;
            // A day is complete when the download came at or after its end: day 19000 ends at
            // 19001 * 86400 = 1641686400, so a download at noon of that day holds only part of it.
            // Without a download time, the file's last day is taken as possibly cut short and only
            // earlier days count as complete.
            const bool complete = coverage.downloadTime > 0 ? (day + 1) * 86400 <= coverage.downloadTime
                                                            : day < coverage.lastDay;
            if (complete) {
                choice = DayChoice{f, true, coverage.downloadTime};
                // Among files that hold only part of the day the latest download wins; on equal
                // times the earlier file in the list stays.
                taken = true;
            } else if (!choice.file || choice.downloadTime < coverage.downloadTime) {
                choice = DayChoice{f, false, coverage.downloadTime};
                taken = true;
            }
        }
        // parsed is filled only when the coverage did not come from the cache. Keeping it here
        // saves a second parse in the pass below.
        if (taken && parsed) kept.emplace(f, std::move(*parsed));
    }

    VehicleDays result;
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (!choices[i].file) continue;
        const std::size_t f = *choices[i].file;
        const std::string& path = files[f];
        auto at = result.downloads.find(path);
        if (at == result.downloads.end()) {
            // A chosen file whose coverage came from the cache has not been parsed in this call,
            // so it is read now. Each path is parsed once here, however many days it serves.
            const auto keptAt = kept.find(f);
            VuDownload download =
                keptAt != kept.end() ? std::move(keptAt->second) : parseVuDownload(readWholeFile(path));
            if (keptAt != kept.end()) kept.erase(keptAt);
            at = result.downloads.emplace(path, std::move(download)).first;
        }
        for (const VuDayRecord& record : at->second.days) {
            if (utcDayOf(record.day) != days[i]) continue;
            bool hasSpeed = false;
            if (cache) {
                const std::lock_guard<std::mutex> lock(cache->mutex);
                const auto known = cache->coverage.find(path);
                hasSpeed = known != cache->coverage.end() && known->second.hasSpeed;
            } else {
                hasSpeed = at->second.speedBlocks != 0;
            }
            result.days.push_back(VehicleDay{days[i], path, record, choices[i].downloadTime, hasSpeed});
            break;
        }
    }
    return result;
}

// Each change lasts until the next one of its slot, and the last one until the end of the day.
// Changes at minutes 0, 480 and 600 give rows of 0-28800, 28800-36000 and 36000-86400 seconds
// after midnight. The rows of slot 0 come before those of slot 1.
std::vector<ActivityRow> dayActivityRows(const VuDayRecord& record) {
    const std::int64_t dayStart = dayStartOf(record);
    std::vector<ActivityRow> rows;
    for (std::uint8_t slot = 0; slot < 2; ++slot) {
        std::vector<VuActivityChange> changes;
        for (const VuActivityChange& change : record.activityChanges) {
            if (change.slot == slot) changes.push_back(change);
        }
        std::stable_sort(changes.begin(), changes.end(),
                         [](const VuActivityChange& a, const VuActivityChange& b) { return a.minute < b.minute; });
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const std::int64_t start = dayStart + std::int64_t{changes[i].minute} * 60;
            std::int64_t end = dayStart + 86400;
            if (i + 1 < changes.size()) {
                end = dayStart + std::int64_t{changes[i + 1].minute} * 60;
            } else if (std::int64_t{changes[i].minute} * 60 >= 86400) {
                continue;
            }
            // Of several changes at the same minute only the last recorded one gets a row; the
            // stable sort above keeps their recorded order.
            if (end <= start) continue;
            rows.push_back(ActivityRow{start, end, changes[i].activity, slot, changes[i].crew != 0,
                                       changes[i].cardInserted != 0});
        }
    }
    return rows;
}

std::vector<ActivityRow> windowActivityRows(const std::vector<DaySlice>& slices, std::int64_t start,
                                            std::int64_t end) {
    struct Day {
        std::int64_t start;
        std::vector<ActivityRow> rows;
    };
    std::vector<Day> days;
    for (const DaySlice& slice : slices) {
        if (slice.record == nullptr) continue;
        const std::int64_t dayStart = dayStartOf(*slice.record);
        // A download during the day ends its rows there, because the last change would otherwise
        // run on to midnight. With until at dayStart + 43200 nothing is shown after noon; an until
        // outside the day leaves it whole.
        const std::int64_t limit =
            dayStart < slice.until && slice.until <= dayStart + 86399 ? slice.until : dayStart + 86400;
        Day day{dayStart, {}};
        for (ActivityRow row : dayActivityRows(*slice.record)) {
            row.start = std::max(row.start, dayStart);
            row.end = std::min(row.end, limit);
            if (row.start < row.end) day.rows.push_back(row);
        }
        days.push_back(std::move(day));
    }
    std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.start < b.start; });
    std::vector<ActivityRow> result;
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        std::vector<ActivityRow> taken;
        for (const Day& day : days) {
            bool first = true;
            for (const ActivityRow& row : day.rows) {
                if (row.slot != slot) continue;
                // Only a slot's first row of a day can continue the day before. Rest from 22:00 to
                // midnight and from midnight to 06:00 becomes one row of eight hours, provided
                // that activity, crew and card agree and no gap lies between.
                if (first && !taken.empty()) {
                    ActivityRow& last = taken.back();
                    if (last.end == day.start && row.start == day.start &&
                        last.activity == row.activity && last.crew == row.crew && last.card == row.card) {
                        last.end = row.end;
                        first = false;
                        continue;
                    }
                }
                first = false;
                taken.push_back(row);
            }
        }
        // Clipping comes after joining, so that a row cut by the window is still a single row
        // inside it.
        for (ActivityRow row : taken) {
            row.start = std::max(row.start, start);
            row.end = std::min(row.end, end);
            if (row.start < row.end) result.push_back(row);
        }
    }
    return result;
}

}  // namespace ddd::finder
