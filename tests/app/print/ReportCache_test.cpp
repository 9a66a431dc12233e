// The report cache: entries, key, hits and the conditions of storing.
#include "ddd/app/print/ReportCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ddd/app/documents/FleetOverviews.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/FileStatus.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/common/Text.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Each test starts from saved default settings and one driver card in its own temp folder. The
// temp folder is declared first because the environment and card members take their paths from it,
// and so it is also destroyed after them.
class ReportCacheTest : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    // The variable has to be absent, not merely empty: an empty value already switches the cache
    // off.
    testing::ScopedEnv cacheOn{"DDD_NO_REPORT_CACHE", std::nullopt};
    fs::path card = temp.path() / "cards" / "a.ddd";
    fs::path entry;
    std::string cardKey;  // the card's driver key in hex: the group's downloads name it

    void SetUp() override {
        ASSERT_TRUE(saveSettings(AppSettings{}));
        // The card must exist before its entry can be named, since the entry's file name is the
        // hex key read back from the card, with ".json" added.
        testing::writeFileBytes(card, testing::driverCardDownload(testing::DriverCardSpec{}));
        const std::optional<archive::FileLabel> label = archive::corpusFactsOfFile(card);
        ASSERT_TRUE(label && label->card);
        cardKey = hexLower(label->key.data(), label->key.size());
        entry = reportCacheFolder() / (cardKey + ".json");
    }
    // A request that meets the conditions for storing: the search ran, the group is resolved and
    // nothing was cut short. Each run takes a new one so that the built and cached flags of an
    // earlier run do not carry over.
    AnalysisRequest request() const {
        AnalysisRequest r;
        r.path = card.string();
        r.files = {card.string()};
        r.cardKey = cardKey;
        r.searchConfigured = true;
        r.searched = true;
        r.groupResolved = true;
        return r;
    }
    std::string entryText() const {
        std::ifstream in(entry, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ReportCacheTest, SecondAnalysisIsAHitUntilASourceChanges) {
    AnalysisRequest first = request();
    const std::string json = runDriverReport(first);
    EXPECT_TRUE(first.timings.built);
    ASSERT_TRUE(fs::exists(entry));
    // The first line of an entry is its key, with fields divided by 0x1f. The literals are split
    // after "\x1f" because a hex escape would otherwise swallow the digits that follow it.
    EXPECT_EQ(entryText().rfind("rc18\x1f" "0.2.4\x1f" "2026.12\x1f", 0), 0u);
    // Everything after the first newline is the report byte for byte, as the run returned it.
    EXPECT_EQ(entryText().substr(entryText().find('\n') + 1), json);

    AnalysisRequest second = request();
    EXPECT_EQ(runDriverReport(second), json);
    EXPECT_TRUE(second.timings.cached);
    EXPECT_FALSE(second.timings.built);

    // A touched source (a new write second) rebuilds.
    fs::last_write_time(card, fs::last_write_time(card) + std::chrono::seconds(5));
    AnalysisRequest touched = request();
    runDriverReport(touched);
    EXPECT_TRUE(touched.timings.built);
    // So does a renamed one.
    const fs::path renamed = temp.path() / "cards" / "b.ddd";
    // The content stays the same, but each source field of the key begins with the path, so the
    // new name alone makes the entry a miss.
    fs::rename(card, renamed);
    AnalysisRequest moved = request();
    moved.path = renamed.string();
    moved.files = {renamed.string()};
    runDriverReport(moved);
    EXPECT_TRUE(moved.timings.built);
    fs::rename(renamed, card);

    // An entry cut short in its JSON is a miss and is written again.
    AnalysisRequest fill = request();
    // The entry is named by the card key alone, so the run on b.ddd used the same file; this run
    // fills it for a.ddd again.
    runDriverReport(fill);
    const std::string whole = entryText();
    // Only the last 40 bytes go, so the key line stays whole and still matches. The miss can then
    // come only from the check of the JSON.
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 40);
    AnalysisRequest cut = request();
    EXPECT_EQ(runDriverReport(cut), json);
    EXPECT_TRUE(cut.timings.built);
    EXPECT_EQ(entryText(), whole);
}

TEST_F(ReportCacheTest, SwitchedOffOrCutShortLeavesTheCacheAlone) {
    {
        // The empty value shows that the presence of the variable decides, not its content.
        testing::ScopedEnv off("DDD_NO_REPORT_CACHE", "");
        AnalysisRequest r = request();
        runDriverReport(r);
        EXPECT_TRUE(r.timings.built);
    }
    // A switched-off cache must not even create its folder.
    EXPECT_FALSE(fs::exists(reportCacheFolder()));
    AnalysisRequest cut = request();
    cut.cutShort = true;
    cut.groupResolved = false;
    runDriverReport(cut);
    EXPECT_FALSE(fs::exists(reportCacheFolder()));
    // A search that did not resolve the group is analysed through the cache but never stored.
    AnalysisRequest open = request();
    open.groupResolved = false;
    runDriverReport(open);
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(ReportCacheTest, EntryFileAndKeyFields) {
    // The cache is used directly here, with "x" as the entry name and "k" as the key that its
    // first line must hold.
    const ReportCache cache(temp.path() / "c");
    EXPECT_FALSE(cache.load("x", "k"));
    ASSERT_TRUE(cache.store("x", "k", "{\"a\":1}\n"));
    EXPECT_EQ(cache.load("x", "k"), "{\"a\":1}\n");
    // The entry of that name exists, but its key line differs, which must count as a miss rather
    // than return the report of other inputs.
    EXPECT_FALSE(cache.load("x", "k2"));
    // A carriage return before the newline does not belong to the key, so an entry with such a
    // line end is still a hit.
    std::ofstream(cache.entryPath("x"), std::ios::binary | std::ios::trunc) << "k\r\n{}";
    EXPECT_EQ(cache.load("x", "k"), "{}");
    // The key matches in all three; the body is empty, an object left open, or an object with text
    // after it.
    for (const char* damaged : {"k\n", "k\n{\"a\":", "k\n{} x"}) {
        std::ofstream(cache.entryPath("x"), std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_FALSE(cache.load("x", "k")) << damaged;
    }

    // A missing source still gives a field instead of an error: its size is 2^64 - 1, which is
    // also what fs::file_size returns on failure, and both times are 0.
    EXPECT_EQ(sourceKeyField((temp.path() / "missing").string()),
              (temp.path() / "missing").string() + "|18446744073709551615|0|0");
    const fs::path file = temp.path() / "t.ddd";
    std::ofstream(file) << "12345";
    // 2024-01-01T00:00:00.000000001Z
    const auto at = [](std::int64_t seconds, std::int64_t nanos) {
        // file_clock may count from another epoch than the system clock, so the Unix seconds have
        // to pass through from_sys.
        return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
            std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
    };
    fs::last_write_time(file, at(1704067200, 1));
    const std::string first = sourceKeyField(file.string());
    EXPECT_TRUE(first.starts_with(file.string() + "|5|1704067200.000000001|")) << first;
    // Rewritten at the same size within the same second, its write time put back: still another key.
    std::ofstream(file) << "54321";
    // The size 5 and the second 1704067200 are as before; only the nanoseconds differ, 2 against
    // 1.
    fs::last_write_time(file, at(1704067200, 2));
    EXPECT_TRUE(sourceKeyField(file.string()).starts_with(file.string() + "|5|1704067200.000000002|"));
    // Put back with its first write time once the change time differs from the first one
    // (the system's change times move on in coarse steps).
    platform::FileStatus before;
    // Read after the rewrite, so a change time that has moved past this one has also moved past
    // the one in the first key field.
    ASSERT_EQ(platform::statPath(file, before), 0);
    for (int i = 0; i < 100000; ++i) {
        // Each round sets the same write time again, which renews the change time without altering
        // size or write time. The bound keeps the loop from running on where the change time
        // stands still.
        fs::last_write_time(file, at(1704067200, 1));
        platform::FileStatus now;
        ASSERT_EQ(platform::statPath(file, now), 0);
        if (now.changeNanos != before.changeNanos || now.changeSeconds != before.changeSeconds) break;
    }
    const std::string restored = sourceKeyField(file.string());
    EXPECT_TRUE(restored.starts_with(file.string() + "|5|1704067200.000000001|")) << restored;
    EXPECT_NE(restored, first) << "the change time moved on";

    // The order of the files does not change the key; a settings change does.
    AnalysisRequest a = request();
    a.files = {card.string(), file.string()};
    AnalysisRequest b = a;
    b.files = {file.string(), card.string()};
    EXPECT_EQ(reportCacheKey(a), reportCacheKey(b));
    const std::string key = reportCacheKey(a);
    // Doubles are written with 17 significant digits, enough to read back the exact value: 0.1
    // becomes 0.10000000000000001, while 0.5 is exact and stays short.
    EXPECT_NE(key.find("\x1f" "0.10000000000000001\x1f" "0.20000000000000001\x1f" "0.5\x1f" "260\x1f"),
              std::string::npos);
    AppSettings s;
    s.ruleSet = "ch_arv2";
    ASSERT_TRUE(saveSettings(s));
    EXPECT_EQ(ruleSetFromSettings(), report::RuleSet::arv2);
    // The request is the same object as before, so the key must take the rule set from the saved
    // settings at the time of the call.
    EXPECT_NE(reportCacheKey(a), key);
}

}  // namespace
}  // namespace ddd::app
