/*
 * Checks the temporary folders that hold a card file: how they are named, saved, removed and
 * cleaned up once their process has ended. A name carries the process id, which isTempCardFileName
 * reads back and the clean-up uses to decide whether the owner still runs. The tests work in
 * folders of their own and point XDG_RUNTIME_DIR and TMPDIR there, so the user's real folders are
 * not touched.
 */
#include "ddd/app/shell/TempCardFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Sixteen lower-case hex digits, the only form accepted as the last part of a name.
const std::string kHex = "00000000deadbeef";

TEST(TempCardFiles, Names) {
    EXPECT_EQ(tempCardFileName(4711, 0x1f), "tacho-card-p4711-000000000000001f");
    // A negative process id is written as 0.
    EXPECT_EQ(tempCardFileName(-5, ~0ull), "tacho-card-p0-ffffffffffffffff");
    // A pid of -1 means that the name is not one of ours. 0 means a valid name without a usable
    // process id, as in the form that has no "p" part.
    const struct {
        std::string name;
        std::int64_t pid;
    } cases[] = {
        {"tacho-card-p4711-000000000000001f", 4711},
        {"tacho-card-" + kHex, 0},
        {"tacho-card-p000-" + kHex, 0},
        {"tacho-card-p123456789012345-" + kHex, 123456789012345},
        {"tacho-card-p1234567890123456-" + kHex, -1},  // 16 digits
        {"tacho-card-p4711-000000000000001F", -1},     // upper-case hex
        {"tacho-card-00000000000000EF", -1},
        {"tacho-card-p4711-00000000000001f", -1},  // 15 hex digits
        {"tacho-card-0000000000000001f", -1},
        {"tacho-card-p4711-000000000000001f.ddd", -1},
        {"tacho-card-" + kHex + ".ddd", -1},
        {"tacho-card-p-" + kHex, -1},
        {"tacho-card-p", -1},
        {"tacho-card-p4711" + kHex, -1},  // no hyphen
        {"tacho-card-p47x1-" + kHex, -1},
        {"tacho-card-", -1},
        {"other-p4711-" + kHex, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(isTempCardFileName(c.name), c.pid) << c.name;
}

// Builds a folder as a save leaves it, with card.ddd as its only file. A failed assertion here
// ends only this helper, and the calling test goes on.
void makeCardFolder(const fs::path& folder) {
    fs::create_directory(folder);
    std::FILE* f = std::fopen((folder / "card.ddd").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

void age(const fs::path& path, std::chrono::hours by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

// The clean-up judged by the entry itself, one case per line: what stays and what goes.
TEST(TempCardFiles, CleanUp) {
    TempDir dir;
    const fs::path d = dir.path();
    const std::string dead = "tacho-card-p111-" + kHex;
    const std::string running = "tacho-card-p222-" + kHex;
    const std::string own = "tacho-card-p333-" + kHex;
    const std::string oldForm = "tacho-card-" + kHex;
    const std::string youngOldForm = "tacho-card-00000000deadbee0";
    const std::string deadWithMore = "tacho-card-p444-" + kHex;
    const std::string deadFile = "tacho-card-p555-" + kHex;
    const std::string deadLink = "tacho-card-p666-" + kHex;
    const std::string unrelated = "tacho-card-p777-" + kHex + ".ddd";
    makeCardFolder(d / dead);
    makeCardFolder(d / running);
    makeCardFolder(d / own);
    makeCardFolder(d / oldForm);
    // The age is set after the folder is filled, because creating card.ddd inside it would renew
    // its modification time.
    age(d / oldForm, std::chrono::hours(25));
    makeCardFolder(d / youngOldForm);
    // 23 hours is under the limit of 86400 seconds passed below, and 25 hours is over it. Only
    // folders without a process id are judged by age here.
    age(d / youngOldForm, std::chrono::hours(23));
    makeCardFolder(d / deadWithMore);
    // One file besides card.ddd is enough to keep the whole folder.
    dir.write(deadWithMore + "/notes.txt", "kept");
    dir.write(deadFile, "a file, not a folder");
    makeCardFolder(d / "target");
    // The link has a dead process's name and leads to a proper card folder. If the clean-up
    // followed it, target/card.ddd would be lost.
    fs::create_directory_symlink(d / "target", d / deadLink);
    makeCardFolder(d / unrelated);

    // Only 222 counts as running. The own id 333 does not, so its folder stays only because the id
    // is passed separately.
    const auto isRunning = [](long long pid) { return pid == 222; };
    // The two removed are dead and oldForm.
    EXPECT_EQ(findTempCardFiles(d.string(), 333, isRunning, 86400), 2u);

    const struct {
        std::string name;
        bool stays;
    } expected[] = {
        {dead, false},    {running, true},      {own, true},
        {oldForm, false}, {youngOldForm, true}, {deadWithMore, true},
        {deadFile, true}, {deadLink, true},     {unrelated, true},
    };
    // symlink_status looks at the link itself, so deadLink is judged by its own presence and not
    // by its target's.
    for (const auto& e : expected)
        EXPECT_EQ(fs::exists(fs::symlink_status(d / e.name)), e.stays) << e.name;
    EXPECT_TRUE(fs::is_symlink(d / deadLink));
    EXPECT_TRUE(fs::exists(d / "target" / "card.ddd"));
    EXPECT_TRUE(fs::exists(d / deadWithMore / "notes.txt"));

    // Without a test of running processes no folder with a process id goes.
    makeCardFolder(d / dead);
    EXPECT_EQ(findTempCardFiles(d.string(), 333, {}, 86400), 0u);
    // An empty or missing folder path counts as nothing to clean.
    EXPECT_EQ(findTempCardFiles("", 333, isRunning, 86400), 0u);
    EXPECT_EQ(findTempCardFiles((d / "missing").string(), 333, isRunning, 86400), 0u);
}

// The start-up clean-up looks in the runtime folder and in the temporary folder, with the
// real process probe.
TEST(TempCardFiles, StartUpCleanUpLooksInBothPlaces) {
    TempDir runtime, temp;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    // A child that ends at once supplies a real process id with no running process behind it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and the flushing of buffers copied from the parent, which
    // would otherwise run a second time in the child.
    if (child == 0) ::_exit(0);
    // Until it is waited for, an ended child keeps its process id and could still look alive to
    // the probe.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string deadName = tempCardFileName(child, 1);
    const std::string ownName = tempCardFileName(::getpid(), 2);
    // The parent is a running process other than this one, so its folder must be kept by the probe
    // and not by the rule for the own id.
    const std::string parentName = tempCardFileName(::getppid(), 3);
    for (const auto* place : {&runtime, &temp}) {
        makeCardFolder(place->path() / deadName);
        makeCardFolder(place->path() / ownName);
        makeCardFolder(place->path() / parentName);
    }
    removeStaleTempCardFiles();
    for (const auto* place : {&runtime, &temp}) {
        EXPECT_FALSE(fs::exists(place->path() / deadName));
        EXPECT_TRUE(fs::exists(place->path() / ownName));
        EXPECT_TRUE(fs::exists(place->path() / parentName));
    }
}

TEST(TempCardFiles, SaveAndRemove) {
    TempDir runtime;
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
    const std::vector<std::uint8_t> bytes = {0x05, 0x01, 0x00, 0x00, 0x01, 0x42};
    const auto saved = saveTempCardFile(bytes);
    ASSERT_TRUE(saved);
    const fs::path folder(saved->folder);
    EXPECT_EQ(folder.parent_path(), runtime.path());
    EXPECT_EQ(isTempCardFileName(folder.filename().string()), ::getpid());
    EXPECT_EQ(saved->file, (folder / "card.ddd").string());
    struct stat st {};
    ASSERT_EQ(::lstat(saved->folder.c_str(), &st), 0);
    // The mask includes the set-id and sticky bits, so the folder's mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(saved->file.c_str(), &st), 0);
    // Group and others get no rights. The owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), bytes.size());

    // Two saves never share a folder.
    const auto second = saveTempCardFile(bytes);
    ASSERT_TRUE(second);
    EXPECT_NE(second->folder, saved->folder);

    EXPECT_TRUE(removeTempCardFolder(saved->folder));
    EXPECT_TRUE(removeTempCardFolder(second->folder));
    EXPECT_TRUE(fs::is_empty(runtime.path()));
    EXPECT_FALSE(removeTempCardFolder(""));
}

TEST(TempCardFiles, UnusableFolderSavesNothing) {
    TempDir dir;
    const fs::path notAFolder = dir.write("plain", "x");
    // One path does not exist and the other is a plain file. Both must give an empty result
    // instead of a save in some other place.
    for (const fs::path& place : {dir.path() / "missing", notAFolder}) {
        ScopedEnv xdg("XDG_RUNTIME_DIR", place.string());
        EXPECT_FALSE(saveTempCardFile(std::vector<std::uint8_t>{1, 2, 3}));
    }
    // Listing the folder shows that "missing" was not created and that no half-made folder was
    // left behind.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"plain"});
}

}  // namespace
}  // namespace ddd::app
