#include "ddd/archive/FileStat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ddd/archive/Prune.h"
#include "tests/support/Settled.h"
#include "tests/support/TempDir.h"

namespace ddd::archive {
namespace {

TEST(ArchiveFileStat, StatsAndFolders) {
    testing::TempDir dir;
    const auto empty = dir.write("empty.ddd", "");
    const auto file = dir.write("a.ddd", "abc");
    EXPECT_FALSE(statFile(dir.path() / "missing"));
    ASSERT_TRUE(statFile(empty));
    EXPECT_EQ(statFile(empty)->size, 0u);
    EXPECT_NE(statFile(empty)->identity2, 0u) << "the inode";
    ASSERT_TRUE(statFile(dir.path()));
    EXPECT_EQ(statFile(dir.path())->size, 0u);
    EXPECT_FALSE(isDirectory(""));
    EXPECT_FALSE(isDirectory(file));
    EXPECT_TRUE(isDirectory(dir.path()));

    // A file replaced by another of the same size and time is not the old one.
    const auto before = statFile(file);
    const auto other = dir.write("b.ddd", "xyz");
    std::filesystem::last_write_time(other, std::filesystem::last_write_time(file));
    std::filesystem::rename(other, file);
    ASSERT_TRUE(statFile(file));
    EXPECT_EQ(statFile(file)->size, before->size);
    EXPECT_EQ(statFile(file)->lastWrite, before->lastWrite);
    EXPECT_NE(*statFile(file), *before);
}

// A rewrite in place keeps size, device and inode, and a restore puts the write time back: the
// change time in the mark still tells.
TEST(ArchiveFileStat, ChangeTimeFollowsEveryChange) {
    testing::TempDir dir;
    const auto file = dir.write("a.ddd", "abc");
    const auto written = std::filesystem::last_write_time(file);
    ASSERT_TRUE(testing::waitUntilSettled(file));
    const auto before = statFile(file);
    ASSERT_TRUE(before);
    EXPECT_TRUE(stillMarked(file, *before));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "abd";
    std::filesystem::last_write_time(file, written);  // the write time set back
    const auto after = statFile(file);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size, before->size);
    EXPECT_EQ(after->lastWrite, before->lastWrite);
    EXPECT_EQ(after->identity2, before->identity2);
    EXPECT_NE(*after, *before) << "the mark misses this change";
    EXPECT_FALSE(stillMarked(file, *before));
    EXPECT_FALSE(stillMarked(dir.path() / "missing", *before));
}

// The kernel stamps change times from a coarse clock: a rewrite in place right after a mark was
// taken, within the tick of the file's change time, can leave every word of the mark as it was. A
// mark is trusted only when its change time lies clearly before the moment it was taken: a file
// written just now is read afresh next time; one changed earlier keeps its facts.
TEST(ArchiveFileStat, AFileChangedJustNowIsNotTrusted) {
    testing::TempDir dir;
    const auto file = dir.write("a.ddd", "abc");
    const auto fresh = statFile(file);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->seen, 0);
    EXPECT_FALSE(settled(*fresh)) << "written just before its mark";
    EXPECT_FALSE(stillMarked(file, *fresh));
    ASSERT_TRUE(testing::waitUntilSettled(file));
    const auto older = statFile(file);
    ASSERT_TRUE(older);
    EXPECT_EQ(*older, *fresh) << "the moment a mark is taken is no part of it";
    EXPECT_TRUE(settled(*older));
    EXPECT_TRUE(stillMarked(file, *older));
    // Rewritten in place now, same size: not trusted, whatever its mark says.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "abd";
    const auto rewritten = statFile(file);
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(settled(*rewritten));
    EXPECT_FALSE(stillMarked(file, *rewritten));

    // The margin: ticks of 100 ns; a change time in whole hundredths of a second comes from a
    // file system with coarse stamps (FAT keeps two seconds).
    constexpr std::int64_t kMs = 10000;
    constexpr std::int64_t kFine = 133500000000000000 + 1234567;  // a stamp with nanoseconds
    constexpr std::int64_t kCoarse = 133500000000000000;           // whole seconds
    const struct {
        const char* name;
        std::int64_t changed, seen;
        bool trusted;
    } cases[] = {
        {"no moment known", kFine, 0, false},
        {"changed as the mark was taken", kFine, kFine, false},
        {"changed after the mark was taken", kFine, kFine - kMs, false},
        {"a millisecond before", kFine, kFine + kMs, false},
        {"a second before", kFine, kFine + 1000 * kMs, true},
        {"coarse stamp, a second before", kCoarse, kCoarse + 1000 * kMs, false},
        {"coarse stamp, three seconds before", kCoarse, kCoarse + 3000 * kMs, true},
    };
    for (const auto& c : cases) {
        FileStat mark;
        mark.changed = c.changed;
        mark.seen = c.seen;
        EXPECT_EQ(settled(mark), c.trusted) << c.name;
    }
}

TEST(ArchiveFileStat, KeyTexts) {
    EXPECT_EQ(pathToUtf8("/a/ü.ddd"), "/a/ü.ddd");
    EXPECT_EQ(utf8ToPath("/a/ü.ddd"), std::filesystem::path("/a/ü.ddd"));
    EXPECT_EQ(pathToUtf8(""), "");
    try {
        utf8ToPath("/a/\xFF.ddd");
        FAIL() << "no exception";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::illegal_byte_sequence));
    }
    EXPECT_THROW(pathToUtf8(std::filesystem::path("/a/\xC3.ddd")), std::filesystem::filesystem_error);

    const struct {
        const char* key;
        const char* folder;
        bool under;
    } rows[] = {{"/a/b.ddd", "/a", true}, {"/ab.ddd", "/a", false}, {"/a", "/a", false},
                {"/x.ddd", "/", true},    {"/A/b.ddd", "/a", false}, {"/a/b.ddd", "", false},
                {"/a/b.ddd", "/a/", true}};
    for (const auto& row : rows) EXPECT_EQ(isUnder(row.key, row.folder), row.under) << row.key << " in " << row.folder;
}

TEST(ArchiveGoneProbe, TrustsOnlyFoldersThatAnswer) {
    testing::TempDir dir;
    const auto kept = dir.write("f/kept.ddd", "x");
    const std::string folder = pathToUtf8(dir.path() / "f");
    GoneProbe probe;
    EXPECT_FALSE(probe("/"));
    EXPECT_FALSE(probe("relative.ddd"));
    EXPECT_FALSE(probe(pathToUtf8(kept)));
    EXPECT_TRUE(probe(folder + "/missing.ddd"));
    EXPECT_FALSE(probe(pathToUtf8(dir.path() / "gone/folder/x.ddd"))) << "no folder and no file system recorded";
    const auto device = static_cast<std::uint64_t>(statFile(kept)->identity1);
    EXPECT_TRUE(probe(pathToUtf8(dir.path() / "gone/folder/x.ddd"), device)) << "its file system is mounted";
    EXPECT_TRUE(probe(folder + "/missing.ddd", device));
    EXPECT_FALSE(probe("/a/\xFF/x.ddd"));

    // A folder that exists but refuses to open (access denied) keeps its files, and is asked
    // only once per probe.
    int asked = 0;
    GoneProbe denied;
    denied.folderTest = [&asked](const std::filesystem::path&) {
        ++asked;
        return EACCES;
    };
    EXPECT_FALSE(denied(folder + "/missing.ddd"));
    EXPECT_FALSE(denied(folder + "/other.ddd"));
    EXPECT_EQ(asked, 1);
    GoneProbe stale;
    stale.folderTest = [](const std::filesystem::path&) { return ESTALE; };
    EXPECT_FALSE(stale(folder + "/missing.ddd"));
}

// A file system that is not mounted now (an unplugged stick): its mount point answers as an
// empty folder of another file system, or is missing; either way its files are offline, not
// gone. Once it is mounted again above the file, an absent file is gone.
TEST(ArchiveGoneProbe, FilesOfAnUnmountedFileSystemAreOffline) {
    testing::TempDir dir;
    const auto kept = dir.write("stick/kept.ddd", "x");
    const std::string stick = pathToUtf8(dir.path() / "stick");
    const std::uint64_t unplugged = static_cast<std::uint64_t>(statFile(kept)->identity1) + 7919;
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::string>> mounts;
        std::string key;
        bool gone;
    } rows[] = {
        {"empty mount point", {}, stick + "/a.ddd", false},
        {"missing folder", {}, stick + "/sub/a.ddd", false},
        {"mounted elsewhere", {{unplugged, "/elsewhere"}}, stick + "/sub/a.ddd", false},
        {"mounted above", {{unplugged, stick}}, stick + "/sub/a.ddd", true},
        {"mounted above, file there", {{unplugged, stick}}, pathToUtf8(kept), false},
    };
    for (const Row& row : rows) {
        GoneProbe probe;
        probe.mounts = row.mounts;
        EXPECT_EQ(probe(row.key, unplugged), row.gone) << row.name;
    }
    for (const int error : {EIO, EACCES}) {
        GoneProbe probe;
        probe.mounts = {{unplugged, stick}};
        probe.folderTest = [error](const std::filesystem::path&) { return error; };
        EXPECT_FALSE(probe(stick + "/a.ddd", unplugged)) << error;
    }
}

Section::Payload fileStatPayload(std::string bytes) { return {std::move(bytes), {}}; }

TEST(ArchiveDropGone, RemovesOnlyConfirmedUnseenEntries) {
    Section s("corpus", 1);
    for (const char* key : {"/r/a.ddd", "/r/b.ddd", "/r/seen.ddd", "/other/c.ddd", "/r/B.DDD"}) {
        s.put(key, {}, fileStatPayload(key));
    }
    const auto allGone = [](const std::string&, const FileStat&) { return true; };
    EXPECT_EQ(detail::dropGone(s, {}, {}, allGone, {}), 0u);
    EXPECT_EQ(detail::dropGone(s, {"/r"}, {}, {}, {}), 0u);
    EXPECT_EQ(s.size(), 5u);

    std::vector<std::string> probed;
    const auto record = [&](const std::string& key, const FileStat&) {
        probed.push_back(key);
        return key != "/r/b.ddd";
    };
    EXPECT_EQ(detail::dropGone(s, {"/r"}, {"/r/seen.ddd"}, record, {}), 2u);
    EXPECT_EQ(probed, (std::vector<std::string>{"/r/B.DDD", "/r/a.ddd", "/r/b.ddd"}));
    EXPECT_TRUE(s.dirty());

    // With a normalizer, another spelling of a seen key goes without probing, even outside
    // the roots.
    Section t("finder", 2);
    t.put("/x/A.ddd", {}, fileStatPayload("1"));
    t.put("/x/a.ddd", {}, fileStatPayload("2"));
    const auto lower = [](const std::string& key) {
        std::string out = key;
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    EXPECT_EQ(detail::dropGone(t, {"/elsewhere"}, {"/x/a.ddd"},
                               [](const std::string&, const FileStat&) -> bool { throw 1; }, lower),
              1u);
    EXPECT_EQ(t.keys(), std::vector<std::string>{"/x/a.ddd"});

    // An entry rewritten while the probe runs stays.
    Section u("corpus", 1);
    u.put("/r/x.ddd", {}, fileStatPayload("old"));
    const auto rewrite = [&u](const std::string& key, const FileStat&) {
        u.put(key, FileStat{1, 1, 1, 1}, fileStatPayload("new"));
        return true;
    };
    EXPECT_EQ(detail::dropGone(u, {"/r"}, {}, rewrite, {}), 0u);
    EXPECT_EQ(u.size(), 1u);
}

walk::RootOutcome outcome(const std::filesystem::path& path, walk::RootStatus status,
                          walk::RootRelation relation = walk::RootRelation::own) {
    walk::RootOutcome out;
    out.path = path;
    out.status = status;
    out.relation = relation;
    return out;
}

TEST(ArchivePruneGone, OnRealFolders) {
    testing::TempDir dir;
    const auto root = dir.path() / "root";
    const auto deleted = dir.write("root/deleted.ddd", "x");
    const auto skipped = dir.write("root/skipped.ddd", "x");
    const auto inFolder = dir.write("root/sub/in.ddd", "x");
    const auto seen = dir.write("root/seen.ddd", "x");
    Section s("corpus", 1);
    for (const auto& path : {deleted, skipped, inFolder, seen})
        s.put(pathToUtf8(path), *statFile(path), fileStatPayload("p"));
    std::filesystem::remove(deleted);
    std::filesystem::remove_all(root / "sub");
    const std::unordered_set<std::string> seenKeys{pathToUtf8(seen)};

    walk::Summary cancelled;
    cancelled.cancelled = true;
    cancelled.roots = {outcome(root, walk::RootStatus::complete)};
    EXPECT_EQ(pruneGone(s, cancelled, seenKeys, {}, {}), 0u);

    walk::Summary notReady;
    notReady.roots = {outcome(root, walk::RootStatus::notReady)};
    EXPECT_EQ(pruneGone(s, notReady, seenKeys, {}, {}), 0u);

    walk::Summary incomplete;
    incomplete.roots = {outcome(root, walk::RootStatus::incomplete)};
    EXPECT_EQ(pruneGone(s, incomplete, seenKeys, {root}, {}), 0u) << "no extra folders either";

    walk::Summary nested;
    nested.roots = {outcome(root, walk::RootStatus::complete, walk::RootRelation::nested)};
    EXPECT_EQ(pruneGone(s, nested, seenKeys, {}, {}), 0u);
    EXPECT_EQ(s.size(), 4u);

    walk::Summary complete;
    complete.roots = {outcome(root, walk::RootStatus::complete)};
    EXPECT_EQ(pruneGone(s, complete, seenKeys, {}, {}), 2u);
    auto keys = s.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{pathToUtf8(seen), pathToUtf8(skipped)}));
}

}  // namespace
}  // namespace ddd::archive
