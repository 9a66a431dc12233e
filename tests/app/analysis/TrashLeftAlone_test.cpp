// Every way the program looks for downloads, over a home folder whose Trash holds some: thrown
// away files are found by none of them, whatever folder they were given, while the downloads
// beside them are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/search/Directory.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/app/search/SetupScan.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/LiveIndex.h"
#include "ddd/report/fleet/FleetScan.h"
#include "ddd/walk/CorpusScan.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/Walk.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The home folder's downloads: one card and one unit kept, and in each kind of Trash a copy of
// the kept card, a later download of the kept unit and downloads of another card and unit.
class TrashLeftAlone : public testing::SortTree {
  protected:
    fs::path home() const { return temp.path() / "home"; }
    fs::path keptUnit() const { return home() / "kept" / "kept-unit.ddd"; }
    // The fixture's base holds temp, so temp already exists when this initialiser asks home() for
    // its path. Both variables are in place before SetUp writes a file.
    testing::ScopedEnv homeEnv{"HOME", home().string()};
    // With no XDG_DATA_HOME the freedesktop default applies, $HOME/.local/share, so the home Trash
    // is home/.local/share/Trash, the first of the three folders SetUp fills.
    testing::ScopedEnv dataEnv{"XDG_DATA_HOME", std::nullopt};

    // A file's origin shows in its text: each kept file has "kept" in its path and in its surname
    // or VIN, each file in a Trash has "thrown" in its name. The test relies on this, since it
    // searches plain text for these words.
    void SetUp() override {
        SortTree::SetUp();
        const std::string card = testing::driverFile("Kept", "DF00000123456789");
        temp.write("home/kept/kept-card.ddd", card);
        temp.write("home/kept/kept-unit.ddd",
                   testing::vehicleFile("K 1", "WKEPT000000000001", 1704067200));
        // The three places the freedesktop trash rules know: the home Trash, a per-user
        // .Trash-<uid> at the top of a volume, and a shared .Trash with one folder per uid. The
        // volume here is the folder "stick" below home, so a walk of home reaches all three.
        for (const char* trash : {"home/.local/share/Trash/files/", "home/stick/.Trash-1000/files/",
                                  "home/stick/.Trash/1000/files/"}) {
            const std::string folder = trash;
            // Byte for byte the kept card, so a scan that groups by card would show it as a second
            // path of a driver it rightly lists.
            temp.write(folder + "thrown-same.ddd", card);
            // Same VIN as the kept unit with a time 2678400 seconds later, which is 31 days. A
            // search for the kept unit's other downloads would match it by VIN.
            temp.write(folder + "thrown-unit.ddd",
                       testing::vehicleFile("K 1", "WKEPT000000000001", 1706745600));
            temp.write(folder + "thrown-card.ddd",
                       testing::driverFile("Thrown", "DF00000999999900"));
            // The VIN itself spells "thrown", so a scan that reports VINs and no paths still gives
            // the file away.
            temp.write(folder + "thrown-vin.ddd",
                       testing::vehicleFile("T 1", "WTHROWN0000000001", 1706745600));
        }
    }

    // Every file below the folder, by its path relative to it.
    static std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& [name, content] : filesBelow(folder)) names.push_back(name);
        return names;
    }
};

std::string lower(std::string text) {
    // std::tolower is undefined for negative values, so each char goes in as unsigned char. Bytes
    // above 127 can occur in paths and JSON.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scans return their paths in different containers and types; anything fs::path can be built
// from is accepted.
template <class Paths>
std::vector<std::string> texts(const Paths& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(fs::path(path).string());
    return out;
}

TEST_F(TrashLeftAlone, NoWalkOfTheProgramFindsAThrownAwayDownload) {
    archive::FileArchive store(temp.path() / "archive");
    store.registerStandardPoolUses();
    const std::string from = home().string();
    ScanRoots roots;
    roots.roots = {ScanRoot{home(), ScanRootKind::card}};
    roots.cardFolderCount = 1;

    struct Case {
        const char* walk;
        std::function<std::vector<std::string>()> found;  // what it found, as text
    };
    // Each entry holds a function that runs in the loop below, not while the array is built. They
    // share the one store and run in the order written.
    const Case cases[] = {
        {"folder walk, every rule",
         [&] {
             std::vector<std::string> seen;
             // The four rule sets feed one list, so a thrown away file let through by a single one
             // of them fails the case.
             for (const walk::Rules rules : {walk::Rules::none, walk::Rules::skipCommon,
                                             walk::Rules::broad, walk::Rules::broadOwnUser}) {
                 walk::walkRoots(
                     walk::Options({{home(), rules, false}}, true),
                     [&](const walk::FileEntry& entry) { seen.push_back(entry.path->string()); },
                     {});
             }
             return seen;
         }},
        {"download walk",
         [&] {
             std::vector<std::string> seen;
             walkTachoDownloads(
                 {walk::Root{home()}},
                 [&](const walk::FileEntry& e) { seen.push_back(e.path->string()); }, {}, true);
             return seen;
         }},
        {"corpus scan",
         [&] {
             std::vector<std::string> seen;
             // Looping over a member of the returned temporary works because .drivers is a data
             // member, which keeps the whole result alive for the loop. Through an accessor
             // function it would dangle before C++23.
             for (const auto& [key, files] : scanCorpus(home(), true).drivers) {
                 for (const auto& path : texts(files.paths)) seen.push_back(path);
             }
             return seen;
         }},
        {"corpus facts (export of all drivers)",
         [&] {
             std::vector<std::string> seen;
             const CorpusFacts facts =
                 scanCorpusFacts(home(), true, walk::Rules::none, ScanVehicles::yes, 100);
             for (const auto& [key, files] : facts.drivers) {
                 for (const auto& path : texts(files)) seen.push_back(path);
             }
             return seen;
         }},
        {"corpus index (a driver's downloads)",
         [&] {
             std::vector<std::string> seen;
             for (const auto& [key, files] :
                  scanCorpusIndex({walk::Root{home()}}, &store, {}, true).drivers) {
                 for (const auto& path : texts(files)) seen.push_back(path);
             }
             return seen;
         }},
        {"fleet card and unit scans",
         [&] {
             std::vector<std::string> seen;
             // Surnames and VINs stand in for paths here: "Kept" and "WKEPT000000000001" prove the
             // find, "Thrown" and "WTHROWN0000000001" would betray a leak.
             for (const auto& [key, card] : report::scanFleetCards({from}, &store).cards)
                 seen.push_back(card.surname);
             for (const auto& [key, unit] : report::scanFleetUnits({from}).units)
                 seen.push_back(unit.vin);
             return seen;
         }},
        {"directory",
         [&] {
             DirectoryOptions options;
             options.roots = roots;
             options.archive = &store;
             // The whole JSON counts as one found text, so a thrown away name or path in any field
             // is noticed.
             return std::vector<std::string>{directoryJson({}, options)};
         }},
        {"download search",
         [&] { return std::vector<std::string>{writeDriverSearchJson(roots, &store, {})}; }},
        {"first-run search",
         [&] {
             std::vector<std::string> seen;
             for (const SetupRow& row : setupScan({SetupPlace{from, "", true, false}}, {},
                                                  std::chrono::milliseconds(0))) {
                 // A row with no files is no find and is left out; the count is added to make a
                 // failure easier to read.
                 if (row.files > 0) seen.push_back(row.path + " " + std::to_string(row.files));
             }
             return seen;
         }},
        {"vehicle open",
         [&] { return openVehicle(keptUnit().string(), {from}, {}, &store).files; }},
        {"sync",
         [&] {
             fs::create_directory(dst());
             // What the copy found is judged by what arrived in the destination.
             copyNewDddFiles(from, dst().string());
             return filesIn(dst());
         }},
        {"sort",
         [&] {
             std::vector<std::string> seen;
             // Sorting is checked at both stages: the groups the scan plans, then the files that
             // applying it really puts into a separate folder.
             const SortScan scan = sortDddScan(from, {}, {});
             for (const SortGroups* groups : {&scan.drivers, &scan.vehicles}) {
                 for (const auto& [key, group] : *groups) {
                     for (const SortFile& file : group.files) seen.push_back(file.path.string());
                 }
             }
             const fs::path sorted = temp.path() / "sorted";
             runSortApply(from, sorted.string(), SortOptions{}, {}, {});
             for (const std::string& name : filesIn(sorted)) seen.push_back(name);
             return seen;
         }},
        {"finder, direct and through the archive",
         [&] {
             finder::DriverIndex direct;
             direct.scanFolder(from, {}, finder::FinderWalkOptions{});
             finder::DriverIndex archived;
             archived.scanFolder(from, {}, &store, finder::FinderWalkOptions{});
             // The folder is scanned once without and once with the store, and the joined list
             // must be clean of the Trash for both.
             std::vector<std::string> seen = direct.files;
             seen.insert(seen.end(), archived.files.begin(), archived.files.end());
             return seen;
         }},
        {"finder's live index",
         [&] {
             finder::ArchiveFacts facts(store);
             finder::LiveIndex live(facts);
             // The folders are set before the first look, which then fills the index that the
             // Trash checks below must leave unchanged.
             live.setFolders(finder::FolderLists{{from}, {}, {}});
             live.look({finder::FolderLook{from, true, {}}}, nullptr, {});
             // A download arriving in the Trash asks for no look, and a look there finds nothing.
             const std::string trashFiles = (home() / ".local/share/Trash/files").string();
             EXPECT_TRUE(finder::looksFromEvents(
                             live, {finder::WatchEvent{trashFiles + "/new.ddd", 3, false, false}})
                             .empty());
             EXPECT_FALSE(live.isWatchedPath(trashFiles));
             // Looks straight at the Trash folder, bypassing the event filter just checked, so
             // filePaths() shows whether the index itself refuses it.
             live.look({finder::FolderLook{trashFiles, false, {}}}, nullptr, {});
             return live.filePaths();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        const std::vector<std::string> found = c.found();
        std::string all;
        // The newline keeps a searched word from arising across the seam of two texts; lower case
        // lets "Kept" and ".Trash" match.
        for (const std::string& text : found) all += lower(text) + "\n";
        // Without this a walk that finds nothing at all would pass the checks below.
        EXPECT_NE(all.find("kept"), std::string::npos) << all;
        // Each word marks a Trash in its own way: home/stick/.Trash-1000/files/thrown-vin.ddd
        // trips "thrown", "trash" and "stick". The stick folder holds nothing but Trash, so its
        // name may not appear at all.
        for (const char* thrown : {"thrown", "trash", ".local", "stick"}) {
            EXPECT_EQ(all.find(thrown), std::string::npos) << thrown << " in\n" << all;
        }
    }
}

}  // namespace
}  // namespace ddd::app
