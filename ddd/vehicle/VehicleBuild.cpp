/*
 * Merges all downloads of one vehicle into a single model. The framed downloads are ordered newest
 * first, one record is chosen for each UTC day, and card sessions, log entries and speed blocks
 * are gathered from all downloads with duplicates dropped. The chosen days and the sessions then
 * give the card-less gaps, the drives without a driver card and the odometer rows. The order of
 * these steps matters: gaps need the sorted sessions and the period, and drives store indexes into
 * the finished gap list. The working structures hold pointers into the caller's files and the
 * model's own vectors, so neither may change while those pointers are in use.
 */
#include "ddd/vehicle/VehicleBuild.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ddd/tacho/Odometer.h"

namespace ddd::vehicle {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kUnset = 0xFFFFFFFF;  // how the unit marks a time as not set
// Most km an odometer may advance per elapsed day: 24 hours at 220 km/h.
constexpr std::int64_t kMaxKmPerDay = 5280;

// Zero counts as unset just like the marker value, so callers can use 0 for "no time" afterwards.
bool validTime(std::int64_t t) { return t > 0 && t != kUnset; }

// Plain integer division rounds toward zero, which would put instants before 1970 into the wrong
// day. One is taken off when there is a remainder and the signs differ: -1 / 86400 gives -1 here,
// not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t dayOf(std::int64_t t) { return floorDiv(t, kDay) * kDay; }

// The record that counts for one UTC day.
struct DaySource {
    // Points into the caller's files. It is set for each entry that chooseDays leaves in the map,
    // so reading() may dereference it.
    const VuDayRecord* record = nullptr;
    std::int64_t downloadTime = 0;
    std::int64_t coverageEnd = 0;  // the download's time when it fell into the day, else 24:00

    // False only for a day whose download was taken during that same day: the midnight reading did
    // not exist yet.
    bool complete(std::int64_t day) const { return coverageEnd == day + kDay; }
    // The 24:00 reading of a complete day; 0 (unknown) otherwise.
    std::uint32_t reading(std::int64_t day) const {
        // Zero is the "unknown" value throughout the odometer code, so a reading without a value
        // and a reading of 0 km are treated alike.
        return complete(day) ? tacho::odometerKm(record->odometerMidnight).value_or(0) : 0;
    }
};

using DaySources = std::map<std::int64_t, DaySource>;

// A half-open stretch [start, end) of driving in the driver slot with one card state; it may run
// across midnight.
struct DriveSegment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool cardInserted = false;
};

// One card insertion is identified by its card, its slot and its insertion time.
struct SessionKey {
    std::int64_t insertedAt = 0;
    std::uint32_t slot = 0;
    std::string cardNumber;
};

// Two keys are equivalent only when card, slot and insertion time all match, which is what lets
// the map in collectSessions recognise copies of one insertion.
bool compareSessionKeys(const SessionKey& a, const SessionKey& b) {
    if (const int c = a.cardNumber.compare(b.cardNumber); c != 0) return c < 0;
    if (a.slot != b.slot) return a.slot < b.slot;
    return a.insertedAt < b.insertedAt;
}

struct SessionKeyLess {
    bool operator()(const SessionKey& a, const SessionKey& b) const {
        return compareSessionKeys(a, b);
    }
};

// A log entry's identity in the order kind, code, begin, end, extra (the maximum speed of an
// overspeeding, else 0).
using LogKey = std::tuple<std::int32_t, std::uint32_t, std::int64_t, std::int64_t, std::uint32_t>;

// Gives the downloads newest first and fills `usable` with the owning files in the same order,
// because the speed blocks hang on the file and not on the download.
std::vector<const VuDownload*> newestFirst(const std::vector<VehicleUnitFile>& files,
                                           std::vector<const VehicleUnitFile*>& usable) {
    for (const VehicleUnitFile& file : files) {
        if (file.download.framed) usable.push_back(&file);
    }
    // Stable, so downloads with equal times keep the caller's order and the choice between them
    // stays predictable.
    std::stable_sort(usable.begin(), usable.end(), [](const auto* a, const auto* b) {
        return a->download.currentTime > b->download.currentTime;
    });
    std::vector<const VuDownload*> downloads;
    downloads.reserve(usable.size());
    for (const VehicleUnitFile* file : usable) downloads.push_back(&file->download);
    return downloads;
}

// Each field is filled separately from the newest download that has it, so the VIN can come from
// one download and the plate from an older one. A nation of 0 counts as not yet found.
void takeIdentity(VehicleModel& model, const std::vector<const VuDownload*>& downloads) {
    for (const VuDownload* d : downloads) {
        if (model.vin.empty() && !d->vin.empty()) model.vin = d->vin;
        if (model.plate.empty() && !d->plate.empty()) model.plate = d->plate;
        if (model.nation == 0 && d->nationKnown) model.nation = d->nation;
    }
}

DaySources chooseDays(const std::vector<const VuDownload*>& downloads) {
    DaySources sources;
    for (const VuDownload* d : downloads) {
        const std::int64_t t = d->currentTime;
        for (const VuDayRecord& record : d->days) {
            if (!validTime(record.day)) continue;
            const std::int64_t day = dayOf(record.day);
            // The first download to mention a day claims it; later copies must win the comparison
            // below to replace it.
            const auto [it, inserted] = sources.try_emplace(day);
            DaySource& source = it->second;
            if (!inserted) {
                // With the list sorted newest first, an older copy loses here. Between copies of
                // the same download time the one with more activity changes wins, and a tie keeps
                // the one already stored.
                const bool newer = t > source.downloadTime;
                const bool fuller =
                    t == source.downloadTime &&
                    record.activityChanges.size() > source.record->activityChanges.size();
                if (!newer && !fuller) continue;
            }
            source.record = &record;
            source.downloadTime = t;
            // A download taken at 10:00 of the day covers it only up to day + 36000; one taken on
            // a later day covers it up to day + 86400.
            source.coverageEnd = (day <= t && t <= day + kDay - 1) ? t : day + kDay;
        }
    }
    return sources;
}

// Adds the driver slot's driving of one day to its minutes and to the drive segments.
void addDayDriving(std::int64_t day, const DaySource& source, std::vector<DriveSegment>& segments,
                   std::int64_t& drivingMinutes) {
    std::vector<VuActivityChange> changes;
    changes.reserve(source.record->activityChanges.size());
    for (const VuActivityChange& change : source.record->activityChanges) {
        if (change.slot == 0 && change.minute <= 1440) changes.push_back(change);
    }
    // Stable, so of several changes in the same minute the last one recorded decides: the earlier
    // ones get an empty interval and are skipped.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.minute < b.minute; });
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::int64_t start = day + std::int64_t{changes[i].minute} * 60;
        // A change lasts until the next one, and the last change until the data of the day ends.
        // Driving from minute 540 with a rest from minute 570 gives 09:00 to 09:30, thus 30
        // minutes.
        std::int64_t end = source.coverageEnd;
        if (i + 1 < changes.size())
            end = std::min(day + std::int64_t{changes[i + 1].minute} * 60, end);
        // Activity 3 is driving. The first test also drops changes that lie at or after the end of
        // the day's data.
        if (end <= start || changes[i].activity != 3) continue;
        // Whole minutes only: when the download cuts a drive off in mid-minute, the segment keeps
        // the seconds but the sum does not.
        drivingMinutes += (end - start) / 60;
        const bool card = changes[i].cardInserted != 0;
        // Driving that continues over midnight becomes one segment, while its minutes stay with
        // their own days. This relies on the days being passed in ascending order. A change of the
        // card state starts a new segment.
        if (!segments.empty() && segments.back().end == start &&
            segments.back().cardInserted == card) {
            segments.back().end = end;
        } else {
            segments.push_back({start, end, card});
        }
    }
}

CardSession sessionOf(const VuCardIwRecord& card) {
    CardSession s;
    // With only one of the two names present that name stands alone, without a stray space.
    if (!card.firstNames.empty() && !card.surname.empty()) {
        s.holder = card.firstNames + " " + card.surname;
    } else {
        s.holder = card.firstNames.empty() ? card.surname : card.firstNames;
    }
    s.cardNumber = card.cardNumber;
    s.cardType = card.cardType;
    s.slot = card.slot;
    s.insertedAt = card.insertionTime;
    s.odoIn = tacho::odometerKm(card.odometerAtInsertion).value_or(0);
    // A withdrawal without a valid time is no withdrawal: the card counts as still inserted.
    if (validTime(card.withdrawalTime)) {
        s.withdrawnAt = card.withdrawalTime;
        s.odoOut = tacho::odometerKm(card.odometerAtWithdrawal).value_or(0);
    }
    return s;
}

std::vector<CardSession> collectSessions(const std::vector<const VuDownload*>& downloads) {
    std::map<SessionKey, CardSession, SessionKeyLess> sessions;
    // Goes from the oldest to the newest download, so that a newer copy of the same insertion
    // overwrites the older one.
    for (auto d = downloads.rbegin(); d != downloads.rend(); ++d) {
        for (const VuDayRecord& record : (*d)->days) {
            for (const VuCardIwRecord& card : record.cardIw) {
                if (!validTime(card.insertionTime)) continue;
                CardSession session = sessionOf(card);
                // The key copies its values, because the session itself is moved into the map
                // below.
                SessionKey key{session.insertedAt, session.slot, session.cardNumber};
                const auto [it, inserted] = sessions.try_emplace(std::move(key));
                // A known withdrawal is never lost to a copy that lacks it.
                if (inserted || session.withdrawnAt != 0 || it->second.withdrawnAt == 0)
                    it->second = std::move(session);
            }
        }
    }
    std::vector<CardSession> list;
    list.reserve(sessions.size());
    for (auto& entry : sessions) list.push_back(std::move(entry.second));
    // The map is ordered by card number first. The gap search and SlotSessions need ascending
    // insertion times instead.
    std::stable_sort(list.begin(), list.end(), [](const CardSession& a, const CardSession& b) {
        if (a.insertedAt != b.insertedAt) return a.insertedAt < b.insertedAt;
        return a.slot < b.slot;
    });
    return list;
}

// Every UTC day of the gap has data up to the gap's end or to the day's end.
bool gapDaysCovered(const DaySources& sources, std::int64_t begin, std::int64_t end) {
    // The end is exclusive: a gap that ends exactly at midnight does not need data for the day
    // that begins there. The maximum keeps an empty range on its own day.
    const std::int64_t last = dayOf(std::max(end - 1, begin));
    auto it = sources.find(dayOf(begin));
    // The iterator and the day advance together, so a day without data shows up as a key that does
    // not match.
    for (std::int64_t day = dayOf(begin); day <= last; day += kDay, ++it) {
        if (it == sources.end() || it->first != day) return false;
        // Only the part inside the gap has to be covered: for a gap ending at 08:00, a download
        // taken at 10:00 that day is enough.
        if (it->second.coverageEnd < std::min(day + kDay, end)) return false;
    }
    return true;
}

// The known 24:00 reading of the earliest (or, with `last`, the latest) complete day that ends
// inside [begin, end]: where no card movement bounds a card-less gap, the unit's own midnight
// readings do.
bool midnightReading(const DaySources& sources, std::int64_t begin, std::int64_t end, bool last,
                     std::uint32_t& km) {
    const auto inside = [&](const auto& entry) {
        const std::int64_t dayEnd = entry.first + kDay;
        return begin <= dayEnd && dayEnd <= end && entry.second.reading(entry.first) != 0;
    };
    // The keys are day starts but the limits apply to day ends, so both bounds move back by one
    // day. As long as begin <= end, `from` cannot lie behind `to`, which both loops need in order
    // to stop.
    const auto from = sources.lower_bound(begin - kDay);
    const auto to = sources.upper_bound(end - kDay);
    if (last) {
        for (auto it = std::make_reverse_iterator(to); it != std::make_reverse_iterator(from);
             ++it) {
            // The comma operator stores the reading first and then returns true; `km` is left
            // untouched when nothing is found.
            if (inside(*it)) return km = it->second.reading(it->first), true;
        }
        return false;
    }
    for (auto it = from; it != to; ++it) {
        if (inside(*it)) return km = it->second.reading(it->first), true;
    }
    return false;
}

// The distance of a gap: from the withdrawal that opened it (else the first midnight reading
// inside it) to the insertion that closed it (else the last midnight reading inside it), known
// only when the unit has data for the whole gap.
void measureGap(CardlessGap& gap, const DaySources& sources, const std::uint32_t* odoBefore,
                const std::uint32_t* odoAfter) {
    // A null pointer means that no card movement bounds that side. A withdrawal at 1000 km and an
    // insertion at 1012 km give 12 km.
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (odoBefore != nullptr) {
        from = *odoBefore;
    } else if (!midnightReading(sources, gap.begin, gap.end, false, from)) {
        return;
    }
    if (odoAfter != nullptr) {
        to = *odoAfter;
    } else if (!midnightReading(sources, gap.begin, gap.end, true, to)) {
        return;
    }
    // A falling odometer leaves the distance unknown; the unsigned subtraction below would
    // otherwise wrap to a huge value.
    if (to < from || !gapDaysCovered(sources, gap.begin, gap.end)) return;
    gap.kmKnown = true;
    gap.km = to - from;
}

// Sweeps the driver slot's sessions in time order. With a period starting at 00:00 and one card
// inserted at 08:00 and withdrawn at 12:00, the gaps are 00:00 to 08:00 and 12:00 to the period's
// end.
void findCardlessGaps(VehicleModel& model, const DaySources& sources) {
    std::vector<const CardSession*> driver;
    for (const CardSession& s : model.cardSessions) {
        if (s.slot == 0) driver.push_back(&s);
    }
    // The cursor is the time up to which the driver slot is accounted for, and it never moves
    // backwards. The variables after it describe the withdrawal that opened the next gap; before
    // the first session they are empty.
    std::int64_t cursor = model.periodBegin;
    std::string holderBefore;
    std::int64_t withdrawalBefore = 0;
    std::uint32_t odoBefore = 0;
    bool odoBeforeKnown = false;
    for (std::size_t i = 0; i < driver.size(); ++i) {
        const CardSession& s = *driver[i];
        // An insertion at or before the cursor, as with overlapping sessions, leaves no gap.
        if (s.insertedAt > cursor) {
            CardlessGap gap{cursor, s.insertedAt, holderBefore, withdrawalBefore, false, 0};
            measureGap(gap, sources, odoBeforeKnown ? &odoBefore : nullptr, &s.odoIn);
            model.cardlessGaps.push_back(std::move(gap));
        }
        if (s.withdrawnAt == 0) {
            if (i + 1 == driver.size()) return;  // still inserted at the newest download
            // A card without a known withdrawal is taken to have stayed in until the next
            // insertion, so no gap is reported between the two and there is no reading to start
            // from.
            cursor = std::max(cursor, driver[i + 1]->insertedAt);
            holderBefore = s.holder;
            withdrawalBefore = 0;
            odoBeforeKnown = false;
        } else if (s.withdrawnAt > cursor) {
            // Reached only when the withdrawal lies after the cursor; a session that ended inside
            // an earlier one must not pull the cursor back or change the last holder.
            odoBefore = s.odoOut;
            holderBefore = s.holder;
            withdrawalBefore = s.withdrawnAt;
            odoBeforeKnown = true;
            cursor = s.withdrawnAt;
        }
    }
    // No insertion closes this gap, so its distance can end only at a midnight reading.
    if (cursor < model.periodEnd) {
        CardlessGap gap{cursor, model.periodEnd, holderBefore, withdrawalBefore, false, 0};
        measureGap(gap, sources, odoBeforeKnown ? &odoBefore : nullptr, nullptr);
        model.cardlessGaps.push_back(std::move(gap));
    }
}

// The sessions of one slot, in the model's order, for "the last one inserted by then".
class SlotSessions {
  public:
    // Keeps pointers into the given vector, which must be sorted by insertion time and must not
    // change while this object is used.
    SlotSessions(const std::vector<CardSession>& sessions, std::uint32_t slot) {
        for (const CardSession& s : sessions) {
            if (s.slot == slot) list_.push_back(&s);
        }
    }
    // The last session inserted at or before t, when it was still inserted after `from`.
    const CardSession* heldAt(std::int64_t t, std::int64_t from) const {
        // Finds the first session inserted after t; the one before it is the latest inserted by
        // then, and only that one is examined.
        const auto it = std::upper_bound(
            list_.begin(), list_.end(), t,
            [](std::int64_t value, const CardSession* s) { return value < s->insertedAt; });
        if (it == list_.begin()) return nullptr;
        const CardSession* s = *(it - 1);
        return (s->withdrawnAt == 0 || s->withdrawnAt > from) ? s : nullptr;
    }

  private:
    std::vector<const CardSession*> list_;
};

// Lists driving that had no driver card, in three kinds: 0 for driving with no card inserted, 1
// for driving on a card of type 2, and 2 for a gap whose odometer moved although no such driving
// was matched to it.
void findNoCardDrives(VehicleModel& model, const std::vector<DriveSegment>& segments) {
    const SlotSessions driverSlot(model.cardSessions, 0);
    const SlotSessions codriverSlot(model.cardSessions, 1);
    // Remembers which gaps already have a drive, so that the last pass does not report their
    // distance again.
    std::vector<bool> marked(model.cardlessGaps.size(), false);
    for (const DriveSegment& segment : segments) {
        NoCardDrive drive{0, segment.start, segment.end, -1, {}};
        if (segment.cardInserted) {
            // Activity changes have minute precision but insertions have seconds. The 59 seconds
            // let a card inserted at 08:00:40 count for driving recorded from 08:00.
            const CardSession* held = driverSlot.heldAt(drive.from + 59, drive.from);
            if (held == nullptr || held->cardType != 2) continue;
            drive.kind = 1;
        } else {
            std::int64_t best = 0;
            for (std::size_t g = 0; g < model.cardlessGaps.size(); ++g) {
                const CardlessGap& gap = model.cardlessGaps[g];
                // The gap's start is rounded down to its minute for the same reason: after a
                // withdrawal at 12:00:40, driving recorded from 12:00 still overlaps fully.
                const std::int64_t overlap = std::min(gap.end, drive.to) -
                                             std::max(floorDiv(gap.begin, 60) * 60, drive.from);
                // The gap with the largest overlap wins and the earlier one on a tie. Without a
                // positive overlap the index stays -1.
                if (overlap > best) {
                    best = overlap;
                    drive.gapIndex = static_cast<std::int32_t>(g);
                }
            }
            if (drive.gapIndex >= 0) marked[static_cast<std::size_t>(drive.gapIndex)] = true;
        }
        const CardSession* codriver = codriverSlot.heldAt(drive.from + 59, drive.from);
        if (codriver != nullptr && codriver->cardType != 2) drive.codriver = codriver->holder;
        model.noCardDrives.push_back(std::move(drive));
    }
    for (std::size_t g = 0; g < model.cardlessGaps.size(); ++g) {
        const CardlessGap& gap = model.cardlessGaps[g];
        // The entry spans the whole gap, since nobody knows when in it the vehicle moved.
        if (gap.kmKnown && gap.km != 0 && !marked[g])
            model.noCardDrives.push_back({2, gap.begin, gap.end, static_cast<std::int32_t>(g), {}});
    }
    std::stable_sort(model.noCardDrives.begin(), model.noCardDrives.end(),
                     [](const NoCardDrive& a, const NoCardDrive& b) { return a.from < b.from; });
}

// The order of the tests decides: 1 for a decrease, 2 for more than the limit, 3 for movement
// without driving. With a limit of 5280, 6000 km gives 2, and 40 km on a day without driving gives
// 3.
std::uint8_t remarkOf(std::int64_t diff, std::int64_t limit, bool noDriving) {
    if (diff < 0) return 1;
    if (diff > limit) return 2;
    return (noDriving && diff != 0) ? 3 : 0;
}

void buildOdometerDays(VehicleModel& model, const DaySources& sources,
                       const std::map<std::int64_t, std::int64_t>& driving) {
    model.odometerDays.reserve(sources.size());
    // Points at the map's own entry of the day before; it stays valid because the map is not
    // changed here.
    const std::pair<const std::int64_t, DaySource>* previous = nullptr;
    for (const auto& entry : sources) {
        const auto& [day, source] = entry;
        const std::uint32_t reading = source.reading(day);
        bool afterGap = false;
        if (previous != nullptr && previous->first + kDay != day) {
            // Consecutive missing days share one row: data for the 3rd and then the 6th gives (3
            // days) - 1 = 2 missing.
            const std::int64_t missing = (day - previous->first) / kDay - 1;
            model.daysMissing += static_cast<std::uint32_t>(missing);
            OdometerDay row;
            row.day = previous->first + kDay;
            row.gap = true;
            row.days = static_cast<std::uint32_t>(missing);
            row.endKnown = reading != 0;
            // The first reading after the gap is the one at the end of the day that follows it, so
            // this row covers the missing days and that day together.
            row.end = reading;
            row.complete = true;
            if (previous->second.complete(previous->first)) {
                const std::uint32_t before = previous->second.reading(previous->first);
                row.start = before;
                row.startKnown = before != 0;
                // A gap has no driving of its own: only a decrease or a jump is remarked.
                if (before != 0 && reading != 0) {
                    const std::int64_t diff = std::int64_t{reading} - before;
                    // One day more than the missing ones, because the following day is included: 2
                    // missing days allow 3 * 5280 = 15840 km.
                    row.remark = remarkOf(diff, (missing + 1) * kMaxKmPerDay, false);
                }
            }
            model.odometerDays.push_back(row);
            afterGap = true;
        }
        OdometerDay row;
        row.day = day;
        row.endKnown = reading != 0;
        row.end = reading;
        // Throws if the day has no entry; buildVehicleModel creates one for each chosen day, even
        // without driving.
        row.drivingMinutes = driving.at(day);
        row.complete = source.complete(day);
        // The day starts with the previous day's 24:00 reading, if that day was complete. After a
        // gap the start stays unknown, since the gap row already holds this day's distance.
        if (previous != nullptr && !afterGap && previous->second.coverageEnd == day) {
            const std::uint32_t before = previous->second.reading(previous->first);
            row.start = before;
            row.startKnown = before != 0;
            if (before != 0 && reading != 0) {
                // Signed and 64 bits wide, so that a decrease comes out negative instead of
                // wrapping.
                const std::int64_t diff = std::int64_t{reading} - before;
                row.remark = remarkOf(diff, kMaxKmPerDay, row.drivingMinutes == 0);
            }
        }
        model.odometerDays.push_back(row);
        previous = &entry;
    }
}

// The card reading that counts for the first or the last row: `better` decides whether a time
// beats the one found so far; ties keep the first one looked at.
template <class InRange, class Better>
bool cardReading(const std::vector<CardSession>& sessions, InRange inRange, Better better,
                 std::uint32_t& odometer) {
    bool found = false;
    std::int64_t at = 0;
    const auto consider = [&](std::int64_t t, std::uint32_t odo) {
        // A reading of 0 is unknown and must not win, however good its time is.
        if (odo == 0 || !inRange(t)) return;
        if (!found || better(t, at)) {
            found = true;
            at = t;
            odometer = odo;
        }
    };
    for (const CardSession& s : sessions) {
        consider(s.insertedAt, s.odoIn);
        if (s.withdrawnAt != 0) consider(s.withdrawnAt, s.odoOut);
    }
    return found;
}

// Where the first row lacks a start or the last row lacks an end, readings from card movements
// stand in. On a single row both parts work on the same object, and the second relies on the flag
// set by the first.
void addCardOdometers(VehicleModel& model) {
    if (model.odometerDays.empty()) return;
    OdometerDay& first = model.odometerDays.front();
    if (!first.gap) {
        const std::int64_t day = first.day;
        const bool found = cardReading(
            model.cardSessions, [day](std::int64_t t) { return t >= day && t <= day + kDay - 1; },
            [](std::int64_t t, std::int64_t at) { return t < at; }, first.firstCardOdo);
        // The value may be written even when it is rejected, so readers must check the flag. A
        // card reading of 5010 km is refused when the day ends at 5000 km.
        first.firstCardOdoKnown =
            found && !first.startKnown && (!first.endKnown || first.firstCardOdo <= first.end);
    }
    OdometerDay& last = model.odometerDays.back();
    if (!last.gap && !last.endKnown) {
        const std::int64_t day = last.day;
        // There is no upper limit here: the latest card reading from the last day onwards counts.
        const bool found = cardReading(
            model.cardSessions, [day](std::int64_t t) { return t >= day; },
            [](std::int64_t t, std::int64_t at) { return t > at; }, last.lastCardOdo);
        // The reading must not lie below the day's start or its first card reading, or the row
        // would show a false decrease.
        last.lastCardOdoKnown = found && (!last.startKnown || last.start <= last.lastCardOdo) &&
                                (!last.firstCardOdoKnown || last.firstCardOdo <= last.lastCardOdo);
    }
}

// Downloads come newest first and the first copy of a key is kept, so details outside the key,
// such as the purpose or the average speed, come from the newest download holding the entry.
void collectLog(VehicleModel& model, const std::vector<const VuDownload*>& downloads) {
    std::set<LogKey> seen;
    const auto add = [&](const LogKey& key, const LogEntry& entry) {
        if (seen.insert(key).second) model.log.push_back(entry);
    };
    for (const VuDownload* d : downloads) {
        for (const VuEventFault& e : d->eventsFaults) {
            if (!validTime(e.begin)) continue;
            const std::int64_t end = validTime(e.end) ? e.end : 0;
            const std::uint8_t kind = e.isFault ? 1 : 0;
            add({kind, e.eventType, e.begin, end, 0},
                {kind, e.eventType, e.recordPurpose, e.begin, end, 0, 0});
        }
        for (const VuOverspeedEvent& e : d->overspeedEvents) {
            if (!validTime(e.begin)) continue;
            const std::int64_t end = validTime(e.end) ? e.end : 0;
            // The maximum speed is part of the key, so two overspeedings with the same times but
            // different maxima both stay.
            add({2, 7, e.begin, end, e.maxSpeed},
                {2, 7, 0, e.begin, end, e.maxSpeed, e.averageSpeed});
        }
        for (const VuTimeAdjustment& a : d->timeAdjustments) {
            if (!validTime(a.oldTime)) continue;
            // For a time adjustment, begin is the old time and end the new one, so end may lie
            // before begin.
            add({3, 0, a.oldTime, a.newTime, 0}, {3, 0, 0, a.oldTime, a.newTime, 0, 0});
        }
        // Only the newest download that has such a record is used. The unset marker becomes 0,
        // which the JSON writer shows as an empty text.
        if (!model.hasOverspeedControl && !d->overspeedControls.empty()) {
            const VuOverspeedControl& c = d->overspeedControls.front();
            model.hasOverspeedControl = true;
            model.lastControlTime = c.lastControlTime == kUnset ? 0 : c.lastControlTime;
            model.firstOverspeedSince = c.firstOverspeedSince == kUnset ? 0 : c.firstOverspeedSince;
            model.overspeedCountSince = c.overspeedCountSince;
        }
    }
    std::stable_sort(model.log.begin(), model.log.end(), [](const LogEntry& a, const LogEntry& b) {
        return std::tie(a.begin, a.kind, a.code, a.end) < std::tie(b.begin, b.kind, b.code, b.end);
    });
}

void summariseSpeed(VehicleModel& model, const std::vector<const VehicleUnitFile*>& newestFirst) {
    // Keyed by start time: this removes copies from overlapping downloads, keeping the newest, and
    // puts the blocks in ascending order.
    std::map<std::int64_t, const VuSpeedBlock*> blocks;
    for (const VehicleUnitFile* file : newestFirst) {
        for (const VuSpeedBlock& block : file->speedBlocks) {
            if (validTime(block.start)) blocks.try_emplace(block.start, &block);
        }
    }
    for (const auto& [start, block] : blocks) {
        const std::int64_t day = dayOf(start);
        // Because the blocks ascend, only the last summary can belong to the same day.
        if (model.speedDays.empty() || model.speedDays.back().day != day)
            model.speedDays.push_back({day, 0, 0, 0});
        SpeedDay& summary = model.speedDays.back();
        // Each block counts as one minute, however many speeds it holds.
        ++summary.minutes;
        for (std::size_t i = 0; i < block->speeds.size(); ++i) {
            const std::uint32_t speed = block->speeds[i];
            // The second test gives a day its time even if all speeds are 0. After that only a
            // higher speed moves it, so the first moment of the maximum stays: speeds 0, 50, 50
            // give start + 1.
            if (summary.maxSpeed < speed || summary.maxAt == 0) {
                summary.maxAt = start + static_cast<std::int64_t>(i);
                summary.maxSpeed = std::max(summary.maxSpeed, speed);
            }
        }
    }
}

// Starts from "absent" and clears the flag as soon as one download has a block of that kind.
void takeAbsentKinds(VehicleModel& model, const std::vector<const VuDownload*>& downloads) {
    model.absentActivities = model.absentEventsFaults = model.absentSpeed =
        model.absentTechnical = true;
    for (const VuDownload* d : downloads) {
        model.absentActivities &= d->activityBlocks == 0;
        model.absentEventsFaults &= d->eventBlocks == 0;
        model.absentSpeed &= d->speedBlocks == 0;
        model.absentTechnical &= d->technicalBlocks == 0;
    }
}

}  // namespace

VehicleModel buildVehicleModel(const std::vector<VehicleUnitFile>& files) {
    VehicleModel model;
    std::vector<const VehicleUnitFile*> usable;
    const std::vector<const VuDownload*> downloads = newestFirst(files, usable);
    // Without a framed download the model goes back as constructed, and nothing below has to
    // handle an empty list.
    if (downloads.empty()) return model;
    model.ok = true;
    model.downloads = static_cast<std::int64_t>(downloads.size());
    model.newestDownload = downloads.front()->currentTime;
    takeIdentity(model, downloads);
    takeAbsentKinds(model, downloads);

    const DaySources sources = chooseDays(downloads);
    std::map<std::int64_t, std::int64_t> driving;
    std::vector<DriveSegment> segments;
    // `driving[day]` creates an entry for days without driving too, which buildOdometerDays needs.
    // The map's ascending order lets drives join across midnight.
    for (const auto& [day, source] : sources) addDayDriving(day, source, segments, driving[day]);

    model.cardSessions = collectSessions(downloads);
    if (!sources.empty()) {
        model.periodBegin = sources.begin()->first;
        // The latest coverage end closes the period; for a day that was downloaded while it ran,
        // that is the download's time.
        for (const auto& entry : sources)
            model.periodEnd = std::max(model.periodEnd, entry.second.coverageEnd);
        model.daysDownloaded = static_cast<std::uint32_t>(sources.size());
        findCardlessGaps(model, sources);
        findNoCardDrives(model, segments);
        buildOdometerDays(model, sources, driving);
        addCardOdometers(model);
    }
    // The log and the speed summary do not depend on day records, so they are built even when
    // there are none.
    collectLog(model, downloads);
    summariseSpeed(model, usable);
    return model;
}

}  // namespace ddd::vehicle
