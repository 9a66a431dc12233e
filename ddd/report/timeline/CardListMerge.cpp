/*
 * Puts the record lists of driver cards into display order and removes repetitions. Records are
 * sorted by a display key, with a whole key settling ties, so that equal records end up next to
 * each other, which the removal steps depend on. Vehicle uses and places go through a further
 * choice among records with the same display key. The dropRepeated functions use the same whole
 * keys, so a list thinned by them early merges to the same result.
 */
#include "ddd/report/timeline/CardListMerge.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace ddd::report::detail {

namespace {

// The ties refer to the record's fields and must not outlive it. The VIN is left out here, so that
// copies with and without one fall into one group.
auto vehicleDisplay(const VehicleUse& v) {
    return std::tie(v.firstUse, v.lastUse, v.odometerBegin, v.odometerEnd, v.registrationNation,
                    v.registrationCodePage, v.registrationNumber, v.vuDataBlockCounter);
}
auto vehicleWhole(const VehicleUse& v) {
    return std::tie(v.odometerBegin, v.odometerEnd, v.firstUse, v.lastUse, v.registrationNation,
                    v.registrationCodePage, v.registrationNumber, v.vuDataBlockCounter, v.vin);
}

// The position fields are missing here and present in placeWhole, so a place with and one without
// a position share a group.
auto placeDisplay(const CardPlaceRecord& p) {
    return std::tie(p.entryTime, p.entryType, p.country, p.region, p.odometer);
}
auto placeWhole(const CardPlaceRecord& p) {
    return std::tie(p.entryTime, p.entryType, p.country, p.region, p.odometer, p.hasGnss,
                    p.gnssTime, p.gnssAccuracy, p.latitude, p.longitude);
}

auto eventDisplay(const CardEventRecord& e) {
    return std::tie(e.beginTime, e.eventType, e.vehicle.nation, e.vehicle.number);
}
// End time and code page count here but not in the display key, so two events that differ only in
// their end stay two.
auto eventWhole(const CardEventRecord& e) {
    return std::tie(e.eventType, e.beginTime, e.endTime, e.vehicle.nation, e.vehicle.codePage,
                    e.vehicle.number);
}

auto controlWhole(const CardControlActivity& c) {
    return std::tie(c.controlType, c.controlTime, c.controlCard.cardType,
                    c.controlCard.issuingNation, c.controlCard.number, c.controlVehicle.nation,
                    c.controlVehicle.codePage, c.controlVehicle.number, c.downloadPeriodBegin,
                    c.downloadPeriodEnd);
}

bool controlLess(const CardControlActivity& a, const CardControlActivity& b) {
    const auto da = std::tie(a.controlTime, a.controlType, a.controlVehicle.nation,
                             a.controlVehicle.number, a.downloadPeriodBegin, a.downloadPeriodEnd);
    const auto db = std::tie(b.controlTime, b.controlType, b.controlVehicle.nation,
                             b.controlVehicle.number, b.downloadPeriodBegin, b.downloadPeriodEnd);
    if (da != db) return da < db;
    // The number texts are built only once the cheaper fields are equal.
    const std::string ta = cardNumberText(a.controlCard.number);
    const std::string tb = cardNumberText(b.controlCard.number);
    if (ta != tb) return ta < tb;
    // Ending on the whole key makes equal records neighbours, as dropRepeats needs.
    return controlWhole(a) < controlWhole(b);
}

// Stable sort by display order, then by whole key.
template <typename T, typename Display, typename Whole>
void sortRecords(std::vector<T>& list, Display display, Whole whole) {
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
        const auto da = display(a);
        const auto db = display(b);
        if (da != db) return da < db;
        return whole(a) < whole(b);
    });
}

// Of each run of records equal in the whole key keeps the first.
template <typename T, typename Whole>
void dropRepeats(std::vector<T>& list, Whole whole) {
    auto last = std::unique(list.begin(), list.end(),
                            [&](const T& a, const T& b) { return whole(a) == whole(b); });
    list.erase(last, list.end());
}

// Stably by the whole key, then of each run of equal ones the first.
template <typename T, typename Whole>
void dropRepeatsBy(std::vector<T>& list, Whole whole) {
    // Stability keeps the record that was gathered first; the order left is that of the whole key,
    // not the display order.
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return whole(a) < whole(b); });
    dropRepeats(list, whole);
}

// Groups of records equal in the group key: the distinct records of each group, or only the one
// richer record when exactly one of them is richer.
template <typename T, typename GroupKey, typename Whole, typename Richer>
void keepRicherCopies(std::vector<T>& list, GroupKey groupKey, Whole whole, Richer richer) {
    std::vector<T> out;
    out.reserve(list.size());
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t j = i + 1;
        while (j < list.size() && groupKey(list[j]) == groupKey(list[i])) ++j;
        std::vector<std::size_t> kept{i};
        for (std::size_t k = i + 1; k < j; ++k) {
            // Within a group the records are in whole-key order, so comparing with the last kept
            // one finds every repetition.
            if (whole(list[k]) != whole(list[kept.back()])) kept.push_back(k);
        }
        // Repetitions are already gone when the rich records are counted. VINs "" and "X" leave X
        // alone; "", "X" and "Y" leave all three, since two of them are rich.
        std::size_t richCount = 0;
        for (std::size_t k : kept) richCount += richer(list[k]) ? 1 : 0;
        for (std::size_t k : kept) {
            if (richCount != 1 || richer(list[k])) out.push_back(std::move(list[k]));
        }
        i = j;
    }
    list = std::move(out);
}

}  // namespace

VehicleUse vehicleUseOf(const CardVehicleRecord& r) {
    VehicleUse v;
    v.odometerBegin = r.odometerBegin;
    v.odometerEnd = r.odometerEnd;
    v.firstUse = r.firstUse;
    v.lastUse = r.lastUse;
    v.registrationNation = r.registration.nation;
    v.registrationCodePage = r.registration.codePage;
    v.registrationNumber = r.registration.number;
    v.vuDataBlockCounter = r.vuDataBlockCounter;
    v.vin = r.vin;
    return v;
}

void mergeVehicleUses(std::vector<VehicleUse>& list) {
    sortRecords(list, vehicleDisplay, vehicleWhole);
    keepRicherCopies(list, vehicleDisplay, vehicleWhole,
                     [](const VehicleUse& v) { return !v.vin.empty(); });
}

void mergePlaces(std::vector<CardPlaceRecord>& list) {
    sortRecords(list, placeDisplay, placeWhole);
    keepRicherCopies(list, placeDisplay, placeWhole,
                     [](const CardPlaceRecord& p) { return p.hasGnss; });
}

void mergeEvents(std::vector<CardEventRecord>& list) {
    sortRecords(list, eventDisplay, eventWhole);
    dropRepeats(list, eventWhole);
}

void mergeControls(std::vector<CardControlActivity>& list) {
    // The display order of controls includes the card number's text, which is not a field that a
    // tie could refer to, hence an order of its own.
    std::stable_sort(list.begin(), list.end(), controlLess);
    dropRepeats(list, controlWhole);
}

void mergeSpecificConditions(std::vector<CardSpecificCondition>& list) {
    // Time and type serve as display key and whole key at once, so records equal in both count as
    // one.
    auto key = [](const CardSpecificCondition& c) {
        return std::tie(c.entryTime, c.conditionType);
    };
    sortRecords(list, key, key);
    dropRepeats(list, key);
}

// A vehicle use with a VIN and its copy without one both survive here; choosing between them is
// left to mergeVehicleUses, which sees the complete list.
void dropRepeated(std::vector<VehicleUse>& list) { dropRepeatsBy(list, vehicleWhole); }
void dropRepeated(std::vector<CardPlaceRecord>& list) { dropRepeatsBy(list, placeWhole); }
void dropRepeated(std::vector<CardEventRecord>& list) { dropRepeatsBy(list, eventWhole); }
void dropRepeated(std::vector<CardControlActivity>& list) { dropRepeatsBy(list, controlWhole); }
void dropRepeated(std::vector<CardSpecificCondition>& list) {
    dropRepeatsBy(list, [](const CardSpecificCondition& c) { return std::tie(c.entryTime, c.conditionType); });
}

}  // namespace ddd::report::detail
