// The hand-over file between the dashboard and a finder process it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ddd/app/finder/FinderHandover.h"
#include "ddd/app/settings/SettingsStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// Checks the text file that passes folders and a vehicle or driver preset from one process to
// another. A FinderHandover is formatted as a marker line, a creation time and key=value lines,
// written under a random-looking name, and found again through the token in that name. Taking it
// uses the file up, so a second take with the same token fails. The reader tests pass this fixed
// time as the current one, which makes the age limits exact; the purge test has to set real file
// times instead.
constexpr std::int64_t kNow = 1700000000;

// The rest follows a valid created line, so a case that passes its own created= tests a repeated
// key, not a missing one.
std::string file(std::int64_t created, const std::string& rest = "plate=B-AB 1\n") {
    return "quorvelin-finder-start 1\ncreated=" + std::to_string(created) + "\n" + rest;
}

TEST(FinderHandover, ReaderAcceptsAndRefusesByTheFileAlone) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // Fills the name until the whole file is exactly 65536 bytes: the text around it takes 50
    // bytes, so 65486 times 'x'.
    const std::string big = file(kNow, "name=" + std::string(65536 - file(kNow, "name=\n").size(), 'x') + "\n");
    // Both time limits are inclusive: 60 seconds ahead and 600 seconds back still pass, one second
    // more does not.
    const Case cases[] = {
        {"now + 60", file(kNow + 60), true},
        {"now - 600", file(kNow - 600), true},
        {"now + 61", file(kNow + 61), false},
        {"now - 601", file(kNow - 601), false},
        {"CRLF marker", "quorvelin-finder-start 1\r\ncreated=" + std::to_string(kNow) + "\r\n", true},
        {"marker with a blank", "quorvelin-finder-start 1 \ncreated=" + std::to_string(kNow) + "\n", false},
        {"empty first line", "\nquorvelin-finder-start 1\ncreated=" + std::to_string(kNow) + "\n", false},
        {"empty file", "", false},
        {"no created", "quorvelin-finder-start 1\nplate=X\n", false},
        {"19 digits", file(kNow, "created=0000000000000000001\n"), false},
        {"signed created", file(kNow, "created=+1\n"), false},
        {"blank in created", file(kNow, "created= 1\n"), false},
        {"empty created", file(kNow, "created=\n"), false},
        {"65536 bytes", big, true},
        {"65537 bytes", big + "x", false},
    };
    ASSERT_EQ(big.size(), 65536u);
    testing::TempDir temp;
    for (const Case& c : cases) {
        // Each round writes the same path again, which the reader has emptied in the round before.
        const auto path = temp.write("finder-start-0123456789abcdef.txt", c.text);
        FinderHandover handover;
        EXPECT_EQ(readFinderHandover(path, kNow, handover, kHandoverAgeLimit), c.accepted) << c.what;
        // The file goes on refusal as well as on acceptance.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.what;
    }
}

TEST(FinderHandover, ReaderTakesKeysAsWrittenAndLeavesTheRecordOnRefusal) {
    testing::TempDir temp;
    // Repeated folders stay and an empty one is dropped, while the last plate wins. A value starts
    // after the first '=', so a=b survives; "dir " with a blank is not the key dir, and unknown
    // lines do not refuse the file.
    const auto path = temp.write("h.txt", file(kNow - 5, "dir=/a\ndir=\ndir=/a\nflatdir=/f\ndir =/x\nname=a=b\n"
                                                         "plate=P1\nplate=P2\ncreated=" +
                                                             std::to_string(kNow) + "\nother=1\nnoequals\n"));
    FinderHandover handover;
    ASSERT_TRUE(readFinderHandover(path, kNow, handover, kHandoverAgeLimit));
    EXPECT_EQ(handover.folders, (std::vector<std::string>{"/a", "/a"}));
    EXPECT_EQ(handover.flatFolders, std::vector<std::string>{"/f"});
    EXPECT_EQ(handover.preset.plate, "P2");
    EXPECT_EQ(handover.preset.name, "a=b");

    // The good dir line comes before the bad created, so filling the caller's record while reading
    // would leave three folders here instead of two.
    const auto refused = temp.write("r.txt", file(kNow, "dir=/b\ncreated=x\n"));
    EXPECT_FALSE(readFinderHandover(refused, kNow, handover, kHandoverAgeLimit));
    EXPECT_EQ(handover.folders.size(), 2u);
}

TEST(FinderHandover, LinksAreDeletedFoldersLeftAlone) {
    testing::TempDir temp;
    // The target is a valid hand-over by itself, so only the link can be the reason for the
    // refusal.
    const auto target = temp.write("target.txt", file(kNow));
    const auto link = temp.path() / "finder-start-0123456789abcdef.txt";
    std::filesystem::create_symlink(target, link);
    FinderHandover handover;
    EXPECT_FALSE(readFinderHandover(link, kNow, handover, kHandoverAgeLimit));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::exists(target));

    const auto folder = temp.path() / "finder-start-fedcba9876543210.txt";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(readFinderHandover(folder, kNow, handover, kHandoverAgeLimit));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(FinderHandover, WriterCleansAndTheStartedProcessTakesTheFileOnce) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", temp.path().string());
    FinderHandover out;
    // A line break inside a folder would begin a new line of the file, so that folder is left out
    // whole, as is the empty one. The plate only loses its breaks and becomes "B-X 1".
    out.folders = {"/ok", "/bad\nfolder", ""};
    out.flatFolders = {"/flat"};
    out.preset.plate = "B\r\n-X 1";
    const std::string text = formatFinderHandover(out, 42);
    EXPECT_EQ(text, "quorvelin-finder-start 1\ncreated=42\ndir=/ok\nflatdir=/flat\nplate=B-X 1\nvin=\nname=\n");

    std::string token;
    ASSERT_TRUE(writeFinderHandover(out, token));
    ASSERT_TRUE(isHandoverToken(token));
    const auto path = finderHandoverFolder() / ("finder-start-" + token + ".txt");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A token is 16 lower-case hex digits; these have capitals, 15 digits and 17 digits.
    for (const char* bad : {"0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0"})
        EXPECT_FALSE(takeFinderHandover(bad, out)) << bad;
    FinderHandover in;
    ASSERT_TRUE(takeFinderHandover(token, in));
    EXPECT_EQ(in.folders, std::vector<std::string>{"/ok"});
    EXPECT_EQ(in.preset.plate, "B-X 1");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(takeFinderHandover(token, in));
}

TEST(FinderHandover, PurgeRemovesLinksAndStaleFilesOnly) {
    testing::TempDir temp;
    const auto at = [&](const char* token) { return temp.path() / (std::string("finder-start-") + token + ".txt"); };
    // Sets the file's modification time back, since a file just created would never count as
    // stale.
    const auto age = [](const std::filesystem::path& path, std::int64_t seconds) {
        const auto now = std::chrono::system_clock::now() - std::chrono::seconds(seconds);
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        const struct timeval times[2] = {{s, 0}, {s, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    };
    // 590 seconds leaves ten seconds of slack below the limit of 600 for a slow run.
    std::ofstream(at("aaaaaaaaaaaaaaaa")).put('x');
    age(at("aaaaaaaaaaaaaaaa"), 590);
    std::ofstream(at("bbbbbbbbbbbbbbbb")).put('x');
    age(at("bbbbbbbbbbbbbbbb"), 700);
    // The link is new and its target does not exist, yet it is removed: age does not matter for
    // links.
    std::filesystem::create_symlink("/nonexistent", at("cccccccccccccccc"));
    std::filesystem::create_directory(at("dddddddddddddddd"));
    // Old enough to go, but capitals make no token, so the purge must not touch it. The two
    // removals counted below are the b file and the c link.
    std::ofstream(temp.path() / "finder-start-BBBBBBBBBBBBBBBB.txt").put('x');
    age(temp.path() / "finder-start-BBBBBBBBBBBBBBBB.txt", 700);
    EXPECT_EQ(purgeFinderHandovers(temp.path(), kHandoverAgeLimit), 2u);
    EXPECT_TRUE(std::filesystem::exists(at("aaaaaaaaaaaaaaaa")));
    EXPECT_TRUE(std::filesystem::is_directory(at("dddddddddddddddd")));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "finder-start-BBBBBBBBBBBBBBBB.txt"));
}

TEST(FinderHandover, PresetValuesAreCleanedAndCutOnACharacter) {
    // The literal is split because \x01B would be read as one longer hex escape.
    EXPECT_EQ(cleanPresetValue("  \x01" "B-X\x7f 1\t "), "B-X 1");
    // The two bytes of the "ä" are bytes 200 and 201, so a plain cut at 200 would halve it; the
    // whole character goes and 199 bytes remain.
    const std::string name = std::string(199, 'a') + "\xc3\xa4" + "bbb";
    EXPECT_EQ(cleanPresetValue(name), std::string(199, 'a'));
    EXPECT_EQ(cleanPresetValue(std::string(250, 'n')).size(), 200u);
}

}  // namespace
}  // namespace ddd::app
