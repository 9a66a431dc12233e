/*
 * Sorts real folder trees of generated driver and vehicle downloads and compares the JSON replies
 * with the files left on disk. The first tests cover the rules underneath: folder names, unique
 * labels, day texts and how scanned facts fall into groups. The tree tests then run plan, copy,
 * move and in-place sort, so that a reply's counts can be added up against the files written. The
 * last part takes the id that a copy run returns for its duplicates and passes it to the trash
 * run, which uses it up once nothing remains.
 */
#include <gtest/gtest.h>


#include "ddd/app/files/Sort.h"
#include "ddd/common/Json.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/JsonRead.h"
#include "tests/support/Patterns.h"
#include "tests/support/SignedDownloads.h"
#include "tests/support/SortTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::app {
namespace {

using testing::driverFile;
using testing::vehicleFile;

// 1710460800 is 2024-03-15 00:00 UTC; the added hour puts the time at 01:00 of that day.
constexpr std::uint32_t k20240315 = 1710460800 + 3600;

// Windows device names get an underscore in front, whatever their case and even with an extension,
// as "nul.txt" shows; "COM10" is no device name and stays. Trailing dots and blanks are dropped,
// and a name of which nothing is left becomes "_", so a folder name is never empty.
TEST(SortNames, SafeFolderName) {
    // Invalid UTF-8 is replaced byte by byte: the overlong pair C0 80 gives two underscores, the
    // encoded surrogate ED A0 80 three, and a lead byte at the end without its continuation one.
    // Valid multi-byte letters pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"con", "_con"}, {"Lpt1.backup", "_Lpt1.backup"}, {"aux.", "_aux"}, {"COM10", "COM10"},
        {"COM0", "_COM0"}, {"a/b:c", "a_b_c"}, {"...", "_"}, {"", "_"}, {"   ", "_"},
        {"  .x", ".x"}, {"M\xc3\xbcller, Hans ", "M\xc3\xbcller, Hans"}, {std::string("\xc0\x80", 2), "__"},
        {"\xed\xa0\x80", "___"}, {"a\xc3", "a_"}, {"a\tb\x7f", "a_b\x7f"}, {"nul.txt", "_nul.txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safeFolderName(in), out) << in;
}

TEST(SortNames, UniqueNamesAndRenaming) {
    SortGroups groups;
    // Three groups share a label and have nothing to tell them apart, so the first key keeps the
    // plain name and the others are numbered from 2.
    groups["a"].label = "X";
    groups["b"].label = "X";
    groups["c"].label = "X";
    // These two carry a distinguishing text, so both get it in brackets and neither keeps the bare
    // "P".
    groups["v1"] = {"P", {}, 0, "V1", false};
    groups["v2"] = {"P", {}, 0, "V2", false};
    const auto names = uniqueFolderNames(groups);
    EXPECT_EQ(names.at("a"), "X");
    EXPECT_EQ(names.at("b"), "X (2)");
    EXPECT_EQ(names.at("c"), "X (3)");
    EXPECT_EQ(names.at("v1"), "P [V1]");
    EXPECT_EQ(names.at("v2"), "P [V2]");

    EXPECT_EQ(renameBaseName("Anna Meier", "2024-03-15"), "Anna Meier 2024-03-15");
    // Leading dots and blanks are dropped and the DEL byte is replaced, which safeFolderName
    // leaves alone. An empty day adds no trailing blank.
    EXPECT_EQ(renameBaseName(". x\x7f", ""), "x_");
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xc3\xa4";
    // The 200 letters take two bytes each, 400 in all. The base is cut to 120 bytes, which is 60
    // whole letters, and the blank with the ten-character date adds 11.
    EXPECT_EQ(renameBaseName(longName, "2024-01-01").size(), 120u + 11u);
}

TEST(SortPlanRules, DayTextWindowAndVehicleMerge) {
    const std::int64_t ref = 1700000000;
    // The window opens at 2005-01-01 00:00 UTC, which is 1104537600; one second earlier gives no
    // day.
    EXPECT_EQ(dayText(1104537599, ref), "");
    EXPECT_EQ(dayText(1104537600, ref), "2005-01-01");
    // The window closes 366 days after the reference time, 366 * 86400 = 31622400, with the last
    // second included. Later times, such as the largest 32-bit value, yield no day either.
    EXPECT_NE(dayText(ref + 31622400, ref), "");
    EXPECT_EQ(dayText(ref + 31622401, ref), "");
    EXPECT_EQ(dayText(4294967295, ref), "");

    SortScan scan;
    archive::SortFacts vu;
    vu.vehicleUnit = true;
    vu.vin = "VIN1";
    vu.plate = "P1";
    vu.currentTime = 1690000000;
    addToSortPlan(scan, "a", vu, ref);
    addToSortPlan(scan, "b", vu, ref);
    // From here on the VIN does not count, although the field still holds VIN1. File c can only be
    // matched by its plate P1, which the group of VIN1 also has.
    vu.vinConflict = true;
    addToSortPlan(scan, "c", vu, ref);
    // Without a plate and with a conflicting VIN nothing identifies the vehicle, so d ends up
    // unclassified.
    vu.plate = "";
    addToSortPlan(scan, "d", vu, ref);
    // The groups are read only after this call; c must then lie in the group of VIN1 and not in
    // one of its own.
    sortGroupsOf(scan);
    ASSERT_EQ(scan.vehicles.size(), 1u);
    const auto& files = scan.vehicles.at("vin:VIN1").files;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.back().path, "c");
    EXPECT_EQ(scan.unclassified.size(), 1u);
}

using SortRun = testing::SortTree;

TEST_F(SortRun, PlanCountsTheTree) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("src/sub/b.ddd", driverFile("Meier", "DF00000123456790"));
    temp.write("src/v.ddd", vehicleFile("AB-123", "WDB12345678901234", k20240315));
    temp.write("src/x.ddd", "not a download");
    // The counts add up to the four files scanned: two of one driver, one of a vehicle and one
    // unclassified.
    const std::string reply = sortPlanJson(src().string(), {});
    EXPECT_TRUE(reply.starts_with(
        "{\"ok\":true,\"aborted\":false,\"cancelled\":false,\"cutShort\":false,\"incomplete\":false,"
        "\"foldersUnreadable\":0,\"foldersSkipped\":0,\"filesUnreadable\":0,\"cutShortAt\":null,"
        "\"filesScanned\":4,\"drivers\":1,\"driverFiles\":2,\"vehicles\":1,\"vehicleFiles\":1,"))
        << reply;
    EXPECT_NE(reply.find("\"unclassified\":1,"), std::string::npos) << reply;
    EXPECT_EQ(sortPlanJson(src().string(), {}), reply) << "the second plan reads from the archive";
    // A missing source is an error with its own flag and sentence, not an empty plan.
    EXPECT_EQ(sortPlanJson((temp.path() / "missing").string(), {}),
              "{\"ok\":false,\"rootUnreadable\":true,\"error\":\"Der gewählte Ordner konnte nicht gelesen werden.\"}");
}

// A folder whose listing ends half-way: the plan and the run both say the search was cut short.
TEST_F(SortRun, ListingEndedEarlyIsCutShort) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("src/sub/b.ddd", driverFile("Meier", "DF00000123456790"));
    temp.write("src/sub/c.ddd", driverFile("Meier", "DF00000123456791"));
    const std::filesystem::path failing = src() / "sub";
    walk::testing::Faults faults;
    faults.failListingAfter = [failing](const std::filesystem::path& folder) {
        // Number of entries listed before the failure, then the error code. The folder sub holds
        // two files, so one is found and the other is not; the pair of zeros leaves other folders
        // without a fault.
        return folder == failing ? std::pair<std::uint64_t, std::uint32_t>{1, 1117}
                                 : std::pair<std::uint64_t, std::uint32_t>{0, 0};
    };
    // Stays active to the end of the test, so the plan and the run below meet the same failure.
    walk::testing::ScopedFaults scope(std::move(faults));
    const std::string plan = sortPlanJson(src().string(), {});
    EXPECT_NE(plan.find("\"cutShort\":true,\"incomplete\":true,"), std::string::npos) << plan;
    // The reply must also name a place where the search ended, so null is not accepted here.
    EXPECT_EQ(plan.find("\"cutShortAt\":null"), std::string::npos) << plan;
    const std::string run = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    EXPECT_NE(run.find("\"cutShort\":true,\"incomplete\":true,"), std::string::npos) << run;
}

TEST_F(SortRun, PlanListsAtMost200Groups) {
    SortScan scan;
    for (int i = 0; i < 201; ++i) {
        archive::SortFacts f;
        f.driverCard = true;
        // Starting at 1000 gives every surname the same length, S1000 to S1200, so text order and
        // number order agree.
        f.surname = "S" + std::to_string(1000 + i);
        addToSortPlan(scan, "p", f, 1700000000);
    }
    // The scan itself keeps all 201 groups; the limit applies to the lists in the reply.
    EXPECT_EQ(scan.drivers.size(), 201u);
    for (int i = 0; i < 201; ++i) {
        temp.write("src/d" + std::to_string(i) + ".ddd", driverFile("S" + std::to_string(1000 + i)));
    }
    const auto reply = testing::parseJson(sortPlanJson(src().string(), {}));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["driverList"].size(), 200u);
    // The one driver beyond the 200 listed is reported as a number, so the page can say that there
    // are more.
    EXPECT_EQ((*reply)["driverListMore"].number, 1);
}

TEST_F(SortRun, CopyKeepsOneAndRemembersTheDuplicate) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("src/sub/b.ddd", driverFile("Meier"));
    // The three flags are move, monthly folders and keeping duplicates, in this order; renaming is
    // the last argument, after the progress callback.
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    EXPECT_NE(reply.find("\"copied\":1,\"skipped\":1,\"failed\":0"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"duplicates\":1,"), std::string::npos) << reply;
    // The id is a running number, a dash and digits ending in 000. Only the running number is
    // captured, for the comparison with the next run.
    const auto id = testing::findFirst(reply, "\"duplicatesId\":\"([0-9]+)-[0-9]+000\"");
    ASSERT_TRUE(id) << reply;
    // Goes to a fresh target, so this run places one file and remembers one duplicate just as the
    // first did.
    const std::string again = sortApplyJson(src().string(), (temp.path() / "dst2").string(), false, false, false, {}, false);
    const auto next = testing::findFirst(again, "\"duplicatesId\":\"([0-9]+)-");
    ASSERT_TRUE(next);
    // Each of the two runs takes the next running number, so the second id cannot be mistaken for
    // the first.
    EXPECT_EQ(std::stoull((*next)[1]), std::stoull((*id)[1]) + 1);
    const auto tree = filesBelow(dst());
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->first, "Fahrer/Meier, Max/a.ddd") << "the file nearer the top is placed";
}

TEST_F(SortRun, MoveLeavesOneCopy) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("src/sub/b.ddd", driverFile("Meier"));
    const std::string reply = sortApplyJson(src().string(), dst().string(), true, false, false, {}, false);
    EXPECT_NE(reply.find("\"copied\":1,\"skipped\":1,"), std::string::npos) << reply;
    // A move deletes the duplicate as well, because the placed copy holds its content: two sources
    // removed, and no duplicates left to offer for the Trash.
    EXPECT_NE(reply.find("\"removed\":2,\"kept\":0,\"duplicates\":0,"), std::string::npos) << reply;
    EXPECT_TRUE(filesBelow(src()).empty());
    EXPECT_EQ(filesBelow(dst()).size(), 1u);
}

// Downloads reached through links to files outside the source: copied through the link; a move
// leaves the link and its target alone and counts them as kept, never as removed or failed.
TEST_F(SortRun, LinkedDownloadsAreCopiedAndKept) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("outside/far.ddd", driverFile("Huber", "DF00000123456790"));
    temp.write("outside/same.ddd", driverFile("Meier"));
    // This link leads to a download found nowhere else in the source, while the one below repeats
    // the content of a.ddd. That makes 2 copied, a.ddd and far.ddd, and 1 skipped.
    std::filesystem::create_symlink(temp.path() / "outside/far.ddd", src() / "far.ddd");
    std::filesystem::create_directories(src() / "sub");
    std::filesystem::create_symlink(temp.path() / "outside/same.ddd", src() / "sub/same.ddd");
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        // The move must start with an empty target, or the files of the copy round would be
        // skipped instead of copied.
        std::filesystem::remove_all(dst());
        temp.write("src/a.ddd", driverFile("Meier"));
        const std::string reply = sortApplyJson(src().string(), dst().string(), move, false, false, {}, false);
        EXPECT_NE(reply.find("\"copied\":2,\"skipped\":1,\"failed\":0,"), std::string::npos) << reply;
        if (move) {
            // Only a.ddd is a real file of the source and is removed; the two links make up the 2
            // kept.
            EXPECT_NE(reply.find("\"removed\":1,\"kept\":2,\"duplicates\":0,"), std::string::npos) << reply;
        } else {
            EXPECT_NE(reply.find("\"duplicates\":0,"), std::string::npos) << "a link is no duplicate to trash: " << reply;
        }
        const auto tree = filesBelow(dst());
        EXPECT_EQ(tree.at("Fahrer/Huber, Max/far.ddd"), driverFile("Huber", "DF00000123456790"));
        EXPECT_EQ(tree.size(), 2u);
        // The target receives the content as a regular file. A copied link would break as soon as
        // the outside file moved.
        EXPECT_FALSE(std::filesystem::is_symlink(dst() / "Fahrer/Huber, Max/far.ddd"));
        EXPECT_TRUE(std::filesystem::is_symlink(src() / "far.ddd"));
        EXPECT_TRUE(std::filesystem::is_symlink(src() / "sub/same.ddd"));
        EXPECT_EQ(filesBelow(temp.path() / "outside").size(), 2u);
    }
}

TEST_F(SortRun, NestedFoldersAreRefused) {
    temp.write("src/a.ddd", driverFile("Meier"));
    const std::string nesting =
        "{\"ok\":false,\"error\":\"Der Zielordner darf nicht im Quellordner liegen (oder umgekehrt). "
        "Bitte einen Ordner außerhalb wählen.\"}";
    // Three ways to nest are covered: the target below the source, the target above it, and the
    // same folder written with a trailing slash, which a plain text comparison would take for
    // another one.
    EXPECT_EQ(sortApplyJson(src().string(), (src() / "out").string(), false, false, false, {}, false), nesting);
    EXPECT_EQ(sortApplyJson(src().string(), temp.path().string(), false, false, false, {}, false), nesting);
    EXPECT_EQ(sortApplyJson(src().string(), src().string() + "/", false, false, false, {}, false), nesting);
    // The refusal comes before the target folder is created.
    EXPECT_FALSE(std::filesystem::exists(src() / "out"));
    EXPECT_EQ(filesBelow(src()).size(), 1u);
}

// The plan and the run name each file they could not take: a name that is no valid UTF-8 with
// its folder, its bad bytes as U+FFFD and what to do about it; they count it as before.
TEST_F(SortRun, PlanAndRunNameTheFilesWhoseNamesAreNoText) {
    temp.write("src/a.ddd", driverFile("Meier"));
    // Neither FF nor FE can occur in UTF-8. Each is replaced on its own, hence the two replacement
    // characters in the expected text.
    temp.write("src/Fahrer \xff\xfe.ddd", driverFile("Kunz"));
    const std::string named = ",\"filesUnreadable\":1,\"cutShortAt\":null,\"unreadableFiles\":[\"Dateiname ist kein "
                              "gültiger Text, bitte umbenennen: " + src().string() + "/Fahrer \\uFFFD\\uFFFD.ddd\"]";
    const std::string plan = sortPlanJson(src().string(), {});
    const std::string run = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    for (const std::string& reply : {plan, run}) {
        EXPECT_NE(reply.find(named), std::string::npos) << reply;
        // The raw bytes must not reach the reply, which would then be no valid JSON.
        EXPECT_TRUE(testing::parseJson(reply)) << reply;
    }
    EXPECT_NE(run.find("\"copied\":1,"), std::string::npos) << run;
    EXPECT_TRUE(std::filesystem::exists(src() / "Fahrer \xff\xfe.ddd")) << "left where it is";
}

// A card file of two downloads, a unit file of two vehicles and a download followed by bytes of
// no record are no driver's or vehicle's download: plan and run leave each where it is, named
// with why, in the plan, the copy and the move alike, and from the archive on the second look.
TEST_F(SortRun, FilesOfMoreThanOneDownloadStayWhereTheyAreNamedWithWhy) {
    temp.write("src/a.ddd", driverFile("Meier"));
    // Two complete card downloads of different drivers in one file: taking it for either driver
    // would file the other's data under the wrong name.
    temp.write("src/zwei.ddd", driverFile("Meier") + driverFile("Kunz", "DF00000999999999"));
    temp.write("src/fahrzeuge.ddd", vehicleFile("B-AB 100", "WDB11111111111111", 1700000000) +
                                        vehicleFile("M-XY 200", "WDB22222222222222", 1700000000));
    temp.write("src/aufgefuellt.ddd", driverFile("Kunz", "DF00000999999999") + std::string(512, '\0'));
    // Zero bytes of a count that frames as records of identifier 0000, and a unit's download
    // followed by zero bytes or by a card's download.
    temp.write("src/fuenf.ddd", driverFile("Kunz", "DF00000999999999") + std::string(5, '\0'));
    temp.write("src/einheit.ddd", vehicleFile("B-AB 100", "WDB11111111111111", 1700000000) + std::string(3, '\0'));
    temp.write("src/einheitkarte.ddd", vehicleFile("B-AB 100", "WDB11111111111111", 1700000000) + driverFile("Meier"));
    const std::string several = "Enthält mehr als einen Download, nicht einsortiert: ";
    const std::string trailing = "Auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht einsortiert: ";
    const std::string plan = sortPlanJson(src().string(), {});
    const std::string again = sortPlanJson(src().string(), {});
    const std::string copy = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    // Uses a target of its own. In dst the copy of a.ddd already exists, so the move would skip
    // the file and not report 1 copied.
    const std::string move = sortApplyJson(src().string(), (temp.path() / "moved").string(), true, false, false, {}, false);
    for (const std::string& reply : {plan, again, copy, move}) {
        EXPECT_TRUE(testing::parseJson(reply)) << reply;
        // All files but a.ddd, six in number.
        EXPECT_NE(reply.find("\"filesUnreadable\":6,"), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(several + (src() / "zwei.ddd").string())), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(several + (src() / "fahrzeuge.ddd").string())), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(trailing + (src() / "aufgefuellt.ddd").string())), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(trailing + (src() / "fuenf.ddd").string())), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(trailing + (src() / "einheit.ddd").string())), std::string::npos) << reply;
        // A card download after a unit's counts as a second download, whereas zero bytes in the
        // same place count as trailing bytes.
        EXPECT_NE(reply.find(jsonString(several + (src() / "einheitkarte.ddd").string())), std::string::npos) << reply;
    }
    // A file named as unreadable must not be counted a second time as unclassified.
    for (const std::string& reply : {plan, again}) EXPECT_NE(reply.find("\"unclassified\":0"), std::string::npos) << reply;
    for (const std::string& reply : {copy, move}) EXPECT_NE(reply.find("\"copied\":1,"), std::string::npos) << reply;
    EXPECT_EQ(filesBelow(dst()).size(), 1u);
    EXPECT_EQ(filesBelow(temp.path() / "moved").size(), 1u);
    // Checked after the move, which is the run that could have deleted them.
    for (const char* name : {"zwei.ddd", "fahrzeuge.ddd", "aufgefuellt.ddd", "fuenf.ddd", "einheit.ddd", "einheitkarte.ddd"}) {
        EXPECT_TRUE(std::filesystem::exists(src() / name)) << name << " left where it is";
    }
}

// A changed download (its signature check fails) beside a genuine download of its driver or unit
// is set aside as the view sets it aside: the plan and the run count it as no file of theirs, and
// name it where it stays with its verdict.
TEST_F(SortRun, AChangedDownloadBesideGenuineOnesStaysNamedWithItsVerdict) {
    const auto text = [](const testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    testing::DriverCardSpec card;
    card.gen1 = false;  // the test hierarchy shows a change of a second-generation record
    card.gen2 = true;
    // 1704067200 is 2024-01-01 00:00 UTC.
    testing::VuSpec unit = testing::testHierarchyUnit(1704067200);
    const testing::Bytes genuineUnit = testing::signVuGen2(testing::writeVuGen2(unit));
    temp.write("src/karte.ddd", text(testing::signCardDownload(testing::driverCardDownload(card))));
    // Gives the second card file other days than the first, so it is a later state of the card and
    // not just the genuine file with one change.
    card.days = testing::sampleDays(testing::kDay2024, 20);
    // Signed first and altered afterwards, so the signature no longer fits the content. In the
    // other order the signature would cover the change and the check would pass.
    temp.write("src/karte-neu.ddd",
               text(testing::flippedInText(testing::signCardDownload(testing::driverCardDownload(card)), "Authority")));
    temp.write("src/einheit.ddd", text(genuineUnit));
    // Moves the unit's time on by one day, so the altered file would be the newer download of the
    // same vehicle.
    unit.currentTime += 86400;
    temp.write("src/einheit-neu.ddd", text(testing::flippedInText(testing::signVuGen2(testing::writeVuGen2(unit)), "4711")));
    const std::string changed = "Nach dem Download verändert (Signaturprüfung fehlgeschlagen), nicht einsortiert: ";
    const std::string plan = sortPlanJson(src().string(), {});
    const std::string again = sortPlanJson(src().string(), {});
    const std::string copy = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    for (const std::string& reply : {plan, again, copy}) {
        EXPECT_TRUE(testing::parseJson(reply)) << reply;
        // One card file and one unit file are set aside.
        EXPECT_NE(reply.find("\"filesUnreadable\":2,"), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(changed + (src() / "karte-neu.ddd").string())), std::string::npos) << reply;
        EXPECT_NE(reply.find(jsonString(changed + (src() / "einheit-neu.ddd").string())), std::string::npos) << reply;
    }
    for (const std::string& reply : {plan, again}) {
        // The altered file is missing from the driver's count as well, which would otherwise be 2;
        // the same goes for the vehicle.
        EXPECT_NE(reply.find("\"driverFiles\":1,"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"vehicleFiles\":1,"), std::string::npos) << reply;
    }
    EXPECT_NE(copy.find("\"copied\":2,"), std::string::npos) << copy;
    EXPECT_EQ(filesBelow(dst()).size(), 2u);
}

TEST_F(SortRun, InPlaceFindsAFreeNameAndMarksIt) {
    temp.write("src/a.ddd", driverFile("Meier"));
    // A folder counts as taken even when it is empty, so with "Sortiert" and "Sortiert 2" present
    // the next free name is "Sortiert 3".
    std::filesystem::create_directories(src() / "Sortiert");
    std::filesystem::create_directories(src() / "Sortiert 2");
    const std::string reply = sortInPlaceJson(src().string(), false, false, false, {}, false);
    EXPECT_NE(reply.find("\"inPlace\":true,\"dest\":\"" + (src() / "Sortiert 3").string() + "\""), std::string::npos) << reply;
    // The marker keeps later scans out of the sorted tree. Without it the placed copy would be
    // found as well, and the plan below would count 2 files.
    EXPECT_TRUE(std::filesystem::exists(src() / "Sortiert 3" / ".quorvelin-sortiert"));
    EXPECT_TRUE(std::filesystem::exists(src() / "Sortiert 3/Fahrer/Meier, Max/a.ddd"));
    // A second sort does not enter the marked tree: only a.ddd is found again.
    const auto plan = testing::parseJson(sortPlanJson(src().string(), {}));
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)["filesScanned"].number, 1);

    testing::TempDir empty;
    const std::string none = sortInPlaceJson(empty.path().string(), false, false, false, {}, false);
    // Nothing to sort leaves the target name empty, and no folder is created for it.
    EXPECT_NE(none.find("\"dest\":\"\"}"), std::string::npos) << none;
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST_F(SortRun, MonthlyRenameAndUnknownMonth) {
    // The upper-case extension must come through the renaming unchanged.
    temp.write("src/x.DDD", vehicleFile("AB-123", "WDB12345678901234", k20240315));
    // The largest 32-bit value lies outside the accepted window and yields no day. The file goes
    // to the folder "Unbekannt" instead of a month, and its new name consists of the plate alone.
    temp.write("src/y.ddd", vehicleFile("CD-456", "WDB12345678909999", 4294967295u));
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, true, false, {}, true);
    EXPECT_NE(reply.find("\"copied\":2,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"renamedFiles\":2,"), std::string::npos) << reply;
    const auto tree = filesBelow(dst());
    EXPECT_TRUE(tree.contains("Fahrzeuge/AB-123/2024-03/AB-123 2024-03-15.DDD")) << reply;
    EXPECT_TRUE(tree.contains("Fahrzeuge/CD-456/Unbekannt/CD-456.ddd")) << reply;
}

TEST_F(SortRun, KeepDuplicatesNumbersTakenNames) {
    temp.write("src/a.ddd", driverFile("Meier"));
    temp.write("src/sub/a.ddd", driverFile("Meier"));
    // With duplicates kept, the same content is placed twice. The second file meets a taken name
    // and gets its number in front of the extension.
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, true, {}, false);
    EXPECT_NE(reply.find("\"copied\":2,"), std::string::npos) << reply;
    const auto tree = filesBelow(dst());
    EXPECT_TRUE(tree.contains("Fahrer/Meier, Max/a.ddd"));
    EXPECT_TRUE(tree.contains("Fahrer/Meier, Max/a (2).ddd"));
}

TEST_F(SortRun, CancelledPlanIsPartial) {
    temp.write("src/a/a.ddd", driverFile("Meier"));
    temp.write("src/b/b.ddd", driverFile("Huber"));
    std::atomic<bool> cancel{false};
    SortProgress state;
    std::vector<std::string> posts;
    const SortProgressFn tick = sortTick(cancel, state, [&](const std::string& json) { posts.push_back(json); });
    int calls = 0;
    const std::string reply = sortPlanJson(src().string(), [&](const walk::Progress& p) {
        // The first report passes and is posted; at the second the flag is set before tick reads
        // it, so tick returns false and the scan stops there.
        if (++calls == 2) cancel = true;
        return tick(p);
    });
    // A cancelled plan is still a complete reply, marked by its flags, not an error.
    EXPECT_NE(reply.find("\"aborted\":true,\"cancelled\":true"), std::string::npos) << reply;
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(posts.front().starts_with("{\"phase\":\"walk\"")) << posts.front();
}

TEST(SortProgressTicks, ThrottleAndPhases) {
    std::atomic<bool> cancel{false};
    SortProgress state;
    std::vector<std::string> posts;
    const SortProgressFn tick = sortTick(cancel, state, [&](const std::string& json) { posts.push_back(json); });
    walk::Progress walkReport;
    walkReport.folders = 1;
    walkReport.files = 2;
    walkReport.tachoFiles = 2;
    EXPECT_TRUE(tick(walkReport));
    // This report is not posted, but its numbers are kept: the next post shows 3 files.
    walkReport.files = 3;
    EXPECT_TRUE(tick(walkReport));
    walk::Progress readReport;
    // Sets just tachoFiles, which here means downloads read so far; the 2 to be read come from the
    // walk before it.
    readReport.tachoFiles = 1;
    // A change of phase is posted at once, without waiting for the throttle interval to pass.
    EXPECT_TRUE(tick(readReport));
    ASSERT_EQ(posts.size(), 2u) << "the second walk report within 200 ms is dropped";
    EXPECT_EQ(posts[0], "{\"phase\":\"walk\",\"folders\":1,\"files\":2,\"tacho\":2,\"read\":0,\"toRead\":0}");
    EXPECT_EQ(posts[1], "{\"phase\":\"read\",\"folders\":1,\"files\":3,\"tacho\":2,\"read\":1,\"toRead\":2}");
    cancel = true;
    EXPECT_FALSE(tick(readReport));
    // A cancelled tick posts nothing more.
    EXPECT_EQ(posts.size(), 2u);
}

}  // namespace
}  // namespace ddd::app

namespace ddd::app {
namespace {

using SortTrashRun = testing::TrashTree;

TEST_F(SortTrashRun, MovesDuplicatesToTheTrashOnce) {
    // An empty id and one that no sort has handed out get the same answer as an id already used
    // up.
    EXPECT_EQ(sortDuplicatesTrashJson("", {}), "{\"ok\":false,\"stale\":true}");
    EXPECT_EQ(sortDuplicatesTrashJson("1-0", {}), "{\"ok\":false,\"stale\":true}");
    const std::string id = sortWithDuplicates();
    EXPECT_EQ(sortDuplicatesTrashJson(id, {}),
              "{\"ok\":true,\"trashed\":2,\"notRemoved\":0,\"cancelled\":false,\"remaining\":0,\"remainingBytes\":0}");
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    // The freedesktop.org layout of the Trash: the file itself lies in files, and a note of the
    // same name plus .trashinfo lies in info.
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / "a.ddd"));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "a.ddd.trashinfo"));
    EXPECT_FALSE(std::filesystem::exists(src() / "x/a.ddd"));
    EXPECT_TRUE(std::filesystem::exists(dst() / "Fahrer/Adler, Max/a.ddd"));
    EXPECT_TRUE(std::filesystem::exists(src() / "a.ddd")) << "the unlisted first copy stays";
    // Both duplicates are gone, so the id has served its purpose and a second press in the page
    // does nothing.
    EXPECT_EQ(sortDuplicatesTrashJson(id, {}), "{\"ok\":false,\"stale\":true}");
}

// Without a settings folder yet, the trash run makes it for its notes and moves every duplicate.
TEST_F(SortTrashRun, MovesWithoutASettingsFolder) {
    const std::string id = sortWithDuplicates();
    std::filesystem::remove_all(temp.path() / "settings");
    EXPECT_EQ(sortDuplicatesTrashJson(id, {}),
              "{\"ok\":true,\"trashed\":2,\"notRemoved\":0,\"cancelled\":false,\"remaining\":0,\"remainingBytes\":0}");
    EXPECT_TRUE(std::filesystem::is_regular_file(trash() / "files" / "a.ddd"));
    // is_empty throws for a missing path, so this also shows that the folder was made; the notes
    // themselves are gone after the run.
    EXPECT_TRUE(std::filesystem::is_empty(trashNotesFolder()));
}

// A move that cannot be made is a failure with its reason, never "not removed": the files stay
// and are offered again, and once the cause is gone they move.
TEST_F(SortTrashRun, AMoveThatFailsIsAFailureWithItsReason) {
    const std::string id = sortWithDuplicates();
    std::filesystem::remove_all(temp.path() / "settings");
    // A regular file in this place prevents the folder for the notes from being created, and
    // without it no duplicate may be moved.
    temp.write("settings", "a file where the settings folder belongs");
    const std::string notes = trashNotesFolder().string();
    const std::string failed = sortDuplicatesTrashJson(id, {});
    EXPECT_TRUE(failed.starts_with("{\"ok\":false,\"trashed\":0,\"notRemoved\":0,\"cancelled\":false,\"remaining\":2,"))
        << failed;
    // The path is matched only as far as the folder x, which leaves open which of the two
    // duplicates comes first.
    EXPECT_NE(failed.find(",\"failed\":2,\"failures\":[{\"path\":\"" + (src() / "x").string()), std::string::npos)
        << failed;
    EXPECT_NE(failed.find(",\"error\":\"Nicht in den Papierkorb gelegt: Ordner nicht gefunden: " + notes + "\"}"),
              std::string::npos)
        << failed;
    EXPECT_TRUE(std::filesystem::exists(src() / "x/a.ddd"));
    EXPECT_TRUE(std::filesystem::exists(src() / "x/b.ddd"));

    // Removes the cause; the same id must still work, since both duplicates were left as
    // remaining.
    std::filesystem::remove(temp.path() / "settings");
    EXPECT_NE(sortDuplicatesTrashJson(id, {}).find("{\"ok\":true,\"trashed\":2,\"notRemoved\":0,"), std::string::npos)
        << "the failed duplicates were offered again";
    EXPECT_FALSE(std::filesystem::exists(src() / "x/a.ddd"));
}

// A name the Trash cannot take (its info file's name would be too long) fails that file with
// the cause; the others move.
TEST_F(SortTrashRun, ANameTooLongForTheTrashFailsThatFile) {
    // 250 + 4 = 254 bytes just fit into the usual limit of 255 for a file name, but with the 10 of
    // ".trashinfo" the note's name would need 264.
    const std::string longName = std::string(250, 'n') + ".ddd";
    temp.write("src/" + longName, testing::driverFile("Cramer", "DF00000123456792"));
    temp.write("src/y/" + longName, testing::driverFile("Cramer", "DF00000123456792"));
    // Adds its own two duplicates to the one in y, so of three in all two move and one remains.
    const std::string id = sortWithDuplicates();
    const std::string reply = sortDuplicatesTrashJson(id, {});
    EXPECT_TRUE(reply.starts_with("{\"ok\":false,\"trashed\":2,\"notRemoved\":0,\"cancelled\":false,\"remaining\":1,"))
        << reply;
    EXPECT_NE(reply.find("\"error\":\"Nicht in den Papierkorb gelegt: Dateiname zu lang: " +
                         (trash() / "info" / (longName + ".trashinfo")).string()),
              std::string::npos)
        << reply;
    EXPECT_TRUE(std::filesystem::exists(src() / "y" / longName));
}

// Whether a duplicate or its kept copy lies in a tree: by the same folder on the way up, a link
// counting only as what it points at and ending the way up.
TEST(SortTrashRunTree, WithinAFolder) {
    testing::TempDir temp;
    const std::filesystem::path root = temp.path();
    temp.write("tree/sub/a.ddd", "a");
    temp.write("other/b.ddd", "b");
    // Three links, each for a different rule: one to the tree itself, one to a folder inside it,
    // and one leading out of it.
    std::filesystem::create_directory_symlink(root / "tree", root / "toTree");
    std::filesystem::create_directory_symlink(root / "tree" / "sub", root / "toSub");
    std::filesystem::create_directory_symlink(root / "other", root / "tree" / "toOther");
    const struct {
        // toTree is the tree, as a link counts as its target. toSub/a.ddd is not within tree: the
        // way up ends at the link, whose target is only sub. tree/toOther/b.ddd belongs to other
        // although its path begins with tree. A missing file or folder is within nothing.
        std::filesystem::path path;
        std::filesystem::path folder;
        bool within;
    } cases[] = {
        {root / "tree", root / "tree", true},
        {root / "tree/sub/a.ddd", root / "tree", true},
        {root / "other/b.ddd", root / "tree", false},
        {root / "toTree", root / "tree", true},
        {root / "toSub/a.ddd", root / "tree", false},
        {root / "tree/toOther/b.ddd", root / "tree", false},
        {root / "tree/toOther/b.ddd", root / "other", true},
        {root / "tree/sub/missing.ddd", root / "tree", false},
        {root / "tree/sub/a.ddd", root / "missing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWithinFolder(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

TEST_F(SortTrashRun, CancelledAtOnceKeepsEverything) {
    const std::string id = sortWithDuplicates();
    // Refusing the very first report must leave both duplicates in place and remembered.
    const std::string reply = sortDuplicatesTrashJson(id, [](const walk::Progress&) { return false; });
    EXPECT_TRUE(reply.starts_with("{\"ok\":true,\"trashed\":0,\"notRemoved\":0,\"cancelled\":true,\"remaining\":2,"))
        << reply;
    EXPECT_NE(sortDuplicatesTrashJson(id, {}).find("\"trashed\":2"), std::string::npos) << "the id is still valid";
}

// Cancelled part way through a batch: the duplicates checked before the cancel are moved, the
// others stay remembered for the same id.
TEST_F(SortTrashRun, CancelledPartWayMovesWhatWasCheckedBefore) {
    const std::string id = sortWithDuplicates();
    // The callback agrees until one duplicate has been checked. That one is still moved, and the
    // second remains.
    const std::string reply =
        sortDuplicatesTrashJson(id, [](const walk::Progress& p) { return p.tachoFiles < 1; });
    EXPECT_TRUE(reply.starts_with(
        "{\"ok\":true,\"trashed\":1,\"notRemoved\":0,\"cancelled\":true,\"remaining\":1,"))
        << reply;
    EXPECT_EQ(filesBelow(trash() / "files").size(), 1u);
    EXPECT_EQ(filesBelow(src() / "x").size(), 1u);
    // A cancelled run clears its notes just like a complete one.
    EXPECT_TRUE(std::filesystem::is_empty(trashNotesFolder()));
    // The same id now covers only the duplicate that was left, so it reports 1 and not 2.
    EXPECT_NE(sortDuplicatesTrashJson(id, {}).find("\"trashed\":1,\"notRemoved\":0,"), std::string::npos);
    EXPECT_TRUE(filesBelow(src() / "x").empty());
}

}  // namespace
}  // namespace ddd::app
