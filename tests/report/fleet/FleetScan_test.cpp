/*
 * Checks how folders of driver card and vehicle unit downloads become per-card and per-unit
 * results, and how those feed the deadline and retention reports. The tests write synthetic
 * downloads into a temporary folder, scan them with or without an archive, and compare merged
 * times, file counts, named paths and JSON. Tests with an archive repeat the scan on the same
 * store, some using the running count of card files read to tell a stored answer from a fresh
 * read. The last test does this over a folder of real downloads and is skipped when none is
 * configured.
 */
#include "ddd/report/fleet/FleetScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/report/fleet/Deadlines.h"
#include "ddd/report/fleet/Retention.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"
#include "tests/support/Settled.h"

namespace ddd::report {
namespace {

using testing::Bytes;
using testing::kDay2024;

// Copies the bytes by range, so zero bytes inside a download survive; a conversion from a C string
// would stop at the first one.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Assembles a small card download from an application identification record, an identification
// record and, if a time is given, a last-download record. Passing 0 as lastDownload leaves that
// third record out altogether, so the card stores no time at all rather than the time zero.
std::string cardFile(const std::string& number, std::uint8_t nation, std::int64_t lastDownload,
                     const std::string& surname = "Muster") {
    testing::IdentificationSpec spec;
    spec.cardNumber = number;
    spec.nation = nation;
    spec.surname = surname;
    std::vector<testing::CardRecord> records = {
        {0x0501, 0, testing::applicationIdentificationValue(false)},
        {0x0520, 0, testing::identificationValue(spec)}};
    if (lastDownload != 0) records.push_back({0x050E, 0, testing::cardDownloadValue(lastDownload)});
    return text(testing::writeCardDownload(records));
}

// Writes a first-generation unit download. Both times are unsigned 32-bit seconds, unlike the
// signed 64-bit times of the card helper, which is why several callers cast kDay2024.
std::string unitFile(const std::string& vin, const std::string& plate, std::uint32_t current,
                     std::uint32_t last) {
    testing::VuSpec spec;
    spec.vin = vin;
    spec.plate = plate;
    spec.currentTime = current;
    spec.lastDownloadTime = last;
    return text(testing::writeVuGen1(spec));
}

// The numbers ending in 00 and 11 under nation 0x0D are expected to become one card, while the
// same number under nation 0x0E stays a second one. The number alone is therefore not the key, and
// neither is its full text.
TEST(FleetScan, CardsMergeByIdentityAndCountForeignFiles) {
    testing::TempDir dir;
    dir.write("first/a1.ddd", cardFile("DF00000123456700", 0x0D, kDay2024, "First"));
    dir.write("cards/a2.ddd", cardFile("DF00000123456711", 0x0D, kDay2024 + 500, "Second"));
    dir.write("cards/b.ddd", cardFile("DF00000123456700", 0x0E, 0));
    dir.write("cards/unit.ddd", unitFile("VIN1", "B X 1", kDay2024, 0));
    // The folder order matters to the surname check below: a1.ddd lies in the folder listed first.
    // The unit file in the second folder is the one unreadable file, because this scan accepts
    // card downloads only.
    const FleetCardScan scan = scanFleetCards({(dir.path() / "first").string(), "", (dir.path() / "cards").string()}, nullptr);
    EXPECT_EQ(scan.filesScanned, 4u);
    EXPECT_EQ(scan.filesUnreadable, 1u);
    ASSERT_EQ(scan.cards.size(), 2u);
    const FleetCard& first = scan.cards.begin()->second;
    // The two fields merge by different rules. The time is the later one, kDay2024 + 500 from
    // a2.ddd, while the surname stays that of a1.ddd, although a2.ddd is the newer download.
    EXPECT_EQ(first.lastDownload, kDay2024 + 500);
    EXPECT_EQ(first.surname, "First");
    // The second entry is the card of nation 0x0E, written without a last-download record: its
    // time has to be absent, not 0.
    EXPECT_FALSE(std::next(scan.cards.begin())->second.lastDownload);
    EXPECT_FALSE(scan.incomplete);
}

TEST(FleetScan, SecondScanAnswersFromTheArchive) {
    testing::TempDir dir;
    const auto folder = dir.path() / "cards";
    dir.write("cards/a.ddd", cardFile("DF00000123456700", 0x0D, kDay2024));
    dir.write("cards/b.ddd", cardFile("DF00000999999900", 0x0D, kDay2024));
    dir.write("cards/junk.ddd", "not a card");
    archive::FileArchive store(dir.path() / "archive");
    store.registerStandardPoolUses();
    // The counter keeps running across scans and is not reset here, so the test takes a starting
    // value and compares differences. That keeps the result independent of tests that ran earlier
    // in the same process.
    const std::uint64_t before = fleetCardFilesRead();
    // This has to come before the first scan, since that scan fills the archive the later counts
    // depend on. A folder that does not settle ends the test here instead of giving misleading
    // read counts.
    ASSERT_TRUE(testing::waitUntilSettled(folder));
    const FleetCardScan first = scanFleetCards({folder.string()}, &store);
    EXPECT_EQ(fleetCardFilesRead() - before, 3u);
    const FleetCardScan second = scanFleetCards({folder.string()}, &store);
    // Still 3 after the second scan, so the archive also answered for junk.ddd: a file that is no
    // card is remembered as such and still counted as unreadable, without being opened again.
    EXPECT_EQ(fleetCardFilesRead() - before, 3u);
    EXPECT_EQ(second.cards.size(), 2u);
    EXPECT_EQ(second.filesUnreadable, 1u);

    // Moving the modification time by five seconds, with content and size unchanged, is enough to
    // make the stored entry stale. Only this file is read again, so the count goes from 3 to 4.
    const auto touched = folder / "a.ddd";
    std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) +
                                                  std::chrono::seconds(5));
    scanFleetCards({folder.string()}, &store);
    EXPECT_EQ(fleetCardFilesRead() - before, 4u);

    // Writes one byte and then grows the file to 200 << 20 = 209,715,200 bytes, which avoids
    // building that much content in memory. The file joins junk.ddd as the second unreadable one,
    // and the two cards stay as they were.
    std::filesystem::resize_file(dir.write("cards/huge.ddd", "x"), 200ull << 20);
    const FleetCardScan big = scanFleetCards({folder.string()}, &store);
    EXPECT_EQ(big.filesUnreadable, 2u);
    EXPECT_EQ(big.cards.size(), 2u);
}

// Eight files give three units. Files a and b merge under VIN1, g and h under VIN9, and c is found
// by its plate. Files d, e and f yield no unit and make up the one skipped and the two unreadable
// files.
TEST(FleetScan, UnitsByVinElsePlate) {
    testing::TempDir dir;
    dir.write("vu/a.ddd", unitFile("VIN1", "B X 1", kDay2024, kDay2024 - 10));
    // This file has the later current time but no usable last download: 0xFFFFFFFF would be the
    // largest value if it were compared as a time, yet the merged unit must keep kDay2024 - 10
    // from a.ddd.
    dir.write("vu/b.ddd", unitFile("VIN1", "", kDay2024 + 100, 0xFFFFFFFF));
    dir.write("vu/c.ddd", unitFile("", "P 2", kDay2024, 0));
    dir.write("vu/d.ddd", unitFile("", "P 3", 0, 0));
    dir.write("vu/e.ddd", unitFile("", "", kDay2024, 0));
    dir.write("vu/f.ddd", "");
    // A unit whose newest download another tool named: found, and its download counts.
    dir.write("vu/g.v1b", unitFile("VIN9", "", kDay2024, kDay2024 - 5));
    // An older download of the same unit, whose time must lose: kDay2024 - 5 from g.v1b is later
    // than kDay2024 - 60 from here.
    dir.write("vu/h.ddd", unitFile("VIN9", "", kDay2024 - 50, kDay2024 - 60));
    const FleetUnitScan scan = scanFleetUnits({(dir.path() / "vu").string(), ""});
    EXPECT_EQ(scan.filesScanned, 8u);
    EXPECT_EQ(scan.filesSkipped, 1u);
    EXPECT_EQ(scan.filesUnreadable, 2u);
    ASSERT_EQ(scan.units.size(), 3u);
    EXPECT_EQ(scan.units.at("VIN9").lastDownload, kDay2024 - 5);
    const FleetUnit& vin = scan.units.at("VIN1");
    // The merged unit takes its parts from different files: the current time from b.ddd, the last
    // download and the plate from a.ddd.
    EXPECT_EQ(vin.currentTime, kDay2024 + 100);
    EXPECT_EQ(vin.lastDownload, kDay2024 - 10);
    EXPECT_EQ(vin.plate, "B X 1");
    EXPECT_EQ(scan.units.at("P 2").vin, "");

    // A folder that does not exist is reported through the result, as incomplete with one
    // unreadable root, and does not throw. A caller can thus tell it from a folder that holds no
    // downloads.
    const FleetUnitScan missing = scanFleetUnits({(dir.path() / "none").string()});
    EXPECT_TRUE(missing.incomplete);
    EXPECT_EQ(missing.rootsUnreadable, 1u);
}

// A driver card's download lying in a folder of unit downloads is read and names no vehicle: it
// counts as skipped, never as unreadable, and the overview does not list it among the files it
// could not read. Bytes that are no download stay unreadable.
TEST(FleetScan, ACardDownloadAmongUnitDownloadsIsSkipped) {
    testing::TempDir dir;
    dir.write("vu/unit.ddd", unitFile("VIN1", "B X 1", static_cast<std::uint32_t>(kDay2024), 0));
    dir.write("vu/card.ddd", cardFile("DF00000123456700", 0x0D, kDay2024));
    dir.write("vu/whole card.ddd", text(testing::driverCardDownload(testing::DriverCardSpec{})));
    dir.write("vu/junk.ddd", "not a download");
    // The four files divide without overlap: one gives the unit, the two card downloads are
    // skipped and junk.ddd is unreadable.
    const FleetUnitScan scan = scanFleetUnits({(dir.path() / "vu").string()});
    EXPECT_EQ(scan.filesScanned, 4u);
    EXPECT_EQ(scan.filesSkipped, 2u);
    EXPECT_EQ(scan.filesUnreadable, 1u);
    EXPECT_EQ(scan.units.size(), 1u);

    const DeadlineReport report =
        buildDeadlineReport({}, {(dir.path() / "vu").string()}, RuleSet::eu, kDay2024 + 86400, nullptr);
    EXPECT_EQ(report.scan.vuFilesSkipped, 2u);
    EXPECT_EQ(report.scan.vuFilesUnreadable, 1u);
    // The report names files by their resolved path, so the expected path is resolved as well.
    // Otherwise the comparison would fail wherever the temporary folder is reached through a link.
    const std::string folder = std::filesystem::canonical(dir.path() / "vu").string();
    EXPECT_EQ(report.scan.unreadableFiles, (std::vector<std::string>{folder + "/junk.ddd"}));
    const std::string json = deadlineJson(report);
    EXPECT_NE(json.find("\"vuFilesSkipped\":2"), std::string::npos) << json;
    // One search covers both card files, because "whole card.ddd" also ends in "card.ddd".
    EXPECT_EQ(json.find("card.ddd"), std::string::npos) << json;
}

// With 30 days gone since kDay2024, the card is past its 28 days and overdue. The unit has 60 days
// left, which is 90 - 30, counted from the current time in its file, as the last-download field
// there is 0.
TEST(FleetScan, DeadlineReportOverBothScans) {
    testing::TempDir dir;
    const std::int64_t now = kDay2024 + 30 * 86400;
    dir.write("cards/a.ddd", cardFile("DF00000123456700", 0x0D, kDay2024));
    dir.write("vu/a.ddd", unitFile("VIN1", "B X 1", static_cast<std::uint32_t>(kDay2024), 0));
    const DeadlineReport report =
        buildDeadlineReport({(dir.path() / "cards").string()}, {(dir.path() / "vu").string()},
                            RuleSet::eu, now, nullptr);
    ASSERT_EQ(report.drivers.size(), 1u);
    EXPECT_EQ(report.drivers[0].status, DeadlineStatus::overdue);
    EXPECT_EQ(report.drivers[0].name, "Max Muster");
    ASSERT_EQ(report.units.size(), 1u);
    EXPECT_EQ(report.units[0].identifier, "VIN1");
    EXPECT_EQ(report.units[0].name, "B X 1");
    EXPECT_EQ(report.units[0].daysRemaining, 60);
    EXPECT_EQ(report.scan.cardFilesScanned, 1u);
    EXPECT_EQ(report.scan.vuFilesScanned, 1u);
}

// A card whose own last-download time lags behind what the office holds: read elsewhere on
// 27.02.2026 (the time it stores), and in the office on 11.03.2026 by a reader that left that
// time as it was. Its activity runs to 14:30 UTC that day.
constexpr std::int64_t kStoredTime = 1772183700;  // 27.02.2026 09:15 UTC
// Midnight UTC of that day, which the change times of the activity record are added to in minutes.
constexpr std::int64_t kNewestDay = 1773187200;   // 11.03.2026
// 14:30 is minute 870, or 52,200 seconds, which gives 1773239400. It must stay equal to the last
// change word in laggingCard, or the expectations below no longer describe the file.
constexpr std::int64_t kNewestChange = kNewestDay + (14 * 60 + 30) * 60;

// Builds the same card in two states, before and after the office download. Number, surname and
// stored time are equal in both, so the additional activity day is the only thing that shows which
// is newer.
testing::DriverCardSpec laggingCard(bool heldInOffice) {
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = "DF00000123456700";
    spec.identification.surname = "Lagging";
    spec.lastDownload = kStoredTime;
    // Taking off seven days and the 9 hours 15 minutes of the stored time gives midnight on
    // 20.02.2026. Seven days from there end on 26.02.2026, so without the office day no activity
    // is later than the stored time.
    spec.days = testing::sampleDays(kStoredTime - 7 * 86400 - 9 * 3600 - 15 * 60, 7);
    if (heldInOffice) {
        spec.days.push_back(
            testing::DaySpec{kNewestDay,
                             0x0008,
                             120,
                             {testing::changeWord(0, 0), testing::changeWord(7 * 60, 3),
                              testing::changeWord(14 * 60 + 30, 0)}});
    }
    return spec;
}

void writeLaggingCards(testing::TempDir& dir) {
    dir.write("cards/older.ddd", text(testing::driverCardDownload(laggingCard(false))));
    dir.write("cards/office.ddd", text(testing::driverCardDownload(laggingCard(true))));
}

TEST(FleetScan, LastDownloadIsTheNewestActivityWhenTheCardStoresAnOlderTime) {
    testing::TempDir dir;
    writeLaggingCards(dir);
    const std::string cards = (dir.path() / "cards").string();
    // Chosen to lie between the two possible deadlines, so that the status itself shows which time
    // was used: overdue if counted from the stored time, ok if counted from the newest activity.
    const std::int64_t now = kNewestDay + 20 * 86400;  // 31.03.2026

    const FleetCardScan scan = scanFleetCards({cards}, nullptr);
    ASSERT_EQ(scan.cards.size(), 1u);
    EXPECT_EQ(scan.cards.begin()->second.lastDownload, kNewestChange);

    // Counted from the stored time the deadline (27.03.2026) has passed; from the office's
    // download it is 08.04.2026.
    const DeadlineReport deadlines = buildDeadlineReport({cards}, {}, RuleSet::eu, now, nullptr);
    ASSERT_EQ(deadlines.drivers.size(), 1u);
    const FleetDeadline& due = deadlines.drivers[0];
    EXPECT_EQ(due.lastDownload, kNewestChange);
    EXPECT_EQ(due.due, kNewestChange + 28 * 86400);
    EXPECT_EQ(due.status, DeadlineStatus::ok);
    // From 31.03.2026 00:00 to 08.04.2026 14:30 are 8 days and 14.5 hours, reported as 8.
    EXPECT_EQ(due.daysRemaining, 8);
    const std::string deadlineText = deadlineJson(deadlines);
    EXPECT_NE(deadlineText.find("\"lastUtc\":" + std::to_string(kNewestChange)), std::string::npos);
    EXPECT_NE(deadlineText.find("\"last\":\"11.03.2026\""), std::string::npos) << deadlineText;

    // Kept until 11.03.2027, not 27.02.2027.
    const RetentionReport kept = buildRetentionReport({cards}, {}, 12, now, nullptr);
    ASSERT_EQ(kept.drivers.size(), 1u);
    EXPECT_EQ(kept.drivers[0].lastDownload, kNewestChange);
    EXPECT_EQ(kept.drivers[0].keepUntil, addMonths(kNewestChange, 12));
    EXPECT_NE(retentionJson(kept).find("\"keepUntil\":\"11.03.2027\""), std::string::npos)
        << retentionJson(kept);
}

// The archive answers the same, and an entry written before it kept the newest activity is not
// answered from: its file is read again.
TEST(FleetScan, ArchiveKeepsTheNewestActivityAndRereadsOlderEntries) {
    testing::TempDir dir;
    writeLaggingCards(dir);
    const auto folder = dir.path() / "cards";
    archive::FileArchive store(dir.path() / "archive");
    store.registerStandardPoolUses();
    ASSERT_TRUE(testing::waitUntilSettled(folder));
    const std::uint64_t before = fleetCardFilesRead();
    // The first scan reads both files and stores their facts, the second adds no read. The count
    // of 2 below therefore covers both scans and shows that the newest activity came out of the
    // archive.
    scanFleetCards({folder.string()}, &store);
    const FleetCardScan stored = scanFleetCards({folder.string()}, &store);
    EXPECT_EQ(fleetCardFilesRead() - before, 2u);
    ASSERT_EQ(stored.cards.size(), 1u);
    EXPECT_EQ(stored.cards.begin()->second.lastDownload, kNewestChange);

    const auto office = folder / "office.ddd";
    const auto section = store.open("fleetcard", archive::kFleetCardSchema);
    // Stores the older form under the file's real path and present state, so that neither gives a
    // reason to read the file again. Only the shape of the payload can cause the reread this test
    // expects.
    section->build(archive::pathToUtf8(office), *archive::statFile(office),
                   [&](archive::Section::Pools& pools) {
                       const Bytes bytes = testing::driverCardDownload(laggingCard(true));
                       FleetCardFacts facts = readFleetCardFacts(bytes.data(), bytes.size());
                       // The value is cleared before encoding so that the payload carries no
                       // activity time, and dropping its last byte then leaves the older form.
                       facts.newestActivity.reset();
                       archive::Section::Payload payload =
                           archive::encodeFleetCardFacts(facts, pools);
                       payload.bytes.pop_back();  // the form without the newest activity
                       return payload;
                   });
    const FleetCardScan reread = scanFleetCards({folder.string()}, &store);
    // One read more than before: office.ddd is read again, while older.ddd is still answered from
    // its intact entry.
    EXPECT_EQ(fleetCardFilesRead() - before, 3u);
    EXPECT_EQ(reread.cards.begin()->second.lastDownload, kNewestChange);
}

// One folder chosen as the card and as the unit folder, reached also through a link: both scans
// walk its files, and each file counts once, as what the scan that could use it made of it.
TEST(FleetScan, AFolderOfBothKindsCountsEachFileOnce) {
    testing::TempDir dir;
    dir.write("both/card.ddd", cardFile("DF00000123456700", 0x0D, kDay2024));
    dir.write("both/unit.ddd", unitFile("VIN1", "B X 1", static_cast<std::uint32_t>(kDay2024), 0));
    // A unit download that can be read but identifies no vehicle. The card scan cannot use it and
    // the unit scan skips it, so it has to end up as the single skipped file and not among the
    // unreadable ones.
    dir.write("both/nameless.ddd", unitFile("", "", 0, 0));
    dir.write("both/junk.ddd", "not a download");
    dir.write("both/sub/empty.ddd", "");
    std::filesystem::create_directories(dir.path() / "both/locked");
    std::filesystem::create_directory_symlink(dir.path() / "both", dir.path() / "link");
    walk::testing::Faults faults;
    // Simulates a folder that cannot be listed, without depending on file permissions: a nonzero
    // result makes the listing fail for "locked", and 0 lets other folders through.
    faults.listFolder = [](const std::filesystem::path& folder) -> std::uint32_t {
        return folder.filename() == "locked" ? 5 : 0;
    };
    // The fault holds for the lifetime of this object, so it must be created before the report is
    // built and stay in scope until that is done.
    const walk::testing::ScopedFaults denied(std::move(faults));
    const DeadlineReport report = buildDeadlineReport({(dir.path() / "both").string()},
                                                      {(dir.path() / "link").string()}, RuleSet::eu,
                                                      kDay2024 + 86400, nullptr);
    EXPECT_EQ(report.drivers.size(), 1u);
    EXPECT_EQ(report.units.size(), 1u);
    const FleetScanTotals& t = report.scan;
    // The sums are checked rather than the single counts, since what matters is that junk.ddd and
    // empty.ddd count once in total, whichever scan they are put down to. The same goes for the
    // locked folder below.
    EXPECT_EQ(t.cardFilesUnreadable + t.vuFilesUnreadable, 2u);
    EXPECT_EQ(t.vuFilesSkipped, 1u);
    EXPECT_EQ(t.cardFoldersUnreadable + t.vuFoldersUnreadable, 1u);
    const std::string folder = std::filesystem::canonical(dir.path() / "both").string();
    std::vector<std::string> named = t.unreadableFiles;
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{folder + "/junk.ddd", folder + "/sub/empty.ddd"}));
    // The files were also reached through the link, yet the JSON names them under the resolved
    // folder.
    EXPECT_NE(deadlineJson(report).find("\"unreadableFiles\":[\"" + folder), std::string::npos);
}

// A card file of two downloads, one followed by bytes of no record and a unit file of two
// vehicles give no card, no vehicle and no last-download time, and are named with their reason,
// not as unreadable: the card files in the card and in the unit folder alike, and from the
// archive too.
TEST(FleetScan, FilesOfMoreThanOneDownloadAreSetAsideWithTheirReason) {
    testing::TempDir dir;
    testing::DriverCardSpec first;
    first.identification.surname = "Erster";
    first.identification.cardNumber = "DF00000111111111";
    first.lastDownload = kDay2024;
    // A different card with a time 40 days later. If either half of the joined file were used, a
    // driver row would appear and the check for no drivers would fail.
    testing::DriverCardSpec second = first;
    second.gen2 = true;
    second.identification.surname = "Zweiter";
    second.identification.cardNumber = "DF00000222222222";
    second.lastDownload = kDay2024 + 40 * 86400;
    const Bytes one = testing::driverCardDownload(first);
    const Bytes other = testing::driverCardDownload(second);
    testing::VuSpec a;
    a.vin = "WDB11111111111111";
    a.plate = "B-AB 100";
    a.currentTime = static_cast<std::uint32_t>(kDay2024);
    testing::VuSpec b = a;
    b.vin = "WDB22222222222222";
    b.plate = "M-XY 200";
    const Bytes twoUnits = testing::concat({testing::writeVuGen1(a), testing::writeVuGen1(b)});
    for (const char* folder : {"cards", "vu"}) {
        dir.write(std::string(folder) + "/two.ddd", text(testing::concat({one, other})));
        // A complete download followed by 512 zero bytes. The download in front would be readable
        // by itself, but the file is set aside for what follows it.
        dir.write(std::string(folder) + "/padded.ddd", text(testing::concat({other, Bytes(512, 0)})));
        dir.write(std::string(folder) + "/junk.ddd", "not a download");
    }
    dir.write("vu/units.ddd", text(twoUnits));
    archive::FileArchive store(dir.path() / "archive");
    store.registerStandardPoolUses();
    // Both passes share one store: the first fills it and the second has to give the same counts,
    // reasons and paths from what was stored.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "from the archive");
        const std::string cards = (dir.path() / "cards").string();
        const std::string units = (dir.path() / "vu").string();
        const DeadlineReport report = buildDeadlineReport({cards}, {units}, RuleSet::eu, kDay2024 + 86400, &store);
        EXPECT_TRUE(report.drivers.empty());
        EXPECT_TRUE(report.units.empty());
        const FleetScanTotals& t = report.scan;
        // The card folder has two.ddd and padded.ddd, the unit folder has these and units.ddd. The
        // junk.ddd in each is counted separately, as unreadable.
        EXPECT_EQ(t.cardFilesSetAside, 2u);
        EXPECT_EQ(t.vuFilesSetAside, 3u);
        EXPECT_EQ(t.cardFilesUnreadable, 1u);
        EXPECT_EQ(t.vuFilesUnreadable, 1u);
        const std::string c = std::filesystem::canonical(cards).string();
        const std::string v = std::filesystem::canonical(units).string();
        std::vector<std::string> unreadable = t.unreadableFiles;
        std::sort(unreadable.begin(), unreadable.end());
        EXPECT_EQ(unreadable, (std::vector<std::string>{c + "/junk.ddd", v + "/junk.ddd"}));
        std::vector<std::string> named;
        // Joining reason and path keeps the two together through the sort, which groups by reason
        // first and then puts "cards" before "vu".
        for (const FleetSetAsideFile& file : t.setAsideFiles) named.push_back(file.reason + " " + file.path);
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{"multiple " + c + "/two.ddd", "multiple " + v + "/two.ddd", "multiple " + v + "/units.ddd",
                                                   "trailing " + c + "/padded.ddd", "trailing " + v + "/padded.ddd"}));
        const std::string json = deadlineJson(report);
        EXPECT_NE(json.find("\"cardFilesSetAside\":2"), std::string::npos) << json;
        EXPECT_NE(json.find("{\"path\":\"" + c + "/padded.ddd\",\"reason\":\"trailing\"}"), std::string::npos) << json;
    }
}


// A changed download beside genuine ones of its card or unit is set aside and named with its
// verdict, as the view sets it aside: the card's and the unit's rows are those of the genuine
// downloads alone, in the deadline and the retention overview, read and from the archive. A
// changed download alone speaks for its card or unit, under its own verdict in the view.
TEST(FleetScan, AChangedDownloadBesideGenuineOnesIsSetAsideAndNamed) {
    testing::TempDir dir;
    testing::DriverCardSpec older;
    older.gen1 = false;  // the test hierarchy shows a change of a second-generation record
    older.gen2 = true;
    older.days = testing::sampleDays(kDay2024, 7);
    older.lastDownload = kDay2024 + 8 * 86400;
    // Copied from older, so it has the same card number and competes with it. Its later time, day
    // 21 against day 8, would win the merge if the file were not set aside.
    testing::DriverCardSpec newer = older;
    newer.days = testing::sampleDays(kDay2024, 20);
    newer.lastDownload = kDay2024 + 21 * 86400;
    testing::DriverCardSpec alone = older;
    alone.identification.cardNumber = "DF00000333333333";
    const Bytes genuineCard = testing::signCardDownload(testing::driverCardDownload(older));
    // The change is made after signing, so the signature no longer fits the content. Changing the
    // data first and signing afterwards would produce a genuine download.
    const Bytes changedCard = testing::flippedInText(testing::signCardDownload(testing::driverCardDownload(newer)), "Authority");
    testing::VuSpec unit = testing::testHierarchyUnit(static_cast<std::uint32_t>(kDay2024 + 2 * 86400));
    testing::VuSpec later = unit;
    later.currentTime = static_cast<std::uint32_t>(kDay2024 + 30 * 86400);
    const Bytes genuineUnit = testing::signVuGen2(testing::writeVuGen2(unit));
    const Bytes changedUnit = testing::flippedInText(testing::signVuGen2(testing::writeVuGen2(later)), "4711");
    dir.write("cards/alt.ddd", text(genuineCard));
    dir.write("cards/neu.ddd", text(changedCard));
    // Changed, and the only download of its card: it speaks for its card.
    dir.write("cards/allein.ddd",
              text(testing::flippedInText(testing::signCardDownload(testing::driverCardDownload(alone)), "Authority")));
    dir.write("vu/alt.ddd", text(genuineUnit));
    dir.write("vu/neu.ddd", text(changedUnit));
    const std::string cards = (dir.path() / "cards").string();
    const std::string units = (dir.path() / "vu").string();
    const std::string c = std::filesystem::canonical(cards).string();
    const std::string v = std::filesystem::canonical(units).string();
    // Separate folders with only the genuine files give the reference rows. They lie outside the
    // two scanned folders, so they do not add to the counts checked below.
    dir.write("cards-genuine/alt.ddd", text(genuineCard));
    dir.write("vu-genuine/alt.ddd", text(genuineUnit));
    archive::FileArchive store(dir.path() / "archive");
    store.registerStandardPoolUses();
    // Day 40 lies between the two outcomes for the card: due on day 8 + 28 = 36 from the genuine
    // download, on day 21 + 28 = 49 from the changed one. Taking the wrong file would hide an
    // overdue card.
    const std::int64_t now = kDay2024 + 40 * 86400;
    const DeadlineReport genuine = buildDeadlineReport({(dir.path() / "cards-genuine").string()},
                                                       {(dir.path() / "vu-genuine").string()}, RuleSet::eu, now, nullptr);
    ASSERT_EQ(genuine.drivers.size(), 1u);
    ASSERT_EQ(genuine.units.size(), 1u);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read" : "from the archive");
        const DeadlineReport deadlines = buildDeadlineReport({cards}, {units}, RuleSet::eu, now, &store);
        const RetentionReport retention = buildRetentionReport({cards}, {units}, 12, now, &store);
        // Two drivers, because the card in allein.ddd has its own number and no genuine download
        // beside it. Rows are then found by identifier, so the test does not depend on their
        // order.
        ASSERT_EQ(deadlines.drivers.size(), 2u);
        ASSERT_EQ(deadlines.units.size(), 1u);
        ASSERT_EQ(retention.drivers.size(), 2u);
        for (const FleetDeadline& row : deadlines.drivers) {
            if (row.identifier != genuine.drivers[0].identifier) continue;
            EXPECT_EQ(row.lastDownload, genuine.drivers[0].lastDownload) << "the changed download's time was taken";
            EXPECT_EQ(row.due, genuine.drivers[0].due);
        }
        for (const RetentionEntry& row : retention.drivers) {
            if (row.identifier == genuine.drivers[0].identifier) {
                EXPECT_EQ(row.lastDownload, genuine.drivers[0].lastDownload);
            }
        }
        EXPECT_EQ(deadlines.units[0].lastDownload, genuine.units[0].lastDownload);
        EXPECT_EQ(deadlines.units[0].due, genuine.units[0].due);
        EXPECT_EQ(retention.units[0].lastDownload, genuine.units[0].lastDownload);
        // Both reports must agree on what was set aside. The file allein.ddd is missing from the
        // expected list on purpose: it is changed too, but it is used and therefore not named.
        for (const FleetScanTotals* t : {&deadlines.scan, &retention.scan}) {
            EXPECT_EQ(t->cardFilesSetAside, 1u);
            EXPECT_EQ(t->vuFilesSetAside, 1u);
            std::vector<std::string> named;
            for (const FleetSetAsideFile& file : t->setAsideFiles) named.push_back(file.reason + " " + file.path);
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, (std::vector<std::string>{"tampered " + c + "/neu.ddd", "tampered " + v + "/neu.ddd"}));
        }
        const std::string json = deadlineJson(deadlines);
        EXPECT_NE(json.find("{\"path\":\"" + c + "/neu.ddd\",\"reason\":\"tampered\"}"), std::string::npos) << json;
        EXPECT_NE(retentionJson(retention).find("{\"path\":\"" + v + "/neu.ddd\",\"reason\":\"tampered\"}"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace ddd::report

namespace ddd::report {
namespace {

// Uses a scan without an archive as the reference for one answered from it. Only relations between
// the results are checked, so the test works with whatever downloads the corpus holds.
TEST(FleetScanCorpus, RealDownloadsGiveTheSameOverviewFromTheArchive) {
    const auto corpus = testing::corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    testing::TempDir dir;
    archive::FileArchive store(dir.path() / "archive");
    store.registerStandardPoolUses();
    const std::vector<std::string> roots = {corpus->string()};
    const FleetCardScan plain = scanFleetCards(roots, nullptr);
    EXPECT_GT(plain.cards.size(), 0u);
    EXPECT_LE(plain.filesUnreadable, plain.filesScanned);
    scanFleetCards(roots, &store);
    // Taken after the scan that fills the archive, so the next scan must add nothing at all, not
    // even for files that turned out unreadable.
    const std::uint64_t before = fleetCardFilesRead();
    const FleetCardScan again = scanFleetCards(roots, &store);
    EXPECT_EQ(fleetCardFilesRead(), before);
    EXPECT_EQ(again.filesScanned, plain.filesScanned);
    EXPECT_EQ(again.filesUnreadable, plain.filesUnreadable);
    ASSERT_EQ(again.cards.size(), plain.cards.size());
    // Walks both maps in step. The end is checked for one of them only, which is sound because the
    // assertion above stops the test when the sizes differ.
    for (auto a = again.cards.begin(), p = plain.cards.begin(); a != again.cards.end(); ++a, ++p) {
        EXPECT_EQ(a->first, p->first);
        EXPECT_EQ(a->second.lastDownload, p->second.lastDownload);
    }
    // The unit scan runs over the same mixed folder. A file counts as unreadable or as skipped but
    // not as both, so the two together cannot exceed the files scanned.
    const FleetUnitScan units = scanFleetUnits(roots);
    EXPECT_GT(units.units.size(), 0u);
    EXPECT_LE(units.filesUnreadable + units.filesSkipped, units.filesScanned);
}

}  // namespace
}  // namespace ddd::report
