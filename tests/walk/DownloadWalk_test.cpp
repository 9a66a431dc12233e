/*
 * Tests the walk that hands the tacho downloads below several roots to a callback. It covers roots
 * that overlap or repeat, a root that cannot be read, and the move constructor of Summary, which
 * works out cutShort from the roots instead of copying it.
 */
#include "ddd/walk/DownloadWalk.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::walk;

TEST(DownloadWalk, OverlappingRootsHandEachFileOnce) {
    ddd::testing::TempDir dir;
    dir.write("a/1.ddd", "x");
    dir.write("a/b/2.ddd", "x");
    dir.write("a/node_modules/3.ddd", "x");
    // The second root lies in a folder the first one's rules skip: it is walked on its own.
    const std::vector<Root> roots = {{dir.path() / "a", Rules::skipCommon, false},
                                     {dir.path() / "a/b", Rules::none, false},
                                     {dir.path() / "a/node_modules", Rules::none, false},
                                     {dir.path() / "a", Rules::none, true}};
    int calls = 0;
    const ddd::DownloadWalk walk =
        ddd::walkTachoDownloads(roots, [&](const FileEntry&) { ++calls; }, {});
    // Files 1 and 2 come from the first root and 3 from the third. The nested second root and the
    // repeated fourth one add nothing, although the fourth has other rules and another flag than
    // the first.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(walk.filesScanned, 3u);
    EXPECT_EQ(walk.walk.roots[1].relation, RootRelation::nested);
    EXPECT_EQ(walk.walk.roots[2].relation, RootRelation::separate);
    EXPECT_EQ(walk.walk.roots[2].relatedRoot, 0);
    EXPECT_EQ(walk.walk.roots[2].status, RootStatus::complete);
    EXPECT_EQ(walk.walk.roots[3].relation, RootRelation::duplicate);
    EXPECT_EQ(walk.walk.duplicates, 0u);
    EXPECT_FALSE(walk.walkIncomplete);

    // Two spellings of one file reach the filter twice; an empty callback still counts.
    const std::vector<Root> twice = {{dir.path() / "a/b", Rules::none, false},
                                     {dir.path() / "a/b", Rules::none, true},
                                     {dir.path().native() + "/a//b", Rules::none, true}};
    // Three roots name one folder, and its single file is counted once.
    const ddd::DownloadWalk again = ddd::walkTachoDownloads(twice, {}, {});
    EXPECT_EQ(again.filesScanned, 1u);
}

TEST(DownloadWalk, UnreadableRootMakesTheWalkIncomplete) {
    ddd::testing::TempDir dir;
    const ddd::DownloadWalk walk =
        ddd::walkTachoDownloads({{dir.path() / "missing", Rules::none, false}}, {}, {});
    // A root that cannot be read counts as cut short, yet not as cancelled, so a failure can be
    // told from a stop asked for by the caller.
    EXPECT_TRUE(walk.walk.cutShort);
    EXPECT_TRUE(walk.walkIncomplete);
    EXPECT_FALSE(walk.walk.cancelled);
}

TEST(DownloadWalk, SummaryMoveComputesCutShortAndDropsDuplicates) {
    Summary s;
    s.roots.resize(2);
    // Only the second root is marked and s.cutShort is left alone, so the true value below must
    // come from looking through the roots.
    s.roots[1].cutShort = true;
    s.tachoFiles = 4;
    s.duplicates = 9;
    s.errors.resize(1);
    Summary moved(std::move(s));
    EXPECT_TRUE(moved.cutShort);
    EXPECT_EQ(moved.tachoFiles, 4u);
    EXPECT_EQ(moved.duplicates, 0u);
    EXPECT_EQ(moved.errors.size(), 1u);
    EXPECT_TRUE(s.roots.empty());  // NOLINT: the moved-from summary is left empty
    Summary none;
    EXPECT_FALSE(Summary(std::move(none)).cutShort);
}

}  // namespace
