/*
 * Exercises the archive's three maintenance calls, the size query, the verification and the clear,
 * against a real store on disk and compares their JSON replies literally. The tests share one
 * process-wide archive, whose folder follows the APPDATA variable, so the fixture points that
 * variable at a temporary directory and resets the archive around each test. A typical test writes
 * sample files, stores their facts through the fixture's helper, changes or removes something on
 * disk and then runs the call. Afterwards it checks the reply together with the remaining keys,
 * folder entries or file contents.
 */
#include "ddd/app/files/ArchiveActions.h"

#include <gtest/gtest.h>

#include <set>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::app {
namespace {

std::string text(const testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class ArchiveActions : public ::testing::Test {
  protected:
    // Must stay declared before the environment override, whose initializer already uses this
    // directory's path. Members are destroyed in reverse, so the variable is restored before the
    // directory goes.
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", temp.path().string()};
    void SetUp() override { archive::setFileArchiveFolder({}); }
    // gtest runs this before the fixture's members are destroyed, so the shared archive is reset
    // while the temporary directory still exists.
    void TearDown() override { archive::setFileArchiveFolder({}); }

    std::filesystem::path archiveFolder() const {
        return std::filesystem::path(settingsFolder()) / "file_archive";
    }

    // Stores the facts of the file in all four checked sections, as the scans would.
    static void archiveFile(const std::filesystem::path& path) {
        archive::FileArchive& store = archive::fileArchive();
        const std::string key = archive::pathToUtf8(path);
        const auto stat = archive::statFile(path);
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        // A failed assertion here leaves only this helper, and the calling test goes on. ASSERT
        // macros also require the function to return void.
        ASSERT_TRUE(stat && readFileBytes(path, bytes, ec, kReadLimit));
        const auto label = archive::corpusFactsOfFile(path);
        store.open("corpus", kCorpusSchema)->put(key, *stat, {archive::encodeFileFacts(*label), {}});
        DriverIdentity identity;
        std::int64_t latest = 0;
        // The condition is evaluated before either branch, so the identity and the latest time are
        // filled in by the time the first branch reads them. A file that yields no identity is
        // described from its bytes parsed as a vehicle unit download instead.
        const archive::SortFacts sort =
            archive::identityOfBytes(path, identity, &latest)
                ? archive::sortFactsOfIdentity(identity, latest)
                : archive::sortFactsOfDownload(bytes, parseVuDownload(bytes));
        store.open("sort", archive::kSortSchema)->build(key, *stat, [&](auto& pools) { return archive::encodeSortFacts(sort, pools); });
        const archive::FileFacts facts = archive::readCardFacts(bytes, nullptr);
        store.open("finder", archive::kFinderSchema)->build(key, *stat, [&](auto& pools) { return archive::encodeFileFactsPooled(facts, pools); });
        const auto parsed = parseCardDownload(bytes);
        // A file that is no driver card still gets an entry, with default facts. The verification
        // test relies on this: it expects the vehicle unit file's key in the fleetcard section
        // too.
        const archive::FleetCardFacts fleet = std::holds_alternative<DriverCardFile>(parsed)
                                                  ? archive::fleetCardFactsOf(std::get<DriverCardFile>(parsed))
                                                  : archive::FleetCardFacts{};
        store.open("fleetcard", archive::kFleetCardSchema)->build(key, *stat, [&](auto& pools) { return archive::encodeFleetCardFacts(fleet, pools); });
        for (const char* name : {"corpus", "sort", "finder", "fleetcard"}) {
            // Each section is reopened with the same schema it was filled under above; a new
            // section needs its own branch here, since the last one takes whatever name is left.
            const std::uint32_t schema = std::string(name) == "sort"     ? archive::kSortSchema
                                         : std::string(name) == "finder" ? archive::kFinderSchema
                                         : std::string(name) == "corpus" ? kCorpusSchema
                                                                         : archive::kFleetCardSchema;
            ASSERT_TRUE(store.save(*store.open(name, schema)));
        }
    }
};

TEST_F(ArchiveActions, EmptyArchive) {
    EXPECT_EQ(archiveInfoJson(), "{\"ok\":true,\"bytes\":0}");
    EXPECT_EQ(verifyArchive({}), "{\"ok\":true,\"checked\":0,\"removed\":0,\"offline\":0,\"aborted\":false}");
    // Neither the size query nor a verification may create the archive folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(archiveFolder())) << "nothing is written";
}

TEST_F(ArchiveActions, VerifyRemovesWhatNoLongerHolds) {
    testing::DriverCardSpec spec;
    const auto a = temp.write("d/a.ddd", text(testing::driverCardDownload(spec)));
    // The two cards differ only in this number, so the first file has to be written before the
    // change.
    spec.identification.cardNumber = "DF00000099999901";
    const auto b = temp.write("d/b.ddd", text(testing::driverCardDownload(spec)));
    testing::VuSpec vu;
    vu.vin = "WDB00000000000001";
    const auto c = temp.write("d/c.ddd", text(testing::writeVuGen1(vu)));
    const auto d = temp.write("d/d.ddd", "text");
    for (const auto& path : {a, b, c, d}) archiveFile(path);

    // A file counts once however many sections hold it: four files with entries in four sections
    // each give 4, not 16.
    EXPECT_EQ(verifyArchive({}), "{\"ok\":true,\"checked\":4,\"removed\":0,\"offline\":0,\"aborted\":false}");

    // A touched file loses its entries in every section; a deleted one too.
    std::filesystem::last_write_time(b, std::filesystem::last_write_time(b) + std::chrono::seconds(5));
    std::filesystem::remove(d);
    std::vector<std::uint64_t> counts;
    EXPECT_EQ(verifyArchive([&](std::uint64_t checked, const std::filesystem::path&) {
                  counts.push_back(checked);
                  return true;
              }),
              "{\"ok\":true,\"checked\":4,\"removed\":2,\"offline\":0,\"aborted\":false}");
    // The callback gets the number of files finished before the current one, so four files report
    // 0 to 3 and there is no closing call with 4.
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    archive::FileArchive& store = archive::fileArchive();
    for (const auto& [name, schema] : {std::pair{"corpus", kCorpusSchema}, {"sort", archive::kSortSchema}, {"finder", archive::kFinderSchema}, {"fleetcard", archive::kFleetCardSchema}}) {
        auto keys = store.open(name, schema)->keys();
        // The keys are sorted first so that the comparison does not depend on the order in which
        // the section returns them.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{archive::pathToUtf8(a), archive::pathToUtf8(c)})) << name;
    }

    archiveFile(b);
    // With the touched file stored again under its new time, three files are valid. The callback
    // sees 0, 1 and 2, and its false at 2 stops the run before the third file, hence 2 checked and
    // aborted set.
    EXPECT_EQ(verifyArchive([](std::uint64_t checked, const std::filesystem::path&) { return checked < 2; }),
              "{\"ok\":true,\"checked\":2,\"removed\":0,\"offline\":0,\"aborted\":true}");
}

// A file on a file system that is not mounted now keeps its entries; a deleted one loses them.
TEST_F(ArchiveActions, VerifyKeepsOfflineFiles) {
    const auto here = temp.write("d/here.ddd", "text");
    const auto deleted = temp.write("d/deleted.ddd", "text");
    for (const auto& path : {here, deleted}) archiveFile(path);
    std::filesystem::remove(deleted);
    // As the scans stored a file of a stick that is unplugged now: its folder does not answer
    // and its file system is none of the mounted ones.
    const std::string onStick = archive::pathToUtf8(temp.path() / "stick" / "far.ddd");
    archive::FileStat stat = *archive::statFile(here);
    // The rest of the stat is borrowed from a file that exists; only this field is shifted, so
    // that the entry no longer matches the file system of the temporary directory.
    stat.identity1 += 7919;
    archive::FileArchive& store = archive::fileArchive();
    store.open("corpus", kCorpusSchema)->put(onStick, stat, {"x", {}});
    ASSERT_TRUE(store.save(*store.open("corpus", kCorpusSchema)));
    // The unplugged file is stored in the corpus section alone, and that is enough for it to be
    // counted: one file kept, one removed and one offline make 3.
    EXPECT_EQ(verifyArchive({}), "{\"ok\":true,\"checked\":3,\"removed\":1,\"offline\":1,\"aborted\":false}");
    auto keys = store.open("corpus", kCorpusSchema)->keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{archive::pathToUtf8(here), onStick}));
}

// A section that cannot be saved after the check makes the reply fail with the reason.
TEST_F(ArchiveActions, VerifySaysWhenTheArchiveWasNotSaved) {
    const auto gone = temp.write("d/gone.ddd", "text");
    archiveFile(gone);
    std::filesystem::remove(gone);
    const std::filesystem::path section = archiveFolder() / "corpus.bin";
    // Only one file is archived, so this callback runs once. A second run would throw, because the
    // section's path would by then be a folder with a file in it, which a plain remove refuses.
    const std::string reply = verifyArchive([&](std::uint64_t, const std::filesystem::path&) {
        // The sections are loaded; their file is now a folder no replacement can take.
        std::filesystem::remove(section);
        temp.write((section / "in-the-way").lexically_relative(temp.path()).string(), "x");
        return true;
    });
    // Only the start of the message is compared, because the system code that follows depends on
    // the platform's error.
    EXPECT_TRUE(reply.starts_with("{\"ok\":false,\"error\":\"Das Archiv konnte nicht gespeichert werden (Systemcode "))
        << reply;
    // The counts are still reported when saving fails.
    EXPECT_NE(reply.find(",\"checked\":1,\"removed\":1,"), std::string::npos) << reply;
}

TEST_F(ArchiveActions, ClearLeavesOnlyTheGeneration) {
    const auto file = temp.write("d/a.ddd", "text");
    archiveFile(file);
    temp.write("QUORVELIN DDD/report_cache/x/report.html", "cached");
    const std::string info = archiveInfoJson();
    EXPECT_NE(info, "{\"ok\":true,\"bytes\":0}");
    EXPECT_EQ(clearArchive(), "{\"ok\":true}");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(archiveFolder())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"generation"});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(settingsFolder()) / "report_cache"));
    // The generation file that stays behind does not add to the reported size.
    EXPECT_EQ(archiveInfoJson(), "{\"ok\":true,\"bytes\":0}");
}

// The clear takes only the archive's own files from its own folder: a foreign file there stays,
// and an archive folder replaced by a link leaves the link's target untouched.
TEST_F(ArchiveActions, ClearTakesOnlyItsOwnFilesAndNeverFollowsALink) {
    archiveFile(temp.write("d/a.ddd", "text"));
    temp.write("QUORVELIN DDD/file_archive/notes.txt", "the user's");
    // A .bin file inside a subfolder shows that the extension alone does not make a file the
    // archive's own.
    temp.write("QUORVELIN DDD/file_archive/keep/x.bin", "a folder of the user's");
    EXPECT_EQ(clearArchive(), "{\"ok\":true}");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(archiveFolder())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"generation", "keep", "notes.txt"}));

    archive::setFileArchiveFolder({});
    std::filesystem::remove_all(archiveFolder());
    // The link's target holds names the archive itself uses, so a clear that followed the link
    // would delete or rewrite exactly these files. That is why their contents are compared below,
    // not just their existence.
    temp.write("elsewhere/corpus.bin", "not the archive's");
    temp.write("elsewhere/generation", "someone else's");
    std::filesystem::create_directory_symlink(temp.path() / "elsewhere", archiveFolder());
    EXPECT_EQ(clearArchive(), "{\"ok\":false,\"error\":\"Das Archiv konnte nicht vollständig geleert werden.\"}");
    for (const auto& [name, content] : {std::pair{"corpus.bin", "not the archive's"}, {"generation", "someone else's"}}) {
        std::string text;
        std::error_code ec;
        EXPECT_TRUE(readFileText(temp.path() / "elsewhere" / name, text, ec, kReadLimit)) << name;
        EXPECT_EQ(text, content);
    }
}

// A folder the clear cannot remove: as root a mount point in a private mount namespace (the
// test runs itself again inside one), otherwise a folder without write access.
TEST_F(ArchiveActions, ClearSaysWhenSomethingStayed) {
    const std::string refused =
        "{\"ok\":false,\"error\":\"Das Archiv konnte nicht vollständig geleert werden.\"}";
    // Set only in the inner run started at the end of this test. That run works on the outer run's
    // directory instead of its own and returns here, which also keeps it from starting a further
    // run.
    if (const char* root = std::getenv("DDD_ARCHIVE_CLEAR_ROOT")) {
        testing::ScopedEnv inside{"APPDATA", std::string(root)};
        archive::setFileArchiveFolder({});
        EXPECT_EQ(clearArchive(), refused);
        return;
    }
    const auto stuck = std::filesystem::path(settingsFolder()) / "report_cache" / "stuck";
    temp.write("QUORVELIN DDD/report_cache/stuck/file", "x");
    // Without write access to the folder, the file in it cannot be unlinked. Root bypasses such
    // permission bits and therefore needs the mount below.
    if (geteuid() != 0) {
        std::filesystem::permissions(stuck, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_exec);
        const std::string reply = clearArchive();
        // Access is given back before the expectation, so the folder can be deleted again whatever
        // the reply was.
        std::filesystem::permissions(stuck, std::filesystem::perms::owner_all);
        EXPECT_EQ(reply, refused);
        return;
    }
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    // A mount point cannot be removed even by root. Making the mounts private first keeps the
    // tmpfs out of the rest of the system, and it disappears with the namespace. The steps are
    // chained, so a failed mount gives a nonzero status just as a failed inner test does.
    const std::string command =
        "unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs none \"" + stuck.native() +
        "\" && touch \"" + stuck.native() + "/file\" && DDD_ARCHIVE_CLEAR_ROOT=" +
        temp.path().native() + " " + std::filesystem::read_symlink("/proc/self/exe").native() +
        " --gtest_filter=ArchiveActions.ClearSaysWhenSomethingStayed >/dev/null 2>&1'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace ddd::app
