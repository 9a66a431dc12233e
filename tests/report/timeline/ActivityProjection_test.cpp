#include "ddd/report/timeline/ActivityProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <variant>

#include "ddd/report/timeline/CardMerge.h"
#include "ddd/report/timeline/DailyActivityDecode.h"
#include "tests/report/timeline/ProjectedDays.h"
#include "tests/report/timeline/TimelineFixtures.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Waits.h"

namespace ddd::report {
namespace {

using namespace ddd::testing;

constexpr std::int64_t d = kMarch1;

std::vector<ActivitySpan> sorted(std::vector<ActivitySpan> v) {
    std::sort(v.begin(), v.end(), detail::canonicalLess);
    return v;
}

// Each value once, in canonical order.
std::vector<ActivitySpan> distinct(std::vector<ActivitySpan> v) {
    v = sorted(std::move(v));
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

TEST(ProjectCardFile, SkipsFilesWithoutActivity) {
    DriverCardFile noActivity;
    noActivity.gen1 = application(false, identification(1, "X"), std::nullopt);
    noActivity.gen2 = application(true, identification(1, "X"), std::nullopt);
    const DriverCardFile* none = nullptr;
    for (const DriverCardFile* f : {none, static_cast<const DriverCardFile*>(&noActivity)}) {
        FileProjection slot;
        projectCardFile(f, slot);
        EXPECT_TRUE(slot.spans.empty());
        EXPECT_TRUE(slot.repeats.empty());
    }
    // A download of the second-generation block alone: every one of its days is its own.
    DriverCardFile gen2Only;
    gen2Only.gen2 = application(true, identification(1, "X"), std::vector{dayRecord(d, {0})});
    FileProjection slot;
    projectCardFile(&gen2Only, slot);
    EXPECT_EQ(slot.spans, decodeDailyActivity(gen2Only.gen2->driverActivityData->days));
}

TEST(ProjectCardFile, AddsTheDaysOnlyTheSecondGenerationHolds) {
    // A second-generation card whose own block reaches ten days back and whose smaller
    // first-generation block holds only the last six; on the last day the two blocks disagree.
    testing::DriverCardSpec gen1Spec;
    gen1Spec.gen2 = true;
    gen1Spec.days = testing::sampleDays(testing::kDay2024 + 4 * kDay, 6);
    gen1Spec.days.back().changes.push_back(testing::changeWord(1430, 2));
    testing::DriverCardSpec gen2Spec = gen1Spec;
    gen2Spec.days = testing::sampleDays(testing::kDay2024, 10);
    std::vector<testing::CardRecord> records = {{0xC100, 0, testing::Bytes(194, 0x11)}};
    for (const auto& block : {testing::driverCardRecords(gen1Spec, false),
                              testing::driverCardRecords(gen2Spec, true)}) {
        records.insert(records.end(), block.begin(), block.end());
    }
    const testing::Bytes bytes = testing::writeCardDownload(records);
    auto parsed = parseCardDownload(bytes);
    ASSERT_TRUE(std::holds_alternative<DriverCardFile>(parsed));
    const DriverCardFile& card = std::get<DriverCardFile>(parsed);
    ASSERT_EQ(daysOfRecords(card.gen1).size(), 6u);
    ASSERT_EQ(daysOfRecords(card.gen2).size(), 10u);

    const Projection p = buildReportProjection({&card}, 1);
    std::set<std::int64_t> both = daysOfRecords(card.gen1);
    both.merge(daysOfRecords(card.gen2));
    EXPECT_EQ(recordedDays(p.spans), both);
    EXPECT_EQ(recordedDays(p.allSpans), both);

    // The days both blocks hold come from the first generation: its last day as it tells it.
    std::vector<ActivitySpan> fromGen1 = decodeDailyActivity(card.gen1->driverActivityData->days);
    std::sort(fromGen1.begin(), fromGen1.end(), detail::canonicalLess);
    const std::int64_t firstGen1Day = testing::kDay2024 + 4 * kDay;
    std::vector<ActivitySpan> tail;
    for (const ActivitySpan& s : p.spans) {
        if (s.start >= firstGen1Day) tail.push_back(s);
    }
    EXPECT_EQ(tail, fromGen1);
}

TEST(ProjectCardFile, RepeatedStarts) {
    const auto f =
        gen1Card({dayRecord(d, {word(0, 0), word(60, 3)}), dayRecord(d + kDay, {word(0, 2)})});
    FileProjection slot;
    projectCardFile(&f, slot);
    EXPECT_EQ(slot.spans, decodeDailyActivity(f.gen1->driverActivityData->days));
    EXPECT_TRUE(slot.repeats.empty());

    // A day held twice: every span of its second copy repeats a start.
    const auto rec = dayRecord(d, {word(0, 0), word(60, 3)});
    const auto twice = gen1Card({rec, rec});
    FileProjection repeated;
    projectCardFile(&twice, repeated);
    ASSERT_EQ(repeated.spans.size(), 4u);
    EXPECT_EQ(repeated.repeats, (std::vector<ActivitySpan>{repeated.spans[2], repeated.spans[3]}));
}

// The projection's spans of one day as minute stretches [from, to) with their activity.
std::vector<std::tuple<unsigned, unsigned, std::uint32_t>> minutesOfDay(
    const std::vector<ActivitySpan>& spans, std::int64_t day) {
    std::vector<std::tuple<unsigned, unsigned, std::uint32_t>> out;
    for (const ActivitySpan& s : spans) {
        if (s.start < day || s.start >= day + kDay || s.end == s.start) continue;
        out.emplace_back(static_cast<unsigned>((s.start - day) / 60),
                         static_cast<unsigned>((s.end - day) / 60), s.activity);
    }
    return out;
}

TEST(BuildReportProjection, TwoChangesAtOneMinuteKeepTheSpanStartingThere) {
    // "Card withdrawn" and "card inserted" written at one minute, before a rest and before
    // driving: the span that starts there is no repeat.
    const std::uint16_t withdrawn = word(300, 0, true);
    const auto f = gen1Card({dayRecord(d, {word(0, 0), withdrawn, word(300, 0), word(400, 3),
                                           word(600, 0, true), word(600, 3), word(700, 0)}),
                             dayRecord(d + kDay, {word(0, 0)})});
    const Projection p = buildReportProjection({&f}, 1);
    using M = std::tuple<unsigned, unsigned, std::uint32_t>;
    EXPECT_EQ(minutesOfDay(p.spans, d),
              (std::vector<M>{{0, 300, 0}, {300, 400, 0}, {400, 600, 3}, {600, 700, 3},
                              {700, 1440, 0}}));
}

TEST(BuildReportProjection, ADayWhoseChangesGoBackFollowsTheRuleReading) {
    const auto f = gen1Card(
        {dayRecord(d, {word(0, 0), word(300, 3), word(900, 0), word(500, 2), word(700, 0)}),
         dayRecord(d + kDay, {word(0, 0)})});
    const Projection p = buildReportProjection({&f}, 1);
    const std::vector<ActivitySpan> rules = mergeCardFiles({&f}).spans;
    EXPECT_EQ(minutesOfDay(p.spans, d), minutesOfDay(rules, d));
    using M = std::tuple<unsigned, unsigned, std::uint32_t>;
    EXPECT_EQ(minutesOfDay(p.spans, d),
              (std::vector<M>{{0, 300, 0}, {300, 500, 3}, {500, 900, kActivityUnknown},
                              {900, 1440, 0}}));
    // The shift figures read every span: no minute of the day twice.
    std::int64_t seconds = 0;
    for (const ActivitySpan& s : p.allSpans) {
        if (s.start >= d && s.start < d + kDay) seconds += s.end - s.start;
    }
    EXPECT_EQ(seconds, kDay);
}

TEST(BuildReportProjection, NoFiles) {
    for (const auto& files :
         {std::vector<const DriverCardFile*>{}, std::vector<const DriverCardFile*>{nullptr}}) {
        const Projection p = buildReportProjection(files, 1);
        EXPECT_TRUE(p.spans.empty());
        EXPECT_TRUE(p.allSpans.empty());
        EXPECT_TRUE(p.cardData.events.empty());
    }
}

TEST(BuildReportProjection, RepeatsAndDuplicateFiles) {
    const auto f =
        gen1Card({dayRecord(d, {word(0, 0), word(60, 3)}), dayRecord(d + kDay, {word(0, 2)})});
    const auto decodedSpans = sorted(decodeDailyActivity(f.gen1->driverActivityData->days));

    Projection one = buildReportProjection({&f}, 1);
    EXPECT_EQ(one.spans, decodedSpans);
    EXPECT_EQ(one.allSpans, decodedSpans);

    // The same file twice: every span once in spans and once in allSpans, which a second copy
    // of a span cannot add to.
    Projection two = buildReportProjection({&f, &f}, 1);
    EXPECT_EQ(two.spans, decodedSpans);
    EXPECT_EQ(two.allSpans, decodedSpans);

    // A repeated day inside one file is emitted once.
    const auto rec = dayRecord(d, {word(0, 0), word(60, 3)});
    const auto twice = gen1Card({rec, rec});
    FileProjection slot;
    projectCardFile(&twice, slot);
    ASSERT_EQ(slot.spans.size(), 4u);
    Projection rep = buildReportProjection({&twice}, 1);
    EXPECT_EQ(rep.allSpans, distinct(slot.spans));
    EXPECT_EQ(rep.spans, distinct(slot.spans));
}

TEST(BuildReportProjection, AllSpansAreTheFilesDistinctSpansSortedWhateverTheirOrder) {
    // Days out of order, a day held twice and change words out of minute order: decoded
    // spans that are not in canonical order within their file.
    const auto a = gen1Card({dayRecord(d + 2 * kDay, {word(0, 0), word(300, 3), word(200, 2)}),
                             dayRecord(d, {word(0, 0), word(60, 3)}),
                             dayRecord(d + kDay, {word(0, 2), word(700, 0)}),
                             dayRecord(d, {word(0, 0), word(90, 1)})});
    const auto b = gen1Card({dayRecord(d + kDay, {word(0, 2), word(700, 0), word(650, 3)}),
                             dayRecord(d + 3 * kDay, {word(0, 0)})});
    std::vector<ActivitySpan> expected;
    for (const DriverCardFile* f : {&a, &b, &a}) {
        FileProjection slot;
        projectCardFile(f, slot);
        expected.insert(expected.end(), slot.spans.begin(), slot.spans.end());
    }
    FileProjection slotA;
    projectCardFile(&a, slotA);
    ASSERT_FALSE(std::is_sorted(slotA.spans.begin(), slotA.spans.end(), detail::canonicalLess));
    ASSERT_FALSE(slotA.repeats.empty());
    expected = distinct(expected);
    const Projection serial = buildReportProjection({&a, &b, &a}, 1);
    EXPECT_EQ(serial.allSpans, expected);
    const Projection parallel = buildReportProjection({&a, &b, &a}, 0);
    EXPECT_EQ(parallel.allSpans, expected);
    EXPECT_EQ(parallel.spans, serial.spans);
}

// The files are projected a lot at a time: a span one file holds only on a repeated day and
// another on a day of its own stays in the activity whatever lots the two fall into, and copies
// of a file change nothing, however many lots they fill.
TEST(BuildReportProjection, TheSameWhateverLotsTheFilesFallInto) {
    const auto own = gen1Card({dayRecord(d, {word(0, 0), word(60, 3)})});
    const auto repeating = gen1Card({dayRecord(d, {word(0, 0), word(90, 1)}), dayRecord(d, {word(0, 0), word(60, 3)}),
                                     dayRecord(d + kDay, {word(0, 2)})});
    const Projection alone = buildReportProjection({&repeating}, 1);
    const Projection both = buildReportProjection({&repeating, &own}, 1);
    ASSERT_NE(alone.spans, both.spans);
    constexpr std::size_t kFiles = 300;
    for (const std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{200},
                                 kFiles - 1, kFiles}) {
        std::vector<const DriverCardFile*> files(kFiles, &repeating);
        if (at < kFiles) files[at] = &own;
        const Projection& expected = at < kFiles ? both : alone;
        for (const std::uint32_t threads : {1u, 0u}) {
            const Projection p = buildReportProjection(files, threads);
            EXPECT_EQ(p.spans, expected.spans) << at << " " << threads;
            EXPECT_EQ(p.allSpans, expected.allSpans) << at << " " << threads;
        }
    }
}

TEST(BuildReportProjection, OneSpanPerStartTheLongest) {
    // Two downloads telling the same day differently: both spans starting at 05:00 are in
    // allSpans; only the longer one is in spans.
    const auto a = gen1Card({dayRecord(d, {word(0, 0), word(300, 3), word(400, 0)}),
                             dayRecord(d + kDay, {word(0, 0)})});
    const auto b = gen1Card({dayRecord(d, {word(0, 0), word(300, 3), word(500, 0)}),
                             dayRecord(d + kDay, {word(0, 0)})});
    const Projection p = buildReportProjection({&a, &b}, 1);
    const auto at5 = [](const std::vector<ActivitySpan>& v) {
        return std::count_if(v.begin(), v.end(),
                             [](const ActivitySpan& s) { return s.start == d + 18000; });
    };
    EXPECT_EQ(at5(p.allSpans), 2);
    ASSERT_EQ(at5(p.spans), 1);
    const auto it = std::find_if(p.spans.begin(), p.spans.end(),
                                 [](const ActivitySpan& s) { return s.start == d + 18000; });
    EXPECT_EQ(it->end, d + 30000);
    for (std::size_t i = 1; i < p.spans.size(); ++i)
        EXPECT_LT(p.spans[i - 1].start, p.spans[i].start);
}

TEST(BuildReportProjection, CardRecordsKeepTheGreatestPerKey) {
    auto a = gen1Card({dayRecord(d, {0})});
    auto b = gen1Card({dayRecord(d, {0})});
    a.gen1->places = std::vector<CardPlaceRecord>{{d + 60, 0, 5, 0, 100, false, 0, 0, 0, 0},
                                                  {0, 0, 9, 0, 0, false, 0, 0, 0, 0}};
    b.gen1->places = std::vector<CardPlaceRecord>{{d + 60, 0, 3, 0, 100, false, 0, 0, 0, 0}};
    a.gen1->events = std::vector<CardEventRecord>{{7, d + 10, d + 20, {1, 1, "A"}}};
    b.gen1->faults = std::vector<CardEventRecord>{{3, d + 10, d + 20, {1, 1, "A"}}};
    CardControlActivity c1;
    c1.controlTime = d + 30;
    c1.controlType = 1;
    CardControlActivity c2 = c1;
    c2.controlType = 4;
    a.gen1->controlActivity = c2;
    b.gen1->controlActivity = c1;
    b.gen1->specificConditions = std::vector<CardSpecificCondition>{{d + 40, 1}, {d + 40, 2}};
    for (const auto& files :
         {std::vector<const DriverCardFile*>{&a, &b}, std::vector<const DriverCardFile*>{&b, &a}}) {
        const Projection p = buildReportProjection(files, 1);
        ASSERT_EQ(p.cardData.places.size(), 1u);
        EXPECT_EQ(p.cardData.places[0].country, 5);
        ASSERT_EQ(p.cardData.events.size(), 2u);  // event and fault, ordered by type
        EXPECT_EQ(p.cardData.events[0].eventType, 3);
        EXPECT_TRUE(p.cardData.faults.empty());
        ASSERT_EQ(p.cardData.controls.size(), 1u);
        EXPECT_EQ(p.cardData.controls[0].controlType, 4);
        ASSERT_EQ(p.cardData.specificConditions.size(), 1u);
        EXPECT_EQ(p.cardData.specificConditions[0].conditionType, 2);
    }
}

CardVehicleRecord vehicle(const char* plate, std::int64_t firstUse, std::int64_t lastUse,
                          std::uint32_t odoBegin = 0) {
    CardVehicleRecord r;
    r.registration.number = plate;
    r.firstUse = firstUse;
    r.lastUse = lastUse;
    r.odometerBegin = odoBegin;
    return r;
}

TEST(CollectVehiclesByPlate, LatestRecordPerPlate) {
    auto f = gen1Card({});
    f.gen1->vehiclesUsed.emplace();
    f.gen1->vehiclesUsed->vehicles = {
        vehicle("B", 0, 0xFFFFFFFF),  // no valid time: skipped
        vehicle("", 100, 200),        // no plate: skipped
        vehicle("A10", 0, 300),       // only the last use is valid: taken
        vehicle("A1", 100, 2000),
        vehicle("A1", 100, 1000),
        vehicle("A1", 50, 0x80000001),  // bit 31: counts as last use 0
        vehicle("B", 10, 500, 1),
        vehicle("B", 20, 500, 0),  // equal last use: the later first use
        vehicle("C", 20, 500, 1),
        vehicle("C", 20, 500, 2),  // then the greater start odometer
    };
    const auto v = collectVehiclesByPlate({&f, nullptr});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].registrationNumber, "A1");
    EXPECT_EQ(v[0].lastUse, 2000);
    EXPECT_EQ(v[1].registrationNumber, "A10");
    EXPECT_EQ(v[2].firstUse, 20);
    EXPECT_EQ(v[3].odometerBegin, 2u);
}

TEST(BuildReportProjection, SameResultForEveryThreadLimitAndLargeSorts) {
    // About 3,000 days of 24 changes in 10 overlapping files: well above the chunked-sort size.
    std::vector<DriverCardFile> files;
    for (int f = 0; f < 10; ++f) {
        std::vector<DailyActivityRecord> days;
        for (int day = f * 250; day < f * 250 + 500; ++day) {
            std::vector<std::uint16_t> w;
            for (unsigned m = 0; m < 24; ++m)
                w.push_back(word(m * 60, (m + day) % 4, m == 7, m == 9));
            days.push_back(dayRecord(d + day * kDay, w));
        }
        files.push_back(gen1Card(days));
    }
    const auto ptrs = pointers(files);
    const Projection serial = buildReportProjection(ptrs, 1);
    ASSERT_GT(serial.allSpans.size(), 65535u);
    EXPECT_TRUE(
        std::is_sorted(serial.allSpans.begin(), serial.allSpans.end(), detail::canonicalLess));
    for (std::uint32_t threads : {0u, 2u, 8u}) {
        const Projection p = buildReportProjection(ptrs, threads);
        EXPECT_EQ(p.spans, serial.spans);
        EXPECT_EQ(p.allSpans, serial.allSpans);
    }
}

// The projection's spans as first written, all files at once: every file's lists concatenated
// and sorted, then one pass that keeps a value when the files hold it more often than its
// repeated starts, and only the first (longest) value of each start; allSpans each value once.
// `decoded`: how many spans the files' lists hold together.
Projection literalProjection(const std::vector<const DriverCardFile*>& files,
                             std::size_t* decoded = nullptr) {
    std::vector<ActivitySpan> all;
    std::vector<ActivitySpan> repeats;
    for (const DriverCardFile* f : files) {
        FileProjection slot;
        projectCardFile(f, slot);
        all.insert(all.end(), slot.spans.begin(), slot.spans.end());
        repeats.insert(repeats.end(), slot.repeats.begin(), slot.repeats.end());
    }
    std::sort(all.begin(), all.end(), detail::canonicalLess);
    std::sort(repeats.begin(), repeats.end(), detail::canonicalLess);
    Projection p;
    std::size_t r = 0;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        while (r < repeats.size() && detail::canonicalLess(repeats[r], all[i])) ++r;
        std::size_t inRepeats = 0;
        for (; r < repeats.size() && repeats[r] == all[i]; ++r) ++inRepeats;
        if (j - i > inRepeats && (p.spans.empty() || p.spans.back().start != all[i].start)) {
            p.spans.push_back(all[i]);
        }
        i = j;
    }
    if (decoded != nullptr) *decoded = all.size();
    p.allSpans = distinct(std::move(all));
    return p;
}

// Overlapping downloads of one card: mostly the same days, some told differently, with gaps,
// days held twice, changes out of minute order or at the same minute and card-absent words.
std::vector<DriverCardFile> randomDownloads(unsigned seed, int fileCount, int daysPerFile) {
    std::mt19937 rng(seed);
    const int dayCount = fileCount * daysPerFile / 3 + daysPerFile;
    auto randomDay = [&](int index) {
        std::vector<std::uint16_t> w{word(0, rng() % 4, rng() % 8 == 0, rng() % 2)};
        unsigned minute = 0;
        const unsigned changes = rng() % 24;
        for (unsigned c = 0; c < changes && minute < 1439; ++c) {
            minute = std::min(1439u, minute + static_cast<unsigned>(rng() % 120));
            const unsigned at = rng() % 40 == 0 ? static_cast<unsigned>(rng() % 1440) : minute;
            w.push_back(word(at, rng() % 4, rng() % 6 == 0, rng() % 2, rng() % 10 == 0));
        }
        return dayRecord(d + index * kDay, w);
    };
    std::vector<DailyActivityRecord> truth;
    for (int i = 0; i < dayCount; ++i) truth.push_back(randomDay(i));
    std::vector<DriverCardFile> files;
    for (int f = 0; f < fileCount; ++f) {
        std::vector<DailyActivityRecord> days;
        const int first = static_cast<int>(rng() % static_cast<unsigned>(dayCount - daysPerFile));
        for (int i = first; i < first + daysPerFile; ++i) {
            const unsigned pick = rng() % 100;
            if (pick < 3) continue;  // a gap
            days.push_back(pick < 8 ? randomDay(i) : truth[static_cast<std::size_t>(i)]);
            if (pick >= 98) days.push_back(truth[static_cast<std::size_t>(i)]);  // held twice
        }
        if (rng() % 4 == 0) std::shuffle(days.begin(), days.end(), rng);
        files.push_back(gen1Card(days));
    }
    return files;
}

TEST(BuildReportProjection, SameSpansAsTheLiteralSortOfAllFiles) {
    // Small inputs take the one-part path, the larger ones the timeline cut into parts; the last
    // ones are many short overlapping downloads, as an office that downloads daily keeps them,
    // which the projection folds in several lots.
    const struct {
        int files;
        int days;
    } sizes[] = {{1, 3},    {2, 10},    {3, 40},   {5, 60},
                 {16, 400}, {20, 300}, {150, 20}, {300, 28}, {200, 60}};
    // The sanitizer build looks for memory faults, which one round of each larger size and each
    // thread limit once meet as well (there the comparison cost a minute of one core); the release
    // build compares them all. Both fold several lots.
    const auto roundsOf = [](int files, int days) { return kSanitizerBuild && files * days >= 3000 ? 1 : 3; };
    const std::vector<std::uint32_t> forwardThreads =
        kSanitizerBuild ? std::vector<std::uint32_t>{1u, 3u} : std::vector<std::uint32_t>{1u, 0u, 3u};
    const std::vector<std::uint32_t> reversedThreads =
        kSanitizerBuild ? std::vector<std::uint32_t>{0u} : forwardThreads;
    unsigned firstSeed = 1;
    for (const auto& size : sizes) {
        const int rounds = roundsOf(size.files, size.days);
        for (int round = 0; round < rounds; ++round) {
            const unsigned seed = firstSeed + static_cast<unsigned>(round);
            auto files = randomDownloads(seed, size.files, size.days);
            // A download that holds some of the days of another one, told the same.
            const auto& days = files.front().gen1->driverActivityData->days;
            files.push_back(gen1Card({days.begin() + static_cast<std::ptrdiff_t>(days.size() / 3),
                                      days.end() - static_cast<std::ptrdiff_t>(days.size() / 3)}));
            // A download that holds one of its days a second time, told otherwise: the spans
            // only that copy holds are no activity of the driver's.
            std::vector<DailyActivityRecord> told = files.front().gen1->driverActivityData->days;
            DailyActivityRecord otherwise = told[told.size() / 2];
            otherwise.changes.push_back(word(1000 + seed % 400, seed % 4));
            told.push_back(otherwise);
            files.push_back(gen1Card(told));
            auto ptrs = pointers(files);
            ptrs.insert(ptrs.begin() + static_cast<std::ptrdiff_t>(ptrs.size() / 2), nullptr);
            // The same downloads again, in another lot where there are several.
            const std::size_t again = std::min<std::size_t>(ptrs.size(), 70);
            ptrs.insert(ptrs.end(), ptrs.begin(), ptrs.begin() + static_cast<std::ptrdiff_t>(again));
            std::size_t decoded = 0;
            const Projection expected = literalProjection(ptrs, &decoded);
            if (size.files * size.days >= 6000) {
                ASSERT_GT(decoded, 65535u);
            }
            auto reversed = ptrs;
            std::reverse(reversed.begin(), reversed.end());
            for (const auto* order : {&ptrs, &reversed}) {
                for (std::uint32_t threads : order == &ptrs ? forwardThreads : reversedThreads) {
                    const Projection p = buildReportProjection(*order, threads);
                    const bool forward = order == &ptrs;
                    EXPECT_EQ(p.allSpans, expected.allSpans)
                        << "seed " << seed << " threads " << threads << " forward " << forward;
                    EXPECT_EQ(p.spans, expected.spans)
                        << "seed " << seed << " threads " << threads << " forward " << forward;
                    EXPECT_EQ(p.spans.capacity(), p.spans.size());
                }
            }
        }
        firstSeed += 3;
    }
}

}  // namespace
}  // namespace ddd::report
