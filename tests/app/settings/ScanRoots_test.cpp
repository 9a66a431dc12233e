/*
 * Pins down which places a scan covers and how they are reported. Settings and a list of drives go
 * through buildScanRoots into a ScanRoots, walkRootsOf turns that into the ordered list for the
 * walk, and writeRootsJson joins the same ScanRoots with the walk's Summary by position, so the
 * order of the roots must hold along the whole path. The folder checks decide which folders are
 * too broad to take and compare paths by whole components. The home folder comes from the
 * environment, which the tests set before they call in.
 */
#include "ddd/app/settings/ScanRoots.h"

#include <gtest/gtest.h>

#include "ddd/app/settings/RootsJson.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::app;
using ddd::testing::ScopedEnv;

// Lines in the kernel's mountinfo format: the third field is the device number, the fifth the
// mount point, and the file system type follows the lone dash. A blank inside a mount point is
// written there as the octal escape \040, which the parser has to undo.
const char* kMounts =
    "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "22 21 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
    "23 21 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "24 21 0:22 / /run rw - tmpfs tmpfs rw\n"
    "25 21 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
    "26 21 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "27 21 11:0 / /media/anna/CD\\040ROM ro - iso9660 /dev/sr0 ro\n"
    "28 21 8:17 / /media/anna/STICK rw - vfat /dev/sdb1 rw\n"
    "29 21 8:3 / /home rw - ext4 /dev/sda3 rw\n";  // the same file system again

TEST(ScanRoots, DrivesOfTheMountTable) {
    const std::vector<DriveRoot> drives = drivesOfMounts(ddd::walk::parseMountInfo(kMounts));
    // Nine mounts leave four drives, in table order: the boot partition, the tmpfs, the network
    // share and the squashfs image fall out, and the second /home is dropped because device 8:3 is
    // already listed.
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].path, "/");
    EXPECT_EQ(drives[1].path, "/home");
    EXPECT_EQ(drives[2].path, "/media/anna/CD ROM");
    // An optical disc stays in the list so that it can be reported, but it is marked as not
    // searched.
    EXPECT_FALSE(drives[2].searched);
    EXPECT_EQ(drives[3].path, "/media/anna/STICK");
    EXPECT_TRUE(drives[3].searched);

    // Only network and optical drives: "/" is searched all the same.
    const auto fallback = drivesOfMounts(
        ddd::walk::parseMountInfo("25 21 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                                  "27 21 11:0 / /cd ro - iso9660 /dev/sr0 ro\n"));
    // The share is dropped and the disc is not searched, which would leave nothing to walk, so "/"
    // is appended after the disc.
    ASSERT_EQ(fallback.size(), 2u);
    EXPECT_EQ(fallback[1].path, "/");
    EXPECT_TRUE(fallback[1].searched);
    // This call reads the machine the test runs on, so no particular drives can be expected.
    EXPECT_FALSE(driveRoots().empty());
}

TEST(ScanRoots, RootsJsonOfAWholeDiskScan) {
    ScopedEnv home("HOME", std::string("/home/anna"));
    ScopedEnv profile("USERPROFILE", std::nullopt);
    ScanRoots scan;
    scan.wholeDisk = true;
    scan.roots = {{"/srv/cards", ScanRootKind::card}, {"/home/bob/vu", ScanRootKind::vu}};
    scan.drives = drivesOfMounts(ddd::walk::parseMountInfo(kMounts));
    const auto walkRoots = walkRootsOf(scan);
    // Two folders plus the three searched drives make five; the disc is left out. Folders come
    // first, so index 2 is the first drive, walked as a sweep under the broad rules.
    ASSERT_EQ(walkRoots.size(), 5u);
    EXPECT_EQ(walkRoots[0].rules, ddd::walk::Rules::skipCommon);
    EXPECT_TRUE(walkRoots[2].sweep);
    EXPECT_EQ(walkRoots[2].rules, ddd::walk::Rules::broad);

    ddd::walk::Summary summary;
    // One entry fewer than the five walk roots. Entry 3 (/home) keeps its initial status and the
    // stick has no entry at all; both must come out as notReached, while the disc, which was never
    // a walk root, reads notSearched.
    summary.roots.resize(4);
    summary.roots[0].status = ddd::walk::RootStatus::complete;
    summary.roots[0].linksSkipped = 2;
    summary.roots[1].status = ddd::walk::RootStatus::unreadable;
    summary.roots[1].path = "/home/bob/vu";
    summary.roots[1].systemCode = 5;
    summary.roots[2].status = ddd::walk::RootStatus::incomplete;
    // Links met on a drive count in the total but not in linksSkippedInFolders: the total is 5, of
    // which the card folder's 2 are reported there.
    summary.roots[2].linksSkipped = 3;
    summary.foldersWalked = 10;
    summary.linksSkipped = 5;
    summary.filesBadName = 1;
    summary.cutShort = true;
    summary.errors.push_back({"/srv/cards/x\xff", 5, true, false});
    summary.errorsNotListed = 2;
    // The folder below another user's home is shortened to "/home/…", also in cutShortAt, which
    // takes its path and code 5 from the unreadable root.
    EXPECT_EQ(writeRootsJson(scan, summary, 7, 2, 1),
              ",\"wholeDisk\":true,\"roots\":["
              "{\"path\":\"/srv/cards\",\"kind\":\"card\",\"status\":\"complete\"},"
              "{\"path\":\"/home/…\",\"kind\":\"vu\",\"status\":\"unreadable\"},"
              "{\"path\":\"/\",\"kind\":\"drive\",\"status\":\"incomplete\"},"
              "{\"path\":\"/home\",\"kind\":\"drive\",\"status\":\"notReached\"},"
              "{\"path\":\"/media/anna/STICK\",\"kind\":\"drive\",\"status\":\"notReached\"},"
              "{\"path\":\"/media/anna/CD ROM\",\"kind\":\"drive\",\"status\":\"notSearched\"}],"
              "\"cancelled\":false,\"cutShort\":true,\"aborted\":true,"
              "\"cutShortAt\":{\"path\":\"/home/…\",\"code\":5},"
              "\"foldersWalked\":10,\"foldersSkipped\":0,\"foldersUnreadable\":0,"
              "\"linksSkipped\":5,\"linksSkippedInFolders\":2,\"filesScanned\":7,"
              "\"filesUnreadable\":3,\"filesNotDownloaded\":1,"
              "\"errors\":[{\"path\":\"/srv/cards/x\\uFFFD\",\"code\":5,\"listing\":false}],"
              "\"errorsNotListed\":2");

    // The text opens with a comma and has no outer braces, since it goes inside a larger object.
    // With nothing scanned the keys are still written, cutShortAt as null.
    const std::string empty = writeRootsJson(ScanRoots{}, ddd::walk::Summary{}, 0, 0, 0);
    EXPECT_EQ(empty,
              ",\"wholeDisk\":false,\"roots\":[],\"cancelled\":false,\"cutShort\":false,"
              "\"aborted\":false,\"cutShortAt\":null,\"foldersWalked\":0,\"foldersSkipped\":0,"
              "\"foldersUnreadable\":0,\"linksSkipped\":0,\"linksSkippedInFolders\":0,"
              "\"filesScanned\":0,\"filesUnreadable\":0,\"filesNotDownloaded\":0,\"errors\":[],"
              "\"errorsNotListed\":0");
}

TEST(ScanRoots, RootFolderCheck) {
    ddd::testing::TempDir dir;
    const fs::path home = dir.path() / "home/anna";
    fs::create_directories(home / "Fahrer");
    dir.write("file.txt", "x");
    // HOME must point into the temporary folder before the checks run, because the cases for the
    // home folder and its parent depend on it.
    ScopedEnv env("HOME", home.native());
    struct Case {
        std::string folder;
        bool ok;
        std::string reason;
    };
    const Case cases[] = {
        {"", true, ""},
        {"a\nb", false, "ein Zeilenumbruch im Pfad"},
        {(dir.path() / "missing").native(), false, "der Pfad konnte nicht aufgelöst werden"},
        {(dir.path() / "file.txt").native(), false, "kein Ordner"},
        {"/", false, "das Wurzelverzeichnis"},
        {home.native(), false, "der Benutzerordner oder ein übergeordneter Ordner"},
        {(dir.path() / "home").native(), false,
         "der Benutzerordner oder ein übergeordneter Ordner"},
        {(home / "Fahrer").native(), true, ""},
        // The part before the NUL byte names a usable folder; the whole text names none.
        {(home / "Fahrer").native() + std::string(1, '\0') + "x", false,
         "der Pfad konnte nicht aufgelöst werden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string reason;
        EXPECT_EQ(checkRootFolder(c.folder, &reason), c.ok);
        EXPECT_EQ(reason, c.reason);
        // The check on a folder and the check on a reason text must agree on what counts as too
        // large, also for folders that are accepted.
        EXPECT_EQ(isTooLargeFolder(c.folder), isTooLargeReason(c.reason));
    }
    EXPECT_FALSE(refuseBroadFolder(""));
}

TEST(ScanRoots, SameOrInsideAndPathPrefix) {
    struct Case {
        const char* folder;
        const char* path;
        bool inside;
    };
    // Paths are compared after normalising and by whole names: "/a/../b" becomes "/b" and is
    // outside "/a", and "/ab" merely shares letters with it. A closing separator makes no
    // difference, but upper and lower case do.
    const Case cases[] = {
        {"/a", "/a", true},         {"/a", "/a/b", true}, {"/a/", "/a", true},
        {"/a", "/a/", true},        {"/a", "/ab", false}, {"/a", "/a/../b", false},
        {"/a/b", "/a", false},      {"/a", "a/b", false}, {"/A", "/a/x", false},
        {"/a/./b", "/a/b/c", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSameOrInside(c.folder, c.path), c.inside) << c.folder << " " << c.path;
    }
    EXPECT_TRUE(isPathPrefix("/Daten/", "/Daten"));
    EXPECT_TRUE(isPathPrefix("/Daten", "/Daten/"));
    EXPECT_FALSE(isPathPrefix("/Daten", "/Dat"));
    EXPECT_FALSE(isPathPrefix("/Dat", "/Daten"));
}

TEST(ScanRoots, BuiltFromTheSettings) {
    ddd::testing::TempDir dir;
    fs::create_directories(dir.path() / "cards");
    fs::create_directories(dir.path() / "finder");
    AppSettings settings;
    settings.scanWholeDisk = false;
    const std::string cards = (dir.path() / "cards").native();
    settings.cardRoots = {"", "/", cards, (dir.path() / "gone").native()};
    settings.vuRoots = {"/", cards, (dir.path() / "gone").native()};
    settings.finderRoots = {"/", (dir.path() / "finder").native()};
    const ScanRoots all = buildScanRoots(ScanRootsMode::allFolders, settings, {{"/", true}}, "");
    // The count covers the four configured entries, even the empty one, the refused "/" and the
    // missing folder; a single one of them becomes a root.
    EXPECT_EQ(all.cardFolderCount, 4u);
    EXPECT_EQ(all.missingCardFolders, std::vector<fs::path>{dir.path() / "gone"});
    // "/" is refused as a card and finder folder but kept as a vu folder. The cards folder listed
    // again under vuRoots adds no second root, and the missing vu folder is not reported among the
    // card folders.
    ASSERT_EQ(all.roots.size(), 3u);
    EXPECT_EQ(all.roots[0].path, cards);
    EXPECT_EQ(all.roots[0].kind, ScanRootKind::card);
    EXPECT_EQ(all.roots[1].path, "/");
    EXPECT_EQ(all.roots[1].kind, ScanRootKind::vu);
    EXPECT_EQ(all.roots[2].kind, ScanRootKind::finder);
    EXPECT_TRUE(all.drives.empty());
    EXPECT_EQ(walkRootsOf(all)[1].rules, ddd::walk::Rules::broad);

    settings.scanWholeDisk = true;
    const ScanRoots own =
        buildScanRoots(ScanRootsMode::cardsAndFileFolder, settings, {{"/", true}}, "/x/y/file.ddd");
    // This mode leaves out the vu and finder folders and adds the folder of the given file, cut
    // from "/x/y/file.ddd".
    ASSERT_EQ(own.roots.size(), 2u);
    EXPECT_EQ(own.roots[1].path, "/x/y");
    EXPECT_EQ(own.roots[1].kind, ScanRootKind::own);
    EXPECT_EQ(own.drives.size(), 1u);

    // Both counters start at 9 to show that the call sets them and does not add to them.
    std::uint64_t removed = 9, kept = 9;
    AppSettings finder;
    finder.finderRoots = {"/", "/a", "/"};
    EXPECT_TRUE(dropTooLargeFinderRoots({"/"}, removed, kept)(finder));
    EXPECT_EQ(finder.finderRoots, std::vector<std::string>{"/a"});
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(kept, 1u);
    // "/b" is not among the entries, so nothing is taken out and the edit reports no change.
    EXPECT_FALSE(dropTooLargeFinderRoots({"/b"}, removed, kept)(finder));
}

}  // namespace
