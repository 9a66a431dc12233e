/*
 * Checks that opening one vehicle-unit file gathers the other downloads of the same vehicle,
 * builds one model from them and reports truthfully what the search met. Most tests write made-up
 * downloads below a temporary folder, open one of them with a list of search folders and compare
 * the files found, the counters and the reply text. The archive lives in a folder beside that tree
 * and is opened anew for each call, so what one open learned reaches the next through the disk
 * alone. Injected faults stand in for refused folders, bad names and files that are not
 * downloaded. The reply is built first and the signature verdict is appended to it afterwards, and
 * a failed open gets no verdict. The last test does the same with real files where a corpus is
 * configured.
 */
#include "ddd/app/analysis/VehicleOpen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/analysis/VerifyReply.h"
#include "ddd/common/FileRead.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/Testing.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"
#include "tests/vehicle/VehicleFixtures.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::VuSpec;
using vehicle::fixtures::change;
using vehicle::fixtures::utc;

// Both VINs have the usual 17 characters. Many files below pair kOtherVin with kPlate, so a match
// by plate alone would wrongly join two vehicles.
constexpr const char* kVin = "WDB1234567890ABCD";
constexpr const char* kOtherVin = "VF1ABCDEFGH123456";
constexpr const char* kPlate = "B-XY 123";
const std::uint32_t kFirstDay = utc(2024, 3, 4);

// A download of one day, `n` days after the first, in either generation.
Bytes vuDownload(std::string vin, std::string plate, int n, bool gen2 = false) {
    // For n = 1 the day is 5 March 2024, the download time 00:10 on 6 March, after the day has
    // ended, and the midnight odometer 1100. A different n therefore gives different bytes for the
    // same vehicle.
    const std::uint32_t day = kFirstDay + static_cast<std::uint32_t>(n) * 86400;
    const VuSpec spec{.vin = std::move(vin),
                      .nation = 0x0D,
                      .plate = std::move(plate),
                      .currentTime = day + 86400 + 600,
                      .days = {{.date = day,
                                .odometerMidnight = 1000u + static_cast<std::uint32_t>(n) * 100,
                                .activityWords = {change(0, 0, 0), change(8, 0, 3),
                                                  change(12, 0, 0)}}}};
    return gen2 ? testing::writeVuGen2(spec) : testing::writeVuGen1(spec);
}

// A first-generation download whose two overviews name two vehicles.
Bytes conflictingDownload(const std::string& vin, const std::string& otherVin,
                          const std::string& plate, const std::string& otherPlate) {
    // The first download is complete; a second overview with the other identity is appended after
    // it. The order of the arguments decides which vehicle comes first in the file.
    Bytes bytes = vuDownload(vin, plate, 0);
    testing::appendBytes(bytes, testing::vuGen1Overview({.vin = otherVin, .plate = otherPlate}));
    return bytes;
}

// Built from the iterators, so zero bytes inside a download are kept.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string cardDownload() { return text(testing::driverCardDownload({})); }

// File names below `base`, the opened file first, the rest sorted.
std::vector<std::string> names(const OpenedVehicle& opened, const fs::path& base) {
    std::vector<std::string> out;
    for (const std::string& file : opened.files) {
        // Relative paths with forward slashes let the expected lists be written as plain text,
        // whatever the temporary folder is called.
        out.push_back(fs::path(file).lexically_relative(base).generic_string());
    }
    // The guard matters: begin() + 1 on an empty list would be undefined. Sorting removes the
    // order of the folder listing, which differs between file systems.
    if (!out.empty()) std::sort(out.begin() + 1, out.end());
    return out;
}

// The two closing braces end the search object and the reply, so a match at the end also proves
// that "search" is the last member and that nothing follows "unreadableFiles".
const std::string kNoSearchFacts =
    R"(,"search":{"cancelled":false,"cutShort":false,"cutShortAt":"","foldersUnreadable":0,)"
    R"("unreadableFolders":[],"foldersForeign":0,"filesUnreadable":0,"unreadableFiles":[]}})";

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction is unsigned and would wrap for a tail
    // longer than the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Members are built in the order written: temp must come first, since the settings folder and the
// tree take their paths from it. The tree is temp/t and the archive temp/archive, so a search over
// the whole tree never meets the archive's own files.
class VehicleOpen : public ::testing::Test {
  protected:
    testing::TempDir temp;
    // Keeps the settings, and with them the process's default archive, inside the temporary folder
    // instead of the user's own.
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    fs::path tree = temp.path() / "t";

    fs::path write(const std::string& name, const Bytes& bytes) const {
        return temp.write("t/" + name, text(bytes));
    }
    fs::path write(const std::string& name, const std::string& bytes) const {
        return temp.write("t/" + name, bytes);
    }

    // An open against a fresh copy of the archive read from its folder, as a new program run
    // would make it.
    OpenedVehicle open(const fs::path& file, const std::vector<std::string>& roots = {},
                       const walk::ProgressCallback& progress = {}) const {
        // The store ends with this call, so a later open can use a label only if this one left it
        // in the archive folder.
        archive::FileArchive store(temp.path() / "archive");
        store.registerStandardPoolUses();
        return openVehicle(file.string(), roots, progress, &store);
    }
};

TEST_F(VehicleOpen, FindsTheVehicleInItsFolderAndOpensItAgainFromTheArchive) {
    // Five files: three of the vehicle, in both generations and with one upper-case ending, one
    // with the same plate but another VIN, and a driver card.
    const fs::path opened = write("start/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("start/second.ddd", vuDownload(kVin, kPlate, 1, true));
    write("start/third.DDD", vuDownload(kVin, kPlate, 2));
    write("start/other.ddd", vuDownload(kOtherVin, kPlate, 3, true));
    write("start/card.ddd", cardDownload());

    // The tests that tell files read from files answered by the archive wait here first;
    // SearchFolders does not wait and checks the sum of both.
    ASSERT_TRUE(testing::waitUntilSettled(tree));
    const OpenedVehicle first = open(opened);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.message, "");
    ASSERT_EQ(first.files.size(), 3u);
    EXPECT_EQ(first.files[0], opened.string());
    // The others in the order the walk meets them.
    std::vector<std::string> walkOrder;
    // The expected order is taken from the walk itself, because the order of a folder listing
    // cannot be known beforehand.
    walkTachoDownloads(
        {{tree / "start", walk::Rules::none, false}},
        [&](const walk::FileEntry& e) {
            const std::string name = e.path->filename().string();
            if (name == "second.ddd" || name == "third.DDD") walkOrder.push_back(e.path->string());
        },
        {});
    EXPECT_EQ(std::vector<std::string>(first.files.begin() + 1, first.files.end()), walkOrder);
    EXPECT_EQ(first.model->downloads, 3);
    // Five files less the opened one: second, third, other and the card. The opened file is not
    // part of the search's counts.
    EXPECT_EQ(first.filesLookedAt, 4u);
    EXPECT_EQ(first.filesRead, 4u);
    EXPECT_EQ(first.filesFromArchive, 0u);

    const std::string reply = vehicleOpenJson(first);
    EXPECT_TRUE(endsWith(reply, kNoSearchFacts)) << reply.substr(reply.size() - 200);
    const std::string withVerify = appendVerifyJson(reply, opened.string());
    const std::optional<testing::JsonValue> json = testing::parseJson(withVerify);
    ASSERT_TRUE(json);
    // Must stop the test if it fails, as the index size() - 2 below would wrap for fewer than two
    // keys.
    ASSERT_GE(json->keys.size(), 2u);
    EXPECT_EQ(json->keys.back(), "verify");
    EXPECT_EQ(json->keys[json->keys.size() - 2], "search");
    EXPECT_TRUE((*json)["ok"].boolean);
    EXPECT_EQ((*json)["verify"]["kind"].text, "vu");

    // A new run judges every unchanged file by its label: only the matching ones are read.
    const OpenedVehicle second = open(opened);
    // The four candidates are the same in every run and are split between the two counters: 4 read
    // and 0 from the archive at first, 0 and 4 now, 1 and 3 after the change below.
    EXPECT_EQ(second.files, first.files);
    EXPECT_EQ(second.filesLookedAt, 4u);
    EXPECT_EQ(second.filesFromArchive, 4u);
    EXPECT_EQ(second.filesRead, 0u);

    // A file changed since it was labelled is read again.
    write("start/other.ddd", vuDownload(kOtherVin, kPlate, 4));
    const OpenedVehicle third = open(opened);
    EXPECT_EQ(third.filesRead, 1u);
    EXPECT_EQ(third.filesFromArchive, 3u);
    EXPECT_EQ(third.files, first.files);
}

// One tree serves the cases of where the search looks and what it counts.
TEST_F(VehicleOpen, SearchFolders) {
    const fs::path opened = write("start/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("start/near.ddd", vuDownload(kVin, kPlate, 1, true));
    write("start/sub/below.ddd", vuDownload(kVin, kPlate, 2));
    const Bytes v1 = vuDownload(kVin, "", 3, true);  // a VIN match needs no plate
    write("vu/v1.ddd", v1);
    // The same bytes under a second name and ending. Both are listed and both count in the model's
    // downloads, so equal content is not merged here.
    write("vu/v1copy.tgd", v1);
    // Another plate under the same VIN still belongs to the vehicle: where both files have a VIN,
    // the plate has no say.
    write("vu/deep/v2.ddd", vuDownload(kVin, "OTHER 1", 4));
    // Names the opened vehicle and another one, so it is looked at but not joined.
    write("vu/conflict.ddd", conflictingDownload(kVin, kOtherVin, kPlate, kPlate));
    write("vu/b.ddd", vuDownload(kOtherVin, kPlate, 5, true));
    write("vu/card.ddd", cardDownload());
    // Ends in .ddd but begins with "._", as the side files macOS writes do. It appears in none of
    // the counts.
    write("vu/._v1.ddd", Bytes{0x00, 0x05, 0x16, 0x07, 0x00, 0x02});

    const std::string vu = (tree / "vu").string();
    const std::string missing = (tree / "missing").string();
    // The matching files for a search of vu. The seven looked at are near.ddd plus v1, v1copy, v2,
    // conflict, b and card; the "._" file and start/sub/below.ddd are not among them.
    const std::vector<std::string> vuFound = {"start/opened.ddd", "start/near.ddd", "vu/deep/v2.ddd",
                                              "vu/v1.ddd", "vu/v1copy.tgd"};
    struct Case {
        const char* name;
        std::vector<std::string> roots;
        std::vector<std::string> files;
        std::uint64_t lookedAt;
        std::uint64_t foldersUnreadable;
        std::string cutShortAt;
    };
    // The own folder is searched without its subfolders, so below.ddd appears only when a search
    // folder covers it. Searching the whole tree looks at 8 files: near, below and the six of vu,
    // with near.ddd counted once although two searches reach it.
    const Case cases[] = {
        {"own folder only, without its subfolders", {}, {"start/opened.ddd", "start/near.ddd"}, 1, 0,
         ""},
        {"a search folder with its subfolders", {vu}, vuFound, 7, 0, ""},
        {"one folder listed three times", {vu, vu, vu + "/"}, vuFound, 7, 0, ""},
        {"a search folder with a trailing separator", {vu + "/"}, vuFound, 7, 0, ""},
        {"a subfolder of the own folder that is a search folder",
         {(tree / "start/sub").string()},
         {"start/opened.ddd", "start/near.ddd", "start/sub/below.ddd"},
         2,
         0,
         ""},
        {"the own folder inside a search folder",
         {tree.string()},
         {"start/opened.ddd", "start/near.ddd", "start/sub/below.ddd", "vu/deep/v2.ddd", "vu/v1.ddd",
          "vu/v1copy.tgd"},
         8,
         0,
         ""},
        {"an empty and a missing search folder",
         {"", missing},
         {"start/opened.ddd", "start/near.ddd"},
         1,
         1,
         missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedVehicle o = open(opened, c.roots);
        ASSERT_TRUE(o.ok) << o.message;
        EXPECT_EQ(names(o, tree), c.files);
        EXPECT_EQ(o.model->downloads, static_cast<std::int64_t>(c.files.size()));
        EXPECT_EQ(o.filesLookedAt, c.lookedAt);
        // The cases share one archive folder, so a later case may be answered by labels of an
        // earlier one. Only the sum is fixed, and it shows that each file looked at was either
        // read or known.
        EXPECT_EQ(o.filesRead + o.filesFromArchive, c.lookedAt);
        EXPECT_EQ(o.foldersUnreadable, c.foldersUnreadable);
        // In these cases a search is cut short exactly when a folder could not be read, and
        // cutShortAt names that folder.
        EXPECT_EQ(o.cutShort, c.foldersUnreadable != 0);
        EXPECT_EQ(o.cutShortAt, c.cutShortAt);
        EXPECT_FALSE(o.cancelled);
        EXPECT_EQ(o.filesUnreadable, 0u);
    }
}

// A search over a whole drive meets system folders and other users' homes it may not read:
// they are counted apart and cut nothing short; a refused folder inside a chosen folder is the
// user's and is counted and named for the banner, as the driver view's search does.
TEST_F(VehicleOpen, RefusedFoldersOfOthersAreCountedApartAndOwnOnesNamed) {
    const fs::path opened = write("vu/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("vu/other.ddd", vuDownload(kVin, kPlate, 1));
    // Neither refused folder holds a download, so refusing them changes the counts and not the
    // files found.
    fs::create_directories(tree / "vu" / "locked");
    fs::create_directories(tree / "srv" / "secret");
    // Makes the walk treat the tree as a whole drive for this test, which is what separates other
    // people's folders from the user's own.
    walk::testing::ScopedBroadRootOverride drive(tree);
    testing::TempDir elsewhere;
    // Home is moved to an unrelated folder, so nothing in the tree can count as part of the user's
    // home.
    testing::ScopedEnv home("HOME", elsewhere.path().string());
    struct RefusalCase {
        std::set<std::string> refused;
        std::vector<std::string> named;
    };
    // In the first case only srv/secret is refused, reached through the drive alone: foreign 1,
    // unreadable 0. In the second vu/locked is refused too, inside a folder chosen by itself:
    // foreign stays 1, unreadable becomes 1 and is named.
    const RefusalCase cases[] = {
        {{"secret"}, {}},
        {{"secret", "locked"}, {(tree / "vu" / "locked").string()}},
    };
    for (const RefusalCase& c : cases) {
        walk::testing::Faults faults;
        // A value other than 0 makes the listing of that folder fail with that code; 0 lets it go
        // on as usual.
        faults.listFolder = [&](const fs::path& folder) -> std::uint32_t {
            return c.refused.count(folder.filename().string()) ? 5 : 0;
        };
        walk::testing::ScopedFaults scope(std::move(faults));
        const OpenedVehicle o = open(opened, {tree.string(), (tree / "vu").string()});
        ASSERT_TRUE(o.ok) << o.message;
        // The folder vu is reached as the opened file's own folder, through the drive and as a
        // search folder, yet other.ddd is listed once.
        EXPECT_EQ(o.files.size(), 2u);
        EXPECT_EQ(o.foldersForeign, 1u);
        EXPECT_EQ(o.foldersUnreadable, c.named.size());
        EXPECT_EQ(o.unreadableFolders, c.named);
        EXPECT_FALSE(o.cutShort);  // a refused folder is counted, as the driver's search counts it
        const std::string reply = vehicleOpenJson(o);
        EXPECT_NE(reply.find("\"foldersForeign\":1"), std::string::npos) << reply;
    }
}

TEST_F(VehicleOpen, WithoutAUsableVinThePlateDecidesExactly) {
    const fs::path opened = write("p/opened.ddd", vuDownload("", kPlate, 0));
    write("p/same-plate.ddd", vuDownload("", kPlate, 1, true));
    // A VIN made of dashes counts as no VIN, so this file is matched by its plate and found.
    write("p/dashes-for-vin.ddd", vuDownload("-----", kPlate, 2));
    // The plate is equal, but a file that has a VIN is not joined to one that has none.
    write("p/plate-with-vin.ddd", vuDownload(kVin, kPlate, 3));
    // Plates are compared as written: "b-xy 123" is not "B-XY 123".
    write("p/lower-case.ddd", vuDownload("", "b-xy 123", 4));
    write("p/two-plates.ddd", conflictingDownload("", "", kPlate, "M-AB 1"));
    const OpenedVehicle o = open(opened);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(names(o, tree),
              (std::vector<std::string>{"p/opened.ddd", "p/dashes-for-vin.ddd", "p/same-plate.ddd"}));
    // The five neighbours are all looked at; two of them match.
    EXPECT_EQ(o.filesLookedAt, 5u);

    // An opened file whose blocks name two vehicles (two VINs under one plate, or two of both)
    // holds two units' downloads: it is refused with that reason, nothing of it analysed and no
    // folder walked.
    const fs::path vins = write("q/vins.ddd", conflictingDownload(kVin, kOtherVin, kPlate, kPlate));
    // A neighbour that the search would look at, so counters of 0 below show that no folder was
    // walked.
    write("q/same-plate.ddd", vuDownload("", kPlate, 1));
    const fs::path nothing = write("n/both.ddd", conflictingDownload(kVin, kOtherVin, kPlate, "X 1"));
    write("n/same.ddd", vuDownload(kVin, kPlate, 1));
    for (const fs::path& two : {vins, nothing}) {
        const OpenedVehicle refused = open(two, {(tree / "missing").string()});
        EXPECT_FALSE(refused.ok) << two;
        EXPECT_EQ(refused.model, nullptr) << two;
        EXPECT_EQ(refused.message, sentence::kVehicleFileSeveral) << two;
        // The counters are unsigned, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(refused.filesLookedAt + refused.filesRead + refused.filesFromArchive, 0u) << two;
    }
}

TEST_F(VehicleOpen, FilesAndFoldersThatCannotBeUsed) {
    const fs::path opened = write("start/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("start/placeholder.ddd", vuDownload(kVin, kPlate, 1));
    write("start/bad-name.ddd", vuDownload(kVin, kPlate, 2));
    // A single extra byte after a complete download is enough for the file to count as damaged and
    // to be left out.
    write("start/damaged.ddd", text(vuDownload(kVin, kPlate, 3)) + "x");
    const fs::path big = write("start/big.ddd", vuDownload(kVin, kPlate, 4));
    // One byte over the read limit, the smallest size that is refused.
    fs::resize_file(big, kReadLimit + 1);  // sparse: costs no disk
    write("vu/locked/a.ddd", vuDownload(kVin, kPlate, 5));
    write("vu/ok.ddd", vuDownload(kVin, kPlate, 6));

    walk::testing::Faults faults;
    faults.isNotDownloaded = [](const fs::path& p) { return p.filename() == "placeholder.ddd"; };
    faults.hasBadName = [](const fs::path& p) { return p.filename() == "bad-name.ddd"; };
    // With 0 as the first number the listing of "locked" breaks before its first entry, so a.ddd
    // is never seen. The error code 0 leaves the other folders alone.
    faults.failListingAfter = [](const fs::path& p) -> std::pair<std::uint64_t, std::uint32_t> {
        return {0, p.filename() == "locked" ? 1117u : 0u};
    };
    ASSERT_TRUE(testing::waitUntilSettled(tree));
    // Stays in force to the end of the test, so the second open below meets the same faults.
    const walk::testing::ScopedFaults scoped(faults);
    const OpenedVehicle o = open(opened, {(tree / "vu").string(), (tree / "gone").string()});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(names(o, tree), (std::vector<std::string>{"start/opened.ddd", "vu/ok.ddd"}));
    EXPECT_EQ(o.filesLookedAt, 3u);      // damaged, big, ok: no placeholder, no bad name
    EXPECT_EQ(o.filesUnreadable, 2u);    // big and the bad name; the damaged one is no count
    EXPECT_EQ(o.unreadableFiles, (std::vector<std::string>{(tree / "start/big.ddd").string(),
                                                            (tree / "start/bad-name.ddd").string()}))
        << "each counted one is named";
    EXPECT_EQ(o.foldersUnreadable, 2u);  // the locked one and the missing search folder
    // The folder found unreadable during the walk comes before the search folder that does not
    // exist, and the first of them becomes cutShortAt.
    EXPECT_EQ(o.unreadableFolders, (std::vector<std::string>{(tree / "vu/locked").string(), (tree / "gone").string()}));
    EXPECT_EQ(o.foldersForeign, 0u);
    EXPECT_TRUE(o.cutShort);
    EXPECT_EQ(o.cutShortAt, (tree / "vu/locked").string());  // the walk's place comes first

    // The big file got no label (it could not be read); the damaged one did.
    const OpenedVehicle again = open(opened, {(tree / "vu").string()});
    // Of the three files looked at, the damaged one and ok.ddd are now answered by their labels.
    // The big one is tried again and counted as read, although reading it fails again.
    EXPECT_EQ(again.filesRead, 1u);
    EXPECT_EQ(again.filesUnreadable, 2u);
}

TEST_F(VehicleOpen, CancellingKeepsWhatWasFound) {
    const fs::path opened = write("start/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("start/near.ddd", vuDownload(kVin, kPlate, 1));
    write("vu/far.ddd", vuDownload(kVin, kPlate, 2));
    // The callback agrees on its first call (1 < 2) and cancels on the second (2 < 2 is false).
    int calls = 0;
    const OpenedVehicle o =
        open(opened, {(tree / "vu").string()}, [&](const walk::Progress&) { return ++calls < 2; });
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.cancelled);
    // How far the search gets before the second call is not fixed, so only the bounds are checked:
    // the opened file is there, and the full set of three is not.
    EXPECT_GE(o.files.size(), 1u);
    EXPECT_LT(o.files.size(), 3u);
    // The model is built from just the files kept, so a cancelled open still gives a consistent
    // result.
    EXPECT_EQ(o.model->downloads, static_cast<std::int64_t>(o.files.size()));
    EXPECT_NE(vehicleOpenJson(o).find(R"("search":{"cancelled":true,)"), std::string::npos);
}

// The opened file itself cannot be used: no search, no model, the failure reply and no verdict.
TEST_F(VehicleOpen, RefusedFiles) {
    const Bytes speedPattern{0x76, 0x11, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38,
                             0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78};
    Bytes speedOnly{0x76, 0x21};
    testing::appendBytes(speedOnly, testing::vuArray(0x0A, 17, {Bytes(17, 'V')}));
    testing::appendBytes(speedOnly, speedPattern);
    testing::appendBytes(speedOnly, Bytes(100, 0x42));
    // The same start as speedOnly, but its array holds no record and nothing follows it, so it
    // ends as unreadable and not as a speed-only file.
    Bytes emptyGen2{0x76, 0x21};
    testing::appendBytes(emptyGen2, testing::vuArrayRaw(0x0A, 17, 0));
    const fs::path big = write("big.ddd", vuDownload(kVin, kPlate, 0));
    fs::resize_file(big, kReadLimit + 1);
    // Opening a FIFO for reading blocks until someone writes to it, so the test would hang if the
    // kind of file were not checked before. The tree folder exists by now because big.ddd was
    // written into it.
    const fs::path fifo = tree / "fifo.ddd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A good download of the same vehicle in the searched folder: had a search taken place, it
    // would have been looked at.
    write("same.ddd", vuDownload(kVin, kPlate, 1));

    const std::string unreadable = sentence::kVehicleFileUnreadable;
    // The files are written while the table is built. Eight cases share one message; the
    // speed-only file has its own, as it can be read but holds nothing to show for a vehicle.
    const struct {
        const char* name;
        fs::path file;
        std::string message;
    } cases[] = {
        {"missing", tree / "none.ddd", unreadable},
        {"a folder", tree, unreadable},
        {"a FIFO", fifo, unreadable},
        {"over 128 MiB", big, unreadable},
        {"empty", write("empty.ddd", ""), unreadable},
        {"a driver card", write("card.ddd", cardDownload()), unreadable},
        {"damaged", write("cut.ddd", text(vuDownload(kVin, kPlate, 2)).substr(0, 300)), unreadable},
        {"second generation without content", write("bare.ddd", emptyGen2), unreadable},
        {"speed only", write("speed.ddd", speedOnly), std::string(sentence::kSpeedOnlyVuFile)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedVehicle o = open(c.file, {tree.string()});
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message);
        EXPECT_TRUE(o.files.empty());
        EXPECT_FALSE(o.model);
        EXPECT_EQ(o.filesLookedAt, 0u);
        const std::string reply = vehicleOpenJson(o);
        const std::optional<testing::JsonValue> json = testing::parseJson(reply);
        ASSERT_TRUE(json);
        // The failure reply has exactly these three keys, in this order, with no search facts and
        // no model.
        EXPECT_EQ(json->keys, (std::vector<std::string>{"ok", "kind", "error"}));
        EXPECT_EQ((*json)["error"].text, c.message);
        // Appending a verdict to a failure reply must give back the same text.
        EXPECT_EQ(appendVerifyJson(reply, c.file.string()), reply);
    }
    EXPECT_FALSE(fs::exists(temp.path() / "archive/sort.bin")) << "no search took place";
}

TEST(VehicleOpenReply, TextsAreEscapedAndOnlySuccessGetsAVerdict) {
    OpenedVehicle failed;
    failed.message = "Datei \"x\" fehlt";
    EXPECT_EQ(vehicleOpenJson(failed),
              R"({"ok":false,"kind":"vehicle","error":"Datei \"x\" fehlt"})");
    failed.message.clear();
    failed.ok = true;  // ok without a model is still a failure
    EXPECT_EQ(vehicleOpenJson(failed),
              R"({"ok":false,"kind":"vehicle","error":"Die Fahrzeugdatei konnte nicht gelesen werden."})");

    OpenedVehicle opened;
    // Builds a real model from one download without any search, so the search facts below can be
    // set by hand.
    std::vector<VehicleUnitFile> files;
    const Bytes bytes = vuDownload(kVin, kPlate, 0);
    files.emplace_back(bytes, parseVuDownload(bytes));
    opened.model = std::make_shared<vehicle::VehicleModel>(vehicle::buildVehicleModel(files));
    opened.ok = true;
    opened.cutShort = true;
    opened.cutShortAt = "/d/a\"b\\c\xff";
    opened.foldersUnreadable = 12;
    opened.unreadableFolders = {"/d/a", "/d/b\"c"};
    opened.foldersForeign = 3;
    opened.filesUnreadable = 4;
    // The hex escape ends at the "l" because that is no hex digit; a letter from a to f in its
    // place would be taken into the escape.
    opened.unreadableFiles = {"/d/M\xfcller.ddd"};
    const std::string reply = vehicleOpenJson(opened);
    EXPECT_TRUE(endsWith(reply, R"(,"search":{"cancelled":false,"cutShort":true,)"
                                R"("cutShortAt":"/d/a\"b\\c\uFFFD","foldersUnreadable":12,)"
                                R"("unreadableFolders":["/d/a","/d/b\"c"],"foldersForeign":3,"filesUnreadable":4,)"
                                R"("unreadableFiles":["/d/M\uFFFDller.ddd"]}})"))
        << reply;
    ASSERT_TRUE(testing::parseJson(reply));

    // The signature check of a file it cannot read is the verdict all the same.
    const std::string withVerify = appendVerifyJson(reply, "/no/such/file.ddd");
    EXPECT_TRUE(endsWith(withVerify, R"(,"verify":{"ok":false,"error":"cannot read file: /no/such/file.ddd"}})"));
    // Three texts that come back unchanged: one without its closing brace, a lone brace, and a
    // failure reply.
    EXPECT_EQ(appendVerifyJson("{\"ok\":true", "/x"), "{\"ok\":true");
    EXPECT_EQ(appendVerifyJson("}", "/x"), "}");
    EXPECT_EQ(appendVerifyJson("{\"ok\":false}", "/x"), "{\"ok\":false}");
}

// A file of the vehicle that holds downloads of two vehicles is named beside each vehicle with its
// reason, in the reply, the report and the workbook, read afresh and answered from the archive
// alike, whichever vehicle's download comes first; one that names only other vehicles is not the
// vehicle's to name.
TEST_F(VehicleOpen, NamesTheSetAsideFilesOfTheVehicle) {
    const fs::path folder = temp.path() / "units";
    testing::writeFileBytes(folder / "Einheit.ddd", vuDownload(kVin, kPlate, 0));
    // Zwei.ddd and Fremd.ddd name the same two vehicles in opposite order; Andere.ddd names two
    // vehicles of which neither is the opened one.
    testing::writeFileBytes(folder / "Zwei.ddd", conflictingDownload(kVin, kOtherVin, kPlate, "M-AB 1"));
    testing::writeFileBytes(folder / "Fremd.ddd", conflictingDownload(kOtherVin, kVin, "M-AB 1", kPlate));
    testing::writeFileBytes(folder / "Andere.ddd", conflictingDownload(kOtherVin, "VF3ABCDEFGH654321", "M-AB 1", "K-L 2"));
    // Both rounds run the same code on the same files; the second one starts with the archive
    // folder the first has left behind.
    for (const char* round : {"read", "from the archive"}) {
        SCOPED_TRACE(round);
        const OpenedVehicle o = open(folder / "Einheit.ddd");
        ASSERT_TRUE(o.ok);
        ASSERT_EQ(o.setAside.size(), 2u);
        std::vector<std::string> named;
        for (const SetAsideUnitFile& file : o.setAside) {
            named.push_back(fs::path(file.path).filename().string());
            EXPECT_EQ(file.reason, "multiple");
        }
        // The order of the walk is not fixed, so the names are sorted before they are compared.
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, (std::vector<std::string>{"Fremd.ddd", "Zwei.ddd"}));
        const std::optional<testing::JsonValue> json = testing::parseJson(vehicleOpenReply(o));
        ASSERT_TRUE(json);
        EXPECT_EQ((*json)["search"]["setAside"][0]["reason"].text, "multiple");
        // The report gets nothing but the model, so the names must have been stored in the model
        // and not only in the search facts.
        const std::string html = report::renderVehicleHtml(*o.model, {});
        for (const std::string& name : named)
            EXPECT_NE(html.find(name + ": enthält mehr als einen Download, nicht ausgewertet"), std::string::npos) << name;
    }
}

// Vehicle-unit folders as they stand; finder folders without the too large ones.
TEST_F(VehicleOpen, SearchFoldersComeFromTheSettings) {
    testing::ScopedEnv home("HOME", (temp.path() / "home").string());
    fs::create_directories(temp.path() / "home");
    AppSettings settings;
    // Taken over unchanged, including the empty entry, the root folder and the repeated one.
    settings.vuRoots = {"", "/", "/vu", "/vu"};
    // Dropped as too large are the root, the home folder and the folder that contains it. The
    // other three follow the vehicle-unit folders in their own order, so "/vu" appears three times
    // in the result; a repeated folder does no harm, as SearchFolders shows.
    settings.finderRoots = {"/", temp.path().string(), (temp.path() / "home").string(), "/finder",
                            "/vu", ""};
    EXPECT_EQ(vehicleSearchRoots(settings),
              (std::vector<std::string>{"", "/", "/vu", "/vu", "/finder", "/vu", ""}));
}

// The process's own archive serves when none is given.
TEST_F(VehicleOpen, UsesTheProcessArchiveByDefault) {
    // Clears the process-wide archive folder, so the default below the settings folder is used,
    // which the fixture has moved into the temporary folder.
    archive::setFileArchiveFolder({});
    const fs::path opened = write("start/opened.ddd", vuDownload(kVin, kPlate, 0));
    write("start/other.ddd", vuDownload(kOtherVin, kPlate, 1));
    ASSERT_TRUE(testing::waitUntilSettled(tree));
    // With no store passed, the first open reads other.ddd and labels it in the process's archive;
    // the second finds that label. The opened file is not counted, hence 1 each time.
    EXPECT_EQ(openVehicle(opened.string(), {}, {}, nullptr).filesRead, 1u);
    EXPECT_EQ(openVehicle(opened.string(), {}, {}, nullptr).filesFromArchive, 1u);
    EXPECT_TRUE(fs::exists(fs::path(settingsFolder()) / "file_archive"));
    // The setting outlives this test while its temporary folder does not, so it is cleared again
    // for whatever runs next in the process.
    archive::setFileArchiveFolder({});
}

// Every vehicle-unit download of the real files opens, or is refused with the open's own text;
// the reply is JSON either way.
TEST(VehicleOpenCorpus, EveryVehicleDownloadOpens) {
    const auto dir = testing::corpusDir();
    if (!dir) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    testing::TempDir temp;
    archive::FileArchive store(temp.path() / "archive");
    store.registerStandardPoolUses();
    std::uint64_t opened = 0, refused = 0, more = 0;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        const std::vector<std::uint8_t> head = readFileOrEmpty(path.string());
        // Keeps files whose first byte is 0x76, as in the unit downloads made above. A file that
        // cannot be read comes back empty and is skipped by the size test, which also protects
        // head[0].
        if (head.size() < 2 || head[0] != 0x76) continue;
        SCOPED_TRACE(path.filename().string());
        // Without search folders the search stays in the file's own folder, so "more" counts the
        // files that have further downloads of their vehicle beside them.
        const OpenedVehicle o = openVehicle(path.string(), {}, {}, &store);
        if (o.ok) {
            ++opened;
            if (o.files.size() > 1) ++more;
        } else {
            ++refused;
            // The refusal for a file that names several vehicles is not accepted here, so such a
            // file in the corpus fails the test.
            EXPECT_TRUE(o.message == sentence::kVehicleFileUnreadable || o.message == sentence::kSpeedOnlyVuFile);
        }
        const std::string reply = appendVerifyJson(vehicleOpenJson(o), path.string());
        EXPECT_TRUE(testing::parseJson(reply)) << reply.substr(0, 200);
    }
    // A corpus without a single usable download would otherwise pass unnoticed.
    EXPECT_GT(opened, 0u);
    std::cout << "corpus: " << opened << " opened (" << more << " with further downloads), "
              << refused << " refused\n";
}

}  // namespace
}  // namespace ddd::app
