/*
 * Pins the format and the place of the local usage file. The writer produces one compact form; the
 * parser allows other white space and key order, but refuses the whole text if anything else is
 * wrong. The first tests work on strings alone, and the last one goes through writeStore,
 * readStore and removeStore in a temporary folder.
 */
#include "ddd/app/usage/Store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app::usage {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

const std::string kStoreId = "0123456789abcdef0123456789abcdef";

// The closing brace is added here, so rest is either empty or starts with a comma.
std::string withId(const std::string& rest) {
    return "{\"install\":\"" + kStoreId + "\"" + rest + "}";
}

TEST(UsageStore, AcceptsWhatItWritesAndLooseWhiteSpace) {
    Days days;
    addCount(days, "2026-03-02", kStart);
    addCount(days, "2026-03-02", kUnreadCard);
    days["2026-03-01"] = Counters{};
    // Counters at zero are left out and the days are sorted, whatever the order in which they were
    // added.
    const std::string text = storeJson(kStoreId, days);
    EXPECT_EQ(
        text,
        withId(",\"days\":{\"2026-03-01\":{},\"2026-03-02\":{\"start\":1,\"unread_card\":1}}"));
    std::string id;
    Days read;
    ASSERT_TRUE(parseStore(text, id, read));
    EXPECT_EQ(id, kStoreId);
    EXPECT_EQ(read, days);
    EXPECT_EQ(storeJson(kStoreId, {}), withId(",\"days\":{}"));
    EXPECT_EQ(storeJson("bad", {}), "{\"install\":\"\",\"days\":{}}");

    // Days before "install", blanks everywhere, unknown counters skipped, repeated keys: the last.
    const std::string loose =
        " \r\n{ \"days\" : { \"2026-02-31\" : { \"start\" : 1 } , \"2026-03-01\":{\"x\":5,"
        "\"start\":12345,\"start\":7},\"2026-03-01\":{\"start\":3}} ,\t\"install\":\"" +
        kStoreId + "\" }\n";
    ASSERT_TRUE(parseStore(loose, id, read));
    // The map still held 2026-03-01 and 2026-03-02 from the parse above. A merge would give three
    // days, so two shows that the parser replaces the content.
    EXPECT_EQ(read.size(), 2u);
    // The day is checked by ranges and not by the calendar: 31 February passes, while month 13 is
    // refused in the next test.
    EXPECT_EQ(read["2026-02-31"][kStart], 1u);
    // A repeated day replaces the earlier one, so the result is 3 and not the 7 of the first
    // object.
    EXPECT_EQ(read["2026-03-01"][kStart], 3u);
    ASSERT_TRUE(parseStore(withId(",\"days\":{\"2026-03-01\":{\"start\":12345}}"), id, read));
    // A count above 10000 is cut down to 10000 instead of making the file invalid. The 11-digit
    // number in the next test is refused.
    EXPECT_EQ(read["2026-03-01"][kStart], 10000u);
    // "days" may be absent, which gives an empty map, but "install" may not.
    ASSERT_TRUE(parseStore(withId(""), id, read));
    EXPECT_TRUE(read.empty());
}

TEST(UsageStore, RejectsEverythingElse) {
    // Each text has a single flaw, such as upper-case digits in the id, an id of 31 or 33
    // characters, an escape in a key or a byte order mark. One flaw is enough to refuse the whole
    // text.
    const std::string refused[] = {
        "{}",
        "{\"days\":{}}",
        "",
        "{\"install\":\"0123456789ABCDEF0123456789abcdef\"}",
        "{\"install\":\"" + kStoreId.substr(1) + "\"}",
        "{\"install\":\"" + kStoreId + "0\"}",
        withId(",\"days\":{\"2026-03-01\":{\"start\":12345678901}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\":-1}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\":1.5}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\":1e3}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\":\"1\"}}"),
        withId(",\"days\":{\"2026-03-01\":{\"sta\\rt\":1}}"),
        withId(",\"days\":{\"2026-13-01\":{}}"),
        withId(",\"days\":{\"2026-03-1\":{}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\":1,}}"),
        withId(",\"days\":{\"2026-03-01\":{\"start\" 1}}"),
        withId(",\"days\":[]"),
        withId(",\"other\":1"),
        withId(",\"days\":{}") + "x",
        "\xEF\xBB\xBF" + withId(""),
        "{\"install\":\"" + kStoreId + "\"",
        "{\"install\":\"" + kStoreId + "\",}",
        "{\"in\tstall\":\"" + kStoreId + "\"}",
    };
    for (const std::string& text : refused) {
        // This marker shows that a failed parse leaves the caller's id untouched.
        std::string id = "kept";
        Days days;
        EXPECT_FALSE(parseStore(text, id, days)) << text;
        EXPECT_EQ(id, "kept");
    }
}

TEST(UsageStore, FolderFollowsTheLocalDataRoots) {
    {
        ScopedEnv local("LOCALAPPDATA", "/l");
        EXPECT_EQ(statsFilePath(), fs::path("/l/QUORVELIN DDD/usage/stats.json"));
    }
    // An empty variable counts as not set, so the search goes on to XDG_DATA_HOME.
    ScopedEnv local("LOCALAPPDATA", "");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/x");
        EXPECT_EQ(usageFolder(), fs::path("/x/QUORVELIN DDD/usage"));
    }
    // A relative path is ignored here, so the folder falls back to .local/share below HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "relative");
    ScopedEnv home("HOME", "/h");
    EXPECT_EQ(usageFolder(), fs::path("/h/.local/share/QUORVELIN DDD/usage"));
}

TEST(UsageStore, WritesWholeFilesOnlyWithAnInstallIdAndReadsWithinTheLimit) {
    TempDir temp;
    // Neither folder exists yet, so the successful write below also shows that writeStore creates
    // them.
    const fs::path file = temp.path() / "a" / "usage" / "stats.json";
    Days days;
    addCount(days, "2026-03-01", kStart);
    EXPECT_FALSE(writeStore(file, "", days));
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(writeStore(file, kStoreId, days));
    std::string id;
    Days read;
    ASSERT_TRUE(readStore(file, id, read));
    EXPECT_EQ(read, days);

    // A well-formed file one byte over the limit is ignored; at the limit it is read.
    std::string text = withId(",\"days\":{}");
    // Fills the text up to exactly kMaxStoreBytes. The blanks go behind the opening brace, where
    // they are allowed, so only the size can decide.
    text.insert(1, kMaxStoreBytes - text.size(), ' ');
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_TRUE(readStore(file, id, read));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << ' ' << text;
    EXPECT_FALSE(readStore(file, id, read));

    // Leftovers of interrupted writes, with and without a suffix, go together with the store. A
    // file with another name in the same folder stays.
    std::ofstream(file.string() + ".tmp") << "x";
    std::ofstream(file.string() + ".tmp-123-4") << "x";
    std::ofstream(file.parent_path() / "other.json") << "x";
    removeStore(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp-123-4"));
    EXPECT_TRUE(fs::exists(file.parent_path() / "other.json"));
}

}  // namespace
}  // namespace ddd::app::usage
