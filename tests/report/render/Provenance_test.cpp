#include "ddd/report/render/Provenance.h"

#include <gtest/gtest.h>

#include "ddd/report/timeline/CardMerge.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/CardWriter.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t day(std::int32_t year, std::uint32_t month, std::int64_t d) {
    return daysFromCivil(year, month, d) * kDay;
}

DailyActivityRecord provenanceRecord(std::int64_t dayStart, std::uint32_t distance = 100) {
    return DailyActivityRecord{dayStart, 7, true, distance, {0x0000, 0x1960, 0x1B20}};
}

CardApplicationData block(bool gen2, std::vector<DailyActivityRecord> days,
                          std::optional<std::int64_t> downloaded = std::nullopt) {
    CardApplicationData app;
    app.isGen2 = gen2;
    CardIdentification id;
    id.issuingNation = 0x0D;
    id.cardNumber.fill('1');
    app.identification = id;
    app.driverActivityData = DriverActivityData{std::move(days), 0, 0, 0};
    app.lastCardDownload = downloaded;
    return app;
}

TEST(Provenance, FingerprintWritesTheFiveFieldsBigEndian) {
    const std::string fp = dayRecordFingerprint(DailyActivityRecord{0x0102, 3, true, 4, {0xABCD}});
    ASSERT_EQ(fp.size(), 33u + 8u);
    EXPECT_EQ(fp.substr(0, 8), std::string("\0\0\0\0\0\0\x01\x02", 8));
    EXPECT_EQ(fp[15], 3);
    EXPECT_EQ(fp[16], 1);
    EXPECT_EQ(fp[24], 4);
    EXPECT_EQ(fp[32], 1);
    EXPECT_EQ(fp.substr(39), "\xAB\xCD");
    EXPECT_NE(fp, dayRecordFingerprint(DailyActivityRecord{0x0102, 3, false, 4, {0xABCD}}));
}

TEST(Provenance, DescribesEachDownloadAndTheFilesOfEachDay) {
    const std::int64_t d1 = day(2026, 3, 1), d2 = day(2026, 3, 2), d3 = day(2026, 3, 3);
    DriverCardFile a;  // both generations hold d1 identically; gen2's download time is unusable
    a.gen1 = block(false, {provenanceRecord(d1), provenanceRecord(d2)}, 1000);
    a.gen2 = block(true, {provenanceRecord(d1)}, 4294967295);
    DriverCardFile b;  // holds d2 identically and d3
    b.gen2 = block(true, {provenanceRecord(d2), provenanceRecord(d3)}, 2000);
    DriverCardFile empty;  // parsed, but without activity
    empty.gen1 = block(false, {});

    const std::vector<std::filesystem::path> paths{"/x/a.ddd", "/x/skipped.ddd", "/y/b.DDD",
                                                   "/z/empty.ddd", "/z/beyond.ddd"};
    const Provenance p = buildProvenance(paths, {&a, nullptr, &b, &empty}, "Name", "DF1", 0x0D, 2);
    EXPECT_EQ(p.driver, "Name");
    EXPECT_EQ(p.card, "DF1");
    EXPECT_EQ(p.nation, 0x0Du);
    ASSERT_EQ(p.files.size(), 3u);
    EXPECT_EQ(p.files[0], (ProvenanceFile{"a.ddd", 1000, d2, d1, 2, false, "/x"}));
    EXPECT_EQ(p.files[1], (ProvenanceFile{"b.DDD", 2000, d3, d2, 2, true, "/y"}));
    EXPECT_EQ(p.files[2], (ProvenanceFile{"empty.ddd", std::nullopt, 0, 0, 0, false, "/z"}));
    ASSERT_EQ(p.days.size(), 3u);
    EXPECT_EQ(p.days[0], (ProvenanceDay{d1, {0}, false}));
    EXPECT_EQ(p.days[1], (ProvenanceDay{d2, {0, 1}, false}));
    EXPECT_EQ(p.days[2], (ProvenanceDay{d3, {1}, false}));
}

TEST(Provenance, DifferingVersionsListOnlyTheFileWithTheMergedRecord) {
    const std::int64_t d1 = day(2026, 3, 1);
    DriverCardFile a;
    a.gen1 = block(false, {provenanceRecord(d1, 100)});
    DriverCardFile b;
    b.gen1 = block(false, {provenanceRecord(d1, 250)});
    const Provenance p = buildProvenance({"a.ddd", "b.ddd"}, {&a, &b}, "", "", 0);
    ASSERT_EQ(p.days.size(), 1u);
    ASSERT_EQ(p.days[0].fileIndices.size(), 1u);
    EXPECT_TRUE(p.days[0].hasAlternatives);
    EXPECT_FALSE(p.files[0].primary || p.files[1].primary);
}

// A download whose records do not all decode, which the analysis sets aside beside a whole one,
// is not listed as merged; alone it is described as before.
TEST(Provenance, ADamagedDownloadSetAsideIsNotListed) {
    const std::int64_t d1 = day(2026, 3, 1), d2 = day(2026, 3, 2);
    DriverCardFile whole;
    whole.gen1 = block(false, {provenanceRecord(d1)});
    DriverCardFile damaged;
    damaged.gen1 = block(false, {provenanceRecord(d2)});
    damaged.gen1->problems = {"Card_Download: truncated"};
    const Provenance p = buildProvenance({"whole.ddd", "damaged.ddd"}, {&whole, &damaged}, "", "", 0);
    ASSERT_EQ(p.files.size(), 1u);
    EXPECT_EQ(p.files[0].fileName, "whole.ddd");
    ASSERT_EQ(p.days.size(), 1u);
    EXPECT_EQ(p.days[0].dayUtc, d1);
    EXPECT_EQ(buildProvenance({"damaged.ddd"}, {&damaged}, "", "", 0).files.size(), 1u);
}

// Two versions of a day are another read only when two downloads of different content hold
// them: not the two generations of one download, not a copy found in a second folder.
TEST(Provenance, DifferingVersionsOfOneDownloadAreNoOtherRead) {
    const std::int64_t d1 = day(2026, 3, 1);
    DriverCardFile both;
    both.gen1 = block(false, {provenanceRecord(d1, 100)});
    both.gen2 = block(true, {provenanceRecord(d1, 250)});
    const Provenance p = buildProvenance({"/x/c.ddd"}, {&both}, "", "", 0);
    ASSERT_EQ(p.days.size(), 1u);
    EXPECT_FALSE(p.days[0].hasAlternatives);
}

// Who holds a day and whether another read differs, in every order of the downloads: 'L' the
// day told with one change more (the merge's choice wherever it is held), 'S' and 'T' told
// otherwise with as many changes; two letters, the two generations of one download.
TEST(Provenance, HoldersAndOtherReadsOfADayInEveryOrder) {
    const std::int64_t d1 = day(2026, 3, 1), d2 = day(2026, 3, 2);
    const auto version = [&](char v) {
        DailyActivityRecord r = provenanceRecord(d1, v == 'T' ? 250 : 100);
        if (v == 'L') r.changes.push_back(0x1C00);
        return r;
    };
    const auto download = [&](const std::string& told) {
        DriverCardFile f;
        f.gen1 = block(false, {version(told[0]), provenanceRecord(d2)});
        if (told.size() > 1) f.gen2 = block(true, {version(told[1])});
        return f;
    };
    const struct {
        std::vector<std::string> downloads;
        bool otherRead;
    } cases[] = {
        {{"L", "L"}, false},
        {{"S", "L"}, true},
        {{"L", "S", "L"}, true},
        {{"SL", "SL"}, false},
        {{"SL", "LS"}, false},
        {{"SL", "L"}, true},
        {{"SL", "SL", "TL"}, true},
        {{"SL"}, false},
    };
    for (const auto& c : cases) {
        std::vector<DriverCardFile> files;
        for (const std::string& told : c.downloads) files.push_back(download(told));
        std::vector<std::size_t> order(files.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        do {
            std::vector<const DriverCardFile*> handed;
            std::vector<std::filesystem::path> paths;
            std::vector<std::uint64_t> holdingL;
            for (std::size_t k = 0; k < order.size(); ++k) {
                handed.push_back(&files[order[k]]);
                paths.emplace_back("/f/" + std::to_string(k) + ".ddd");
                if (c.downloads[order[k]].find('L') != std::string::npos) holdingL.push_back(k);
            }
            const Provenance p = buildProvenance(paths, handed, "", "", 0);
            const std::string name = c.downloads.front() + " of " + std::to_string(c.downloads.size());
            // Handed the days as the analysis merged them, in another order, the record is the
            // same: a caller that holds them need not have them merged again.
            std::vector<const DriverCardFile*> reversed(handed.rbegin(), handed.rend());
            EXPECT_EQ(buildProvenance(paths, handed, "", "", 0, mergeCardDays(reversed)), p) << name;
            ASSERT_EQ(p.days.size(), 2u) << name;
            EXPECT_EQ(p.days[0], (ProvenanceDay{d1, holdingL, c.otherRead})) << name;
            std::vector<std::uint64_t> all(files.size());
            for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
            EXPECT_EQ(p.days[1], (ProvenanceDay{d2, all, false})) << name;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(Provenance, SameBytesInTwoFoldersAreACopy) {
    testing::DriverCardSpec spec;
    const testing::Bytes original = testing::driverCardDownload(spec);
    const testing::Bytes copied = original;
    spec.days = testing::sampleDays(testing::kDay2024, 8);
    spec.lastDownload += 86400;
    const testing::Bytes later = testing::driverCardDownload(spec);
    const DriverCardFile a = std::get<DriverCardFile>(parseCardDownload(original));
    const DriverCardFile b = std::get<DriverCardFile>(parseCardDownload(copied));
    const DriverCardFile c = std::get<DriverCardFile>(parseCardDownload(later));
    const Provenance p =
        buildProvenance({"/home/a/C.ddd", "/home/a/C2.ddd", "/media/usb/C.ddd"}, {&a, &c, &b}, "", "", 0);
    ASSERT_EQ(p.files.size(), 3u);
    EXPECT_EQ(p.files[0].copyOf, std::nullopt);
    EXPECT_EQ(p.files[1].copyOf, std::nullopt);  // the same card read a day later
    EXPECT_EQ(p.files[2].copyOf, std::optional<std::uint64_t>(0));
    EXPECT_EQ(p.files[2].folder, "/media/usb");
    for (const ProvenanceDay& d : p.days) EXPECT_FALSE(d.hasAlternatives) << d.dayUtc;
}

// Whatever the order, each copy names the earliest file of its content that is no copy: the same
// download handed again or another read of the same bytes; a day lists every file holding it.
TEST(Provenance, EachCopyNamesTheEarliestFileOfItsContent) {
    testing::DriverCardSpec spec;
    const testing::Bytes first = testing::driverCardDownload(spec);
    spec.days = testing::sampleDays(testing::kDay2024, 8);
    spec.lastDownload += 86400;
    const testing::Bytes second = testing::driverCardDownload(spec);
    const DriverCardFile a = std::get<DriverCardFile>(parseCardDownload(first));
    const DriverCardFile a2 = std::get<DriverCardFile>(parseCardDownload(first));
    const DriverCardFile b = std::get<DriverCardFile>(parseCardDownload(second));
    const DriverCardFile b2 = std::get<DriverCardFile>(parseCardDownload(second));
    using Copy = std::optional<std::uint64_t>;
    const struct {
        std::vector<const DriverCardFile*> downloads;
        std::vector<Copy> copyOf;
    } cases[] = {
        {{&a, &b, &a, &b2, &a2, &b}, {{}, {}, 0, 1, 0, 1}},
        {{&b2, &a2, &a, &b, &b2}, {{}, {}, 1, 0, 0}},
        {{&a2, &a2, &a}, {{}, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::filesystem::path> paths;
        for (std::size_t i = 0; i < c.downloads.size(); ++i) paths.emplace_back("/f" + std::to_string(i) + "/C.ddd");
        const Provenance p = buildProvenance(paths, c.downloads, "", "", 0);
        ASSERT_EQ(p.files.size(), c.copyOf.size());
        for (std::size_t i = 0; i < c.copyOf.size(); ++i) EXPECT_EQ(p.files[i].copyOf, c.copyOf[i]) << i;
        for (const ProvenanceDay& d : p.days) {
            EXPECT_FALSE(d.hasAlternatives) << d.dayUtc;
            EXPECT_TRUE(std::is_sorted(d.fileIndices.begin(), d.fileIndices.end()));
            // A day both downloads hold lists every file; one only the later holds, its files.
            std::size_t holding = 0;
            for (std::size_t i = 0; i < c.downloads.size(); ++i) {
                const DriverCardFile* file = c.downloads[i];
                const bool later = file == &b || file == &b2;
                const bool inFirst = std::any_of(a.gen1->driverActivityData->days.begin(),
                                                 a.gen1->driverActivityData->days.end(),
                                                 [&](const DailyActivityRecord& r) { return r.dayStart == d.dayUtc; });
                if (later || inFirst) ++holding;
            }
            EXPECT_EQ(d.fileIndices.size(), holding) << d.dayUtc;
        }
    }
}

TEST(Provenance, NothingToDescribe) {
    EXPECT_EQ(buildProvenance({}, {}, "d", "c", 1), (Provenance{"d", "c", 1, {}, {}}));
    const Provenance p = buildProvenance({"a", "b"}, {nullptr, nullptr}, "", "", 0);
    EXPECT_TRUE(p.files.empty());
    EXPECT_TRUE(p.days.empty());
}

}  // namespace
}  // namespace ddd::report
