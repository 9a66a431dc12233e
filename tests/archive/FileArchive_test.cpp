/*
 * Tests the archive of section files when several users share one folder: two objects, several
 * threads and a second process. A section is opened by name and schema, changed in memory with
 * put() and written as a whole by save(). open() returns the same object while it is current,
 * reads a clean one again after another user has rewritten the file, and keeps one with unsaved
 * changes. After clear(), others drop what they had from before it at their next save. The second
 * process is this test binary, started again with a filter for one disabled test.
 */
#include "ddd/archive/FileArchive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ddd/archive/Replace.h"
#include "ddd/common/FileRead.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace ddd::archive {
namespace {

// The arguments of the second process travel in the environment, because its command line is read
// by the test framework.
constexpr const char* kChildFolder = "DDD_ARCHIVE_CHILD_FOLDER";
constexpr const char* kChildAction = "DDD_ARCHIVE_CHILD_ACTION";

// Errors are not passed on, so a failed read has to show up in the caller's comparison.
std::string readAll(const std::filesystem::path& path) {
    std::string text;
    std::error_code ec;
    readFileText(path, text, ec, kNoReadLimit);
    return text;
}

std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory listing is unspecified, and callers compare with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

Section::Payload payload(std::string bytes) { return {std::move(bytes), {}}; }

TEST(ArchiveReplace, TemporaryNamesAndRetries) {
    const std::filesystem::path target = "/x/corpus.bin";
    const std::string first = detail::tempPathFor(target).string();
    const std::string second = detail::tempPathFor("/x/sort.bin").string();
    // The pattern is target, process id, hyphen, counter, ".tmp". The process id keeps two
    // processes apart, and the counter, shared by all targets, keeps two saves of one process
    // apart. The file lies beside its target.
    const std::string prefix = "/x/corpus.bin." + std::to_string(getpid()) + "-";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    const auto counter = std::stoul(first.substr(prefix.size()));
    EXPECT_EQ(second, "/x/sort.bin." + std::to_string(getpid()) + "-" + std::to_string(counter + 1) + ".tmp");

    // A marker: a replacement that succeeds after retries must not touch the last error.
    detail::noteSaveError(77);
    const auto attemptsBefore = replaceAttempts();
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The function passed in returns an error number, or 0 for success. EBUSY is tried again:
    // calls 1 and 2 fail and call 3 succeeds, which makes three attempts with at least 30 ms of
    // waiting.
    EXPECT_TRUE(detail::replaceFileWith("t", "u", [&calls](const auto&, const auto&) {
        return ++calls <= 2 ? EBUSY : 0;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(replaceAttempts() - attemptsBefore, 3u);
    EXPECT_EQ(lastSaveError(), 77);

    calls = 0;
    // ENOENT is not worth a retry, so there is one call and the error is recorded.
    EXPECT_FALSE(detail::replaceFileWith("t", "u", [&calls](const auto&, const auto&) {
        ++calls;
        return ENOENT;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastSaveError(), ENOENT);
}

TEST(ArchiveFileArchive, OpenKeepsOrReloads) {
    testing::TempDir dir;
    // Two objects on one folder stand for two processes: they share the files, but not the
    // sections in memory.
    FileArchive mine(dir.path() / "file_archive");
    FileArchive other(dir.path() / "file_archive");
    auto a = mine.open("corpus", 1);
    EXPECT_FALSE(a->loadFailed());
    EXPECT_EQ(mine.open("corpus", 1), a) << "nothing changed";

    auto b = other.open("corpus", 1);
    b->put("/f.ddd", {}, payload("1"));
    ASSERT_TRUE(other.save(*b));
    EXPECT_TRUE(other.save(*b)) << "a clean save writes nothing";
    auto reloaded = mine.open("corpus", 1);
    EXPECT_NE(reloaded, a) << "the other process rewrote the file";
    EXPECT_EQ(reloaded->size(), 1u);

    reloaded->put("/g.ddd", {}, payload("2"));
    // Now both sides hold unsaved changes. Reading the file again after the other side saves would
    // lose "/g.ddd", so open() must hand back the same object.
    b->put("/h.ddd", {}, payload("3"));
    ASSERT_TRUE(other.save(*b));
    EXPECT_EQ(mine.open("corpus", 1), reloaded) << "a dirty section is kept";

    // Another schema replaces even a dirty section; the old file does not load into it.
    auto schema2 = mine.open("corpus", 2);
    EXPECT_NE(schema2, reloaded);
    // The file on disk was written with schema 1, so loading it as schema 2 fails and the section
    // starts empty.
    EXPECT_TRUE(schema2->loadFailed());
    EXPECT_EQ(schema2->size(), 0u);

    // evict loses unsaved changes.
    auto sort = mine.open("sort", 5);
    sort->put("/x", {}, payload("x"));
    mine.evict("sort");
    EXPECT_EQ(mine.open("sort", 5)->size(), 0u);

    std::ofstream(dir.path() / "file_archive" / "finder.bin", std::ios::binary) << "0123456789";
    auto damaged = mine.open("finder", 2);
    EXPECT_TRUE(damaged->loadFailed());
    // Nothing was put into the section, so there is nothing to write and save() still returns
    // true.
    EXPECT_TRUE(mine.save(*damaged));
    EXPECT_EQ(readAll(dir.path() / "file_archive" / "finder.bin"), "0123456789")
        << "an untouched damaged file stays";
}

TEST(ArchiveFileArchive, ClearDropsTheOtherProcessesChanges) {
    testing::TempDir dir;
    const auto folder = dir.path() / "file_archive";
    FileArchive mine(folder);
    FileArchive other(folder);
    auto corpus = mine.open("corpus", 1);
    corpus->put("/a.ddd", {}, payload("a"));
    ASSERT_TRUE(mine.save(*corpus));
    // Opened before the clear, so this section holds the loaded "/a.ddd" as well as an unsaved
    // entry.
    auto otherCorpus = other.open("corpus", 1);
    otherCorpus->put("/b.ddd", {}, payload("b"));
    std::ofstream(folder / "finder_watch.txt") << "state";
    std::filesystem::create_directories(folder / "sub");
    // The link leads to the parent folder, which holds outside.txt. Following it while deleting
    // would reach that file.
    std::filesystem::create_symlink(dir.path(), folder / "link");
    const auto outside = dir.write("outside.txt", "keep");

    EXPECT_TRUE(mine.clear());
    // Only the archive's own files go: what others put there stays, and no link is followed.
    const std::vector<std::string> kept{"finder_watch.txt", "generation", "link", "sub"};
    EXPECT_EQ(folderNames(folder), kept);
    EXPECT_TRUE(std::filesystem::exists(outside)) << "a link is never followed";
    EXPECT_EQ(corpus->size(), 0u);
    EXPECT_FALSE(corpus->dirty());
    // clear() empties an open section in place, so those who hold the pointer go on with the same
    // object.
    EXPECT_EQ(mine.open("corpus", 1), corpus);

    // Succeeds without writing: the section is older than the clear, so both its loaded and its
    // unsaved entry are dropped. No corpus.bin may come back.
    EXPECT_TRUE(other.save(*otherCorpus));
    EXPECT_EQ(otherCorpus->size(), 0u);
    EXPECT_FALSE(otherCorpus->dirty());
    EXPECT_EQ(folderNames(folder), kept);
}

TEST(ArchiveFileArchive, BytesOnDiskCountsSectionFilesOnly) {
    testing::TempDir dir;
    FileArchive archive(dir.path() / "missing");
    EXPECT_EQ(archive.bytesOnDisk(), 0u);
    FileArchive present(dir.path());
    dir.write("corpus.bin", "12345");
    dir.write("finder.bin", "123");
    dir.write("generation", "1-2");
    dir.write("corpus.bin.77-3.tmp", "123456789");
    // 5 + 3 bytes. The generation file and the temporary file of an unfinished save are not
    // counted.
    EXPECT_EQ(present.bytesOnDisk(), 8u);
}

TEST(ArchiveFileArchive, ThreadsOfTwoInstancesShareOneFolder) {
    testing::TempDir dir;
    FileArchive first(dir.path());
    FileArchive second(dir.path());
    // The threads only raise this flag, and it is checked once they have all been joined.
    std::atomic<bool> bad{false};
    const auto worker = [&](FileArchive& archive, int id) {
        for (int i = 0; i < 40; ++i) {
            auto section = archive.open("finder", 2);
            if (section->loadFailed()) bad = true;
            // The thread's number is part of the key, so no two threads write the same entry.
            section->put("/" + std::to_string(id) + "/" + std::to_string(i), {}, payload("p"));
            if (!archive.save(*section)) bad = true;
            // One clear in the middle of the run drops entries of all threads at unpredictable
            // points. The end therefore checks that the file is whole, not how many entries it
            // has.
            if (i == 20 && id == 0) archive.clear();
        }
    };
    std::thread a(worker, std::ref(first), 0);
    std::thread b(worker, std::ref(second), 1);
    // Shares its archive object with thread b, so access within one instance is tested as well as
    // access between two.
    std::thread c(worker, std::ref(second), 2);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(bad);
    // Loads the file directly instead of through an archive, so no section kept in memory can hide
    // a damaged file.
    Section check("finder", 2);
    EXPECT_TRUE(check.load(dir.path() / "finder.bin"));
    for (const auto& name : folderNames(dir.path())) EXPECT_EQ(name.find(".tmp"), std::string::npos);
}

// The second process of the two-process tests: "saves" saves the section 500 times, "clear"
// clears the archive, "rewrite" stores one entry and saves. Not a test of its own: disabled, and
// run only by name in the second process.
TEST(ArchiveChildRole, DISABLED_Acts) {
    const char* folder = std::getenv(kChildFolder);
    const char* action = std::getenv(kChildAction);
    ASSERT_TRUE(folder != nullptr && action != nullptr) << "runs only as the second process";
    FileArchive archive(folder);
    const std::string what = action;
    if (what == "clear") {
        EXPECT_TRUE(archive.clear());
        return;
    }
    const int saves = what == "saves" ? 500 : 1;
    for (int i = 0; i < saves; ++i) {
        auto section = archive.open("finder", 2);
        // A new key for each save, so the file grows by one entry every time. The parent relies on
        // this to recognise an older file.
        section->put("/child/" + what + std::to_string(i), {}, payload(std::string(200, 'c')));
        // A failure here becomes the exit status of the process, which is how the parent learns of
        // it.
        ASSERT_TRUE(archive.save(*section));
    }
}

// Starts the test binary as the second process; its id, or -1.
pid_t startChild(const std::filesystem::path& folder, const std::string& action) {
    // Set before the spawn, which passes the environment on, and removed afterwards so that
    // nothing later in this process sees them.
    setenv(kChildFolder, folder.c_str(), 1);
    setenv(kChildAction, action.c_str(), 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ArchiveChildRole.DISABLED_Acts";
    // The filter alone would select the test but not run it, because its name marks it as
    // disabled.
    std::string disabled = "--gtest_also_run_disabled_tests";
    // argv needs writable characters, hence the named strings, which must live until the spawn has
    // returned.
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Drops the second process's standard output, so its test report does not mix with this one.
    // Standard error stays visible.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawn returns an error number and may leave the id undefined, so a failure is turned
    // into -1 here.
    if (posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&quiet);
    unsetenv(kChildFolder);
    unsetenv(kChildAction);
    return child;
}

bool childSucceeded(pid_t child) {
    int status = 0;
    // The id is checked first, because waitpid with -1 would wait for any child. A process ended
    // by a signal counts as failed.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(ArchiveTwoProcesses, EveryOpenSeesAWholeFile) {
    testing::TempDir dir;
    const pid_t child = startChild(dir.path(), "saves");
    ASSERT_GT(child, 0);

    // Opens until the child is done, at least 500 of them; each sees a whole file or none.
    FileArchive archive(dir.path());
    int opens = 0;
    int failed = 0;
    int status = 0;
    bool running = true;
    std::uint64_t seen = 0;
    while (opens < 500 || running) {
        auto section = archive.open("finder", 2);
        ++opens;
        if (section->loadFailed()) ++failed;
        // The other process only adds entries, so a smaller section would mean that an older file
        // had come back.
        if (section->size() < seen) ++failed;  // never an older file than one already seen
        seen = section->size();
        // Asked without blocking, and no more once the process has been collected: its id is then
        // gone and the status must be kept.
        if (running && waitpid(child, &status, WNOHANG) == child) running = false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(archive.open("finder", 2)->size(), 500u);
}

TEST(ArchiveTwoProcesses, ClearAndRewriteByTheOtherProcess) {
    testing::TempDir dir;
    FileArchive archive(dir.path());
    // Opened before the file exists, so this section is empty and clean when the other process
    // writes.
    auto clean = archive.open("finder", 2);
    ASSERT_TRUE(childSucceeded(startChild(dir.path(), "rewrite")));
    auto reloaded = archive.open("finder", 2);
    EXPECT_NE(reloaded, clean) << "a clean section is read again";
    EXPECT_EQ(reloaded->size(), 1u);

    reloaded->put("/mine", {}, payload("m"));
    // Rewrites the file a second time, now while "/mine" is unsaved here.
    ASSERT_TRUE(childSucceeded(startChild(dir.path(), "rewrite")));
    EXPECT_EQ(archive.open("finder", 2), reloaded) << "a dirty section is kept";

    ASSERT_TRUE(childSucceeded(startChild(dir.path(), "clear")));
    EXPECT_TRUE(archive.save(*reloaded));
    EXPECT_EQ(reloaded->size(), 0u);
    EXPECT_FALSE(reloaded->dirty());
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"generation"})
        << "the changes from before the clear were dropped, not written";
}

TEST(ArchiveFileArchive, FullDiskLeavesTheOldFile) {
    testing::TempDir dir;
    FileArchive archive(dir.path());
    auto section = archive.open("finder", 2);
    section->put("/old", {}, payload("o"));
    ASSERT_TRUE(archive.save(*section));
    const std::string before = readAll(dir.path() / "finder.bin");

    // The size limit must hit only a copy of this process, since a lowered hard limit cannot
    // normally be raised again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit sends SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with EFBIG, much as a full disk makes it fail.
        signal(SIGXFSZ, SIG_IGN);
        // 200 bytes are far less than the payload of 1000, so the new file cannot be completed.
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        section->put("/new", {}, payload(std::string(1000, 'n')));
        const bool saved = archive.save(*section);
        // The section has to stay dirty after a failed save, so that its changes are not lost and
        // can be saved later.
        const bool ok = !saved && section->dirty() && lastSaveError() == EFBIG;
        // Leaves without running destructors or the rest of the test program, so the temporary
        // folder stays with the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(dir.path() / "finder.bin"), before);
    // The unfinished temporary file must have been removed as well.
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"finder.bin"});
}

}  // namespace
}  // namespace ddd::archive
