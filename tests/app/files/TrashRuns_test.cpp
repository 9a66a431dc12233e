#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "ddd/app/files/Sort.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/Trash.h"
#include "tests/support/JsonRead.h"
#include "tests/support/SortTree.h"
#include "tests/support/Waits.h"

// Trash runs of duplicates as the office meets them: two copies of the program moving into one
// Trash at once, and a user who may not change the folder a duplicate lies in.
namespace ddd::app {
namespace {

namespace fs = std::filesystem;

using TrashRuns = testing::TrashTree;

// The names in the Trash's files folder without their info file, and the info files without
// their file.
struct TrashState {
    std::set<std::string> withoutInfo;
    std::set<std::string> withoutFile;
    std::size_t files = 0;
};

TrashState trashState(const fs::path& trash) {
    TrashState state;
    std::set<std::string> infos;
    if (fs::exists(trash / "info")) {
        for (const auto& entry : fs::directory_iterator(trash / "info")) infos.insert(entry.path().stem().string());
    }
    if (fs::exists(trash / "files")) {
        for (const auto& entry : fs::directory_iterator(trash / "files")) {
            ++state.files;
            if (infos.erase(entry.path().filename().string()) == 0) state.withoutInfo.insert(entry.path().filename().string());
        }
    }
    state.withoutFile = infos;
    return state;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

int exitCode(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs the job in a second process of the program; its id.
pid_t inChild(const std::function<void()>& job) {
    const pid_t child = ::fork();
    if (child == 0) {
        job();
        ::_exit(0);
    }
    return child;
}

// The duplicates of a sort whose source holds each of `n` downloads twice.
std::string sortTwiceEach(const testing::TempDir& temp, const std::string& source, const std::string& target,
                          int n) {
    for (int i = 0; i < n; ++i) {
        const std::string file = testing::driverFile("Fahrer" + std::to_string(i),
                                                     "DF" + std::to_string(10000000000000 + i));
        temp.write(source + "/d" + std::to_string(i) + ".ddd", file);
        temp.write(source + "/alt/d" + std::to_string(i) + ".ddd", file);
    }
    const std::string reply = sortApplyJson((temp.path() / source).string(), (temp.path() / target).string(),
                                            false, false, false, {}, false);
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    return reply.substr(at, reply.find('"', at) - at);
}

// True when a child's reply begins as expected; else it is shown, since the child's exit code
// alone does not say what it answered.
bool answered(const std::string& reply, const std::string& start) {
    if (reply.starts_with(start)) return true;
    std::fprintf(stderr, "answered %s\n", reply.c_str());
    return false;
}

void expectRestorableTrash(const fs::path& data, const fs::path& trash, std::size_t files) {
    const TrashState state = trashState(trash);
    EXPECT_EQ(state.files, files);
    EXPECT_TRUE(state.withoutInfo.empty()) << "in the Trash without its info file: " << *state.withoutInfo.begin();
    EXPECT_TRUE(state.withoutFile.empty()) << "an info file without its file: " << *state.withoutFile.begin();
    if (::access("/usr/bin/trash-list", X_OK) != 0) return;  // trash-cli not installed
    const std::string listed = commandOutput("XDG_DATA_HOME='" + data.string() + "' trash-list 2>/dev/null");
    std::size_t lines = 0;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) lines += line.find(data.parent_path().string()) != std::string::npos;
    EXPECT_EQ(lines, files) << "trash-list shows each one: " << listed;
}

// A trash run stopped after its batch's info files were flushed and before its first move: a
// second copy of the program asked to trash the same duplicates answers busy (the first holds
// their folder); a file manager moves them into the Trash meanwhile, beside the first's noted
// moves, and the first (and a third copy after them) finds them in the Trash, moved by another,
// and says so: no failure, none left behind. Every file in the Trash has its info file, and trash-cli restores one.
TEST_F(TrashRuns, TwoCopiesTrashingTheSameTreeLeaveEveryFileWithItsInfo) {
    const std::string id = sortWithDuplicates();
    const fs::path paused = temp.path() / "paused";
    const fs::path go = temp.path() / "go";
    const pid_t first = inChild([&] {
        const TrashAction held = [&](std::vector<platform::TrashMove>& moves) {
            platform::moveAllToRecycleBin(moves, trashNotesFolder(), [&](platform::TrashStep step) {
                if (step != platform::TrashStep::rename || fs::exists(paused)) return;
                std::ofstream(paused).flush();
                testing::waitUntil([&] { return fs::exists(go); });
            });
        };
        const std::string reply = sortDuplicatesTrashJson(id, {}, platform::systemFileSeam(), held);
        ::_exit(reply.starts_with("{\"ok\":true,\"trashed\":0,\"notRemoved\":0,") &&
                        reply.ends_with(",\"movedByOther\":2}")
                    ? 0
                    : 3);
    });
    ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(paused); }));
    ASSERT_EQ(trashState(trash()).withoutFile.size(), 2u) << "the first run claimed its two info files";

    // The second copy's trash run finds the source held by the first: it answers busy, names that
    // run and moves nothing.
    const pid_t second = inChild([&] {
        const std::string reply = sortDuplicatesTrashJson(id, {});
        ::_exit(reply.starts_with("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"trash\",\"pid\":" +
                                  std::to_string(first) + ",")
                    ? 0
                    : 3);
    });
    EXPECT_EQ(exitCode(second), 0) << "the second run answered busy";
    EXPECT_EQ(trashState(trash()).files, 0u);
    // Meanwhile a file manager moves both duplicates into the same Trash.
    for (const fs::path& file : {src() / "x" / "a.ddd", src() / "x" / "b.ddd"}) {
        ASSERT_TRUE(platform::moveToRecycleBin(file)) << file;
    }
    std::ofstream(go).flush();
    EXPECT_EQ(exitCode(first), 0) << "the first run found its files moved into the Trash by the other and said so";
    // A third copy asked afterwards finds them all there, moved by another run, none left behind.
    const pid_t third = inChild([&] {
        const std::string reply = sortDuplicatesTrashJson(id, {});
        ::_exit(reply == "{\"ok\":true,\"trashed\":0,\"notRemoved\":0,\"cancelled\":false,\"remaining\":0,"
                         "\"remainingBytes\":0,\"movedByOther\":2}"
                    ? 0
                    : 3);
    });
    EXPECT_EQ(exitCode(third), 0);

    expectRestorableTrash(temp.path() / "data", trash(), 2);
    EXPECT_TRUE(fs::is_empty(trashNotesFolder()));
    if (::access("/usr/bin/trash-restore", X_OK) != 0) return;  // trash-cli not installed
    const fs::path original = src() / "x" / "a.ddd";
    ASSERT_FALSE(fs::exists(original));
    commandOutput("cd '" + (src() / "x").string() + "' && echo 0 | XDG_DATA_HOME='" +
                  (temp.path() / "data").string() + "' trash-restore '" + original.string() + "' 2>&1");
    EXPECT_TRUE(fs::is_regular_file(original)) << "restored from the Trash";
    expectRestorableTrash(temp.path() / "data", trash(), 1);
}

// A large trash run (several batches) beside small ones of the same user, each in its own copy
// of the program with its own sort, all into one Trash: no file lies there without its info
// file, every duplicate arrived, and no note is left.
TEST_F(TrashRuns, ALargeRunBesideSmallOnesLeavesNoFileWithoutItsInfo) {
    constexpr int kLarge = 260;
    constexpr int kSmall = 4;
    constexpr int kSmallRuns = 6;
    const std::string large = sortTwiceEach(temp, "large", "large-sorted", kLarge);
    std::vector<pid_t> children;
    children.push_back(inChild([&] {
        const std::string reply = sortDuplicatesTrashJson(large, {});
        ::_exit(answered(reply, "{\"ok\":true,\"trashed\":" + std::to_string(kLarge) + ",") ? 0 : 3);
    }));
    for (int run = 0; run < kSmallRuns; ++run) {
        children.push_back(inChild([&, run] {
            const std::string name = "small" + std::to_string(run);
            const std::string id = sortTwiceEach(temp, name, name + "-sorted", kSmall);
            const std::string reply = sortDuplicatesTrashJson(id, {});
            ::_exit(answered(reply, "{\"ok\":true,\"trashed\":" + std::to_string(kSmall) + ",") ? 0 : 3);
        }));
    }
    for (const pid_t child : children) EXPECT_EQ(exitCode(child), 0) << child;
    expectRestorableTrash(temp.path() / "data", trash(), kLarge + kSmall * kSmallRuns);
    EXPECT_TRUE(fs::is_empty(trashNotesFolder()));
}

// Of the copies of one content, the one kept comes first: one in a folder the settings name for
// downloads before any other, whatever its depth, age or path; between the others (and between
// two in such folders) the nearest to the top, then the oldest, then the smallest path.
TEST(DuplicateOrder, ACopyInADownloadFolderIsKept) {
    struct Case {
        const char* what;
        std::vector<DuplicateOrderEntry> entries;
        std::size_t first;
    };
    const std::vector<Case> cases = {
        {"download folder beats a shallower, older copy",
         {{"d", 1, 100, "/h/Archiv/a.ddd", false}, {"d", 3, 900, "/h/x/Karten/a.ddd", true}}, 1},
        {"no download folder: the shallower",
         {{"d", 2, 100, "/h/a/b/a.ddd", false}, {"d", 1, 900, "/h/b/a.ddd", false}}, 1},
        {"two in download folders: the shallower of them",
         {{"d", 0, 1, "/h/a.ddd", false}, {"d", 3, 5, "/h/K/x/y/a.ddd", true}, {"d", 2, 9, "/h/K/z/a.ddd", true}}, 2},
        {"same depth and in none: the older",
         {{"d", 1, 900, "/h/a/a.ddd", false}, {"d", 1, 100, "/h/b/a.ddd", false}}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> order = orderDuplicateGroups(c.entries);
        ASSERT_FALSE(order.empty()) << c.what;
        EXPECT_EQ(order.front(), c.first) << c.what;
    }
}

// The home folder as the sort's source, with the office's card and unit folders and an archive
// of older copies nearer the top: the trash run keeps the card and unit folders' copies and takes
// the archive's; between copies in no such folder, the one nearer the top stays. The sort's reply
// says where each copy stays and how many go from where.
TEST_F(TrashRuns, TheDownloadFoldersOfTheSettingsKeepTheirCopies) {
    const fs::path home = src();
    AppSettings settings;
    settings.cardRoots = {(home / "Büro" / "Fahrerkarten").string()};
    settings.vuRoots = {(home / "Büro" / "Fahrzeuge").string()};
    ASSERT_TRUE(saveSettings(settings));
    const std::string adler = testing::driverFile("Adler");
    const std::string bauer = testing::driverFile("Bauer", "DF00000123456790");
    const std::string truck = testing::vehicleFile("B-XY 123", "WDB12345678901234", 1700000000);
    const std::string other = testing::driverFile("Claus", "DF00000123456791");
    temp.write("src/Büro/Fahrerkarten/adler.ddd", adler);
    temp.write("src/Büro/Fahrerkarten/bauer.ddd", bauer);
    temp.write("src/Büro/Fahrzeuge/lkw.ddd", truck);
    temp.write("src/Archiv/adler.ddd", adler);
    temp.write("src/Archiv/bauer.ddd", bauer);
    temp.write("src/Archiv/lkw.ddd", truck);
    temp.write("src/claus.ddd", other);
    temp.write("src/Alt/Tief/claus.ddd", other);
    // The archive's copies are older, as copies kept for years are.
    for (const char* name : {"adler.ddd", "bauer.ddd", "lkw.ddd"})
        fs::last_write_time(home / "Archiv" / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));

    const std::string reply = sortApplyJson(home.string(), dst().string(), false, false, false, {}, false);
    ASSERT_NE(reply.find("\"duplicates\":4,"), std::string::npos) << reply;
    const std::optional<testing::JsonValue> parsed = testing::parseJson(reply);
    ASSERT_TRUE(parsed) << reply;
    const testing::JsonValue& sorted = *parsed;
    const auto count = [](const testing::JsonValue& list, const fs::path& folder) -> double {
        for (const testing::JsonValue& item : list.items) {
            if (item["folder"].text == folder.string()) return item["n"].number;
        }
        return 0;
    };
    EXPECT_EQ(count(sorted["duplicatesFrom"], home / "Archiv"), 3) << reply;
    EXPECT_EQ(count(sorted["duplicatesFrom"], home / "Alt" / "Tief"), 1) << reply;
    EXPECT_EQ(sorted["duplicatesFromCount"].number, 2);
    EXPECT_EQ(count(sorted["duplicatesStay"], home / "Büro" / "Fahrerkarten"), 2) << reply;
    EXPECT_EQ(count(sorted["duplicatesStay"], home / "Büro" / "Fahrzeuge"), 1) << reply;
    EXPECT_EQ(count(sorted["duplicatesStay"], home), 1) << reply;
    for (const testing::JsonValue& item : sorted["duplicatesStay"].items) {
        EXPECT_EQ(item["downloads"].boolean, item["folder"].text != home.string()) << reply;
    }

    const std::string id = sorted["duplicatesId"].text;
    const std::string trashed = sortDuplicatesTrashJson(id, {});
    EXPECT_TRUE(trashed.starts_with("{\"ok\":true,\"trashed\":4,")) << trashed;
    for (const char* kept : {"Büro/Fahrerkarten/adler.ddd", "Büro/Fahrerkarten/bauer.ddd", "Büro/Fahrzeuge/lkw.ddd",
                             "claus.ddd"}) {
        EXPECT_TRUE(fs::is_regular_file(home / kept)) << kept;
    }
    for (const char* gone : {"Archiv/adler.ddd", "Archiv/bauer.ddd", "Archiv/lkw.ddd", "Alt/Tief/claus.ddd"}) {
        EXPECT_FALSE(fs::exists(home / gone)) << gone;
    }
    expectRestorableTrash(temp.path() / "data", trash(), 4);
}

// Gives the tree to the unprivileged user a root test runs the trash run as.
void giveToOrdinaryUser(const fs::path& folder) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(folder.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
}

// As a user who may not change the folder a duplicate lies in, the trash run names that folder
// (not the Trash's), keeps the duplicate on offer, and leaves no info file behind.
TEST_F(TrashRuns, AFolderThatRefusesIsNamed) {
    const std::string file = testing::driverFile("Adler");
    temp.write("src/a.ddd", file);
    temp.write("src/gesperrt/a.ddd", file);
    temp.write("src/b.ddd", testing::driverFile("Bauer", "DF00000123456790"));
    temp.write("src/frei/b.ddd", testing::driverFile("Bauer", "DF00000123456790"));
    const std::string reply = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    const std::string id = reply.substr(at, reply.find('"', at) - at);
    ASSERT_NE(reply.find("\"duplicates\":2,"), std::string::npos) << reply;
    giveToOrdinaryUser(temp.path());
    const fs::path locked = src() / "gesperrt";
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = inChild([&] {
        ::close(answer[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(4);
        }
        const std::string trashed = sortDuplicatesTrashJson(id, {});
        if (::write(answer[1], trashed.data(), trashed.size()) != static_cast<ssize_t>(trashed.size())) ::_exit(5);
        ::_exit(0);
    });
    ::close(answer[1]);
    std::string trashed;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) trashed.append(buffer, n);
    ::close(answer[0]);
    ::chmod(locked.c_str(), 0755);
    ASSERT_EQ(exitCode(child), 0);

    EXPECT_TRUE(trashed.starts_with("{\"ok\":false,\"trashed\":1,")) << trashed;
    const std::string named = std::string(sentence::kTrashNotMovedPrefix) + sentence::kCauseFolderNotWritable +
                              locked.string();
    EXPECT_NE(trashed.find("\"error\":\"" + named + "\""), std::string::npos) << trashed;
    EXPECT_EQ(trashed.find("Trash"), std::string::npos) << "the Trash took the file; it is not named: " << trashed;
    EXPECT_NE(trashed.find("\"remaining\":1,"), std::string::npos) << "offered again: " << trashed;
    EXPECT_TRUE(fs::is_regular_file(locked / "a.ddd"));
    expectRestorableTrash(temp.path() / "data", trash(), 1);
}

}  // namespace
}  // namespace ddd::app
