// The sync and the sort on real file systems: a small disk that fills up, a read-only one, an
// archive its user may list but not search, and names of the longest length a file system takes.
// Every run ends, says each failed file with its reason, and loses nothing.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "ddd/app/files/Sort.h"
#include "ddd/common/FreeName.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SortTree.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

using testing::SmallDisk;

// Runs `job` in a child process as an ordinary user (uid and gid 65534 when this process is root,
// which permission bits would not stop); what it printed, or "killed" when it did not end within
// the wait limit.
std::string asOrdinaryUser(const std::function<std::string()>& job) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        const std::string text = job();
        const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    int status = 0;
    const bool ended = testing::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (!ended) return "killed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed " + std::to_string(status);
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class FileSystems : public testing::SortTree {
  protected:
    std::string sync(const fs::path& target) const {
        return syncReplyJson(copyNewDddFiles(src().string(), target.string(), platform::systemFileSeam(), SyncMemory{}));
    }
    // No partial file below the folder, and every download of the source lies there with its content.
    void expectAllThere(const fs::path& target) const {
        std::multiset<std::string> held;
        for (const auto& [name, bytes] : filesBelow(target)) {
            EXPECT_FALSE(name.ends_with(".part")) << name;
            held.insert(bytes);
        }
        for (const auto& [name, bytes] : filesBelow(src())) EXPECT_TRUE(held.contains(bytes)) << name;
    }
};

// Two downloads of other content sharing a name of 255 bytes: the second takes the numbered form,
// shortened before its number; the rerun finds both.
TEST_F(FileSystems, LongestNamesTakeAShortenedNumberedForm) {
    const std::string name = std::string(kLongestFileName - 4, 'n') + ".ddd";
    temp.write("src/one/" + name, "first");
    temp.write("src/two/" + name, "second");
    temp.write("src/three/" + name, "first");
    temp.write("src/zwei/" + name, "second");  // found under the shortened form placed by this run
    fs::create_directories(dst());
    const DddSyncResult first = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(first.ok) << syncReplyJson(first);
    EXPECT_EQ(first.copied, 2u);
    EXPECT_EQ(first.skipped, 2u);
    const auto tree = filesBelow(dst());
    ASSERT_EQ(tree.size(), 2u);
    const std::string numbered = std::string(kLongestFileName - 8, 'n') + " (2).ddd";
    EXPECT_EQ((std::multiset<std::string>{tree.at(name), tree.at(numbered)}), (std::multiset<std::string>{"first", "second"}));
    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.skipped, 4u);
    EXPECT_EQ(filesBelow(dst()), tree);
}

// A name whose every numbered form is taken fails that one file, named; the others go on.
TEST_F(FileSystems, ANameWithoutAFreeNumberFailsThatFileOnly) {
    for (unsigned n = 1; n <= kLastFreeNumber; ++n) temp.write("dst/" + numberedFileName("x.ddd", n), "held");
    temp.write("src/x.ddd", "a new download");
    temp.write("src/y.ddd", "another");
    const DddSyncResult result = copyNewDddFiles(src().string(), dst().string(), platform::systemFileSeam(), SyncMemory{});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.copied, 1u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(result.failures, std::vector<std::string>{"Kein freier Dateiname mehr: " + (dst() / "x.ddd").string()});
    EXPECT_EQ(filesBelow(dst()).at("y.ddd"), "another");
}

// An archive the user may list but not search: each file fails with its reason, and the run ends.
TEST_F(FileSystems, AnArchiveThatCannotBeSearchedFailsEachFileAndEnds) {
    temp.write("src/a.ddd", "new content");
    temp.write("src/b.ddd", "other");
    temp.write("dst/a.ddd", "held content");
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dst(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    const std::string reply = asOrdinaryUser([&] { return sync(dst()); });
    fs::permissions(dst(), fs::perms::owner_all);
    EXPECT_NE(reply.find("\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":2,"), std::string::npos) << reply;
    EXPECT_EQ(countOf(reply, "Zugriff verweigert: " + dst().string() + "/"), 3u) << "two failures, the first as the error: " << reply;
    EXPECT_EQ(filesBelow(dst()).size(), 1u);
}

// A disk that fills up: the copies that fit are placed, each other one fails saying the disk is
// full; nothing partial is left and a rerun with room places the rest.
TEST_F(FileSystems, AFullDiskFailsTheCopiesThatDoNotFit) {
    const fs::path disk = temp.path() / "disk";
    SmallDisk small(disk, "200k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    for (int i = 0; i < 10; ++i) temp.write("src/d" + std::to_string(i) + ".ddd", std::string(40000, static_cast<char>('a' + i)));
    const DddSyncResult full = copyNewDddFiles(src().string(), disk.string(), platform::systemFileSeam(), SyncMemory{});
    EXPECT_FALSE(full.ok);
    EXPECT_GT(full.copied, 0u);
    EXPECT_GT(full.failed, 0u);
    EXPECT_EQ(full.copied + full.failed, 10u);
    ASSERT_FALSE(full.failures.empty());
    for (const std::string& failure : full.failures) EXPECT_TRUE(failure.starts_with("Datenträger voll: " + disk.string())) << failure;
    for (const auto& [name, bytes] : filesBelow(disk)) EXPECT_EQ(bytes, filesBelow(src()).at(name)) << name;

    // The sort into the full disk is a failure too, naming its first failures.
    const std::string sorted = sortApplyJson(src().string(), (disk / "sortiert").string(), false, false, false, {}, false);
    EXPECT_TRUE(sorted.starts_with("{\"ok\":false,")) << sorted;
    EXPECT_NE(sorted.find("\"failures\":[\"Datenträger voll: "), std::string::npos) << sorted;
    fs::remove_all(disk / "sortiert");

    ASSERT_TRUE(small.remount(0, "size=1m"));
    const DddSyncResult rerun = copyNewDddFiles(src().string(), disk.string(), platform::systemFileSeam(), SyncMemory{});
    EXPECT_TRUE(rerun.ok) << syncReplyJson(rerun);
    EXPECT_EQ(rerun.copied, full.failed);
    expectAllThere(disk);
}

// A read-only disk: the sort says it failed and why, the sync as well.
TEST_F(FileSystems, AReadOnlyTargetFailsWithItsReason) {
    const fs::path disk = temp.path() / "disk";
    SmallDisk small(disk, "1m");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    temp.write("src/a.ddd", testing::driverFile("Adler"));
    temp.write("src/b.ddd", testing::driverFile("Bauer", "DF00000123456790"));
    ASSERT_TRUE(small.remount(MS_RDONLY, "size=1m"));
    const std::string sorted = sortApplyJson(src().string(), disk.string(), false, false, false, {}, false);
    EXPECT_TRUE(sorted.starts_with("{\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":2,")) << sorted;
    EXPECT_NE(sorted.find("\"error\":\"Ordner nicht beschreibbar: " + disk.string() + "/Fahrer/"), std::string::npos) << sorted;
    EXPECT_EQ(countOf(sorted, "Ordner nicht beschreibbar: "), 3u) << sorted;

    const std::string synced = sync(disk);
    EXPECT_NE(synced.find("\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":2,"), std::string::npos) << synced;
    EXPECT_NE(synced.find("\"error\":\"Ordner nicht beschreibbar: " + disk.string() + "\""), std::string::npos) << synced;
}

}  // namespace
}  // namespace ddd::app
