/*
 * Exercises walkRoots on real trees in temporary folders: which files reach the callback, how
 * folders, links and failures are counted, and which status a root ends with. A test builds its
 * tree, may install hooks::Faults to force errors that a file system does not give on demand, runs
 * the walk and compares the Summary with exact figures. Hooks, the broad-root override and
 * environment variables belong to the whole process, so they must be in place before the walk and
 * be undone after it, mostly by scope objects.
 */
#include "ddd/walk/Walk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "ddd/walk/Policy.h"
#include "ddd/walk/Testing.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::walk;
namespace hooks = ddd::walk::testing;
using ddd::testing::TempDir;

// ASSERT macros need a function that returns void. A failure leaves just this helper, and the
// calling test goes on.
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

// It is bind that creates the entry in the folder. Closing the descriptor does not remove it, so
// the walk still meets a socket file.
void makeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero byte of the cleared address is left to end the
    // path.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// depth folders named "d" below parent; returns the deepest.
fs::path makeChain(const fs::path& parent, int depth) {
    fs::path p = parent;
    for (int i = 0; i < depth; ++i) p /= "d";
    fs::create_directories(p);
    return p;
}

// Collects what a walk hands over: names as a set for comparing, entries in the order they came.
// The callback holds a pointer to this object, which must therefore stay in place until the walk
// has ended.
struct Found {
    std::set<std::string> names;
    std::vector<FileEntry> entries;
    FileCallback callback() {
        return [this](const FileEntry& e) {
            names.insert(e.path->filename().native());
            entries.push_back(e);
            // The stored copy loses its path pointer, so a test cannot follow it once the callback
            // has returned; the name has been copied before.
            entries.back().path = nullptr;
        };
    }
};

// A set, so repeated codes collapse; tests check the number of errors apart from this.
std::set<std::uint32_t> codesOf(const Summary& s) {
    std::set<std::uint32_t> codes;
    for (const auto& e : s.errors) codes.insert(static_cast<std::uint32_t>(e.systemCode));
    return codes;
}

TEST(FolderWalk, MixedTreeGivesExactCountersAndNeverOpensAFifo) {
    TempDir dir;
    const fs::path t = dir.path();
    dir.write("a/x.ddd", "card");
    // The extension is matched in any case, so this file is found as well.
    dir.write("a/README.DDD", "card");
    dir.write("a/notes.txt", "");
    fs::create_directories(t / "a/b");
    dir.write(".ddd", "");
    dir.write("ddd", "");
    dir.write("x.esm", "vu");
    // The length is given because the first byte is zero: without it the string would end up
    // empty. These four bytes are the AppleDouble signature, so this companion is left out,
    // whereas ._y.ddd has just the name of one and is handed over.
    dir.write("._x.ddd", std::string("\x00\x05\x16\x07rest", 8));
    dir.write("._y.ddd", "card");
    // The byte 0xFF occurs in no valid UTF-8 text. A file named so counts in filesBadName, a
    // folder in foldersUnreadable.
    dir.write("bad\xff.ddd", "card");
    // Split because the d of "dir" is a hex digit and would be read as part of the escape.
    fs::create_directories(t /
                           "bad\xff"
                           "dir");
    // Opening a FIFO for reading blocks until someone writes, so a walk that opened this one would
    // hang the test.
    makeFifo(t / "fifo.ddd");
    makeSocket(t / "s.ddd");
    // The two links to folders are not followed and make up linksSkipped; following "loop" would
    // lead back to the start. Links to files are resolved: linkfile.ddd is handed over, the
    // dangling link and the one to itself are not.
    fs::create_directory_symlink(t / "a", t / "linkdir");
    fs::create_directory_symlink(t, t / "loop");
    fs::create_symlink(t / "a/x.ddd", t / "linkfile.ddd");
    fs::create_symlink(t / "missing", t / "dangling.ddd");
    fs::create_symlink(t / "self.ddd", t / "self.ddd");
    const fs::path deepest = makeChain(t / "deep", 255);  // deep is level 1, the last d level 256
    dir.write(fs::relative(deepest / "y.ddd", t).native(), "card");
    fs::create_directory(deepest / "z");  // level 257: beyond the limit

    Found found;
    // The second root lies in the first, the third is the first one spelled by way of a/.., and
    // the fourth is empty.
    Options options({{t, Rules::none, false},
                     {t / "a", Rules::none, false},
                     {t.native() + "/a/../", Rules::none, false},
                     {"", Rules::none, false}},
                    true);
    const Summary s = walkRoots(options, found.callback(), {});

    EXPECT_EQ(found.names, (std::set<std::string>{"x.ddd", "README.DDD", "x.esm", "._y.ddd",
                                                  "linkfile.ddd", "y.ddd"}));
    ASSERT_EQ(s.roots.size(), 4u);
    const RootOutcome& root = s.roots[0];
    EXPECT_EQ(root.status, RootStatus::incomplete);
    EXPECT_EQ(root.foldersWalked, 259u);  // t, a, a/b, 256 chain folders
    // Three files in a, eleven entries directly in t and y.ddd at the bottom. The FIFO, the socket
    // and the three links named .ddd count as seen; the links to folders do not.
    EXPECT_EQ(root.filesSeen, 15u);
    EXPECT_EQ(root.tachoFiles, 6u);
    EXPECT_EQ(root.linksSkipped, 2u);
    EXPECT_EQ(root.foldersUnreadable, 2u);  // the bad folder name and level 257
    EXPECT_EQ(root.filesBadName, 1u);
    EXPECT_FALSE(root.cutShort);

    EXPECT_EQ(s.roots[1].relation, RootRelation::nested);
    EXPECT_EQ(s.roots[1].relatedRoot, 0);
    // Nested in the first root, so nothing is left to find, yet that is no failure. The duplicate
    // below takes over the status of the root it repeats.
    EXPECT_EQ(s.roots[1].status, RootStatus::complete);
    EXPECT_EQ(s.roots[1].tachoFiles, 0u);
    EXPECT_EQ(s.roots[2].relation, RootRelation::duplicate);
    EXPECT_EQ(s.roots[2].relatedRoot, 0);
    EXPECT_EQ(s.roots[2].status, RootStatus::incomplete);
    EXPECT_EQ(s.roots[3].status, RootStatus::unreadable);
    EXPECT_EQ(s.roots[3].systemCode, 3u);

    EXPECT_EQ(s.tachoFiles, 6u);
    // Two from the first root and the empty root itself.
    EXPECT_EQ(s.foldersUnreadable, 3u);
    EXPECT_EQ(codesOf(s), (std::set<std::uint32_t>{3, 123, 206}));
    // Four errors share three codes: the bad file name, the bad folder name, the folder beyond the
    // depth limit and the empty root.
    EXPECT_EQ(s.errors.size(), 4u);
    EXPECT_FALSE(s.cancelled);

    // Only ".ddd" without all extensions; AppleDouble companions handed over without the check.
    Found plain;
    Options narrow({{t / "a", Rules::none, false}}, false);
    walkRoots(narrow, plain.callback(), {});
    EXPECT_EQ(plain.names, (std::set<std::string>{"x.ddd", "README.DDD"}));
}

TEST(FolderWalk, EmptyRootListAndEmptyFolder) {
    // Both callbacks raise the same counter, so zero proves that neither was called for an empty
    // root list.
    int calls = 0;
    const Summary none = walkRoots(
        Options({}, true), [&](const FileEntry&) { ++calls; },
        [&](const Progress&) { return ++calls > 0; });
    EXPECT_TRUE(none.roots.empty());
    EXPECT_EQ(calls, 0);

    TempDir dir;
    const Summary s = walkRoots(Options({{dir.path(), Rules::none, false}}, true), {}, {});
    EXPECT_EQ(s.roots[0].status, RootStatus::complete);
    // The root itself counts as a walked folder, even when it is empty.
    EXPECT_EQ(s.foldersWalked, 1u);
    const Summary missing =
        walkRoots(Options({{dir.path() / "no", Rules::none, false}}, true), {}, {});
    EXPECT_EQ(missing.roots[0].status, RootStatus::unreadable);
    EXPECT_EQ(missing.roots[0].systemCode, 3u);
}

TEST(FolderWalk, DeniedFoldersListTwentyErrors) {
    TempDir dir;
    for (int i = 0; i < 25; ++i) fs::create_directories(dir.path() / ("f" + std::to_string(i)));
    hooks::Faults faults;
    // The hook's result stands in for the listing's error code; 0 lets the real listing go ahead.
    faults.listFolder = [](const fs::path& p) -> std::uint32_t {
        return p.filename().native()[0] == 'f' ? 5 : 0;
    };
    hooks::ScopedFaults scope(std::move(faults));
    const Summary s = walkRoots(Options({{dir.path(), Rules::none, false}}, true), {}, {});
    EXPECT_EQ(s.roots[0].status, RootStatus::incomplete);
    // The list of errors stops at 20 and the other 5 are just counted, while the folder counters
    // still see all 25.
    EXPECT_EQ(s.errors.size(), 20u);
    EXPECT_EQ(s.errorsNotListed, 5u);
    EXPECT_EQ(s.foldersDenied, 25u);
    EXPECT_EQ(s.foldersUnreadable, 25u);
    EXPECT_TRUE(s.errors[0].accessDenied);
    EXPECT_FALSE(s.errors[0].midListing);
}

// A whole-drive walk refused system folders and other users' homes: those are no gap in the
// user's downloads, so they are counted apart; a refused folder in the own home, a folder that
// fails otherwise and the same folders under a chosen folder stay unreadable and are named.
TEST(FolderWalk, RefusedFoldersOutsideTheOwnHomeAreForeignOnAWholeDriveWalk) {
    TempDir dir;
    for (const char* name : {"home/me/docs/a.ddd", "home/me/locked/b.ddd", "home/other/c.ddd",
                             "root/d.ddd", "srv/broken/e.ddd", "srv/open/f.ddd"}) {
        dir.write(name, "x");
    }
    // Treats the temporary folder as "/", without which the broad rules would not see home and
    // root as lying directly below the root.
    hooks::ScopedBroadRootOverride override(dir.path());
    ddd::testing::ScopedEnv home("HOME", (dir.path() / "home/me").string());
    hooks::Faults faults;
    // Three folders are refused with code 5, which marks access denied. The fourth fails with
    // 1117, which is no refusal and so cannot make a folder foreign.
    faults.listFolder = [](const fs::path& p) -> std::uint32_t {
        const std::string name = p.filename().native();
        if (name == "locked" || name == "other" || name == "root") return 5;
        return name == "broken" ? 1117 : 0;
    };
    hooks::ScopedFaults scope(std::move(faults));
    struct ForeignWalkCase {
        Rules rules;
        std::uint64_t foreign;
        std::set<std::string> named;
    };
    // Under broad rules "other" and "root" are foreign, while "locked" lies in the own home and
    // "broken" was not refused. With broadOwnUser "other" is not entered, which leaves one. With
    // skipCommon the folder counts as chosen by the user, so all four are named.
    const ForeignWalkCase cases[] = {
        {Rules::broad, 2, {"locked", "broken"}},
        {Rules::broadOwnUser, 1, {"locked", "broken"}},  // other users' homes are not entered at all
        {Rules::skipCommon, 0, {"locked", "other", "root", "broken"}},
    };
    for (const ForeignWalkCase& c : cases) {
        const Summary s = walkRoots(Options({{dir.path(), c.rules, false}}, true), {}, {});
        std::set<std::string> named;
        for (const fs::path& folder : unreadableFolders(s)) named.insert(folder.filename().native());
        EXPECT_EQ(s.foldersForeign, c.foreign) << static_cast<int>(c.rules);
        EXPECT_EQ(s.roots[0].foldersForeign, c.foreign) << static_cast<int>(c.rules);
        // The counter must agree with the list of named folders, and foreign folders appear in
        // neither.
        EXPECT_EQ(s.foldersUnreadable, c.named.size()) << static_cast<int>(c.rules);
        EXPECT_EQ(named, c.named) << static_cast<int>(c.rules);
        EXPECT_EQ(s.roots[0].status, RootStatus::incomplete) << static_cast<int>(c.rules);
    }
    // Only foreign folders refused: the walk is whole.
    ddd::testing::ScopedEnv elsewhere("HOME", (dir.path() / "srv/open").string());
    hooks::Faults onlyForeign;
    onlyForeign.listFolder = [](const fs::path& p) -> std::uint32_t {
        // HOME now points to srv/open, so "me" has become another user's home and is foreign when
        // refused, as "root" is.
        return p.filename().native() == "root" || p.filename().native() == "me" ? 5 : 0;
    };
    // Replaces the faults installed above instead of adding to them: srv/broken can be listed
    // again, which the empty error list below depends on.
    hooks::ScopedFaults foreignScope(std::move(onlyForeign));
    const Summary s = walkRoots(Options({{dir.path(), Rules::broad, false}}, true), {}, {});
    EXPECT_EQ(s.foldersForeign, 2u);
    EXPECT_EQ(s.foldersUnreadable, 0u);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.roots[0].status, RootStatus::complete);
}

TEST(FolderWalk, ListingThatFailsMidwayIsCutShort) {
    TempDir dir;
    for (const char* name : {"sub/1.ddd", "sub/2.ddd", "sub/3.ddd", "top.ddd"})
        dir.write(name, "x");
    // Runs once with the failure in a subfolder and once in the root; both cut the walk short, but
    // rootCutShort is set for the second alone.
    for (const bool atRoot : {false, true}) {
        SCOPED_TRACE(atRoot);
        const fs::path failing = atRoot ? dir.path() : dir.path() / "sub";
        hooks::Faults faults;
        // Returns after how many entries the listing breaks off and with which code: {1, 1117}
        // fails after the first entry, {0, 0} not at all.
        faults.failListingAfter = [failing](const fs::path& p) {
            return p == failing ? std::pair<std::uint64_t, std::uint32_t>{1, 1117}
                                : std::pair<std::uint64_t, std::uint32_t>{0, 0};
        };
        hooks::ScopedFaults scope(std::move(faults));
        const Summary s = walkRoots(Options({{dir.path(), Rules::none, false}}, true), {}, {});
        const RootOutcome& root = s.roots[0];
        EXPECT_EQ(root.status, RootStatus::incomplete);
        EXPECT_TRUE(root.cutShort);
        EXPECT_EQ(root.rootCutShort, atRoot);
        ASSERT_TRUE(s.firstCutShort);
        EXPECT_EQ(s.firstCutShort->path, failing);
        EXPECT_EQ(s.firstCutShort->systemCode, 1117);
        EXPECT_TRUE(s.firstCutShort->midListing);
        EXPECT_TRUE(anyRootStopped(s));
    }
}

TEST(FolderWalk, CancelAtTheThirdFileLeavesLaterRootsNotReached) {
    TempDir dir;
    for (int i = 0; i < 6; ++i) dir.write("one/" + std::to_string(i) + ".ddd", "x");
    dir.write("two/a.ddd", "x");
    int files = 0;
    Options options({{dir.path() / "one", Rules::none, false},
                     {dir.path() / "two", Rules::none, false},
                     {dir.path() / "one", Rules::none, false}},
                    true);
    // A progress callback that returns false stops the walk. It does so once three files are
    // counted, and exactly three must have been handed over, so no further file may slip in before
    // the stop.
    const Summary s = walkRoots(
        options, [&](const FileEntry&) { ++files; },
        [](const Progress& p) { return p.tachoFiles < 3; });
    EXPECT_EQ(files, 3);
    EXPECT_TRUE(s.cancelled);
    EXPECT_EQ(s.roots[0].status, RootStatus::cancelled);
    // The walk ended before this root was begun, which is told apart from a root that was broken
    // off.
    EXPECT_EQ(s.roots[1].status, RootStatus::notReached);
    EXPECT_EQ(s.roots[2].status, RootStatus::cancelled);  // a duplicate of the cancelled root
}

TEST(FolderWalk, HooksForFailedCallbacksOfflineFilesAndLoops) {
    TempDir dir;
    dir.write("a.ddd", "x");
    dir.write("._b.ddd", std::string("\x00\x05\x16\x07", 4));
    dir.write("sub/c.ddd", "x");
    hooks::Faults faults;
    faults.isNotDownloaded = [](const fs::path& p) { return p.filename() == "._b.ddd"; };
    // Each folder reports the same identity, so "sub" looks like the root met again. It is skipped
    // as a loop, which gives the one linksSkipped and keeps c.ddd from being found.
    faults.fileIdentity = [](const fs::path&) { return std::optional<std::uint64_t>(7); };
    hooks::ScopedFaults scope(std::move(faults));
    Found found;
    const Summary s = walkRoots(Options({{dir.path(), Rules::none, false}}, true),
                                [&](const FileEntry& e) {
                                    // An exception from the callback does not end the walk: the
                                    // file counts in filesFailed and not in tachoFiles, and its
                                    // error carries code 0, as no system call failed.
                                    if (e.path->filename() == "a.ddd")
                                        throw std::runtime_error("x");
                                    found.callback()(e);
                                },
                                {});
    // The offline companion is never opened, so it is handed over; sub has the root's identity.
    EXPECT_EQ(found.names, std::set<std::string>{"._b.ddd"});
    ASSERT_EQ(found.entries.size(), 1u);
    EXPECT_TRUE(found.entries[0].notDownloaded);
    EXPECT_EQ(s.filesNotDownloaded, 1u);
    EXPECT_EQ(s.filesFailed, 1u);
    EXPECT_EQ(s.tachoFiles, 1u);
    EXPECT_EQ(s.linksSkipped, 1u);
    EXPECT_EQ(codesOf(s), std::set<std::uint32_t>{0});
}

TEST(FolderWalk, AllowedFoldersRefuseOtherRoots) {
    TempDir dir;
    fs::create_directories(dir.path() / "in");
    fs::create_directories(dir.path() / "out");
    // The counter belongs to the process, so the test compares with the value before instead of
    // assuming zero.
    const std::uint64_t before = hooks::refusedRootCount();
    {
        // While this lives, a root outside the listed folders is refused before it is walked:
        // "out" exists and could be read, yet ends as unreadable with a code of its own.
        hooks::ScopedAllowedFolders allowed({dir.path() / "in"});
        const Summary s = walkRoots(Options({{dir.path() / "in", Rules::none, false},
                                             {dir.path() / "out", Rules::none, false}},
                                            true),
                                    {}, {});
        EXPECT_EQ(s.roots[0].status, RootStatus::complete);
        EXPECT_EQ(s.roots[1].status, RootStatus::unreadable);
        EXPECT_EQ(s.roots[1].systemCode, kCodeRefusedRoot);
        EXPECT_EQ(s.errors.size(), 1u);
        EXPECT_EQ(hooks::refusedRootCount(), before + 1);
    }
    // The end of the scope puts the counter back as well, so a refusal provoked here leaves no
    // trace for other tests.
    EXPECT_EQ(hooks::refusedRootCount(), before);
}

TEST(FolderWalk, NestedScopedFaultsRestoreInOrder) {
    hooks::Faults outer;
    outer.hasBadName = [](const fs::path&) { return true; };
    // Despite its name this is the outermost scope, since it is installed before the two in the
    // block and removed after them.
    auto inner = std::make_unique<hooks::ScopedFaults>(hooks::Faults{});
    {
        hooks::ScopedFaults first(std::move(outer));
        hooks::ScopedFaults second(hooks::Faults{});
        // The latest scope replaces the whole set of faults: its empty hook hides the one that
        // "first" installed.
        EXPECT_FALSE(hooks::snapshot().faults->hasBadName);
    }
    // Both scopes of the block have ended in reverse order, so the empty faults from before the
    // block are active again. Once those go too, no faults are left and the pointer is null.
    EXPECT_FALSE(hooks::snapshot().faults->hasBadName);
    inner.reset();
    EXPECT_EQ(hooks::snapshot().faults, nullptr);
}

TEST(FolderWalk, SweepRootsKeepOutOfFolderRootsAndMountPoints) {
    TempDir dir;
    dir.write("a/x.ddd", "x");
    dir.write("b/y.ddd", "x");
    // The third field marks a sweep root. The sweep over the whole folder leaves out "a", which
    // the first root already covers, so each of the two counts one file.
    Options options({{dir.path() / "a", Rules::none, false},
                     {dir.path(), Rules::none, true},
                     {dir.path() / "a", Rules::none, true}},
                    true);
    Found found;
    const Summary s = walkRoots(options, found.callback(), {});
    ASSERT_EQ(found.entries.size(), 2u);
    EXPECT_EQ(s.roots[0].tachoFiles, 1u);
    EXPECT_EQ(s.roots[1].tachoFiles, 1u);
    EXPECT_EQ(s.roots[2].relation, RootRelation::duplicate);
    EXPECT_EQ(s.roots[2].relatedRoot, 0);
    // Entries arrive in the order of the roots, so the second one is y.ddd from the sweep.
    EXPECT_TRUE(found.entries[1].sweep);

    // "/" as a sweep root does not enter /proc, a mount point below it.
    Options root({{"/", Rules::none, true}}, true);
    // The filter lets in /proc and nothing else. As that is a mount point and still not entered,
    // "/" remains the only folder walked.
    root.enterFolder = [](const fs::path& p) { return p == "/proc"; };
    const Summary r = walkRoots(root, {}, {});
    EXPECT_EQ(r.foldersWalked, 1u);
    EXPECT_EQ(r.roots[0].status, RootStatus::complete);
}

TEST(FolderWalk, BroadRulesBelowTheRootOverride) {
    TempDir dir;
    dir.write("Windows/w.ddd", "x");
    dir.write("home/anna/.cache/c.ddd", "x");
    dir.write("home/anna/docs/d.ddd", "x");
    dir.write("home/bob/b.ddd", "x");
    dir.write("data/node_modules/n.ddd", "x");
    hooks::ScopedBroadRootOverride override(dir.path());
    struct Case {
        Rules rules;
        std::set<std::string> names;
    };
    const char* home = std::getenv("HOME");
    // Copied at once, because the text that getenv points to may change or go away with the setenv
    // and unsetenv calls that follow.
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", "/home/anna", 1);
    const char* profile = std::getenv("USERPROFILE");
    const std::string savedProfile = profile ? profile : "";
    ::unsetenv("USERPROFILE");
    // Each set of rules keeps less than the one before: skipCommon drops node_modules, broad also
    // Windows and .cache, and broadOwnUser also the home of bob.
    const Case cases[] = {
        {Rules::none, {"w.ddd", "c.ddd", "d.ddd", "b.ddd", "n.ddd"}},
        {Rules::skipCommon, {"w.ddd", "c.ddd", "d.ddd", "b.ddd"}},
        {Rules::broad, {"d.ddd", "b.ddd"}},
        {Rules::broadOwnUser, {"d.ddd"}},
    };
    for (const Case& c : cases) {
        Found found;
        walkRoots(Options({{dir.path(), c.rules, false}}, true), found.callback(), {});
        EXPECT_EQ(found.names, c.names) << static_cast<int>(c.rules);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    // The old pointer is just tested for null, to see whether the variable was set at all; the
    // text comes from the copy.
    if (profile) ::setenv("USERPROFILE", savedProfile.c_str(), 1);
}

// No walk enters a Trash, under any rules, whatever root it was given: the own data home's, any
// ".local/share/Trash", a file system's ".Trash" and ".Trash-<uid>", nor the data home's Trash
// reached through a link above it. A folder of the user's that is only called "Trash" is walked.
TEST(FolderWalk, NoWalkEntersATrash) {
    TempDir dir;
    const fs::path home = dir.path() / "home";
    ddd::testing::ScopedEnv homeEnv("HOME", home.string());
    ddd::testing::ScopedEnv dataEnv("XDG_DATA_HOME", (dir.path() / "data/xdg").string());
    ddd::testing::ScopedEnv profileEnv("USERPROFILE", std::nullopt);
    dir.write("home/Downloads/kept.ddd", "x");
    // Called Trash, but with neither ".local/share" nor the data home above it, so it must be
    // found.
    dir.write("home/Trash/called-so.ddd", "x");
    dir.write("home/.local/share/Trash/files/default.ddd", "x");
    dir.write("home/stick/.Trash-1000/files/shared.ddd", "x");
    dir.write("home/stick/.Trash/1000/files/admin.ddd", "x");
    dir.write("data/xdg/Trash/files/xdg.ddd", "x");
    fs::create_directory_symlink(dir.path() / "data", home / "data-link");  // never followed
    fs::create_directory_symlink(dir.path() / "data/xdg/Trash", dir.path() / "trash-link");
    // Serves as a root at the end of the test: a link given as a root is followed, unlike the same
    // kind of link met during a walk.
    fs::create_directory_symlink(dir.path() / "data", dir.path() / "data-link");

    const std::set<std::string> kept = {"kept.ddd", "called-so.ddd"};
    const std::set<std::string> thrown = {"default.ddd", "shared.ddd", "admin.ddd", "xdg.ddd"};
    for (const Rules rules : {Rules::none, Rules::skipCommon, Rules::broad, Rules::broadOwnUser}) {
        SCOPED_TRACE(static_cast<int>(rules));
        // Both roots must give the same two files, since all that the outer one adds is the data
        // home's Trash.
        for (const fs::path& root : {dir.path(), home}) {
            Found found;
            walkRoots(Options({{root, rules, false}}, true), found.callback(), {});
            EXPECT_EQ(found.names, kept) << root;
        }
        // The temporary folder as the file system's root: the policy of a whole drive decides
        // what else is walked, and still no Trash is.
        hooks::ScopedBroadRootOverride override(dir.path());
        Found whole;
        walkRoots(Options({{dir.path(), rules, false}}, true), whole.callback(), {});
        // Which other files are found depends on the rules, so this checks just that none of the
        // discarded ones is among them.
        for (const std::string& name : whole.names) EXPECT_EQ(thrown.count(name), 0u) << name;
    }
    // Roots in a Trash, by their path or by where they lead: nothing found, nothing failed.
    for (const fs::path& root : {home / ".local/share/Trash", home / ".local/share/Trash/files",
                                 dir.path() / "data/xdg/Trash", dir.path() / "trash-link/files",
                                 home / "stick/.Trash-1000", home / "stick/.Trash/1000/files"}) {
        SCOPED_TRACE(root.native());
        Found found;
        const Summary summary =
            walkRoots(Options({{root, Rules::none, false}}, true), found.callback(), {});
        EXPECT_TRUE(found.names.empty());
        ASSERT_EQ(summary.roots.size(), 1u);
        // A root in a Trash is not an error: it ends as complete, with no files and nothing in the
        // error list.
        EXPECT_EQ(summary.roots[0].status, RootStatus::complete);
        EXPECT_TRUE(summary.errors.empty());
    }
    // The data home's Trash below a root that leads to it by a link: known by its identity.
    Found throughLink;
    walkRoots(Options({{dir.path() / "data-link", Rules::none, false}}, true),
              throughLink.callback(), {});
    EXPECT_TRUE(throughLink.names.empty());
}

// A bind mount of a folder inside itself has no link to show it: the folder identities catch
// it. The mount needs a private mount namespace, so the test runs itself again inside one.
TEST(FolderWalk, BindMountLoopIsSkipped) {
    // Set in the inner run alone, where it holds the path of the prepared tree; the outer run goes
    // on to the setup below.
    if (const char* tree = std::getenv("DDD_WALK_BIND_LOOP")) {
        const Summary s = walkRoots(Options({{tree, Rules::none, false}}, true), {}, {});
        // The folder "a" shows the root's own content under the root's identity, so it is skipped
        // and x.ddd is counted once.
        EXPECT_EQ(s.foldersWalked, 1u);
        EXPECT_EQ(s.linksSkipped, 1u);
        EXPECT_EQ(s.tachoFiles, 1u);
        return;
    }
    // Creating a mount namespace may not be permitted here. Trying it out first turns that into a
    // skipped test instead of a failed one.
    if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    TempDir dir;
    dir.write("x.ddd", "x");
    fs::create_directory(dir.path() / "a");
    const std::string t = dir.path().native();
    // Making the mounts private first keeps the bind mount from spreading to the rest of the
    // system. The path of the test program is read in this process, and the filter limits the
    // inner run to this test. A failure inside gives a non-zero exit status, which the shell
    // passes on to the check below.
    const std::string command =
        "unshare -m sh -c 'mount --make-rprivate / && mount --bind " + t + " " + t +
        "/a && DDD_WALK_BIND_LOOP=" + t + " " + fs::read_symlink("/proc/self/exe").native() +
        " --gtest_filter=FolderWalk.BindMountLoopIsSkipped >/dev/null 2>&1'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(FolderWalk, ErrnoTable) {
    // Several errno values share a code, such as EACCES and EPERM with 5 or EMFILE and ENFILE with
    // 4, so the original errno cannot be recovered from it.
    const std::pair<int, std::uint32_t> table[] = {
        {0, 0},      {ENOENT, 3},         {ENOTDIR, 267}, {EACCES, 5},
        {EPERM, 5},  {ENAMETOOLONG, 206}, {ELOOP, 1921},  {ENOMEDIUM, 1112},
        {ENXIO, 21}, {ENODEV, 21},        {EIO, 1117},    {EMFILE, 4},
        {ENFILE, 4}, {ENOMEM, 8},         {EROFS, 31}};
    for (const auto& [err, code] : table) EXPECT_EQ(systemCodeOfErrno(err), code) << err;
    // Codes 21 and 1112 are what the table gives for ENXIO, ENODEV and ENOMEDIUM; a plain refusal,
    // 5, must not pass for a drive that is not ready.
    EXPECT_TRUE(isDriveNotReady(21));
    EXPECT_TRUE(isDriveNotReady(1112));
    EXPECT_FALSE(isDriveNotReady(5));
    EXPECT_TRUE(isVolumeUnreadable(1005));
}

}  // namespace
