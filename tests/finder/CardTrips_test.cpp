// What the finder answers of card downloads, asked as the page asks: a card's newest vehicle
// record, still open, found on its day until the card was read; the vehicle uses and holder of
// both generations' records, each use once with its VIN; and nothing of a unit file that holds
// two vehicles' downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/Query.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardRecordUnion.h"
#include "ddd/tacho/Sha.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/JsonRead.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr ddd::tz::Zone kBerlin{1, true};
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
// Wednesday 10.01.2024 00:00 UTC; local time is UTC + 1 h.
constexpr std::int64_t kMorning = kDay2024 + 9 * kDay;

// One match of a reply: driver, plate, VIN, start, end.
struct Shown {
    std::string driver;
    std::string plate;
    std::string vin;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.driver << " " << s.plate << " " << s.vin << " " << s.start << "-" << s.end;
}

// The page's query object: plate, name or VIN, and a local day with hours when asked.
std::string query(const std::string& member, const std::string& value, int year = 0, int month = 0, int day = 0,
                  int hStart = -1, int hEnd = -1) {
    std::string q = "{\"" + member + "\":\"" + value + "\"";
    if (year != 0) {
        q += ",\"y\":" + std::to_string(year) + ",\"mo\":" + std::to_string(month) + ",\"d\":" + std::to_string(day);
    }
    if (hStart >= 0) q += ",\"hStart\":" + std::to_string(hStart);
    if (hEnd >= 0) q += ",\"hEnd\":" + std::to_string(hEnd);
    return q + "}";
}

std::vector<Shown> matches(const DriverIndex& index, const std::string& text, ddd::tz::Zone office = kBerlin) {
    const std::string reply = index.queryReply(FinderQuery::parse(text, office));
    const auto json = parseJson(reply);
    EXPECT_TRUE(json) << reply;
    std::vector<Shown> out;
    if (!json) return out;
    const JsonValue& list = (*json)["matches"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back({list[i]["driver"].text, list[i]["plate"].text, list[i]["vin"].text,
                       static_cast<std::int64_t>(list[i]["start"].number),
                       static_cast<std::int64_t>(list[i]["end"].number)});
    }
    return out;
}

double stat(const DriverIndex& index, const char* key) { return (*parseJson(index.statsJson()))[key].number; }

VehicleSpec use(const std::string& plate, std::int64_t first, std::int64_t last, const std::string& vin) {
    VehicleSpec v;
    v.registration = plate;
    v.firstUse = first;
    v.lastUse = last;
    v.vin = vin;
    return v;
}

// The card's driver was at work when it was read: inserted at 04:58 local on its newest day and
// not withdrawn, nothing later recorded but that day's activity; the day before in the same
// vehicle. The newest record lasts until the card was read, in every shape of card and whatever
// time it stores for its last download.
TEST(CardTrips, TheNewestOpenRecordIsFoundOnItsDayByHoursAndByDriver) {
    const std::int64_t inserted = kMorning + 3 * kHour + 58 * 60;  // 04:58 local
    const std::int64_t dayBefore = kMorning - kDay + 5 * kHour;
    struct Shape {
        const char* what;
        bool gen1;
        bool gen2;
        std::int64_t storedDownload;
    };
    const Shape shapes[] = {
        {"both generations, an older stored download", true, true, kDay2024},
        {"both generations, stored download that morning", true, true, kMorning + 5 * kHour},
        {"first generation alone", true, false, kDay2024},
        {"second generation alone", false, true, kDay2024},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        DriverCardSpec spec;
        spec.gen1 = shape.gen1;
        spec.gen2 = shape.gen2;
        spec.identification.cardNumber = "DF00000123456789";
        spec.identification.firstNames = "Lena";
        spec.identification.surname = "Wrobel";
        spec.days = sampleDays(kMorning - 6 * kDay, 7);  // the newest day is that morning's
        spec.vehicles = {use("WGM 7101", dayBefore, dayBefore + 12 * kHour, "YV2RT40A6SB500001"),
                         use("WGM 7101", inserted, 0, "YV2RT40A6SB500001")};
        spec.lastDownload = shape.storedDownload;
        TempDir dir;
        DriverIndex index;
        index.scanPathsAfresh({dir.write("card.ddd", text(driverCardDownload(spec))).native()}, {});

        const std::string vin = shape.gen2 ? "YV2RT40A6SB500001" : "";
        const Shown newest{"Lena Wrobel", "WGM 7101", vin, inserted, 0};
        const Shown before{"Lena Wrobel", "WGM 7101", vin, dayBefore, dayBefore + 12 * kHour};
        struct Ask {
            std::string text;
            std::vector<Shown> expected;
        };
        const Ask asks[] = {
            {query("plate", "wgm7101", 2024, 1, 10, 4, 6), {newest}},
            {query("plate", "WGM 7101", 2024, 1, 10, 5), {newest}},
            {query("plate", "WGM 7101", 2024, 1, 10), {newest}},
            {query("plate", "WGM 7101", 2024, 1, 10, 23), {newest}},
            {query("plate", "WGM 7101", 2024, 1, 9), {before}},
            {query("plate", "WGM 7101", 2024, 1, 11, 4, 6), {}},
            // The next office-clock day's first hours name nothing.
            {query("plate", "WGM 7101", 2024, 1, 11, 0, 1), {}},
            {query("name", "wrobel", 2024, 1, 11, 0, 2), {}},
            {query("plate", "WGM 7101", 2024, 1, 11), {}},
            {query("name", "wrobel", 2024, 1, 10, 4, 6), {newest}},
            {query("name", "lena", 2024, 1, 10), {newest}},
            {query("name", "Wrobel"), {before, newest}},
        };
        for (const Ask& ask : asks) EXPECT_EQ(matches(index, ask.text), ask.expected) << ask.text;
    }
}

// A card inserted at 22:40 UTC, its newest activity recorded at 23:30 UTC (00:30 of the next day
// on a Berlin office clock), read the next morning at 07:00 UTC: the open record lasts until the
// card was read, but never past the office clock's day of that activity: on a UTC clock it ends at
// midnight, on a Berlin clock at the reading.
TEST(CardTrips, TheNewestActivityDayIsTheOfficeClocksDay) {
    const std::int64_t inserted = kMorning + 22 * kHour + 40 * 60;
    DriverCardSpec spec;
    spec.gen1Without = {0x0507};  // no current session: the activity records are the newest
    spec.identification.firstNames = "Lena";
    spec.identification.surname = "Wrobel";
    spec.days = sampleDays(kMorning - 6 * kDay, 7);
    spec.days.back().changes.push_back(changeWord(22 * 60 + 40, 2));
    spec.days.back().changes.push_back(changeWord(23 * 60 + 30, 3));
    spec.vehicles = {use("WGM 7101", inserted, 0, "YV2RT40A6SB500001")};
    spec.lastDownload = kMorning + kDay + 7 * kHour;
    TempDir dir;
    DriverIndex index;
    index.scanPathsAfresh({dir.write("card.ddd", text(driverCardDownload(spec))).native()}, {});
    const std::vector<Shown> named{{"Lena Wrobel", "WGM 7101", "", inserted, 0}};
    struct Ask {
        const char* office;
        ddd::tz::Zone zone;
        int day, from, to;
        bool found;
    };
    const Ask asks[] = {
        {"UTC", {0, false}, 10, 23, 24, true}, {"UTC", {0, false}, 11, 0, 1, false},
        {"UTC", {0, false}, 11, 0, 24, false}, {"Berlin", kBerlin, 10, 23, 24, true},
        {"Berlin", kBerlin, 11, 0, 1, true},   {"Berlin", kBerlin, 11, 7, 8, true},
        {"Berlin", kBerlin, 11, 8, 9, false},  {"Berlin", kBerlin, 12, 0, 24, false},
    };
    for (const Ask& a : asks) {
        EXPECT_EQ(matches(index, query("plate", "WGM 7101", 2024, 1, a.day, a.from, a.to), a.zone),
                  a.found ? named : std::vector<Shown>{})
            << a.office << " " << a.day << ".01. " << a.from << "-" << a.to;
    }
}

// A second-generation card's vehicle uses are those of both blocks, each once, with the VIN of
// the second block; its holder is the second block's where the first lacks one. The first
// block may lack its vehicles, its identification or both.
TEST(CardTrips, VehicleUsesAndHolderOfBothGenerations) {
    const std::int64_t older = kDay2024 + 2 * kDay + 6 * kHour;
    const std::int64_t both = kDay2024 + 5 * kDay + 6 * kHour;
    const std::string vinOld = "WDB00000000000001";
    const std::string vinBoth = "WDB00000000000002";
    struct Case {
        const char* what;
        std::vector<std::uint16_t> gen1Without;
    };
    const Case cases[] = {
        {"both blocks whole", {}},
        {"the first block without its vehicles", {0x0505}},
        {"the first block without its identification", {0x0520}},
        {"the first block without either", {0x0505, 0x0520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverCardSpec spec;
        spec.gen2 = true;
        spec.identification.cardNumber = "DF00000123456789";
        spec.identification.firstNames = "Lena";
        spec.identification.surname = "Wrobel";
        spec.gen2OnlyVehicles = {use("PY 90501", older, older + 9 * kHour, vinOld)};
        spec.vehicles = {use("WGM 7101", both, both + 9 * kHour, vinBoth)};
        spec.gen1Without = c.gen1Without;
        TempDir dir;
        DriverIndex index;
        index.scanPathsAfresh({dir.write("card.ddd", text(driverCardDownload(spec))).native()}, {});

        const Shown oldUse{"Lena Wrobel", "PY 90501", vinOld, older, older + 9 * kHour};
        const Shown bothUse{"Lena Wrobel", "WGM 7101", vinBoth, both, both + 9 * kHour};
        EXPECT_EQ(stat(index, "sessions"), 2);
        EXPECT_EQ(stat(index, "drivers"), 1);
        EXPECT_EQ(stat(index, "vehicles"), 2);
        EXPECT_EQ(matches(index, query("plate", "PY 90501", 2024, 1, 3, 8, 10)), std::vector<Shown>{oldUse});
        EXPECT_EQ(matches(index, query("plate", "WGM 7101", 2024, 1, 6)), std::vector<Shown>{bothUse});
        EXPECT_EQ(matches(index, query("vin", vinOld)), std::vector<Shown>{oldUse});
        EXPECT_EQ(matches(index, query("vin", "wdb0000000000000", 2024, 1, 6, 8, 10)), std::vector<Shown>{bothUse});
        EXPECT_EQ(matches(index, query("name", "lena wrobel")), (std::vector<Shown>{oldUse, bothUse}));
    }
}

// A card downloaded by a tool that keeps the first generation alone, beside the full download
// of the same card: the use once, with the VIN the full download gives it, whichever comes first.
TEST(CardTrips, AFirstGenerationCopyOfAUseGivesWayToTheOneWithItsVin) {
    const std::int64_t start = kDay2024 + 5 * kDay + 6 * kHour;
    DriverCardSpec full;
    full.gen2 = true;
    full.identification.firstNames = "Lena";
    full.identification.surname = "Wrobel";
    full.vehicles = {use("WGM 7101", start, start + 9 * kHour, "WDB00000000000002")};
    DriverCardSpec firstOnly = full;
    firstOnly.gen2 = false;
    const Shown expected{"Lena Wrobel", "WGM 7101", "WDB00000000000002", start, start + 9 * kHour};
    for (const bool fullFirst : {true, false}) {
        SCOPED_TRACE(fullFirst ? "full download first" : "full download second");
        TempDir dir;
        DriverIndex index;
        index.scanPathsAfresh({dir.write("a.ddd", text(driverCardDownload(fullFirst ? full : firstOnly))).native(),
                               dir.write("b.ddd", text(driverCardDownload(fullFirst ? firstOnly : full))).native()},
                              {});
        EXPECT_EQ(matches(index, query("plate", "WGM 7101")), std::vector<Shown>{expected});
        EXPECT_EQ(matches(index, query("vin", "WDB00000000000002", 2024, 1, 6)), std::vector<Shown>{expected});
    }
}

// A second-generation card whose blocks record two days otherwise: the first block holds vehicle
// A 00:00-11:45, B 11:51-13:32 and A 13:40-23:59 (UTC), the second A all day. The first block's
// uses stand: each moment is answered by one use, A keeps the VIN the second block gives it,
// and the finder has as many uses as the card's vehicle list.
TEST(CardTrips, WhereTheBlocksRecordADayOtherwiseEachMomentIsOneUse) {
    const std::string vinA = "WDB11111111111111";
    const auto dayUses = [&](std::int64_t day, bool split) {
        const std::int64_t d = kDay2024 + day * kDay;
        if (!split) return std::vector<VehicleSpec>{use("A 1", d, d + kDay - 1, vinA)};
        return std::vector<VehicleSpec>{use("A 1", d, d + 11 * kHour + 45 * 60, vinA),
                                        use("B 2", d + 11 * kHour + 51 * 60, d + 13 * kHour + 32 * 60, ""),
                                        use("A 1", d + 13 * kHour + 40 * 60, d + kDay - 1, vinA)};
    };
    DriverCardSpec spec;
    spec.gen2 = true;
    spec.identification.firstNames = "Lena";
    spec.identification.surname = "Wrobel";
    spec.vehicles = dayUses(5, true);
    const std::vector<VehicleSpec> day7 = dayUses(6, true);
    spec.vehicles.insert(spec.vehicles.end(), day7.begin(), day7.end());
    spec.gen2Vehicles = dayUses(5, false);
    const std::vector<VehicleSpec> whole7 = dayUses(6, false);
    spec.gen2Vehicles->insert(spec.gen2Vehicles->end(), whole7.begin(), whole7.end());
    TempDir dir;
    DriverIndex index;
    index.scanPathsAfresh({dir.write("card.ddd", text(driverCardDownload(spec))).native()}, {});
    EXPECT_EQ(stat(index, "sessions"), 6);
    for (const int day : {6, 7}) {
        SCOPED_TRACE("day " + std::to_string(day));
        const std::int64_t d = kDay2024 + (day - 1) * kDay;
        const Shown morning{"Lena Wrobel", "A 1", vinA, d, d + 11 * kHour + 45 * 60};
        const Shown midday{"Lena Wrobel", "B 2", "", d + 11 * kHour + 51 * 60, d + 13 * kHour + 32 * 60};
        const Shown afternoon{"Lena Wrobel", "A 1", vinA, d + 13 * kHour + 40 * 60, d + kDay - 1};
        // Local hours (UTC + 1 h).
        EXPECT_EQ(matches(index, query("name", "wrobel", 2024, 1, day, 15, 16)), std::vector<Shown>{afternoon});
        EXPECT_EQ(matches(index, query("plate", "A 1", 2024, 1, day, 15, 16)), std::vector<Shown>{afternoon});
        EXPECT_EQ(matches(index, query("plate", "B 2", 2024, 1, day, 13, 14)), std::vector<Shown>{midday});
        EXPECT_EQ(matches(index, query("plate", "A 1", 2024, 1, day, 13, 14)), std::vector<Shown>{});
        EXPECT_EQ(matches(index, query("vin", vinA, 2024, 1, day, 2, 3)), std::vector<Shown>{morning});
    }
}

// A unit file that holds one vehicle's download followed by another's (two VINs, or two plates
// without a VIN) gives the finder nothing: not the second vehicle's drivers under the first's
// plate, and no second copy of the sessions beside the two downloads themselves.
TEST(CardTrips, AUnitFileOfTwoVehiclesGivesNothing) {
    const std::uint32_t first = static_cast<std::uint32_t>(kDay2024 + 6 * kHour);
    struct Pair {
        const char* what;
        std::string vinA;
        std::string vinB;
        bool gen2;
    };
    const Pair pairs[] = {
        {"two VINs, first generation", "WDB11111111111111", "WDB22222222222222", false},
        {"two VINs, second generation", "WDB11111111111111", "WDB22222222222222", true},
        {"two plates without a VIN", "", "", false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        const auto unit = [&](const std::string& vin, const std::string& plate, const std::string& driver,
                              const std::string& card) {
            VuSpec spec;
            spec.vin = vin;
            spec.plate = plate;
            spec.nation = 0x0D;
            spec.currentTime = first + 12 * kDay;
            for (std::uint32_t d = 0; d < 10; ++d) {
                VuDaySpec day;
                day.date = static_cast<std::uint32_t>(kDay2024 + d * kDay);
                day.cardIw = {insertion(driver, card, first + d * kDay, first + d * kDay + 8 * kHour)};
                spec.days.push_back(day);
            }
            return p.gen2 ? writeVuGen2(spec) : writeVuGen1(spec);
        };
        const Bytes a = unit(p.vinA, "B-AB 100", "Adler", "DF00000000011000");
        const Bytes b = unit(p.vinB, "M-XY 200", "Berg", "DF00000000022000");
        Bytes ab = a;
        ab.insert(ab.end(), b.begin(), b.end());
        TempDir dir;
        const std::string both = dir.write("both.ddd", text(ab)).native();

        DriverIndex alone;
        alone.scanPathsAfresh({both}, {});
        EXPECT_EQ(stat(alone, "files"), 1);
        EXPECT_EQ(stat(alone, "sessions"), 0);
        EXPECT_EQ(stat(alone, "drivers"), 0);
        EXPECT_TRUE(matches(alone, query("plate", "B-AB 100")).empty());

        DriverIndex beside;
        beside.scanPathsAfresh({dir.write("a.ddd", text(a)).native(), dir.write("b.ddd", text(b)).native(), both}, {});
        EXPECT_EQ(stat(beside, "sessions"), 20);
        EXPECT_EQ(stat(beside, "drivers"), 2);
        for (int d = 1; d <= 10; ++d) {
            const std::vector<Shown> shown = matches(beside, query("plate", "B-AB 100", 2024, 1, d));
            ASSERT_EQ(shown.size(), 1u) << "day " << d;
            EXPECT_EQ(shown[0].driver, "Anna Adler") << "day " << d;
        }
    }
}

// ---- the real downloads of the corpus ----

// The first 16 hex digits of a file's SHA-256, as the corpus's provenance names its files (the
// tests name no driver, card or vehicle of a real download).
std::string hashOf(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : ddd::sha256(bytes)) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out.substr(0, 16);
}

// The real download of the corpus with this hash; empty when the corpus does not hold it.
Bytes corpusDownload(const std::string& hash) {
    for (const auto& path : corpusFiles({".ddd", ".tgd"})) {
        Bytes bytes = ddd::readFileOrEmpty(path.string());
        if (hashOf(bytes) == hash) return bytes;
    }
    return {};
}

// A vehicle record of one generation of a real card, by its place in writing order.
const ddd::CardVehicleRecord& record(const ddd::DriverCardFile& card, bool gen2, std::size_t index) {
    return (gen2 ? card.gen2 : card.gen1)->vehiclesUsed->vehicles.at(index);
}

std::vector<std::pair<std::int64_t, std::int64_t>> spans(const std::vector<Shown>& shown) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Shown& s : shown) out.emplace_back(s.start, s.end);
    return out;
}

using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Real second-generation and first-generation cards downloaded while their driver was in the
// vehicle: the queries of the page, keyed by what the cards' own vehicle records hold, answer
// the spans those records give (written out here); the second-generation card's trips carry the
// VINs its second block records.
TEST(CardTripsCorpus, RealCardsAnswerWhatTheirVehicleRecordsHold) {
    if (!corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const Bytes gen2Bytes = corpusDownload("ce876b760d9e1a61");
    const Bytes gen1Bytes = corpusDownload("3fbbbf78f5006b33");
    ASSERT_FALSE(gen2Bytes.empty() || gen1Bytes.empty()) << "the corpus lacks its real cards";
    TempDir dir;
    {
        SCOPED_TRACE("second-generation card");
        const auto parsed = ddd::parseCardDownload(gen2Bytes);
        const ddd::DriverCardFile& card = std::get<ddd::DriverCardFile>(parsed);
        DriverIndex index;
        index.scanPathsAfresh({dir.write("gen2.ddd", text(gen2Bytes)).native()}, {});
        EXPECT_EQ(stat(index, "sessions"), 200);  // both blocks hold the same 200 records
        EXPECT_EQ(stat(index, "drivers"), 1);
        EXPECT_EQ(stat(index, "vehicles"), 2);
        // The newest record, still open: the card was read on 27.02.2026, its newest day.
        const ddd::CardVehicleRecord& newest = record(card, false, 199);
        ASSERT_EQ(newest.firstUse, 1772150400);
        const std::string plate = newest.registration.number;
        EXPECT_EQ(spans(matches(index, query("plate", plate, 2026, 2, 27, 4, 6))), (Spans{{1772150400, 0}}));
        EXPECT_EQ(spans(matches(index, query("plate", plate, 2026, 2, 27))),
                  (Spans{{1772064000, 1772150399}, {1772150400, 0}}));
        EXPECT_EQ(spans(matches(index, query("plate", plate, 2026, 2, 28, 4, 6))), Spans{});
        const std::string surname = card.gen1->identification->surname.text;
        EXPECT_EQ(spans(matches(index, query("name", surname, 2026, 2, 27, 4, 6))), (Spans{{1772150400, 0}}));
        // By VIN, which only the second block records: 49 uses of the newest vehicle, 151 of the
        // other.
        const std::string newestVin = record(card, true, 199).vin;
        const std::string otherVin = record(card, true, 0).vin;
        ASSERT_NE(newestVin, otherVin);
        EXPECT_EQ(matches(index, query("vin", newestVin)).size(), 49u);
        EXPECT_EQ(matches(index, query("vin", otherVin)).size(), 151u);
        const std::vector<Shown> byVin = matches(index, query("vin", newestVin, 2026, 2, 27, 4, 6));
        EXPECT_EQ(spans(byVin), (Spans{{1772150400, 0}}));
        ASSERT_EQ(byVin.size(), 1u);
        EXPECT_EQ(byVin[0].vin, newestVin);
    }
    {
        SCOPED_TRACE("first-generation card");
        const auto parsed = ddd::parseCardDownload(gen1Bytes);
        const ddd::DriverCardFile& card = std::get<ddd::DriverCardFile>(parsed);
        DriverIndex index;
        index.scanPathsAfresh({dir.write("gen1.ddd", text(gen1Bytes)).native()}, {});
        const ddd::CardVehicleRecord& newest = record(card, false, 199);
        ASSERT_EQ(newest.firstUse, 1682680468);  // 28.04.2023 13:14 local, no withdrawal
        EXPECT_EQ(spans(matches(index, query("plate", newest.registration.number, 2023, 4, 28, 14, 15))),
                  (Spans{{1682680468, 0}}));
        EXPECT_EQ(spans(matches(index, query("plate", newest.registration.number, 2023, 4, 29, 4, 6))), Spans{});
    }
}

// A real (anonymized) second-generation card whose second block records 200 uses its first
// block does not: all of them are trips, with their VINs, also when the first block lacks its
// vehicles or its identification.
TEST(CardTripsCorpus, UsesOnlyTheSecondBlockRecordsAreFound) {
    const auto sets = reassembledRecordSets();
    if (sets.size() < 4) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    struct Case {
        std::vector<std::uint16_t> gen1Without;
        double sessions;
    };
    const Case cases[] = {{{}, 400}, {{0x0505}, 200}, {{0x0520}, 400}, {{0x0505, 0x0520}, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gen1Without.size()) + " records left out of the first block");
        std::vector<CardRecord> records;
        for (const CardRecord& r : sets[3]) {
            const bool left = r.appendix < 2 && std::find(c.gen1Without.begin(), c.gen1Without.end(), r.fid) !=
                                                    c.gen1Without.end();
            if (!left) records.push_back(r);
        }
        TempDir dir;
        DriverIndex index;
        index.scanPathsAfresh({dir.write("set.ddd", text(writeCardDownload(records))).native()}, {});
        EXPECT_EQ(stat(index, "sessions"), c.sessions);
        EXPECT_EQ(stat(index, "drivers"), 1);
        EXPECT_EQ(matches(index, query("vin", "TESTVIN0000000006")).size(), 10u);
        const std::vector<Shown> day = matches(index, query("plate", "NNY-174", 2025, 9, 12, 8, 9));
        EXPECT_EQ(spans(day), (Spans{{1757653452, 1757676956}}));
        ASSERT_EQ(day.size(), 1u);
        EXPECT_EQ(day[0].vin, "TESTVIN0000000006");
    }
}

// Every real second-generation card of the corpus (downloads and record sets): the finder holds
// each of its vehicle uses once, as many as the card's uses of both blocks, and no two of them
// share a moment, also where the blocks record a day otherwise.
TEST(CardTripsCorpus, RealCardsHoldEachMomentInOneUse) {
    std::vector<std::pair<std::string, Bytes>> cards;
    for (const auto& path : corpusCardFiles({".ddd", ".tgd"})) cards.emplace_back(path.filename().string(), ddd::readFileOrEmpty(path.string()));
    int set = 0;
    for (const auto& records : reassembledRecordSets()) cards.emplace_back("record set " + std::to_string(set++), writeCardDownload(records));
    if (cards.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int secondGeneration = 0;
    for (const auto& [name, bytes] : cards) {
        SCOPED_TRACE(name);
        const auto parsed = ddd::parseCardDownload(bytes);
        const auto* card = std::get_if<ddd::DriverCardFile>(&parsed);
        ASSERT_NE(card, nullptr);
        if (!card->gen1 || !card->gen2) continue;
        ++secondGeneration;
        std::vector<std::pair<std::int64_t, std::int64_t>> uses;
        for (const ddd::CardVehicleRecord& r : ddd::cardVehicleRecords(*card)) {
            if (ddd::isEmptyCardTime(r.firstUse)) continue;
            uses.emplace_back(r.firstUse, ddd::isEmptyCardTime(r.lastUse) ? r.firstUse : r.lastUse);
        }
        std::sort(uses.begin(), uses.end());
        for (std::size_t i = 1; i < uses.size(); ++i) {
            EXPECT_LT(uses[i - 1].second, uses[i].first) << "uses " << i - 1 << " and " << i << " share a moment";
        }
        TempDir dir;
        DriverIndex index;
        index.scanPathsAfresh({dir.write("card.ddd", text(bytes)).native()}, {});
        EXPECT_EQ(stat(index, "sessions"), static_cast<double>(uses.size()));
    }
    EXPECT_EQ(secondGeneration, 8);
}

// The real cards whose newest vehicle record is still open (read while their driver was in the
// vehicle): on the office-clock day of their newest recorded activity the open record is named
// to its last hour, by plate and by driver; from the next day's first hour on, nothing of the
// card is named, whichever zone the office clock keeps. The days are read off each card's own
// records (its newest record's first use; the record sets' activity records are older).
TEST(CardTripsCorpus, NothingOfARealCardIsNamedAfterItsNewestActivityDay) {
    if (!corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    struct Card {
        std::string name;
        Bytes bytes;
        int year, month, day;  // the office-clock day of the newest recorded activity
    };
    std::vector<Card> cards = {{"second-generation download", corpusDownload("ce876b760d9e1a61"), 2026, 2, 27},
                               {"first-generation download", corpusDownload("3fbbbf78f5006b33"), 2023, 4, 28}};
    const auto sets = reassembledRecordSets();
    ASSERT_GE(sets.size(), 10u);
    const int setDays[][4] = {{5, 2026, 3, 10}, {6, 2026, 3, 11}, {7, 2026, 3, 12}, {8, 2026, 3, 13}, {9, 2026, 3, 13}};
    for (const auto& [set, year, month, day] : setDays) {
        cards.push_back({"record set " + std::to_string(set), writeCardDownload(sets[static_cast<std::size_t>(set)]), year,
                         month, day});
    }
    const std::pair<const char*, ddd::tz::Zone> offices[] = {
        {"UTC", {0, false}}, {"Lisbon", {0, true}}, {"Berlin", kBerlin}, {"Helsinki", {2, true}}};
    TempDir dir;
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty()) << "the corpus lacks the card";
        const auto parsed = ddd::parseCardDownload(c.bytes);
        const ddd::DriverCardFile& card = std::get<ddd::DriverCardFile>(parsed);
        const ddd::CardVehicleRecord& newest = (card.gen2 ? card.gen2 : card.gen1)->vehiclesUsed->vehicles.back();
        ASSERT_TRUE(ddd::isEmptyCardTime(newest.lastUse)) << "the newest record is open";
        const std::string plate = newest.registration.number;
        const std::string surname = card.gen2 ? card.gen2->identification->surname.text : card.gen1->identification->surname.text;
        DriverIndex index;
        index.scanPathsAfresh({dir.write(c.name + ".ddd", text(c.bytes)).native()}, {});
        const ddd::CivilDate next = ddd::civilFromDays(ddd::daysFromCivil(c.year, c.month, c.day) + 1);
        const int ny = next.year;
        const int nm = static_cast<int>(next.month);
        const int nd = static_cast<int>(next.day);
        for (const auto& office : offices) {
            SCOPED_TRACE(office.first);
            const ddd::tz::Zone zone = office.second;
            const auto newestOf = [&](const std::string& member, const std::string& value, int y, int m, int d, int h0,
                                      int h1) {
                std::vector<Shown> shown = matches(index, query(member, value, y, m, d, h0, h1), zone);
                std::erase_if(shown, [&](const Shown& s) { return s.start != newest.firstUse; });
                return shown.size();
            };
            EXPECT_EQ(newestOf("plate", plate, c.year, c.month, c.day, 23, 24), 1u);
            EXPECT_EQ(newestOf("name", surname, c.year, c.month, c.day, 23, 24), 1u);
            for (const auto& [h0, h1] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 3}, std::pair{0, 24}}) {
                EXPECT_EQ(spans(matches(index, query("plate", plate, ny, nm, nd, h0, h1), zone)), Spans{})
                    << h0 << "-" << h1;
                EXPECT_EQ(spans(matches(index, query("name", surname, ny, nm, nd, h0, h1), zone)), Spans{})
                    << h0 << "-" << h1;
            }
        }
    }
}

}  // namespace
