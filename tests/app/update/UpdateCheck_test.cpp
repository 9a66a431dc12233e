/*
 * Checks the update check from counting how often a version was seen to the JSON reply. The first
 * tests pass times, limits and addresses straight to the functions. The fixture then serves a
 * manifest on loopback and keeps the settings in a temporary folder, so each successful check
 * finds the count saved by the one before. The last test covers the worker and its busy flag.
 */
#include "ddd/app/update/UpdateCheck.h"

#include <gtest/gtest.h>

#include "ddd/app/settings/SettingsStore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using ddd::testing::httpResponse;
using ddd::testing::LoopbackServer;
using ddd::testing::ScopedEnv;
using ddd::testing::TempDir;

// A fixed time in seconds, so that ages and expected states do not depend on the clock.
constexpr std::int64_t kNow = 1790000000;
constexpr std::int64_t kDay = 86400;

TEST(UpdateSeen, CountsSightingsAndTurnsMandatory) {
    const UpdateSeenState fresh;
    UpdateSeenState s = nextUpdateSeenState(fresh, "0.2.5", true, kNow, 10, 14);
    EXPECT_EQ(s, (UpdateSeenState{"0.2.5", kNow, 1, false}));
    // Brings the count to 10, which equals the limit and is not yet mandatory. Only the next
    // sighting, 11 > 10, goes over it.
    for (int check = 2; check <= 10; ++check)
        s = nextUpdateSeenState(s, "0.2.5", true, kNow, 10, 14);
    EXPECT_FALSE(s.mandatory);
    s = nextUpdateSeenState(s, "0.2.5", true, kNow, 10, 14);
    EXPECT_EQ(s.seenCount, 11);
    EXPECT_TRUE(s.mandatory);

    // Another version starts over; no update changes nothing.
    EXPECT_EQ(nextUpdateSeenState(s, "0.2.6", true, kNow + 5, 10, 14),
              (UpdateSeenState{"0.2.6", kNow + 5, 1, false}));
    // Version, time and count stay, but mandatory drops from true to false because no update is on
    // offer.
    EXPECT_EQ(nextUpdateSeenState(s, "0.2.6", false, kNow, 10, 14),
              (UpdateSeenState{"0.2.5", kNow, 11, false}));
    // An empty version is not counted as a sighting.
    EXPECT_EQ(nextUpdateSeenState(s, "", true, kNow, 10, 14).seenCount, 11);

    // Days: more than 14 days after the first sighting; -1 at once; limits that would overflow skip
    // the test.
    const UpdateSeenState old{"0.2.5", kNow - 14 * kDay, 1, false};
    // Exactly 14 days is still within the limit. One second more is over it.
    EXPECT_FALSE(nextUpdateSeenState(old, "0.2.5", true, kNow, 10, 14).mandatory);
    EXPECT_TRUE(nextUpdateSeenState(old, "0.2.5", true, kNow + 1, 10, 14).mandatory);
    // At the first sighting no time has passed, and 0 is already more than minus one day.
    EXPECT_TRUE(nextUpdateSeenState(fresh, "0.2.5", true, kNow, 10, -1).mandatory);
    // This many days times 86400 lies just below the smallest 64-bit value. The day test is left
    // out, and a count of 1 is within 10.
    EXPECT_FALSE(nextUpdateSeenState(fresh, "0.2.5", true, kNow, 10, -106751991167301).mandatory);
    EXPECT_TRUE(nextUpdateSeenState(fresh, "0.2.5", true, kNow, 0, 14).mandatory);

    // The count stops at 1000000 and does not grow further, yet it still exceeds a limit of
    // 999999.
    const UpdateSeenState top{"0.2.5", kNow, 1000000, false};
    const UpdateSeenState after = nextUpdateSeenState(top, "0.2.5", true, kNow, 999999, 14);
    EXPECT_EQ(after.seenCount, 1000000);
    EXPECT_TRUE(after.mandatory);
}

TEST(UpdateSeen, GraceLimitsFromTheEnvironment) {
    // Leading spaces and a sign are accepted and what follows the number is ignored, so "  -3x"
    // gives -3. A value without a number, or one too large, gives the default 10.
    const struct {
        std::optional<std::string> value;
        std::int64_t want;
    } cases[] = {
        {std::nullopt, 10},          {"0", 0}, {"  -3x", -3}, {"+7", 7}, {"word", 10}, {"", 10},
        {"99999999999999999999", 10}};
    for (const auto& c : cases) {
        ScopedEnv env("DDD_UPDATE_GRACE_LAUNCHES", c.value);
        EXPECT_EQ(graceLimit("DDD_UPDATE_GRACE_LAUNCHES", 10), c.want) << c.value.value_or("unset");
    }
}

TEST(DownloadAddress, OnlyHttpsOnTheMakersDomain) {
    // The host may be the domain itself or end in a dot and the domain, in either case of letters.
    // The scheme must be lower case. A port needs at least one digit and nothing but digits, but
    // its size is not checked, so 99999999 passes.
    constexpr std::string_view d = "example.test";
    for (const char* good :
         {"https://example.test/x", "https://WWW.EXAMPLE.TEST:443/?q", "https://a.b.example.test",
          "https://example.test#top", "https://example.test:99999999/"}) {
        EXPECT_TRUE(isDownloadAddress(good, d)) << good;
    }
    // evilexample.test ends with the domain's letters but has no dot before them, and
    // example.test.evil only begins with them.
    for (const char* bad :
         {"http://example.test", "https://u@example.test",
          "https://example.test:", "https://example.test:44a", "https://evilexample.test",
          "https://a..example.test", "https://example .test", "https://example.test\\x",
          "https://.example.test", "HTTPS://example.test", "https://", "https://example.test.evil/",
          "https://ex_ample.test", "https://example.test/\x7f", "https://e"}) {
        EXPECT_FALSE(isDownloadAddress(bad, d)) << bad;
    }
    EXPECT_FALSE(isDownloadAddress("https://x", "x"));  // under two characters

    std::vector<std::string> opened;
    const auto open = [&](const std::string& a) { opened.push_back(a); };
    EXPECT_EQ(openDownloadReply("https://quorvelin.invalid/dl", open), "null");
    // The reply is "null" for a refused address as well, so only the opened list shows the
    // difference.
    EXPECT_EQ(openDownloadReply("https://quorvelin.invalid.evil/dl", open), "null");
    EXPECT_EQ(opened, std::vector<std::string>{"https://quorvelin.invalid/dl"});
}

// The whole check against a manifest served on loopback, with the settings in a folder of the test.
class UpdateCheck : public ::testing::Test {
  protected:
    // The order of these members matters: appData needs the folder's path, the server's handler
    // reads status and manifest, and url needs the server's address. Destruction runs the other
    // way round.
    TempDir temp;
    ScopedEnv appData{"APPDATA", temp.path().string()};
    // Both grace variables are unset so that the defaults apply, whatever the surrounding
    // environment holds.
    ScopedEnv launches{"DDD_UPDATE_GRACE_LAUNCHES", std::nullopt};
    ScopedEnv days{"DDD_UPDATE_GRACE_DAYS", std::nullopt};
    int status = 200;
    std::string manifest;
    // The handler reads status and manifest at each request, so a test can change them between two
    // checks.
    LoopbackServer server{
        [this](const testing::SeenRequest&) { return httpResponse(status, manifest); }};
    ScopedEnv url{"DDD_UPDATE_URL", server.base() + "/latest.json"};

    std::string check() {
        return updateCheckReply([](const std::string& a, std::uint32_t t, int& s,
                                   std::string& b) { return http::get(a, t, s, b); },
                                false, kNow);
    }
};

constexpr const char* kLinuxManifest =
    R"({"version":"0.2.5","notes":"a\nb","QUORVELIN-DDD-linux-x86_64.tar.gz":{"url":"https://quorvelin.invalid/l.tgz"}})";

TEST_F(UpdateCheck, OffersANewerVersionAndMakesItMandatoryOnTheEleventhCheck) {
    manifest = kLinuxManifest;
    const std::string offered =
        R"({"ok":true,"updateAvailable":true,"version":"0.2.5","url":"https://quorvelin.invalid/l.tgz",)"
        R"("notes":"a\nb","mandatory":false,"canAutoUpdate":false})";
    // Each call stores one more sighting, and the ten replies must still be identical.
    for (int i = 1; i <= 10; ++i) ASSERT_EQ(check(), offered) << i;
    const AppSettings s = loadSettings();
    EXPECT_EQ(s.updateFirstSeenVersion, "0.2.5");
    EXPECT_EQ(s.updateFirstSeenUnix, kNow);
    EXPECT_EQ(s.updateSeenCount, 10);
    // This is the eleventh check, so it has to come after the stored count of 10 was compared.
    EXPECT_NE(check().find("\"mandatory\":true"), std::string::npos);
    EXPECT_EQ(server.requests().at(0).target, "/latest.json");
}

TEST_F(UpdateCheck, GraceOfNoLaunchesIsMandatoryAtOnce) {
    manifest = kLinuxManifest;
    ScopedEnv zero("DDD_UPDATE_GRACE_LAUNCHES", "0");
    EXPECT_NE(check().find("\"mandatory\":true"), std::string::npos);
}

TEST_F(UpdateCheck, NothingOfferedOrFailed) {
    // A version that is not newer is still reported with its address, only with updateAvailable
    // false.
    manifest =
        R"({"version":"0.2.4-beta","QUORVELIN-DDD-linux-x86_64.tar.gz":{"url":"https://d/x"}})";
    EXPECT_EQ(check(),
              R"({"ok":true,"updateAvailable":false,"version":"0.2.4-beta","url":"https://d/x",)"
              R"("notes":"","mandatory":false,"canAutoUpdate":false})");
    // The version is newer, but the manifest has no entry for this platform, so nothing is offered
    // and the address is empty.
    manifest = R"({"version":"0.2.5","QUORVELIN-DDD-win64.exe":{"url":"https://d/w.exe"}})";
    EXPECT_NE(check().find("\"updateAvailable\":false,\"version\":\"0.2.5\",\"url\":\"\""),
              std::string::npos);
    EXPECT_EQ(loadSettings().updateSeenCount, 0);  // settings untouched without an update

    manifest = R"({"version":"0.2 5"})";
    EXPECT_EQ(check(), R"({"ok":false})");
    manifest = kLinuxManifest;
    // The manifest is good again here, so the status 201 alone makes the check fail.
    status = 201;
    EXPECT_EQ(check(), R"({"ok":false})");
    EXPECT_EQ(updateCheckReply(nullptr, false, kNow), R"({"ok":false})");
    // Throws an int, which a handler for std::exception alone would let through.
    EXPECT_EQ(updateCheckReply(
                  [](const std::string&, std::uint32_t, int&, std::string&) -> bool { throw 1; },
                  false, kNow),
              R"({"ok":false})");
}

TEST_F(UpdateCheck, WorkerClearsTheBusyFlagBeforeItAnswers) {
    // Nothing listens on this port, so the request fails without leaving the machine.
    ScopedEnv nowhere("DDD_UPDATE_URL",
                      "http://127.0.0.1:" + std::to_string(testing::unusedLoopbackPort()) + "/");
    std::atomic<bool> busy{true};
    std::string reply;
    runUpdateCheck(busy, true, [&](std::string r) {
        // The flag is tested inside the callback, because a look at it afterwards could not tell
        // which came first.
        EXPECT_FALSE(busy);
        reply = std::move(r);
    });
    // reply is read right after the call, so the answer must have been given before runUpdateCheck
    // returns.
    EXPECT_EQ(reply, R"({"ok":false})");
}

}  // namespace
}  // namespace ddd::app
