// The time gate of progress posts and the walk progress object.
#include <gtest/gtest.h>

#include <vector>

#include "ddd/app/shell/Progress.h"

namespace ddd::app {
namespace {

constexpr std::int64_t kMs = 1000000;

std::vector<int> postsAt(ProgressThrottle throttle, const std::vector<int>& reportsMs) {
    std::vector<int> posted;
    for (int ms : reportsMs) {
        if (throttle.shouldPost(1000 * kMs + ms * kMs, 0)) posted.push_back(ms);
    }
    return posted;
}

TEST(ProgressThrottle, QuietPeriodThenOnePostPerInterval) {
    const std::vector<int> reports = {0, 50, 199, 200, 401};
    EXPECT_EQ(postsAt(ProgressThrottle(200, 0), reports), (std::vector<int>{0, 200, 401}));
    EXPECT_EQ(postsAt(ProgressThrottle(200, 200), reports), (std::vector<int>{200, 401}));
}

TEST(ProgressThrottle, PhaseChangePostsAtOnce) {
    ProgressThrottle t(200, 0);
    EXPECT_TRUE(t.shouldPost(0, 0));
    EXPECT_FALSE(t.shouldPost(100 * kMs, 0));
    EXPECT_TRUE(t.shouldPost(120 * kMs, 1));   // walk to read
    EXPECT_FALSE(t.shouldPost(130 * kMs, 1));
    // A phase seen during the quiet period does not count as a change afterwards.
    ProgressThrottle q(200, 200);
    EXPECT_FALSE(q.shouldPost(0, 1));
    EXPECT_TRUE(q.shouldPost(250 * kMs, 1));
    EXPECT_FALSE(q.shouldPost(260 * kMs, 1));
}

TEST(ProgressThrottle, WalkAtHundredThousandFoldersASecondPostsFiveTimes) {
    ProgressThrottle t(200, 0);
    int posts = 0;
    for (int i = 0; i < 100000; ++i) posts += t.shouldPost(static_cast<std::int64_t>(i) * 10000, 0) ? 1 : 0;
    EXPECT_EQ(posts, 5);
}

TEST(ProgressPosts, ScriptsAndWalkObject) {
    EXPECT_EQ(walkProgressJson("walk", 3, 10, 2, 0, 0),
              "{\"phase\":\"walk\",\"folders\":3,\"files\":10,\"tacho\":2,\"read\":0,\"toRead\":0}");
    EXPECT_EQ(progressScript("__openKind", "\"vehicle\""), "window.__openKind&&window.__openKind(\"vehicle\")");
    // The archive verification posts at the 64th and 128th entry, with the numbers already checked.
    ArchiveProgressGate gate;
    std::vector<int> checked;
    for (int i = 0; i < 130; ++i) {
        if (gate.next()) checked.push_back(i);
    }
    EXPECT_EQ(checked, (std::vector<int>{63, 127}));
}

}  // namespace
}  // namespace ddd::app
