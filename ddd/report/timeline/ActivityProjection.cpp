#include "ddd/report/timeline/ActivityProjection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ddd/common/Parallel.h"
#include "ddd/report/timeline/CanonicalSort.h"
#include "ddd/report/timeline/CardListMerge.h"
#include "ddd/report/timeline/DailyActivityDecode.h"
#include "ddd/report/timeline/DayChoice.h"
#include "ddd/tacho/CardRecordUnion.h"

namespace ddd::report {

namespace {

const CardApplicationData* firstGeneration(const DriverCardFile* f) {
    return f && f->gen1 ? &*f->gen1 : nullptr;
}

bool validUseTime(std::int64_t t) { return !isEmptyCardTime(t); }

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

void indexConditions(CardRecords& ctx, const std::vector<CardSpecificCondition>& conditions) {
    for (const CardSpecificCondition& s : conditions) {
        if (s.entryTime <= 0) continue;
        keepGreatest(ctx.conditions, s.entryTime, s,
                     [](const CardSpecificCondition& r) { return r.conditionType; });
    }
}

// Places and the control record come from the first-generation block; events, faults and
// specific conditions from both blocks, each record once.
void indexCardRecords(CardRecords& ctx, const DriverCardFile& file) {
    indexProjectionEntries(ctx, cardEvents(file));
    indexProjectionEntries(ctx, cardFaults(file));
    indexConditions(ctx, cardSpecificConditions(file));
    const CardApplicationData* first = firstGeneration(&file);
    if (first == nullptr) return;
    const CardApplicationData& app = *first;
    if (app.places) {
        for (const CardPlaceRecord& p : *app.places) {
            if (p.entryTime <= 0) continue;
            keepGreatest(ctx.places, p.entryTime, p, [](const CardPlaceRecord& r) {
                return std::tie(r.entryType, r.country, r.region, r.odometer, r.hasGnss, r.gnssTime,
                                r.gnssAccuracy, r.latitude, r.longitude);
            });
        }
    }
    if (app.controlActivity && !isEmptyCardTime(app.controlActivity->controlTime)) {
        const CardControlActivity& c = *app.controlActivity;
        keepGreatest(ctx.controls, c.controlTime, c, [](const CardControlActivity& r) {
            return std::make_tuple(r.controlType, r.controlCard.cardType,
                                   r.controlCard.issuingNation,
                                   cardNumberText(r.controlCard.number), r.controlVehicle.nation,
                                   r.controlVehicle.codePage, r.controlVehicle.number,
                                   r.downloadPeriodBegin, r.downloadPeriodEnd);
        });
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

// Calls each(span, own) for each distinct span of [first, last), in order; own: the files hold it
// more often than their repeated days do. Both are in canonical order and hold the same start
// seconds' spans.
template <typename Each>
void forEachDistinct(const ActivitySpan* first, const ActivitySpan* last,
                     const std::vector<ActivitySpan>& repeats, Each&& each) {
    std::size_t r = 0;
    while (first != last) {
        const ActivitySpan* next = first + 1;
        while (next != last && *next == *first) ++next;
        while (r < repeats.size() && detail::canonicalLess(repeats[r], *first)) ++r;
        std::size_t repeated = 0;
        while (r < repeats.size() && repeats[r] == *first) {
            ++repeated;
            ++r;
        }
        each(*first, static_cast<std::size_t>(next - first) > repeated);
        first = next;
    }
}

// Appends the spans of [first, last) that the repeated starts do not account for, one per
// start second.
void appendDistinct(const ActivitySpan* first, const ActivitySpan* last,
                    const std::vector<ActivitySpan>& repeats, std::vector<ActivitySpan>& out) {
    const std::size_t from = out.size();
    forEachDistinct(first, last, repeats, [&](const ActivitySpan& span, bool own) {
        if (own && (out.size() == from || out.back().start != span.start)) out.push_back(span);
    });
}

// Below this many spans one part (one thread) merges them all.
constexpr std::size_t kSpansPerThreadedMerge = 65536;
// Parts of the timeline merged on their own when threads are allowed: several per core, so that
// uneven parts still share the work out.
constexpr std::size_t kMergeParts = 64;

// Each part of the timeline (spans with starts between two cuts) of every file's sorted lists.
struct TimelineParts {
    std::vector<std::int64_t> cuts;
    // bounds[p * (files + 1) + f]: where part p of file f's list begins; [.. + files] is the
    // part's offset in the merged list.
    std::vector<std::size_t> bounds;
};

TimelineParts cutTimeline(const std::vector<const std::vector<ActivitySpan>*>& lists,
                          std::size_t parts) {
    TimelineParts t;
    t.cuts = detail::startCuts(lists, parts);
    const std::size_t n = lists.size();
    const std::size_t count = t.cuts.size() + 1;
    t.bounds.assign((count + 1) * (n + 1), 0);
    for (std::size_t p = 1; p <= count; ++p) {
        std::size_t offset = 0;
        for (std::size_t f = 0; f < n; ++f) {
            const std::size_t at =
                p == count ? lists[f]->size() : detail::firstStartingAt(*lists[f], t.cuts[p - 1]);
            t.bounds[p * (n + 1) + f] = at;
            offset += at;
        }
        t.bounds[p * (n + 1) + n] = offset;
    }
    return t;
}

// Part p of every list as runs.
std::vector<detail::SpanRun> partRuns(const std::vector<const std::vector<ActivitySpan>*>& lists,
                                      const std::vector<std::size_t>& bounds, std::size_t p) {
    const std::size_t n = lists.size();
    std::vector<detail::SpanRun> runs;
    runs.reserve(n);
    for (std::size_t f = 0; f < n; ++f) {
        const ActivitySpan* data = lists[f]->data();
        runs.push_back({data + bounds[p * (n + 1) + f], data + bounds[(p + 1) * (n + 1) + f]});
    }
    return runs;
}

// The spans of part p of the repeat lists, in canonical order.
std::vector<ActivitySpan> partRepeats(const std::vector<const std::vector<ActivitySpan>*>& lists,
                                      std::int64_t from, std::int64_t to, bool first, bool last) {
    std::vector<detail::SpanRun> runs;
    std::size_t total = 0;
    for (const auto* list : lists) {
        const std::size_t a = first ? 0 : detail::firstStartingAt(*list, from);
        const std::size_t b = last ? list->size() : detail::firstStartingAt(*list, to);
        if (a == b) continue;
        runs.push_back({list->data() + a, list->data() + b});
        total += b - a;
    }
    std::vector<ActivitySpan> out(total);
    detail::mergeCanonicalInto(runs, out.data());
    return out;
}

const std::vector<DailyActivityRecord>* activityDays(
    const std::optional<CardApplicationData>& app) {
    return app && app->driverActivityData ? &app->driverActivityData->days : nullptr;
}

// The days with activity that only the second-generation block holds; none when it adds no day.
// A second-generation card can keep older days in its own block than in the first-generation
// one, and without them those recorded days would drop out of the analysis.
std::optional<std::vector<DailyActivityRecord>> daysOnlyInGen2(const DriverCardFile& file) {
    const std::vector<DailyActivityRecord>* gen2 = activityDays(file.gen2);
    if (!gen2) return std::nullopt;
    std::set<std::int64_t> held;
    if (const std::vector<DailyActivityRecord>* gen1 = activityDays(file.gen1)) {
        for (const DailyActivityRecord& r : *gen1) {
            if (!r.changes.empty()) held.insert(detail::dayKey(r.dayStart));
        }
    }
    std::vector<DailyActivityRecord> extra;
    for (const DailyActivityRecord& r : *gen2) {
        if (!r.changes.empty() && !held.count(detail::dayKey(r.dayStart))) extra.push_back(r);
    }
    if (extra.empty()) return std::nullopt;
    return extra;
}


// The distinct spans of the files folded so far, in canonical order, and those of them that only
// the files' repeated days hold (in canonical order too).
struct FoldedSpans {
    std::vector<ActivitySpan> all;
    std::vector<ActivitySpan> repeatedOnly;
};

// Files projected and folded in at once. Their decoded spans are held together, beside the
// downloads being analysed, so a lot adds to that step's peak: at 64 the export of one driver's
// 2,000 downloads, all held then, peaked about 3 MB lower than at 256, and no slower.
constexpr std::size_t kFilesPerFold = 64;

// Appends each distinct span of [first, last) to `all`, and to `repeatedOnly` when the files hold
// it no more often than their repeated days do.
void foldDistinct(const ActivitySpan* first, const ActivitySpan* last,
                  const std::vector<ActivitySpan>& repeats, FoldedSpans& out) {
    forEachDistinct(first, last, repeats, [&](const ActivitySpan& span, bool own) {
        out.all.push_back(span);
        if (!own) out.repeatedOnly.push_back(span);
    });
}

// Projects files [begin, end) and folds their spans into `folded`.
void foldFiles(const std::vector<const DriverCardFile*>& files, std::size_t begin,
               std::size_t end, std::uint32_t threadLimit, FoldedSpans& folded) {
    // Each file's lists are put into canonical order on their own (a file's decoded spans
    // usually are already); merging them then gives the sorted concatenation of all files.
    std::vector<FileProjection> slots(end - begin + 1);
    forEachItem(end - begin, threadLimit, [&](std::uint64_t i) {
        projectCardFile(files[begin + i], slots[i]);
        sortCanonically(slots[i].spans);
        sortCanonically(slots[i].repeats);
    });
    // What was folded before takes part as one more file, whose repeats are the spans only
    // repeated days hold: a span stays among the distinct activity while any file holds it on
    // a day of its own.
    slots.back().spans = std::move(folded.all);
    slots.back().repeats = std::move(folded.repeatedOnly);

    std::vector<const std::vector<ActivitySpan>*> spanLists;
    std::vector<const std::vector<ActivitySpan>*> repeatLists;
    std::size_t total = 0;
    for (const FileProjection& s : slots) {
        spanLists.push_back(&s.spans);
        repeatLists.push_back(&s.repeats);
        total += s.spans.size();
    }

    // The timeline is cut at start seconds into parts that are merged independently: spans of
    // one start second (runs of equal spans, repeats and the longest of a start) never straddle
    // two parts, so each part also yields its distinct spans on its own.
    const bool threaded = threadLimit != 1 && total >= kSpansPerThreadedMerge;
    const TimelineParts parts = cutTimeline(spanLists, threaded ? kMergeParts : 1);
    const std::size_t partCount = parts.cuts.size() + 1;
    const std::size_t n = slots.size();
    std::vector<FoldedSpans> distinct(partCount);
    forEachItem(partCount, threaded ? threadLimit : 1, [&](std::uint64_t i) {
        const std::size_t from = parts.bounds[i * (n + 1) + n];
        const std::size_t to = parts.bounds[(i + 1) * (n + 1) + n];
        std::vector<ActivitySpan> merged(to - from);
        detail::mergeCanonicalInto(partRuns(spanLists, parts.bounds, i), merged.data());
        const bool first = i == 0;
        const bool last = i + 1 == partCount;
        const std::vector<ActivitySpan> repeats = partRepeats(
            repeatLists, first ? 0 : parts.cuts[i - 1], last ? 0 : parts.cuts[i], first, last);
        foldDistinct(merged.data(), merged.data() + merged.size(), repeats, distinct[i]);
    });
    slots.clear();

    std::size_t all = 0;
    std::size_t repeatedOnly = 0;
    for (const FoldedSpans& d : distinct) {
        all += d.all.size();
        repeatedOnly += d.repeatedOnly.size();
    }
    folded.all.clear();
    folded.repeatedOnly.clear();
    folded.all.reserve(all);
    folded.repeatedOnly.reserve(repeatedOnly);
    for (const FoldedSpans& d : distinct) {
        folded.all.insert(folded.all.end(), d.all.begin(), d.all.end());
        folded.repeatedOnly.insert(folded.repeatedOnly.end(), d.repeatedOnly.begin(),
                                   d.repeatedOnly.end());
    }
}
}  // namespace

void projectCardFile(const DriverCardFile* file, FileProjection& slot) {
    if (!file) return;
    const std::vector<DailyActivityRecord>* gen1 = activityDays(file->gen1);
    std::vector<DailyActivityRecord> records;
    if (std::optional<std::vector<DailyActivityRecord>> extra = daysOnlyInGen2(*file)) {
        records = std::move(*extra);
    } else if (!gen1) {
        return;
    }
    if (gen1) records.insert(records.end(), gen1->begin(), gen1->end());

    // A repeat is a later record of a day already held: the first record of each day is the
    // file's day, and each later one is decoded on its own, so that it can neither cut nor
    // stretch the spans of the days around it. Two changes at one minute are no repeat.
    std::stable_sort(records.begin(), records.end(),
                     [](const DailyActivityRecord& a, const DailyActivityRecord& b) {
                         return a.dayStart < b.dayStart;
                     });
    std::vector<DailyActivityRecord> repeated;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].changes.empty()) continue;  // tells nothing of its day
        if (kept > 0 && records[i].dayStart == records[kept - 1].dayStart) {
            repeated.push_back(std::move(records[i]));
        } else {
            if (kept != i) records[kept] = std::move(records[i]);
            ++kept;
        }
    }
    records.resize(kept);
    slot.spans = decodeDailyActivity(records);
    for (const DailyActivityRecord& r : repeated) {
        const std::vector<ActivitySpan> again = decodeDailyActivity({r});
        slot.spans.insert(slot.spans.end(), again.begin(), again.end());
        slot.repeats.insert(slot.repeats.end(), again.begin(), again.end());
    }
}

namespace {

// The latest vehicle record per registration number of the file's records, folded into `byPlate`.
void foldVehiclesByPlate(const DriverCardFile& file, std::map<std::string, VehicleUse>& byPlate) {
    for (const CardVehicleRecord& r : cardVehicleRecords(file)) {
        if (!validUseTime(r.firstUse) && !validUseTime(r.lastUse)) continue;
        if (r.registration.number.empty()) continue;
        VehicleUse v = detail::vehicleUseOf(r);
        auto [it, fresh] = byPlate.try_emplace(v.registrationNumber, v);
        if (!fresh && replacesStored(v, it->second)) it->second = std::move(v);
    }
}

}  // namespace

std::vector<VehicleUse> collectVehiclesByPlate(const std::vector<const DriverCardFile*>& files) {
    std::map<std::string, VehicleUse> byPlate;
    for (const DriverCardFile* f : files) {
        if (f) foldVehiclesByPlate(*f, byPlate);
    }
    return valuesOf(byPlate);
}

struct ProjectionFold::State {
    FoldedSpans folded;
    CardRecords records;
    std::map<std::string, VehicleUse> byPlate;
};

ProjectionFold::ProjectionFold() : state_(std::make_unique<State>()) {}
ProjectionFold::~ProjectionFold() = default;

void ProjectionFold::add(const std::vector<const DriverCardFile*>& files, std::uint32_t threadLimit) {
    // The files are projected a few at a time and folded into the distinct spans, each lot's
    // decode let go before the next: what is held grows with the period the files cover, not
    // with their count.
    for (std::size_t begin = 0; begin < files.size(); begin += kFilesPerFold) {
        foldFiles(files, begin, std::min(files.size(), begin + kFilesPerFold), threadLimit, state_->folded);
    }
    for (const DriverCardFile* f : files) {
        if (!f) continue;
        indexCardRecords(state_->records, *f);
        foldVehiclesByPlate(*f, state_->byPlate);
    }
}

Projection ProjectionFold::finish() {
    const FoldedSpans& folded = state_->folded;
    const CardRecords& records = state_->records;
    Projection p;
    appendDistinct(folded.all.data(), folded.all.data() + folded.all.size(), folded.repeatedOnly,
                   p.spans);
    p.spans.shrink_to_fit();
    p.allSpans = detail::SpanBuffer(folded.all);
    p.cardData.places = valuesOf(records.places);
    p.cardData.events = valuesOf(records.events);
    p.cardData.controls = valuesOf(records.controls);
    p.cardData.specificConditions = valuesOf(records.conditions);
    p.cardData.vehicleUses = valuesOf(state_->byPlate);
    return p;
}

Projection buildReportProjection(const std::vector<const DriverCardFile*>& files,
                                 std::uint32_t threadLimit) {
    ProjectionFold fold;
    fold.add(files, threadLimit);
    return fold.finish();
}

}  // namespace ddd::report
