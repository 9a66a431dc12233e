/*
 * Runs the usage statistics end to end: consent in the settings, counters in a local file and
 * uploads to a loopback server. The fixture points the data folders and the endpoint at places of
 * its own through environment variables, so a test begins without settings or counts. A test sets
 * the consent, starts a Statistics object, counts or sends, and then compares the server's request
 * list and the stored file. The sender works in the background, so tests wait for requests before
 * they look at them.
 */
#include "ddd/app/usage/Statistics.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/usage/Store.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Patterns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app::usage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::httpResponse;
using testing::LoopbackServer;
using testing::ScopedEnv;
using testing::TempDir;

const std::string kStatisticsId = "0123456789abcdef0123456789abcdef";

std::string today() { return dayKey(static_cast<std::int64_t>(std::time(nullptr))); }
// Steps back 86400 seconds, one day, before the key is formed, so the ends of months and years
// need no care.
std::string yesterday() { return dayKey(static_cast<std::int64_t>(std::time(nullptr)) - 86400); }

// Settings, local data and the endpoint of every test in a folder of its own; the endpoint is a
// loopback server that answers with `answer`.
class UsageStatistics : public ::testing::Test {
  protected:
    // The order of these members matters: temp must exist before its path is used, and the server
    // must be up before its base address goes into the last variable.
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "roaming").string()};
    ScopedEnv localAppData{"LOCALAPPDATA", (temp.path() / "local").string()};
    // Not an empty string, because a variable that is set but empty already switches the
    // statistics off.
    ScopedEnv noStats{"QUORVELIN_NO_USAGE_STATS", std::nullopt};
    std::string answer = "{\"ok\":true}";
    // Reads the string when a request comes in, so a test can change the reply between uploads by
    // assigning to it.
    LoopbackServer server{
        [this](const testing::SeenRequest&) { return httpResponse(200, answer); }};
    ScopedEnv url{"DDD_USAGE_URL", server.base()};

    // Returns void because ASSERT_TRUE leaves the enclosing function with a plain return. A
    // failure here is recorded but does not end the calling test by itself.
    static void setSetting(const std::string& usage, const std::string& lang = "de") {
        ASSERT_TRUE(updateSettings([&](AppSettings& s) {
            s.usageStats = usage;
            s.uiLang = lang;
            return true;
        }));
    }
    // The result of readStore is not checked, so callers have to judge by the days and the id they
    // get back.
    static Days storedDays(std::string* id = nullptr) {
        std::string installId;
        Days days;
        readStore(statsFilePath(), installId, days);
        if (id != nullptr) *id = installId;
        return days;
    }
    // One finished day and the running one, the pair that shows which of them an accepted upload
    // removes.
    static void seedStore() {
        Days days;
        addCount(days, yesterday(), kReportPdf);
        addCount(days, today(), kExportCsv);
        ASSERT_TRUE(writeStore(statsFilePath(), kStatisticsId, days));
    }
};

TEST_F(UsageStatistics, FreshInstallationIsAskedAndWrongAnswersChangeNothing) {
    EXPECT_EQ(usageReply(), "{\"consent\":\"unasked\",\"available\":true,\"shown\":null}");
    EXPECT_TRUE(askNow());
    // The answer is case sensitive: "Yes" is neither "yes" nor "no", so the user still counts as
    // unasked and nothing is saved.
    EXPECT_EQ(setUsageStatsReply("Yes"),
              "{\"consent\":\"unasked\",\"available\":true,\"shown\":null}");
    EXPECT_EQ(loadSettings().usageStats, "");
    ScopedEnv off("QUORVELIN_NO_USAGE_STATS", "");
    EXPECT_EQ(usageReply(), "{\"consent\":\"unasked\",\"available\":false,\"shown\":null}");
    EXPECT_FALSE(askNow());
}

TEST_F(UsageStatistics, StartCountsAndTheSenderUploadsOnce) {
    setSetting("yes", "fr");
    {
        // The short wake lets the first upload come soon, and the interval of an hour keeps a
        // second one out of the test.
        Statistics stats({}, {.wake = 100ms, .interval = 1h});
        stats.start();
        EXPECT_TRUE(stats.enabled());
        ASSERT_TRUE(server.waitForRequests(1, 60s));
        std::this_thread::sleep_for(300ms);  // no second upload within the interval
    }
    // Taken after stats has left its block, so an upload during the pause or at the end would show
    // up as well.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1/stats");
    EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
    // The install id is new in each run, so the body is matched by pattern. The day key holds only
    // digits and hyphens and can go in unescaped.
    const testing::Pattern body(
        "\\{\"install\":\"[0-9a-f]{32}\",\"app\":\"0\\.2\\.4\",\"os\":\"linux\",\"lang\":\"fr\","
        "\"days\":\\[\\{\"d\":\"" +
        today() + "\",\"c\":\\{\"start\":1\\}\\}\\]\\}");
    EXPECT_TRUE(testing::matchWhole(seen[0].body, body)) << seen[0].body;
    // The sender saved the count; today's day stays after the accepted upload.
    EXPECT_EQ(storedDays()[today()][kStart], 1u);
}

TEST_F(UsageStatistics, AcceptedUploadsRemoveFinishedDaysOnly) {
    setSetting("yes");
    seedStore();
    struct Case {
        std::string answer;
        bool yesterdayKept;
        std::size_t requestsAfterTwo;
    };
    // In the first row the blank makes the upload refused, so yesterday stays and both calls post.
    // In the second yesterday goes, but today is still there to send, so there are again two
    // requests. In the third "send":false stops the second call, which leaves one.
    const Case cases[] = {
        {"{\"ok\": true}", true, 2},
        {"{\"ok\":true}", false, 2},
        {"{\"ok\":true,\"send\":false}", false, 1},
    };
    // The server's list grows over all rows, so counts are relative: the rows end at 2, 4 and 5
    // requests.
    std::size_t before = 0;
    for (const Case& c : cases) {
        seedStore();
        answer = c.answer;
        // A new object for each row, started after the file was seeded, so nothing remembered from
        // the row before can matter.
        Statistics stats;
        stats.start();
        stats.sendPending();
        stats.sendPending();
        ASSERT_TRUE(server.waitForRequests(before + c.requestsAfterTwo, 60s));
        EXPECT_EQ(server.requests().size(), before + c.requestsAfterTwo) << c.answer;
        before = server.requests().size();
        stats.shutdown();
        const Days days = storedDays();
        EXPECT_EQ(days.count(yesterday()) == 1, c.yesterdayKept) << c.answer;
        // Today is still being counted, so its number has to survive even an accepted upload.
        EXPECT_EQ(days.at(today())[kExportCsv], 1u);
    }
}

TEST_F(UsageStatistics, BaseWithTrailingSlashKeepsBothSlashes) {
    setSetting("yes");
    // Takes the place of the fixture's address for this test. The base is not trimmed before the
    // path is added.
    ScopedEnv slash("DDD_USAGE_URL", server.base() + "/");
    Statistics stats;
    stats.start();
    stats.sendPending();
    ASSERT_TRUE(server.waitForRequests(1, 60s));
    EXPECT_EQ(server.requests()[0].target, "//v1/stats");
}

TEST_F(UsageStatistics, WithdrawalDeletesHereAndAtTheEndpoint) {
    setSetting("", "fr");
    Statistics stats;
    stats.start();
    EXPECT_FALSE(stats.enabled());
    // Consent given to a running object takes effect at once: the reply already carries a new
    // install id, and the count below is kept without another start().
    const std::string shown = stats.answerConsent("yes");
    EXPECT_FALSE(stats.askNow());
    const auto match = testing::findFirst(shown, "\"install\":\"([0-9a-f]{32})\"");
    ASSERT_TRUE(match);
    const std::string firstId = (*match)[1];
    EXPECT_NE(shown.find("\"consent\":\"yes\",\"available\":true,\"shown\":{"), std::string::npos);
    EXPECT_NE(shown.find("\"days\":[]}}"), std::string::npos);  // "start" waits for the next run
    stats.count(kCardReader);
    stats.shutdown();
    std::string stored;
    EXPECT_EQ(storedDays(&stored)[today()][kCardReader], 1u);
    // The id shown to the user must be the stored one, since the later deletion is made under it.
    EXPECT_EQ(stored, firstId);

    // Also works after shutdown(): the local file goes and the endpoint is told to delete.
    EXPECT_EQ(stats.answerConsent("no"), "{\"consent\":\"no\",\"available\":true,\"shown\":null}");
    EXPECT_FALSE(fs::exists(statsFilePath()));
    ASSERT_TRUE(server.waitForRequests(1, 60s));
    const auto seen = server.requests();
    // Exactly one request, the deletion: the earlier "yes" caused no upload.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/v1/stats/delete");
    // The language is "de" although the settings say "fr", and no days are sent: only the id tells
    // the endpoint what to delete.
    EXPECT_EQ(seen[0].body,
              "{\"install\":\"" + firstId +
                  "\",\"app\":\"0.2.4\",\"os\":\"linux\",\"lang\":\"de\",\"days\":[]}");
    stats.count(kCardReader);  // off now
    EXPECT_FALSE(fs::exists(statsFilePath()));

    // A second "no" has no id to delete; a later "yes" makes a new one.
    stats.setConsent(false);
    const std::string again = stats.answerConsent("yes");
    EXPECT_EQ(again.find(firstId), std::string::npos);
    // Gives an unwanted second deletion time to arrive before the requests are counted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(UsageStatistics, SwitchOnlyStoresTheAnswer) {
    ScopedEnv off("QUORVELIN_NO_USAGE_STATS", "1");
    Statistics stats;
    stats.start();
    // The answer is saved, but no id is made while the switch is set, hence the empty "install".
    EXPECT_EQ(stats.answerConsent("yes"),
              "{\"consent\":\"yes\",\"available\":false,\"shown\":{\"install\":\"\",\"app\":\"0.2."
              "4\",\"os\":\"linux\","
              "\"lang\":\"de\",\"days\":[]}}");
    EXPECT_EQ(loadSettings().usageStats, "yes");
    EXPECT_FALSE(stats.enabled());
    // Starting again with "yes" now in the settings changes nothing: the switch outranks the
    // stored consent.
    stats.start();
    EXPECT_FALSE(stats.enabled());
    EXPECT_FALSE(fs::exists(statsFilePath()));
}

TEST_F(UsageStatistics, CountsFilesAndSavesAtShutdown) {
    // The length is passed because the bytes contain zeros. Without it this string would end after
    // two bytes and the next one would be empty.
    const fs::path gen2 = temp.write("a.ddd", std::string("\x76\x21\x00\x00", 4));
    const fs::path card = temp.write("b.ddd", std::string("\x00\x02\x00\x01", 4));
    const fs::path tiny = temp.write("c.ddd", "\x76");
    Statistics stats;
    stats.count(kStart);  // off: nothing, no file
    stats.countVehicleFile(gen2.string());
    stats.shutdown();
    EXPECT_FALSE(fs::exists(statsFilePath()));

    setSetting("yes");
    Statistics on;
    on.start();
    on.countVehicleFile(gen2.string());
    on.countVehicleFile(tiny.string());
    on.countVehicleFile((temp.path() / "missing").string());
    on.countUnreadFile(gen2.string(), false);
    on.countUnreadFile(card.string(), false);
    // Too short to be recognised, so it counts as unknown. Together with the missing file below
    // this makes kUnreadUnknown 2, although neither was counted as a vehicle file above.
    on.countUnreadFile(tiny.string(), false);
    on.countUnreadFile((temp.path() / "missing").string(), false);
    // With true the file goes to kUnreadDlc whatever it holds, so kUnreadCard stays at 1.
    on.countUnreadFile(card.string(), true);
    // This value and -1 are not countable events and must leave the counters alone.
    on.count(kEventCount);
    on.count(-1);
    on.shutdown();
    on.count(kCardReader);  // after shutdown: memory only
    // Zeroed as a whole, so the comparison also shows that no other counter moved. The single
    // kStart comes from on.start().
    Counters want{};
    want[kStart] = 1;
    want[kFileVuGen2] = 1;
    want[kUnreadVuDamaged] = 1;
    want[kUnreadCard] = 1;
    want[kUnreadUnknown] = 2;
    want[kUnreadDlc] = 1;
    EXPECT_EQ(storedDays()[today()], want);
}

}  // namespace
}  // namespace ddd::app::usage
