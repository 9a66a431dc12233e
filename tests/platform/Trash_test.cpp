#include "ddd/platform/Trash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ddd/platform/FileLock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::platform {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(Trash, HomeTrashOnTheSameFileSystem) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const auto file = temp.write("dir/a b%.ddd", "content");
    const auto second = temp.write("other/a b%.ddd", "second");
    ASSERT_TRUE(moveToRecycleBin(file));
    ASSERT_TRUE(moveToRecycleBin(second));
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(readText(trash / "files" / "a b%.ddd"), "content");
    EXPECT_EQ(readText(trash / "files" / "a b%.ddd.2"), "second") << "a taken name gets the next one";
    const std::string info = readText(trash / "info" / "a b%.ddd.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (temp.path() / "dir").string() + "/a%20b%25.ddd\nDeletionDate="))
        << info;
    if (::access("/usr/bin/trash-list", X_OK) != 0) GTEST_SKIP() << "trash-cli is not installed";
    const std::string listed = run("XDG_DATA_HOME='" + (temp.path() / "data").string() + "' trash-list 2>/dev/null");
    EXPECT_NE(listed.find(file.string()), std::string::npos) << listed;
}

TEST(Trash, RefusesFoldersLinksAndMissingFiles) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const auto file = temp.write("a.ddd", "x");
    std::filesystem::create_directory(temp.path() / "folder");
    std::filesystem::create_symlink(file, temp.path() / "link.ddd");
    EXPECT_FALSE(moveToRecycleBin(temp.path() / "folder"));
    EXPECT_FALSE(moveToRecycleBin(temp.path() / "link.ddd"));
    EXPECT_FALSE(moveToRecycleBin(temp.path() / "missing.ddd"));
    EXPECT_FALSE(moveToRecycleBin(""));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "folder"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp.path() / "link.ddd"));
}

// A move killed between its info file and its rename, under a numbered name because the Trash
// holds the name already: settling removes that info file and no other.
TEST(Trash, SettlingFindsTheNumberedInfoOfAMoveThatNeverArrived) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const std::filesystem::path notes = temp.path() / "settings" / "notes";
    ASSERT_TRUE(moveToRecycleBin(temp.write("dir/a.ddd", "first"), notes));
    ASSERT_TRUE(moveToRecycleBin(temp.write("dir2/a.ddd", "second"), notes));
    const auto third = temp.write("dir3/a.ddd", "third");
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        moveToRecycleBin(third, notes, [](TrashStep step) {
            if (step == TrashStep::rename) ::kill(::getpid(), SIGKILL);
        });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    ASSERT_TRUE(std::filesystem::exists(trash / "info" / "a.ddd.3.trashinfo"));

    EXPECT_EQ(settlePendingTrashMoves(notes), 1u);
    EXPECT_FALSE(std::filesystem::exists(trash / "info" / "a.ddd.3.trashinfo"));
    for (const char* name : {"a.ddd", "a.ddd.2"}) {
        EXPECT_TRUE(std::filesystem::exists(trash / "info" / (std::string(name) + ".trashinfo"))) << name;
        EXPECT_TRUE(std::filesystem::exists(trash / "files" / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(notes));
    EXPECT_EQ(readText(third), "third");
}

// Many files of one name, with a gap left in the Trash's numbers: each move takes a free name and
// none replaces another.
TEST(Trash, ManyFilesOfOneNameNeverReplaceEachOther) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(moveToRecycleBin(temp.write("d" + std::to_string(i) + "/a.ddd", std::to_string(i)))) << i;
    }
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    std::filesystem::remove(trash / "info" / "a.ddd.7.trashinfo");
    std::filesystem::remove(trash / "files" / "a.ddd.7");
    for (int i = 40; i < 45; ++i) {
        ASSERT_TRUE(moveToRecycleBin(temp.write("d" + std::to_string(i) + "/a.ddd", std::to_string(i)))) << i;
    }
    std::set<std::string> contents;
    std::size_t infos = 0;
    for (const auto& entry : std::filesystem::directory_iterator(trash / "files")) contents.insert(readText(entry.path()));
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(trash / "info")) ++infos;
    EXPECT_EQ(contents.size(), 44u);
    EXPECT_EQ(infos, 44u);
}

// A note left by an earlier version (one move per ".move" note: info path, file path, info text)
// is still settled: its orphaned numbered info file goes, the one whose file arrived and the one
// of other text stay.
TEST(Trash, SettlesANoteOfTheEarlierForm) {
    testing::TempDir temp;
    const std::filesystem::path trash = temp.path() / "Trash";
    const std::string text = "[Trash Info]\nPath=/home/a.ddd\nDeletionDate=2026-01-02T03:04:05\n";
    temp.write("Trash/info/a.ddd.trashinfo", text);
    temp.write("Trash/files/a.ddd", "arrived");
    temp.write("Trash/info/a.ddd.2.trashinfo", text);
    temp.write("Trash/info/a.ddd.3.trashinfo", "[Trash Info]\nPath=/home/other/a.ddd\n");
    temp.write("notes/0123456789abcdef.move", (trash / "info" / "a.ddd.trashinfo").string() + "\n" +
                                                  (trash / "files" / "a.ddd").string() + "\n" +
                                                  text);

    EXPECT_EQ(settlePendingTrashMoves(temp.path() / "notes"), 1u);
    EXPECT_FALSE(std::filesystem::exists(trash / "info" / "a.ddd.2.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "a.ddd.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "a.ddd.3.trashinfo"));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path() / "notes"));
}

// One batch of files of one name, and of names with spaces and a line break, into a Trash with
// a gap in its numbers and a file that has no info file where a free number seems to be: every
// file gets a name of its own, none replaces another, the missing one fails alone, the note goes.
TEST(Trash, ABatchOfSameNamesTakesFreeNamesAndReplacesNothing) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    for (const char* taken : {"a.ddd", "a.ddd.2", "a.ddd.4"}) {
        temp.write("data/Trash/files/" + std::string(taken), "earlier");
        temp.write("data/Trash/info/" + std::string(taken) + ".trashinfo",
                   "[Trash Info]\nPath=/earlier\n");
    }
    temp.write("data/Trash/files/a.ddd.5", "no info file");
    std::vector<TrashMove> moves;
    for (int i = 0; i < 6; ++i)
        moves.push_back(
            {temp.write("d" + std::to_string(i) + "/a.ddd", std::to_string(i)), false, {}});
    moves.push_back({temp.path() / "missing" / "a.ddd", false, {}});
    moves.push_back({temp.write("d6/x y\nz.ddd", "6"), false, {}});
    const std::filesystem::path notes = temp.path() / "notes";
    moveAllToRecycleBin(moves, notes);

    for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(moves[i].moved, i != 6) << i;
    EXPECT_EQ(moves[6].failure.error, std::errc::no_such_file_or_directory);
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(trash / "files")) {
        files[entry.path().filename().string()] = readText(entry.path());
    }
    std::set<std::string> infos;
    for (const auto& entry : std::filesystem::directory_iterator(trash / "info"))
        infos.insert(entry.path().stem().string());
    std::set<std::string> moved;
    std::set<std::string> withInfo = infos;
    for (const auto& [name, content] : files) {
        if (name == "a.ddd.5") {
            EXPECT_EQ(content, "no info file");
            EXPECT_FALSE(infos.contains(name));
        } else {
            EXPECT_TRUE(withInfo.erase(name)) << name << " lies in the trash without its info file";
            if (content != "earlier") {
                EXPECT_TRUE(moved.insert(content).second) << content;
            }
        }
    }
    EXPECT_TRUE(withInfo.empty()) << "an info file without its file: " << *withInfo.begin();
    EXPECT_EQ(moved, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    for (const char* taken : {"a.ddd", "a.ddd.2", "a.ddd.4"})
        EXPECT_EQ(files.at(taken), "earlier") << taken;
    EXPECT_EQ(files.at("x y\nz.ddd"), "6");
    EXPECT_TRUE(std::filesystem::is_empty(notes));
}

// Batches of one run beside another run that settles what killed runs left, again and again (as
// each trash run does first): the other run's sweep of leftover locks may meet a batch's lock in
// the instant between its file's making and its taking, and no batch may fail for that.
TEST(Trash, BatchesBesideAnotherRunsSettlingAllArrive) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const std::filesystem::path notes = temp.path() / "notes";
    const std::filesystem::path stop = temp.path() / "stop";
    // Three settling runs: the instant is short, and more sweeps meet it more often.
    std::vector<pid_t> settlers;
    for (int k = 0; k < 3; ++k) {
        const pid_t settler = ::fork();
        if (settler < 0) break;  // counted below, once the others are stopped
        if (settler == 0) {
            while (!std::filesystem::exists(stop)) settlePendingTrashMoves(notes);
            ::_exit(0);
        }
        settlers.push_back(settler);
    }
    constexpr int kBatches = 1000;
    int failed = 0;
    std::string firstFailure;
    for (int i = 0; i < kBatches; ++i) {
        std::vector<TrashMove> moves{{temp.write("d/" + std::to_string(i) + ".ddd", "x"), false, {}}};
        moveAllToRecycleBin(moves, notes);
        if (!moves[0].moved && failed++ == 0) firstFailure = moves[0].failure.error.message() + " " + moves[0].failure.where.string();
    }
    temp.write("stop", "");
    for (const pid_t settler : settlers) {
        int status = 0;
        ::waitpid(settler, &status, 0);
    }
    EXPECT_EQ(settlers.size(), 3u) << "a settling run did not start";
    EXPECT_EQ(failed, 0) << "of " << kBatches << " batches; the first: " << firstFailure;
}

// A batch killed after its flush, between its moves: settling removes the info files of the
// moves not made, whatever their names hold (spaces, a line break), and keeps the moved one's.
TEST(Trash, SettlingABatchKilledBetweenItsMoves) {
    testing::TempDir temp;
    testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    const std::filesystem::path notes = temp.path() / "settings" / "notes";
    std::vector<TrashMove> moves;
    for (const char* name : {"a.ddd", "a b.ddd", "a\nb.ddd", "a.ddd"}) {
        moves.push_back(
            {temp.write("d" + std::to_string(moves.size()) + "/" + name, name), false, {}});
    }
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int renames = 0;
        moveAllToRecycleBin(moves, notes, [&renames](TrashStep step) {
            if (step == TrashStep::rename && ++renames == 2) ::kill(::getpid(), SIGKILL);
        });
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::filesystem::path trash = temp.path() / "data" / "Trash";
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(trash / "info"), {}), 4);

    EXPECT_EQ(settlePendingTrashMoves(notes), 3u);
    std::set<std::string> infos;
    for (const auto& entry : std::filesystem::directory_iterator(trash / "info"))
        infos.insert(entry.path().filename().string());
    EXPECT_EQ(infos, std::set<std::string>{"a.ddd.trashinfo"});
    EXPECT_EQ(readText(trash / "files" / "a.ddd"), "a.ddd");
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(moves[i].path)) << i;
    EXPECT_TRUE(std::filesystem::is_empty(notes));
}

// A file on another file system than the home trash: only a top-folder trash may take it. Needs
// /dev/shm on a device of its own without trash folders of its own yet. The trash folders of
// /dev/shm belong to the whole machine: these tests, of every test run here, take turns.
class OtherFileSystem : public ::testing::Test {
  protected:
    std::filesystem::path top = "/dev/shm";
    std::string uid = std::to_string(::getuid());
    FileLock machineLock;
    testing::TempDir temp;
    std::optional<testing::ScopedEnv> data;
    std::filesystem::path folder;

    void SetUp() override {
        std::error_code locked;
        ASSERT_TRUE(machineLock.acquire(top / "brelvan-trash-tests.lock", locked)) << locked.message();
        struct stat a {}, b {};
        if (::stat(top.c_str(), &a) != 0 || ::stat(temp.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
            GTEST_SKIP() << "no second file system";
        }
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(top / ".Trash", ec)) ||
            std::filesystem::exists(std::filesystem::symlink_status(top / (".Trash-" + uid), ec))) {
            GTEST_SKIP() << "the file system has trash folders already";
        }
        data.emplace("XDG_DATA_HOME", (temp.path() / "data").string());
        folder = top / ("brelvan-trash-test-" + std::to_string(::getpid()));
        std::filesystem::create_directory(folder);
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        std::filesystem::remove_all(top / ".Trash", ec);
        std::filesystem::remove(top / (".Trash-" + uid), ec);
        std::filesystem::remove_all(top / (".Trash-" + uid), ec);
    }
    std::filesystem::path file(const std::string& name) {
        std::ofstream(folder / name) << "data";
        return folder / name;
    }
};

TEST_F(OtherFileSystem, NoUsableTrashKeepsTheFile) {
    std::filesystem::create_directory(top / ".Trash");  // not sticky
    std::filesystem::permissions(top / ".Trash", std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(temp.path(), top / (".Trash-" + uid));  // a link
    const auto path = file("a.ddd");
    EXPECT_FALSE(moveToRecycleBin(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(top / ".Trash" / uid));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "nothing went through the link";
}

TEST_F(OtherFileSystem, StickySharedTrashThenOwnTrash) {
    std::filesystem::create_directory(top / ".Trash");
    ::chmod((top / ".Trash").c_str(), 01777);
    const auto a = file("a.ddd");
    ASSERT_TRUE(moveToRecycleBin(a));
    EXPECT_TRUE(std::filesystem::exists(top / ".Trash" / uid / "files" / "a.ddd"));
    const std::string info = readText(top / ".Trash" / uid / "info" / "a.ddd.trashinfo");
    EXPECT_NE(info.find("\nPath=" + folder.filename().string() + "/a.ddd\n"), std::string::npos) << info;

    std::filesystem::remove_all(top / ".Trash");
    const auto b = file("b.ddd");
    ASSERT_TRUE(moveToRecycleBin(b));
    const std::filesystem::path own = top / (".Trash-" + uid);
    EXPECT_TRUE(std::filesystem::exists(own / "files" / "b.ddd"));
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace ddd::platform
