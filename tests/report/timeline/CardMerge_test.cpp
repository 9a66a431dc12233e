#include "ddd/report/timeline/CardMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "ddd/report/timeline/CardListMerge.h"
#include "ddd/report/timeline/DayChoice.h"
#include "tests/report/timeline/TimelineFixtures.h"

namespace ddd::report {
namespace {

using namespace ddd::testing;

MergedCardData merge(const std::vector<DriverCardFile>& files) {
    return mergeCardFiles(pointers(files));
}

TEST(CardMerge, EmptyInput) {
    const MergedCardData none = mergeCardFiles({});
    EXPECT_EQ(none.filesGiven, 0u);
    const MergedCardData nulls = mergeCardFiles({nullptr, nullptr});
    EXPECT_EQ(nulls.filesGiven, 2u);
    EXPECT_TRUE(nulls.driverIdentification.empty());
    EXPECT_EQ(nulls.cardNation, 0);
    EXPECT_TRUE(nulls.merged.days.empty());
    EXPECT_TRUE(nulls.spans.empty());
    EXPECT_TRUE(nulls.vehicleUses.empty() && nulls.places.empty() && nulls.events.empty() &&
                nulls.faults.empty() && nulls.controls.empty() && nulls.specificConditions.empty());
}

TEST(CardMerge, SameDownloadTwiceEqualsOnce) {
    auto f = gen1Card(
        {dayRecord(kMarch1, {word(0, 0), word(300, 3)}), dayRecord(kMarch1 + kDay, {word(0, 2)})});
    f.gen1->events =
        std::vector<CardEventRecord>{{0x05, kMarch1 + 100, kMarch1 + 200, {1, 1, "AB 1"}}};
    const auto once = merge({f});
    const auto twice = merge({f, f});
    EXPECT_EQ(twice.filesGiven, 2u);
    EXPECT_EQ(twice.spans, once.spans);
    EXPECT_EQ(twice.merged.days.size(), 2u);
    EXPECT_TRUE(twice.merged.dayConflicts.empty());
    EXPECT_EQ(twice.merged.lastDayOnly, once.merged.lastDayOnly);
    EXPECT_EQ(twice.events.size(), 1u);
}

TEST(CardMerge, IdentityOfTheNewestDownload) {
    auto old = gen1Card({dayRecord(kMarch1, {word(0, 0)})}, 1, "OLD00000000000");
    auto newer = gen1Card({dayRecord(kMarch1 + kDay, {word(0, 0)})}, 1, "NEW00000000000");
    newer.gen1->drivingLicence = CardDrivingLicence{{}, 1, "LIC42"};
    const auto m = merge({newer, old});
    EXPECT_EQ(m.driverIdentification, "NEW00000000000");
    EXPECT_EQ(m.licenceNumber, "LIC42");
    EXPECT_EQ(m.surname, "Muster");

    // Same latest day, different content: the download whose fingerprint sorts first. The
    // fingerprint begins with the card number, so "AAA" wins over "BBB" in either order.
    auto a = gen1Card({dayRecord(kMarch1, {word(0, 0)})}, 1, "AAA00000000000");
    auto b = gen1Card({dayRecord(kMarch1, {word(0, 3)})}, 1, "BBB00000000000");
    EXPECT_EQ(merge({a, b}).driverIdentification, "AAA00000000000");
    EXPECT_EQ(merge({b, a}).driverIdentification, "AAA00000000000");
}

TEST(CardMerge, IdentificationBytesKeptAsTheyStand) {
    auto f = gen1Card({dayRecord(kMarch1, {word(0, 0)})}, 1, "D12");
    f.gen1->identification->cardNumber[5] = 0;
    const auto m = merge({f});
    ASSERT_EQ(m.driverIdentification.size(), 14u);
    EXPECT_EQ(m.driverIdentification, std::string("D12  \0        ", 14));
}

TEST(CardMerge, DownloadWithoutIdentificationGivesListsButNoDays) {
    DriverCardFile f;
    f.gen1 = application(false, std::nullopt, std::vector{dayRecord(kMarch1, {word(0, 0)})});
    f.gen1->specificConditions = std::vector<CardSpecificCondition>{{kMarch1 + 60, 1}};
    const auto m = merge({f});
    EXPECT_TRUE(m.merged.days.empty());
    EXPECT_EQ(m.specificConditions.size(), 1u);
    EXPECT_EQ(m.cardNation, 0);
}

TEST(CardMerge, SecondGenerationWithoutItsIdentificationUsesTheFirst) {
    DriverCardFile f;
    f.gen1 = application(false, identification(7, "D1"),
                         std::vector{dayRecord(kMarch1, {word(0, 0), word(60, 3)})});
    f.gen2 =
        application(true, std::nullopt, std::vector{dayRecord(kMarch1, {word(0, 0), word(60, 2)})});
    const auto m = merge({f});
    EXPECT_EQ(m.cardNation, 7);
    ASSERT_EQ(m.merged.dayConflicts.size(), 1u);
    const std::string card = detail::cardKeyOf(7, "D1");
    EXPECT_EQ(m.merged.dayConflicts[0].cardGenerations,
              (std::vector<std::string>{detail::cardGenerationKeyOf(card, true),
                                        detail::cardGenerationKeyOf(card, false)}));
    // Equal length and download: the first-generation copy wins.
    EXPECT_EQ(m.merged.days[0].changes[1], word(60, 3));
}

TEST(CardMerge, ControlsWithoutTimeAreNotTaken) {
    std::vector<DriverCardFile> files;
    for (std::int64_t t : {std::int64_t{0}, std::int64_t{4294967295}, kMarch1 + 500}) {
        auto f = gen1Card({dayRecord(kMarch1, {word(0, 0)})});
        f.gen1->controlActivity = CardControlActivity{};
        f.gen1->controlActivity->controlTime = t;
        files.push_back(std::move(f));
    }
    const auto m = merge(files);
    ASSERT_EQ(m.controls.size(), 1u);
    EXPECT_EQ(m.controls[0].controlTime, kMarch1 + 500);
}

// One version of day i: 'T' as the card told it, 'A' told otherwise with as many changes (it
// sorts before 'T'), 'L' told with one change more.
DailyActivityRecord versionOf(int i, char version) {
    const auto minute = static_cast<unsigned>(300 + i);
    if (version == 'A') return dayRecord(kMarch1 + i * kDay, {word(0, 0), word(minute, 2)});
    if (version == 'L') return dayRecord(kMarch1 + i * kDay, {word(0, 0), word(minute, 3), word(900, 0)});
    return dayRecord(kMarch1 + i * kDay, {word(0, 0), word(minute, 3)});
}

// A download holding days first..last as the card told them, but for the days in `otherwise`.
DriverCardFile downloadOf(int first, int last, std::map<int, char> otherwise = {}) {
    std::vector<DailyActivityRecord> days;
    for (int i = first; i <= last; ++i) days.push_back(versionOf(i, otherwise.count(i) ? otherwise[i] : 'T'));
    return gen1Card(std::move(days));
}

// The version the merge kept of each of days 0..5 ('-': none, '?': another).
std::string keptVersions(const MergedDays& merged) {
    std::string kept(6, '-');
    for (const DailyActivityRecord& day : merged.days) {
        const auto i = static_cast<std::size_t>((day.dayStart - kMarch1) / kDay);
        if (i >= kept.size()) return "day out of range";
        kept[i] = '?';
        for (const char version : {'T', 'A', 'L'}) {
            if (versionOf(static_cast<int>(i), version).changes == day.changes) kept[i] = version;
        }
    }
    return kept;
}

// The merge folded download by download in the order given, each ranked among those of its
// latest day as the export's fold ranks them.
MergedCardData foldedInOrder(const std::vector<const DriverCardFile*>& files) {
    LatestDayRanks ranks;
    CardMergeFold fold;
    const auto earlier = [&](std::size_t id) -> std::optional<std::string> { return downloadFingerprint(*files[id]); };
    for (std::size_t id = 0; id < files.size(); ++id) {
        const std::int64_t latestDay = latestDayOf(*files[id]);
        const std::optional<std::size_t> rank = ranks.rank(*files[id], latestDay, id, earlier);
        EXPECT_TRUE(rank);
        fold.add(*files[id], latestDay, rank.value_or(0));
    }
    return fold.finish();
}

TEST(CardMerge, OverlappingDownloadsGiveOneChoiceInEveryOrder) {
    // Each case: the downloads and the version the merge keeps of each day it holds ('-': none).
    const struct {
        const char* name;
        std::vector<DriverCardFile> downloads;
        std::string kept;  // by day 0..5
    } cases[] = {
        {"overlapping", {downloadOf(0, 2), downloadOf(1, 4)}, "TTTTT-"},
        {"the same download twice", {downloadOf(0, 2), downloadOf(0, 2)}, "TTT---"},
        {"a download inside another", {downloadOf(0, 4), downloadOf(1, 2)}, "TTTTT-"},
        {"a gap", {downloadOf(0, 1), downloadOf(3, 4)}, "TT-TT-"},
        // Both end on one day: the one whose content sorts first wins, whichever comes first.
        {"a changed copy", {downloadOf(0, 2), downloadOf(0, 2, {{1, 'A'}})}, "TAT---"},
        // The content begins with the number of days: the download of fewer days sorts first.
        {"a changed copy among three of one latest day",
         {downloadOf(0, 2), downloadOf(0, 2, {{1, 'A'}}), downloadOf(1, 2, {{2, 'A'}})},
         "TTA---"},
        {"a day told otherwise by a newer download", {downloadOf(0, 2), downloadOf(1, 3, {{1, 'A'}})}, "TATT--"},
        {"a day told otherwise by an older download", {downloadOf(0, 2, {{1, 'A'}}), downloadOf(1, 3)}, "TTTT--"},
        {"the longer version of an older download", {downloadOf(0, 2, {{1, 'L'}}), downloadOf(1, 5)}, "TLTTTT"},
    };
    for (const auto& c : cases) {
        std::vector<const DriverCardFile*> order = pointers(c.downloads);
        std::sort(order.begin(), order.end());
        const MergedCardData first = mergeCardFiles(order);
        EXPECT_EQ(keptVersions(first.merged), c.kept) << c.name;
        // Every order, and every download handed a second time, gives the same history.
        do {
            for (std::size_t again = 0; again <= order.size(); ++again) {
                auto handed = order;
                if (again < order.size()) handed.push_back(order[again]);
                const MergedCardData m = mergeCardFiles(handed);
                EXPECT_EQ(keptVersions(m.merged), c.kept) << c.name;
                EXPECT_EQ(m.merged.dayConflicts, first.merged.dayConflicts) << c.name;
                EXPECT_EQ(m.merged.lastDayOnly, first.merged.lastDayOnly) << c.name;
                EXPECT_EQ(m.spans, first.spans) << c.name;
                EXPECT_EQ(m.driverIdentification, first.driverIdentification) << c.name;
                // Folded in the order handed, ranked as they come, it is the same history.
                const MergedCardData folded = foldedInOrder(handed);
                EXPECT_EQ(keptVersions(folded.merged), c.kept) << c.name;
                EXPECT_EQ(folded.merged.dayConflicts, first.merged.dayConflicts) << c.name;
                EXPECT_EQ(folded.merged.lastDayOnly, first.merged.lastDayOnly) << c.name;
                EXPECT_EQ(folded.spans, first.spans) << c.name;
                // The days alone, as the sources record asks for them, are the same choice.
                const MergedDays days = mergeCardDays(handed);
                EXPECT_EQ(keptVersions(days), c.kept) << c.name;
                EXPECT_EQ(days.dayConflicts, first.merged.dayConflicts) << c.name;
                EXPECT_EQ(days.lastDayOnly, first.merged.lastDayOnly) << c.name;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The newest download names the card; of one latest day the one whose content sorts first, of
// one content the identity that sorts first: the whole merge and the fold in any order agree.
TEST(CardMerge, IdentityOfDownloadsOfOneLatestDay) {
    std::vector<DriverCardFile> downloads;
    for (const char* surname : {"Berg", "Bach"}) {
        downloads.push_back(downloadOf(0, 2));
        downloads.back().gen1->identification->surname.text = surname;
    }
    downloads.push_back(downloadOf(0, 2, {{2, 'A'}}));  // sorts first by its content
    downloads.back().gen1->identification->surname.text = "Zeder";
    for (const std::size_t without : {std::size_t{2}, std::size_t{3}}) {
        std::vector<const DriverCardFile*> order = pointers(downloads);
        order.resize(without);
        std::sort(order.begin(), order.end());
        const std::string named = without == 2 ? "Bach" : "Zeder";
        do {
            EXPECT_EQ(mergeCardFiles(order).surname, named);
            EXPECT_EQ(foldedInOrder(order).surname, named);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Ranks of one latest day: equal contents share one, each new content gets one in the order of
// its fingerprint, and once no room is left between two ranks there is none.
TEST(CardMerge, LatestDayRanksFollowTheFingerprints) {
    std::vector<DriverCardFile> downloads;
    // Each sorts before all earlier ones: its day's counter is smaller.
    for (std::uint32_t k = 0; k < 80; ++k) downloads.push_back(gen1Card({dayRecord(kMarch1, {word(0, 0)}, 1000 - k)}));
    const auto earlier = [&](std::size_t id) -> std::optional<std::string> {
        return downloadFingerprint(downloads[id]);
    };
    LatestDayRanks ranks;
    std::optional<std::size_t> last;
    std::size_t ranked = 0;
    for (std::size_t id = 0; id < downloads.size(); ++id) {
        const std::optional<std::size_t> rank = ranks.rank(downloads[id], kMarch1, id, earlier);
        if (!rank) break;
        if (last) {
            EXPECT_LT(*rank, *last);
        }
        EXPECT_EQ(ranks.rank(downloads[id], kMarch1, id + 1000, earlier), rank) << "an equal content";
        // Another latest day ranks on its own.
        EXPECT_TRUE(ranks.rank(downloads[id], kMarch1 + (std::int64_t(id) + 1) * kDay, id, earlier));
        last = rank;
        ++ranked;
    }
    EXPECT_GE(ranked, 60u);
    EXPECT_LT(ranked, downloads.size());
    // A fingerprint that cannot be had any more gives no rank.
    LatestDayRanks lost;
    ASSERT_TRUE(lost.rank(downloads[0], kMarch1, 0, earlier));
    EXPECT_FALSE(lost.rank(downloads[1], kMarch1, 1, [](std::size_t) { return std::optional<std::string>(); }));
}

// A vehicle use of the card: `vin` empty as a first-generation record tells it.
CardVehicleRecord vehicleRecord(std::uint32_t odometer, const std::string& vin = {}) {
    CardVehicleRecord r;
    r.odometerBegin = odometer;
    r.odometerEnd = odometer + 100;
    r.firstUse = kMarch1 + odometer;
    r.lastUse = kMarch1 + odometer + 3600;
    r.registration = {1, 1, "AB 1"};
    r.vin = vin;
    return r;
}

TEST(CardMerge, ManyDownloadsRepeatingTheirListsMergeAsEachOnce) {
    // 300 daily downloads repeat the same records, far more than a list holds before it is rid
    // of repetitions; one use is told without a VIN by the first 100, with one VIN by the 10th
    // and with another by the 290th: with two richer copies all three stay, as when merged at
    // once, though the poorer one was long gone when the second VIN came.
    std::vector<DriverCardFile> files;
    for (int k = 0; k < 300; ++k) {
        auto f = gen1Card({dayRecord(kMarch1 + k * kDay, {word(0, 0)})});
        std::vector<CardVehicleRecord> uses{vehicleRecord(5000)};
        if (k < 100) uses.push_back(vehicleRecord(1000));
        if (k == 10) uses.push_back(vehicleRecord(1000, "VIN-A"));
        if (k == 290) uses.push_back(vehicleRecord(1000, "VIN-B"));
        f.gen1->vehiclesUsed = CardVehiclesUsed{uses, 0, 0};
        f.gen1->events = std::vector<CardEventRecord>{{0x05, kMarch1 + 100, kMarch1 + 200, {1, 1, "AB 1"}}};
        f.gen1->places = std::vector<CardPlaceRecord>{{kMarch1 + 50, 1, 2, 0, 1000}};
        files.push_back(std::move(f));
    }
    const auto m = merge(files);
    std::vector<std::string> vins;
    for (const VehicleUse& use : m.vehicleUses) vins.push_back(std::to_string(use.odometerBegin) + use.vin);
    EXPECT_EQ(vins, (std::vector<std::string>{"1000", "1000VIN-A", "1000VIN-B", "5000"}));
    EXPECT_EQ(m.events.size(), 1u);
    EXPECT_EQ(m.places.size(), 1u);
}

// Draws small numbers, so that lists repeat records and share display keys.
struct Draws {
    std::uint32_t state = 12345;
    std::uint32_t next(std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    }
};

// The merge of a list gathered a piece at a time and rid of repetitions after each piece.
template <typename T, typename Merge>
std::vector<T> mergedInPieces(const std::vector<T>& whole, Merge merge, Draws& draws) {
    std::vector<T> gathered;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t piece = std::min<std::size_t>(whole.size() - at, 1 + draws.next(40));
        gathered.insert(gathered.end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                        whole.begin() + static_cast<std::ptrdiff_t>(at + piece));
        detail::dropRepeated(gathered);
        at += piece;
    }
    merge(gathered);
    return gathered;
}

TEST(CardListMerge, RidOfRepetitionsOnTheWayMergesAsTheWhole) {
    // Each list, merged at once and gathered in pieces rid of repetitions, in many draws: the same
    // records in the same order (richer copies decided over all pieces, of equals the first).
    Draws draws;
    for (int round = 0; round < 200; ++round) {
        std::vector<VehicleUse> uses;
        std::vector<CardPlaceRecord> places;
        std::vector<CardEventRecord> events;
        std::vector<CardControlActivity> controls;
        std::vector<CardSpecificCondition> conditions;
        for (std::uint32_t k = 0, n = 1 + draws.next(300); k < n; ++k) {
            VehicleUse use;
            use.odometerBegin = draws.next(4);
            use.firstUse = draws.next(3);
            use.vin = draws.next(3) == 0 ? "" : "VIN" + std::to_string(draws.next(3));
            uses.push_back(use);
            CardPlaceRecord place{draws.next(4), 1, 2, 0, 1000};
            place.hasGnss = draws.next(2) == 0;
            place.latitude = place.hasGnss ? static_cast<std::int32_t>(draws.next(3)) : 0;
            places.push_back(place);
            events.push_back({static_cast<std::uint8_t>(draws.next(2)), draws.next(3), draws.next(3), {1, 1, "AB"}});
            CardControlActivity control;
            control.controlTime = draws.next(4);
            control.controlType = static_cast<std::uint8_t>(draws.next(2));
            controls.push_back(control);
            conditions.push_back({draws.next(5), static_cast<std::uint8_t>(draws.next(2))});
        }
        const auto expectSame = [&](auto whole, auto merge, auto key) {
            const auto pieces = mergedInPieces(whole, merge, draws);
            merge(whole);
            ASSERT_EQ(pieces.size(), whole.size()) << "round " << round;
            for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(key(pieces[i]), key(whole[i])) << "round " << round;
        };
        expectSame(uses, detail::mergeVehicleUses, [](const VehicleUse& u) { return u; });
        expectSame(places, detail::mergePlaces, [](const CardPlaceRecord& p) {
            return std::tie(p.entryTime, p.entryType, p.country, p.region, p.odometer, p.hasGnss, p.gnssTime,
                            p.gnssAccuracy, p.latitude, p.longitude);
        });
        expectSame(events, detail::mergeEvents, [](const CardEventRecord& e) {
            return std::tie(e.eventType, e.beginTime, e.endTime, e.vehicle.nation, e.vehicle.codePage, e.vehicle.number);
        });
        expectSame(controls, detail::mergeControls, [](const CardControlActivity& c) {
            return std::tie(c.controlType, c.controlTime, c.downloadPeriodBegin, c.downloadPeriodEnd);
        });
        expectSame(conditions, detail::mergeSpecificConditions,
                   [](const CardSpecificCondition& c) { return std::tie(c.entryTime, c.conditionType); });
    }
}

// --- choosing each day's record ---

TEST(DayChoice, IdenticalCopiesAndTheRunningLatestDay) {
    const auto day1 = dayRecord(kMarch1, {word(0, 0), word(300, 3)});
    // Three downloads, all ending on day 2, which is each one's latest day.
    const auto day2 = dayRecord(kMarch1 + kDay, {word(0, 0)});
    auto m = merge({gen1Card({day1, day2}), gen1Card({day1, day2}), gen1Card({day1, day2})});
    EXPECT_EQ(m.merged.days.size(), 2u);
    EXPECT_TRUE(m.merged.dayConflicts.empty());
    EXPECT_EQ(m.merged.lastDayOnly, std::vector<std::int64_t>{kMarch1 + kDay});

    // A later download holds day 2 completed: it wins, and the shorter version is marked.
    const auto day2Done = dayRecord(kMarch1 + kDay, {word(0, 0), word(600, 3), word(900, 0)});
    m = merge({gen1Card({day1, day2}),
               gen1Card({day1, day2Done, dayRecord(kMarch1 + 2 * kDay, {word(0, 0)})})});
    EXPECT_EQ(m.merged.days[1].changes, day2Done.changes);
    EXPECT_EQ(m.merged.lastDayOnly, std::vector<std::int64_t>{kMarch1 + 2 * kDay});
    ASSERT_EQ(m.merged.dayConflicts.size(), 1u);
    const auto& variants = m.merged.dayConflicts[0].variants;
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].changes, day2.changes);
    EXPECT_TRUE(variants[0].latestDayOnly);
    EXPECT_FALSE(variants[1].latestDayOnly);
}

TEST(DayChoice, EqualLengthNewerDownloadWins) {
    const auto a = dayRecord(kMarch1, {word(0, 0), word(300, 3)});
    const auto b = dayRecord(kMarch1, {word(0, 0), word(300, 2)});
    const auto later = dayRecord(kMarch1 + 5 * kDay, {word(0, 0)});
    const auto m = merge({gen1Card({b, later}), gen1Card({a})});
    EXPECT_EQ(m.merged.days[0].changes, b.changes);
    ASSERT_EQ(m.merged.dayConflicts.size(), 1u);
    // Versions ordered by their change words.
    EXPECT_EQ(m.merged.dayConflicts[0].variants[0].changes, b.changes);
    EXPECT_EQ(m.merged.dayConflicts[0].variants[1].changes, a.changes);
}

TEST(DayChoice, TwoCardsOfTheDriverTheGreaterCardKeyWins) {
    const auto a = dayRecord(kMarch1, {word(0, 0), word(300, 3)});
    const auto b = dayRecord(kMarch1, {word(0, 0), word(300, 2)});
    const auto m = merge({gen1Card({a}, 1, "ZZZ"), gen1Card({b}, 1, "AAA")});
    EXPECT_EQ(m.merged.days[0].changes, a.changes);
    ASSERT_EQ(m.merged.dayConflicts.size(), 1u);
    EXPECT_EQ(m.merged.dayConflicts[0].cards,
              (std::vector<std::string>{detail::cardKeyOf(1, "AAA"), detail::cardKeyOf(1, "ZZZ")}));
}

TEST(DayChoice, DayKeyRoundsToTheNearestMidnight) {
    EXPECT_EQ(detail::dayKey(kMarch1), kMarch1);
    EXPECT_EQ(detail::dayKey(kMarch1 + 43199), kMarch1);
    EXPECT_EQ(detail::dayKey(kMarch1 + 43200), kMarch1 + kDay);
    EXPECT_EQ(detail::dayKey(-1), 0);
    EXPECT_EQ(detail::dayKey(-43201), -kDay);
}

// --- the card lists ---

CardEventRecord event(std::uint8_t type, std::int64_t begin, std::int64_t end,
                      const char* plate = "X 1") {
    return CardEventRecord{type, begin, end, {1, 1, plate}};
}

TEST(CardLists, EventsAndFaults) {
    std::vector<CardEventRecord> list = {event(2, 500, 900), event(1, 500, 600), event(2, 500, 700),
                                         event(1, 500, 600), event(1, 100, 200)};
    detail::mergeEvents(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].beginTime, 100);
    EXPECT_EQ(list[1].eventType, 1);
    // Differing only in the end: both stay, the earlier end first.
    EXPECT_EQ(list[2].endTime, 700);
    EXPECT_EQ(list[3].endTime, 900);
}

TEST(CardLists, VehicleCopiesOfBothGenerations) {
    VehicleUse v{100, 200, 1000, 2000, 1, 1, "AB 12", 7, ""};
    VehicleUse withVin = v;
    withVin.vin = "WVIN1";
    std::vector<VehicleUse> list = {withVin, v, v};
    detail::mergeVehicleUses(list);
    EXPECT_EQ(list, std::vector<VehicleUse>{withVin});
    VehicleUse otherVin = v;
    otherVin.vin = "WVIN2";
    list = {otherVin, v, withVin};
    detail::mergeVehicleUses(list);
    EXPECT_EQ(list, (std::vector<VehicleUse>{v, withVin, otherVin}));
}

TEST(CardLists, PlacesControlsAndConditions) {
    CardPlaceRecord p{1000, 0, 1, 0, 500, false, 0, 0, 0, 0};
    CardPlaceRecord gnss = p;
    gnss.hasGnss = true;
    gnss.latitude = -5;
    std::vector<CardPlaceRecord> places = {p, p};
    detail::mergePlaces(places);
    EXPECT_EQ(places.size(), 1u);
    places = {p, gnss, p};
    detail::mergePlaces(places);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_TRUE(places[0].hasGnss);

    CardControlActivity c;
    c.controlTime = 1000;
    CardControlActivity otherCardType = c;
    otherCardType.controlCard.cardType = 3;
    std::vector<CardControlActivity> controls = {otherCardType, c, c};
    detail::mergeControls(controls);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].controlCard.cardType, 0);
    EXPECT_EQ(controls[1].controlCard.cardType, 3);

    std::vector<CardSpecificCondition> conditions = {{200, 1}, {100, 2}, {200, 1}};
    detail::mergeSpecificConditions(conditions);
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].entryTime, 100);
}

}  // namespace
}  // namespace ddd::report
