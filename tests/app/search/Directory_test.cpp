// The dashboard's directory and download search over a synthetic folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "ddd/app/search/Directory.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/CorpusIndex.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"

namespace ddd::app {
namespace {

// Gives a card download as text, ready for TempDir::write. The plate replaces that of the spec's
// first vehicle, so each card also speaks of a vehicle, which the directory can list even without
// a unit file.
std::string card(const std::string& number, const std::string& first, const std::string& last,
                 const std::string& plate) {
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = number;
    spec.identification.firstNames = first;
    spec.identification.surname = last;
    spec.vehicles[0].registration = plate;
    return testing::text(testing::driverCardDownload(spec));
}

// The archive and the data folder take their paths from temp, so temp has to stay the first
// member. All runs of one test share the store, which is what lets a later run answer from it.
struct DirectoryRun : ::testing::Test {
    testing::TempDir temp;
    archive::FileArchive store{temp.path() / "archive"};
    std::filesystem::path data = temp.path() / "data";

    void SetUp() override {
        store.registerStandardPoolUses();
        temp.write("data/adler.ddd", card("DF00000000011000", "Anna", "Adler", "C XY 9"));
        // The lower-case first name tests the order of the rows: compared byte by byte, "anna
        // Berg" would come after "Anna Vogel".
        temp.write("data/berg.ddd", card("DF00000000022000", "anna", "Berg", "B AB 123"));
        temp.write("data/nameless.ddd", card("DF00000000033000", "", "", "B AB 123"));
        // One vehicle: once known by its plate alone, once by VIN and plate.
        temp.write("data/plate.ddd", testing::text(testing::vuFile(
            "", "B AB 123", 13, {testing::insertion("Vogel", "DF00000555555555", 1704103200, 1704110400)}, 1704200000)));
        // Same plate and nation as plate.ddd, but with a VIN, so both files have to end up in one
        // vehicle row.
        temp.write("data/vin.ddd", testing::text(testing::vuFile("WDB12345678901234", "B AB 123", 13, {}, 1704300000)));
        ASSERT_TRUE(testing::waitUntilSettled(data));
    }

    // Builds new options for each call but hands over the same store. The root is of the card kind
    // although the folder also holds unit files; these must be listed all the same.
    std::string run(std::uint64_t chunk = 256, std::function<bool(const DirectoryProgress&)> progress = {}) {
        DirectoryOptions options;
        ScanRoots roots;
        roots.roots.push_back(ScanRoot{data, ScanRootKind::card});
        options.roots = roots;
        options.archive = &store;
        options.chunk = chunk;
        return directoryJson(progress, options);
    }
};

// Cuts the reply down to its driver and vehicle lists, because the counters before them differ
// between a first and a cached run. A reply without the list makes substr throw.
std::string lists(const std::string& reply) { return reply.substr(reply.find(",\"drivers\":")); }

TEST_F(DirectoryRun, RowsGroupDriversAndVehiclesAndASecondRunReadsNothing) {
    DirectoryProgress last;
    // Returning true lets the run go on; the copy left at the end is the final progress.
    const std::string first = run(256, [&](const DirectoryProgress& progress) {
        last = progress;
        return true;
    });
    const std::string p = data.string();
    // Drivers are sorted by name without regard to case, the nameless one last. Vogel is known
    // only from the unit file: the row has no path or card key, and its number is cut from 16 to
    // 14 characters. The last 14 bytes of a cardKey are the same cut in ASCII, so DF00000000011000
    // ends in the bytes of DF000000000110. B AB 123 counts the two unit files but not the cards
    // that name the plate, and its path is the newer file.
    EXPECT_EQ(lists(first),
              ",\"drivers\":["
              "{\"name\":\"Anna Adler\",\"card\":\"DF00000000011000\",\"files\":1,\"incomplete\":0,\"newest\":1704758400,"
              "\"path\":\"" + p + "/adler.ddd\",\"cardKey\":\"0d004446303030303030303030313130\",\"onlyVehicleData\":false},"
              "{\"name\":\"anna Berg\",\"card\":\"DF00000000022000\",\"files\":1,\"incomplete\":0,\"newest\":1704758400,"
              "\"path\":\"" + p + "/berg.ddd\",\"cardKey\":\"0d004446303030303030303030323230\",\"onlyVehicleData\":false},"
              "{\"name\":\"Anna Vogel\",\"card\":\"DF000005555555\",\"files\":1,\"incomplete\":0,\"newest\":1704110400,"
              "\"path\":\"\",\"cardKey\":\"\",\"onlyVehicleData\":true},"
              "{\"name\":\"\",\"card\":\"DF00000000033000\",\"files\":1,\"incomplete\":0,\"newest\":1704758400,"
              "\"path\":\"" + p + "/nameless.ddd\",\"cardKey\":\"0d004446303030303030303030333330\",\"onlyVehicleData\":false}],"
              "\"vehicles\":["
              "{\"plate\":\"B AB 123\",\"vin\":\"WDB12345678901234\",\"nation\":13,\"country\":\"D\",\"files\":2,"
              "\"incomplete\":0,\"newest\":1704300000,\"onlyCardData\":false,\"path\":\"" + p + "/vin.ddd\"},"
              "{\"plate\":\"C XY 9\",\"vin\":\"\",\"nation\":13,\"country\":\"D\",\"files\":1,\"incomplete\":0,"
              "\"newest\":1704074400,\"onlyCardData\":true,\"path\":\"\"}]}")
        << first;
    // The five files are three cards and two unit files; with an empty archive none can be a hit.
    EXPECT_NE(first.find("\"filesRead\":5,\"cacheHits\":0,\"archiveRemoved\":0"), std::string::npos) << first;
    // The progress counts the rows the lists hold, the folded plate-only vehicle once.
    EXPECT_EQ(last.phase, DirectoryProgress::save);
    EXPECT_EQ(last.drivers, 4u);
    EXPECT_EQ(last.vehicles, 2u);

    // Same store, unchanged files: the lists must come out identical without a single read.
    const std::string second = run();
    EXPECT_NE(second.find("\"filesRead\":0,\"cacheHits\":5,\"archiveRemoved\":0"), std::string::npos) << second;
    EXPECT_EQ(lists(second), lists(first));

    std::filesystem::remove(data / "nameless.ddd");
    const std::string third = run();
    // One deleted file takes three archive records with it, so archiveRemoved is not a count of
    // files. The four remaining files are still hits.
    EXPECT_NE(third.find("\"filesRead\":0,\"cacheHits\":4,\"archiveRemoved\":3"), std::string::npos) << third;
}

// A unit file that holds two vehicles' downloads (two VINs, whatever their plates) is no one
// vehicle's: it gives no vehicle row and names no driver of either, beside the two downloads.
TEST(DirectoryTwoVehicles, AUnitFileOfTwoVehiclesFeedsNoRow) {
    // Builds a unit download for one vehicle with one driver's card inserted from 10:00 to 12:00
    // UTC on 2024-01-01. Vehicle, driver and generation vary while the times stay fixed, so two
    // downloads differ only in what the case is about.
    const auto unit = [](const std::string& vin, const std::string& plate, const std::string& driver,
                         const std::string& card, bool gen2) {
        testing::VuSpec spec;
        spec.vin = vin;
        spec.plate = plate;
        spec.nation = 13;
        spec.currentTime = 1704200000;
        testing::VuDaySpec day;
        day.date = 1704067200;
        day.cardIw = {testing::insertion(driver, card, 1704103200, 1704110400)};
        spec.days = {day};
        return gen2 ? testing::writeVuGen2(spec) : testing::writeVuGen1(spec);
    };
    struct Case {
        const char* what;
        std::string plateB;
        bool gen2;
    };
    // The first case keeps the plate equal on both sides, so only the VINs can tell the two
    // vehicles apart.
    const Case cases[] = {
        {"two VINs under one plate", "B AB 123", false},
        {"two VINs and two plates", "M XY 200", false},
        {"two VINs, second generation", "M XY 200", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir temp;
        // Each case gets its own archive; records of an earlier case could otherwise answer for
        // files of the same name.
        archive::FileArchive store{temp.path() / "archive"};
        store.registerStandardPoolUses();
        const testing::Bytes a = unit("WDB11111111111111", "B AB 123", "Adler", "DF00000000011000", c.gen2);
        const testing::Bytes b = unit("WDB22222222222222", c.plateB, "Berg", "DF00000000022000", c.gen2);
        testing::Bytes ab = a;
        // The file is simply the two complete downloads one after the other.
        ab.insert(ab.end(), b.begin(), b.end());
        temp.write("data/both.ddd", testing::text(ab));
        DirectoryOptions options;
        ScanRoots roots;
        roots.roots.push_back(ScanRoot{temp.path() / "data", ScanRootKind::vu});
        options.roots = roots;
        options.archive = &store;
        const std::string alone = directoryJson({}, options);
        // Alone in the folder, the joined file leaves both lists empty: neither vehicle appears,
        // nor does either driver.
        EXPECT_EQ(lists(alone), ",\"drivers\":[],\"vehicles\":[]}") << alone;

        temp.write("data/a.ddd", testing::text(a));
        temp.write("data/b.ddd", testing::text(b));
        const std::string beside = directoryJson({}, options);
        const std::string rows = lists(beside);
        for (const char* one : {"\"vin\":\"WDB11111111111111\"", "\"vin\":\"WDB22222222222222\"",
                                "\"name\":\"Anna Adler\"", "\"name\":\"Anna Berg\""}) {
            // Each name and VIN must occur once and no more. A second hit would mean that the
            // joined file had added a row beside that of the single download.
            const std::size_t at = rows.find(one);
            EXPECT_NE(at, std::string::npos) << one << " in " << rows;
            EXPECT_EQ(rows.find(one, at + 1), std::string::npos) << one << " in " << rows;
        }
        EXPECT_EQ(rows.find("both.ddd"), std::string::npos) << rows;
        // A count of 2 would show the joined file added to the row of one of its vehicles.
        EXPECT_EQ(rows.find("\"files\":2"), std::string::npos) << rows;
    }
}

TEST_F(DirectoryRun, AStopBeforeTheSecondChunkKeepsTheFirstAndPrunesNothing) {
    std::vector<std::uint64_t> done;
    // Only the read phase is recorded and stopped. The call with 0 files done returns true and
    // lets the first file through; the call with 1 returns false and ends the run, which gives the
    // list {0, 1}.
    const std::string stopped = run(0, [&](const DirectoryProgress& progress) {
        if (progress.phase != DirectoryProgress::read) return true;
        done.push_back(progress.filesDone);
        return progress.filesDone < 1;
    });
    EXPECT_EQ(done, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_NE(stopped.find("\"cancelled\":true"), std::string::npos) << stopped;
    // A stopped run has not seen the whole folder, so it must not remove archive records for files
    // it did not reach.
    EXPECT_NE(stopped.find("\"filesRead\":1,\"cacheHits\":0,\"archiveRemoved\":0"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("\"chunks\":1}"), std::string::npos) << stopped;
    // Five files give five chunks, so a chunk size of 0 still takes one file at a time instead of
    // none.
    EXPECT_NE(run(0).find("\"chunks\":5}"), std::string::npos);
}

TEST(DirectoryRows, NationSigns) {
    EXPECT_STREQ(nationSign(13), "D");
    EXPECT_STREQ(nationSign(51), "YU");
    // Numbers without a sign give an empty string and not a null pointer; EXPECT_STREQ would tell
    // the two apart.
    EXPECT_STREQ(nationSign(0), "");
    EXPECT_STREQ(nationSign(253), "");
}

TEST(DriverSearch, NoFoldersAndTwoDriversBesideAVehicleUnit) {
    // The tail that both replies without roots share. The full set of counters is there even when
    // nothing was walked, so a reader finds the same members in each reply.
    const std::string empty =
        ",\"scanWholeDisk\":false,\"wholeDisk\":false,\"roots\":[],\"cancelled\":false,\"cutShort\":false,"
        "\"aborted\":false,\"cutShortAt\":null,\"foldersWalked\":0,\"foldersSkipped\":0,\"foldersUnreadable\":0,"
        "\"linksSkipped\":0,\"linksSkippedInFolders\":0,\"filesScanned\":0,\"filesUnreadable\":0,"
        "\"filesNotDownloaded\":0,\"errors\":[],\"errorsNotListed\":0,\"filesNotCard\":0,\"filesRead\":0,"
        "\"cacheHits\":0,\"archiveRemoved\":0,\"drivers\":[]}";
    ScanRoots none;
    EXPECT_EQ(writeDriverSearchJson(none, nullptr, {}), "{\"ok\":true,\"noFolders\":true,\"foldersSet\":0" + empty);
    // Folders are set, yet no root is left to walk. noFolders stays true, and only foldersSet
    // tells this apart from having none configured.
    none.cardFolderCount = 2;
    EXPECT_EQ(writeDriverSearchJson(none, nullptr, {}), "{\"ok\":true,\"noFolders\":true,\"foldersSet\":2" + empty);

    testing::TempDir temp;
    archive::FileArchive store(temp.path() / "archive");
    store.registerStandardPoolUses();
    // Without a first name the row must read "Berg", with no leading space. The file is written
    // before a.ddd, but its row has to come second.
    temp.write("cards/b.ddd", card("DF00000000022000", "", "Berg", "B AB 1"));
    temp.write("cards/a.ddd", card("DF00000000011000", "Anna", "Adler", "B AB 1"));
    temp.write("cards/vu.ddd", testing::text(testing::vuFile("WDB12345678901234", "B AB 123", 13, {}, 1704300000)));
    ASSERT_TRUE(testing::waitUntilSettled(temp.path() / "cards"));
    ScanRoots roots;
    roots.cardFolderCount = 1;
    roots.roots.push_back(ScanRoot{temp.path() / "cards", ScanRootKind::card});
    const std::string reply = writeDriverSearchJson(roots, &store, {});
    const std::string p = (temp.path() / "cards").string();
    // All three files are read, since only the content shows that vu.ddd is no card. It then
    // counts under filesNotCard and gives no driver.
    EXPECT_NE(reply.find("\"filesNotCard\":1,\"filesRead\":3,\"cacheHits\":0,\"archiveRemoved\":0,\"drivers\":["
                         "{\"name\":\"Anna Adler\",\"card\":\"DF00000000011000\",\"files\":1,\"firstPath\":\"" + p +
                         "/a.ddd\",\"cardKey\":\"0d004446303030303030303030313130\"},{\"name\":\"Berg\",\"card\":\"DF00000000022000\",\"files\":1,"
                         "\"firstPath\":\"" + p + "/b.ddd\",\"cardKey\":\"0d004446303030303030303030323230\"}]}"),
              std::string::npos)
        << reply;
    // The unit file is a hit as well, so the archive also remembers files that turned out not to
    // be cards.
    EXPECT_NE(writeDriverSearchJson(roots, &store, {}).find("\"filesRead\":0,\"cacheHits\":3"), std::string::npos);
}

}  // namespace
}  // namespace ddd::app

namespace ddd::app {
namespace {

// The real downloads: one driver row per driver key of the card downloads, and the vehicles.
TEST(DirectoryCorpus, OneRowPerDriverKeyAndTheVehicles) {
    const auto corpus = testing::corpusDir();
    if (!corpus) GTEST_SKIP() << "DDD_TEST_CORPUS is not set";
    testing::TempDir temp;
    archive::FileArchive store(temp.path() / "archive");
    store.registerStandardPoolUses();
    ScanRoots roots;
    roots.roots.push_back(ScanRoot{*corpus, ScanRootKind::card});
    DirectoryOptions options;
    options.roots = roots;
    options.archive = &store;
    const std::string reply = directoryJson({}, options);
    // Counts the drivers a second way, over the same roots but without the archive, so the
    // directory's rows are held against an independent scan.
    const CorpusIndex index = scanCorpusIndex(walkRootsOf(roots), nullptr, {}, true);
    const auto countOf = [&](const std::string& member) {
        std::size_t count = 0;
        // The search resumes one character after each hit, so every occurrence is counted once.
        for (std::size_t at = reply.find(member); at != std::string::npos; at = reply.find(member, at + 1)) ++count;
        return count;
    };
    // Rows known only from unit files are left out of the count, because the index is compared by
    // the driver keys of card downloads.
    EXPECT_EQ(countOf("\"onlyVehicleData\":false"), index.drivers.size()) << reply.substr(0, 2000);
    EXPECT_GT(countOf("\"onlyCardData\":false"), 0u);
    // A row has to rest on at least one file.
    EXPECT_EQ(reply.find("\"files\":0"), std::string::npos);
}

}  // namespace
}  // namespace ddd::app
