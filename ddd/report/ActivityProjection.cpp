/*
 * Condenses the first-generation data of several driver card files into one Projection.
 * buildReportProjection decodes and sorts each file's activity spans in a slot of its own, merges
 * the sorted lists and reduces them to one span per start second. The other records go through
 * maps keyed by time, or by plate for vehicles, so an entry found in several files appears once.
 * Where records share a key, the greatest in a fixed order wins, so the order of the files matters
 * only between records that tie.
 */
#include "ddd/report/ActivityProjection.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ddd/common/Parallel.h"
#include "ddd/report/CanonicalSort.h"
#include "ddd/report/CardListMerge.h"
#include "ddd/report/DailyActivityDecode.h"

namespace ddd::report {

namespace {

// The result points into the file, so it is good only while the file lives. A null file and one
// without gen1 both give null, which the callers treat as nothing to add.
const CardApplicationData* firstGeneration(const DriverCardFile* f) {
    return f && f->gen1 ? &*f->gen1 : nullptr;
}

bool validUseTime(std::int64_t t) { return !isEmptyCardTime(t); }

// Counts a last use outside 0 to 2147483647 as 0, so a record with 4294967295 loses to one with a
// real last use instead of winning as the latest.
std::int64_t effectiveLastUse(const VehicleUse& v) {
    return v.lastUse >= 0 && v.lastUse < (std::int64_t{1} << 31) ? v.lastUse : 0;
}

// With equal effective last uses, the record greater in this order replaces the stored one.
bool replacesStored(const VehicleUse& c, const VehicleUse& s) {
    const std::int64_t lc = effectiveLastUse(c);
    const std::int64_t ls = effectiveLastUse(s);
    if (lc != ls) return lc > ls;
    return std::tie(c.firstUse, c.odometerBegin, c.odometerEnd, c.registrationNation,
                    c.registrationCodePage, c.vuDataBlockCounter, c.vin) >
           std::tie(s.firstUse, s.odometerBegin, s.odometerEnd, s.registrationNation,
                    s.registrationCodePage, s.vuDataBlockCounter, s.vin);
}

// Keeps per key the greatest record by the given order; the first met stays on a tie.
template <typename Key, typename T, typename Order>
void keepGreatest(std::map<Key, T>& map, Key key, const T& record, Order order) {
    auto [it, fresh] = map.try_emplace(std::move(key), record);
    if (!fresh && order(it->second) < order(record)) it->second = record;
}

struct CardRecords {
    std::map<std::int64_t, CardPlaceRecord> places;
    // Keyed by begin and type: two entries beginning in the same second stay apart when their
    // types differ.
    std::map<std::pair<std::int64_t, std::uint8_t>, CardEventRecord> events;
    std::map<std::int64_t, CardControlActivity> controls;
    std::map<std::int64_t, CardSpecificCondition> conditions;
};

// Events and faults of one file into the common event map.
void indexProjectionEntries(CardRecords& ctx, const std::vector<CardEventRecord>& records) {
    for (const CardEventRecord& e : records) {
        if (e.beginTime <= 0) continue;
        keepGreatest(
            ctx.events, std::pair{e.beginTime, e.eventType}, e, [](const CardEventRecord& r) {
                return std::tie(r.endTime, r.vehicle.nation, r.vehicle.codePage, r.vehicle.number);
            });
    }
}

void indexCardRecords(CardRecords& ctx, const CardApplicationData& app) {
    if (app.places) {
        for (const CardPlaceRecord& p : *app.places) {
            if (p.entryTime <= 0) continue;
            keepGreatest(ctx.places, p.entryTime, p, [](const CardPlaceRecord& r) {
                return std::tie(r.entryType, r.country, r.region, r.odometer, r.hasGnss, r.gnssTime,
                                r.gnssAccuracy, r.latitude, r.longitude);
            });
        }
    }
    if (app.events) indexProjectionEntries(ctx, *app.events);
    if (app.faults) indexProjectionEntries(ctx, *app.faults);
    if (app.controlActivity && !isEmptyCardTime(app.controlActivity->controlTime)) {
        const CardControlActivity& c = *app.controlActivity;
        // make_tuple stores the result of cardNumberText in the key itself rather than a reference
        // to it, so the key is still valid after the lambda returns.
        keepGreatest(ctx.controls, c.controlTime, c, [](const CardControlActivity& r) {
            return std::make_tuple(r.controlType, r.controlCard.cardType,
                                   r.controlCard.issuingNation,
                                   cardNumberText(r.controlCard.number), r.controlVehicle.nation,
                                   r.controlVehicle.codePage, r.controlVehicle.number,
                                   r.downloadPeriodBegin, r.downloadPeriodEnd);
        });
    }
    if (app.specificConditions) {
        for (const CardSpecificCondition& s : *app.specificConditions) {
            if (s.entryTime <= 0) continue;
            keepGreatest(ctx.conditions, s.entryTime, s,
                         [](const CardSpecificCondition& r) { return r.conditionType; });
        }
    }
}

template <typename Map>
auto valuesOf(const Map& map) {
    std::vector<typename Map::mapped_type> out;
    out.reserve(map.size());
    for (const auto& [key, value] : map) out.push_back(value);
    return out;
}

void sortCanonically(std::vector<ActivitySpan>& spans) {
    if (!std::is_sorted(spans.begin(), spans.end(), detail::CanonicalLess{})) {
        std::sort(spans.begin(), spans.end(), detail::CanonicalLess{});
    }
}

// The spans of `all` that the repeated starts do not account for, one per start second.
std::vector<ActivitySpan> distinctSpans(const std::vector<ActivitySpan>& all,
                                        const std::vector<ActivitySpan>& repeats) {
    std::vector<ActivitySpan> out;
    out.reserve(all.size());
    std::size_t r = 0;
    std::size_t i = 0;
    // Each round takes one run of equal spans, from i to j. It survives only when it is longer
    // than its count in `repeats`, that is, when some file has the span as its first for that
    // start. Two files with the same span give a run of 2 and no repeats, kept once; a file with A
    // and then B at one start lists B as a repeat, so B's 1 is not above 1 and only A stays.
    while (i < all.size()) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j] == all[i]) ++j;
        while (r < repeats.size() && detail::canonicalLess(repeats[r], all[i])) ++r;
        std::size_t repeated = 0;
        while (r < repeats.size() && repeats[r] == all[i]) {
            ++repeated;
            ++r;
        }
        // Files may disagree on the first span of a start; the first in canonical order is kept.
        // Comparing with the last output span alone relies on spans with equal starts lying next
        // to each other.
        if (j - i > repeated && (out.empty() || out.back().start != all[i].start)) {
            out.push_back(all[i]);
        }
        i = j;
    }
    return out;
}

}  // namespace

void projectCardFile(const DriverCardFile* file, FileProjection& slot) {
    const CardApplicationData* app = firstGeneration(file);
    if (!app || !app->driverActivityData) return;
    slot.spans = decodeDailyActivity(app->driverActivityData->days);
    const auto& spans = slot.spans;
    // Strictly rising starts cannot repeat, so such a file, or one with fewer than two spans,
    // leaves `repeats` empty without building the set.
    std::size_t i = 1;
    while (i < spans.size() && spans[i].start > spans[i - 1].start) ++i;
    if (i >= spans.size()) return;
    std::set<std::int64_t> seen;
    for (const ActivitySpan& s : spans) {
        if (!seen.insert(s.start).second) slot.repeats.push_back(s);
    }
}

std::vector<VehicleUse> collectVehiclesByPlate(const std::vector<const DriverCardFile*>& files) {
    std::map<std::string, VehicleUse> byPlate;
    for (const DriverCardFile* f : files) {
        const CardApplicationData* app = firstGeneration(f);
        if (!app || !app->vehiclesUsed) continue;
        for (const CardVehicleRecord& r : app->vehiclesUsed->vehicles) {
            if (!validUseTime(r.firstUse) && !validUseTime(r.lastUse)) continue;
            if (r.registration.number.empty()) continue;
            VehicleUse v = detail::vehicleUseOf(r);
            // The number alone is the key: uses of the same plate number under different nations
            // fall together, and replacesStored picks the one to keep.
            auto [it, fresh] = byPlate.try_emplace(v.registrationNumber, v);
            if (!fresh && replacesStored(v, it->second)) it->second = std::move(v);
        }
    }
    return valuesOf(byPlate);
}

Projection buildReportProjection(const std::vector<const DriverCardFile*>& files,
                                 std::uint32_t threadLimit) {
    // Each file's lists are put into canonical order on their own (a file's decoded spans
    // usually are already); merging them then gives the sorted concatenation of all files.
    std::vector<FileProjection> slots(files.size());
    // Each call writes only slot i, so the calls can run in parallel without a lock.
    auto project = [&](std::uint64_t i) {
        projectCardFile(files[i], slots[i]);
        sortCanonically(slots[i].spans);
        sortCanonically(slots[i].repeats);
    };
    if (threadLimit == 1) {
        for (std::size_t i = 0; i < files.size(); ++i) project(i);
    } else {
        ddd::parallelFor(files.size(), project, threadLimit);
    }

    CardRecords records;
    for (const DriverCardFile* f : files) {
        if (const CardApplicationData* app = firstGeneration(f)) indexCardRecords(records, *app);
    }

    std::vector<const std::vector<ActivitySpan>*> spanLists;
    std::vector<const std::vector<ActivitySpan>*> repeatLists;
    for (const FileProjection& s : slots) {
        spanLists.push_back(&s.spans);
        repeatLists.push_back(&s.repeats);
    }
    std::vector<ActivitySpan> all = detail::mergeCanonical(spanLists);
    const std::vector<ActivitySpan> repeats = detail::mergeCanonical(repeatLists);
    // The pointers in spanLists and repeatLists lead into the slots, so these may go only once
    // both merges are done.
    slots.clear();

    Projection p;
    // Has to read `all` before the next line moves it away.
    p.spans = distinctSpans(all, repeats);
    p.allSpans = std::move(all);
    p.cardData.places = valuesOf(records.places);
    p.cardData.events = valuesOf(records.events);
    p.cardData.controls = valuesOf(records.controls);
    p.cardData.specificConditions = valuesOf(records.conditions);
    p.cardData.vehicleUses = collectVehiclesByPlate(files);
    return p;
}

}  // namespace ddd::report
