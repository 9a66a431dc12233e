/*
 * Tests the first-run search from the lookup of the user's folders to the JSON for the page. Known
 * folders and configured roots become a list of places, setupScan walks them and reports rows and
 * progress to a callback that may stop it, and setupRowsJson renders the result. Further tests
 * cover folders that cannot be read, file names that are not valid text, and the probe that tells
 * cards from vehicle files. The trees are built in temp folders, with HOME redirected where the
 * lookup depends on it.
 */
#include "ddd/app/search/SetupScan.h"

#include <gtest/gtest.h>

#include "ddd/app/search/SetupPlaces.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OrdinaryAccess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::app;
using ddd::testing::ScopedEnv;
using namespace std::chrono_literals;

// Compares the path as written, without normalising it, and returns null when no row fits. The
// pointer leads into the vector and holds only while that stays unchanged.
const SetupRow* rowOf(const std::vector<SetupRow>& rows, const fs::path& folder) {
    for (const SetupRow& row : rows) {
        if (row.path == folder.native()) return &row;
    }
    return nullptr;
}

TEST(SetupScan, HomeWithGermanUserDirs) {
    ddd::testing::TempDir dir;
    const fs::path home = dir.path() / "anna";
    ScopedEnv envHome("HOME", home.native());
    // Without this variable the lookup falls back to .config below HOME, which is where the test
    // writes its file.
    ScopedEnv envConfig("XDG_CONFIG_HOME", std::nullopt);
    dir.write("anna/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
              "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    const ddd::testing::Bytes card = ddd::testing::fullGen2DriverCard();
    // Lies two levels below the desktop folder, but is to be counted in the row of the direct
    // subfolder Rechnungen, not in one for 2024.
    dir.write("anna/Schreibtisch/Rechnungen/2024/a.ddd", std::string(card.begin(), card.end()));
    // The literal is split because the "da" of "damaged" are hex digits and would be drawn into
    // the escape.
    dir.write("anna/Schreibtisch/b.ddd",
              "\x01"
              "damaged");
    dir.write("anna/Dokumente/zero.ddd", "");
    dir.write("anna/Dokumente/v.ddd", "\x76\x01");
    dir.write("anna/Dokumente/v.esm", "\x76\x02");
    fs::create_directories(home / "Musik");
    fs::create_directories(home / "karten");

    const std::vector<KnownFolder> known = knownUserFolderSlots();
    ASSERT_EQ(known.size(), 2u);  // the download entry names the home folder: no folder
    SetupSources sources;
    // The second root does not exist. It still becomes a place but must give no row.
    sources.cardRoots = {(home / "karten").native(), (home / "gone").native()};
    setupPlacesFor(sources, known);
    EXPECT_EQ(sources.desktop, (home / "Schreibtisch").native());
    EXPECT_EQ(sources.documents, (home / "Dokumente").native());
    EXPECT_TRUE(sources.downloads.empty());

    const std::vector<SetupPlace> places = setupPlaceList(sources);
    // Two configured roots, the desktop and the documents folder; the empty downloads slot adds no
    // place.
    ASSERT_EQ(places.size(), 4u);
    int calls = 0;
    SetupProgress last;
    const std::vector<SetupRow> rows = setupScan(
        places,
        [&](const std::vector<SetupRow>&, const SetupProgress& p) {
            ++calls;
            last = p;
            return true;
        },
        200ms);
    EXPECT_TRUE(last.done);
    EXPECT_FALSE(last.cancelled);
    EXPECT_GT(last.folders, 0u);

    // The rows are karten, Schreibtisch, its subfolder Rechnungen and Dokumente.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].path, (home / "karten").native());  // configured rows come first
    EXPECT_TRUE(rows[0].configured);
    // A configured folder keeps its row even when it holds no downloads.
    EXPECT_EQ(rows[0].files, 0u);
    const SetupRow* bills = rowOf(rows, home / "Schreibtisch/Rechnungen");
    ASSERT_NE(bills, nullptr);
    EXPECT_EQ(bills->kind, "");
    EXPECT_EQ(bills->files, 1u);
    EXPECT_EQ(bills->cards, 1u);
    const SetupRow* desktop = rowOf(rows, home / "Schreibtisch");
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->kind, "desktop");
    // Only b.ddd: the card further down is already counted in the row for Rechnungen, and no file
    // counts twice.
    EXPECT_EQ(desktop->files, 1u);
    EXPECT_EQ(desktop->cards, 0u);  // a damaged file is no driver card
    const SetupRow* documents = rowOf(rows, home / "Dokumente");
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(documents->kind, "documents");
    // The empty file counts by its name alone; the two files that start with 0x76 make up the
    // vehicles, whatever their extension.
    EXPECT_EQ(documents->files, 3u);
    EXPECT_EQ(documents->cards, 0u);
    EXPECT_EQ(documents->vehicles, 2u);
}

TEST(SetupScan, NameRuleForFoldersWithoutAKey) {
    SetupSources sources;
    // Names are matched without regard to case. "Daten" fits no known name and stands before
    // "Documents", and it keeps the slot although the later name would fit exactly. The root "/"
    // has no folder name and fills no slot.
    assignKnownFolders(sources, {"/h/DOWNLOADS", "/h/Daten", "/h/Desktop", "/h/Documents", "/"});
    EXPECT_EQ(sources.downloads, "/h/DOWNLOADS");
    EXPECT_EQ(sources.desktop, "/h/Desktop");
    EXPECT_EQ(sources.documents, "/h/Daten");  // the moved folder takes the documents slot

    SetupSources listed;
    listed.cardRoots = {"/d/a"};
    listed.finderRoots = {"/d/./a", "/d/b"};
    listed.desktop = "/d/a";
    listed.documents = "/d/b/";
    const auto places = setupPlaceList(listed);
    // Five entries give three places: "/d/./a" and the desktop are the same folder as "/d/a" and
    // fall away, while "/d/b/" counts as different from "/d/b".
    ASSERT_EQ(places.size(), 3u);
    EXPECT_TRUE(places[0].configured);
    EXPECT_EQ(places[1].path, "/d/b");
    EXPECT_EQ(places[2].kind, "documents");  // "/d/b/" keeps its separator in the display form
}

TEST(SetupScan, CallbackThatStopsAndNoPlaces) {
    ddd::testing::TempDir dir;
    for (int i = 0; i < 5; ++i) dir.write("f" + std::to_string(i) + "/x.ddd", "x");
    int calls = 0;
    SetupProgress last;
    // The third field asks for rows per subfolder. It is off here, so the five folders can give no
    // more than one row for the place itself.
    const auto rows = setupScan(
        {{dir.path().native(), "", false, false}},
        [&](const std::vector<SetupRow>&, const SetupProgress& p) {
            ++calls;
            last = p;
            return false;
        },
        0ms);
    EXPECT_EQ(calls, 2);  // the stopping call and the final call
    EXPECT_TRUE(last.done);
    EXPECT_TRUE(last.cancelled);
    EXPECT_LE(rows.size(), 1u);

    calls = 0;
    // Neither an empty path nor a missing folder is walked or gives a row, even though both are
    // marked as configured. The callback still gets its one final call, so a caller waiting for
    // done is not left hanging.
    const auto none = setupScan(
        {{"", "", false, true}, {(dir.path() / "gone").native(), "", false, true}},
        [&](const std::vector<SetupRow>& r, const SetupProgress& p) {
            ++calls;
            last = p;
            return r.empty();
        },
        0ms);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.folders, 0u);
    EXPECT_TRUE(last.done);
    EXPECT_FALSE(last.cancelled);
}

TEST(SetupScan, AFolderThatCannotBeReadSaysSo) {
    ddd::testing::TempDir dir;
    dir.write("open/x.ddd", "x");
    fs::create_directories(dir.path() / "closed");
    // Root reads every folder: the scan runs with an ordinary user's rights.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Comes after the temp folder is opened to others, since the scan below has to pass through
    // that folder to reach both places.
    fs::permissions(dir.path() / "closed", fs::perms::none);
    std::vector<SetupRow> rows;
    {
        // The reduced rights end with this block, before the permissions are changed back.
        ddd::testing::OrdinaryFileAccess ordinary;
        rows = setupScan({{(dir.path() / "open").native(), "", false, true},
                          {(dir.path() / "closed").native(), "", false, true}},
                         {}, 0ms);
    }
    fs::permissions(dir.path() / "closed", fs::perms::owner_all);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].unreadable);
    // The flag is what separates this row from a folder that is merely empty, as both have 0
    // files.
    EXPECT_TRUE(rows[1].unreadable);
    EXPECT_EQ(rows[1].files, 0u);
    EXPECT_NE(setupRowsJson(rows, {}).find("\"unreadable\":true"), std::string::npos);
}

// A folder below a row that the search could not open is named in that row, so its downloads'
// absence from the counts is no surprise: in the place's own row, or in the row of the subfolder
// that holds it where subfolders have rows of their own.
TEST(SetupScan, RowsNameTheirUnreadableSubfolders) {
    ddd::testing::TempDir dir;
    const fs::path downloads = dir.path() / "Downloads";
    const fs::path cards = dir.path() / "cards";
    dir.write("Downloads/a.ddd", "x");
    dir.write("Downloads/trip/b.ddd", "x");
    dir.write("cards/c.ddd", "x");
    for (const char* folder : {"Downloads/privat", "Downloads/trip/locked", "cards/old/locked", "cards/open"})
        fs::create_directories(dir.path() / folder);
    ddd::walk::testing::Faults faults;
    // Makes the listing fail by folder name: a non-zero result is the error, and 0 lets the real
    // listing go ahead. This needs no permission changes and so works for root too.
    faults.listFolder = [](const fs::path& folder) -> std::uint32_t {
        return folder.filename() == "privat" || folder.filename() == "locked" ? 5 : 0;
    };
    // Has to live until setupScan returns, as the faults apply only during its lifetime.
    const ddd::walk::testing::ScopedFaults denied(std::move(faults));
    // Downloads asks for rows per subfolder, cards does not. That is why trip/locked is named in
    // the row of trip, but old/locked in the row of cards itself.
    const auto rows = setupScan({{downloads.native(), "downloads", true, false}, {cards.native(), "", false, true}},
                                {}, 0ms);
    const struct {
        fs::path row;
        std::vector<std::string> named;
    } cases[] = {
        {downloads, {(downloads / "privat").native()}},
        {downloads / "trip", {(downloads / "trip/locked").native()}},
        {cards, {(cards / "old/locked").native()}},
    };
    for (const auto& c : cases) {
        const SetupRow* row = rowOf(rows, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(row->unreadableFolders, c.named) << c.row;
        // This flag is for a row whose own folder cannot be listed; a closed folder further down
        // must not set it.
        EXPECT_FALSE(row->unreadable) << c.row;
    }
    EXPECT_NE(setupRowsJson(rows, {}).find("\"unreadableFolders\":[\"" + (downloads / "privat").native() + "\"]"),
              std::string::npos);
}

// A file whose name is no valid text is named in the row that would have counted it (the
// subfolder's row where subfolders have rows of their own), not counted; the page gets the bad
// byte as a replacement character.
TEST(SetupScan, RowsNameTheirFilesWhoseNameIsNoText) {
    ddd::testing::TempDir dir;
    const fs::path downloads = dir.path() / "Downloads";
    dir.write("Downloads/a.ddd", "x");
    // The byte 0xfc is "ü" in Latin-1 but not valid UTF-8 on its own. The escape ends by itself,
    // because "l" is no hex digit.
    dir.write("Downloads/M\xfcller.ddd", "x");
    dir.write("Downloads/trip/b\xff.ddd", "x");
    const auto rows = setupScan({{downloads.native(), "downloads", true, false}}, {}, 0ms);
    const struct {
        fs::path row;
        std::uint64_t files;
        std::vector<std::string> named;
    } cases[] = {
        {downloads, 1, {(downloads / "M\xfcller.ddd").native()}},
        {downloads / "trip", 0, {(downloads / "trip/b\xff.ddd").native()}},
    };
    // Downloads counts only a.ddd. The row for trip has 0 files and exists only to name the one it
    // could not count.
    for (const auto& c : cases) {
        const SetupRow* row = rowOf(rows, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(row->files, c.files) << c.row;
        EXPECT_EQ(row->unreadableFiles, c.named) << c.row;
    }
    // The row keeps the raw byte, so the path still fits the file on disk; only the JSON replaces
    // it.
    EXPECT_NE(setupRowsJson(rows, {}).find("\"unreadableFiles\":[\"" + downloads.native() + "/M\\uFFFDller.ddd\"]"),
              std::string::npos)
        << setupRowsJson(rows, {});
}

TEST(SetupScan, ProbeOfTheKind) {
    ddd::testing::TempDir dir;
    const ddd::testing::Bytes card = ddd::testing::fullGen2DriverCard();
    // The probe answers 1 for a vehicle file, 0 for a driver card and 2 for anything else. A
    // single byte 0x76 is enough for a vehicle file.
    EXPECT_EQ(probeDownloadKind(dir.write("v.ddd", "\x76"), true), 1);
    EXPECT_EQ(probeDownloadKind(dir.write("c.ddd", std::string(card.begin(), card.end())), true), 0);
    EXPECT_EQ(probeDownloadKind(dir.write("x.ddd", "\x01"), true), 2);
    // The start of a card is not enough: cut after 40 bytes it is no longer taken for one.
    EXPECT_EQ(probeDownloadKind(dir.write("cut.ddd", std::string(card.begin(), card.begin() + 40)), true), 2);
    EXPECT_EQ(probeDownloadKind(dir.write("e.ddd", ""), true), 2);
    // The same file gave 1 above; with false as second argument its content no longer decides.
    EXPECT_EQ(probeDownloadKind(dir.path() / "v.ddd", false), 2);
    EXPECT_EQ(probeDownloadKind(dir.path() / "missing", true), 2);
}

TEST(SetupScan, RowsJson) {
    EXPECT_EQ(setupRowsJson({}, {}),
              "{\"rows\":[],\"folders\":0,\"done\":false,\"cancelled\":false}");
    std::vector<SetupRow> rows(3);
    // The values are path, kind, files, cards, vehicles and configured. The root "/" has no last
    // path component, so its name falls back to the path itself.
    rows[0] = {"/", "", 1, 1, 0, false};
    // The file count does not fit in 32 bits and must come out in full.
    rows[1] = {"/Daten/Fahrer", "desktop", 5000000000ull, 2, 3, true};
    rows[2] = {"/Daten/Größe\xff", "documents", 0, 0, 0, false};
    EXPECT_EQ(setupRowsJson(rows, {12, true, true}),
              "{\"rows\":["
              "{\"path\":\"/\",\"display\":\"/\",\"name\":\"/\",\"kind\":\"\",\"files\":1,"
              "\"cards\":1,\"vehicles\":0,\"configured\":false},"
              "{\"path\":\"/Daten/Fahrer\",\"display\":\"/Daten/Fahrer\",\"name\":\"Fahrer\","
              "\"kind\":\"desktop\",\"files\":5000000000,\"cards\":2,\"vehicles\":3,"
              "\"configured\":true},"
              "{\"path\":\"/Daten/Größe\\uFFFD\",\"display\":\"/Daten/Größe\\uFFFD\","
              "\"name\":\"Größe\\uFFFD\",\"kind\":\"documents\",\"files\":0,\"cards\":0,"
              "\"vehicles\":0,\"configured\":false}],"
              "\"folders\":12,\"done\":true,\"cancelled\":true}");
}

TEST(SetupScan, UserDirsParser) {
    const auto slots = parseUserDirs(
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/data/desk/\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOMEX\"\nbroken\n=\n",
        "/home/a");
    // Two of the five lines survive: "$HOMEX" is not taken as $HOME with something after it,
    // "broken" has no equals sign, and "=" has neither key nor value.
    EXPECT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots.at("downloads"), "/home/a/Downloads");
    // The closing separator is dropped here, unlike in setupPlaceList, which keeps it.
    EXPECT_EQ(slots.at("desktop"), "/data/desk");
}

}  // namespace
