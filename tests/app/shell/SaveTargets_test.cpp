/*
 * Checks which folders and save paths a page may name. savePathWithin and folderWithin judge a
 * path against a list handed to them, while acceptedSavePath and acceptedFolder judge it against
 * what the ShellState remembers. That memory is filled by rememberedFolderReply, so a folder has
 * to pass through a reply before a path in it is accepted.
 */
#include "ddd/app/shell/SaveTargets.h"

#include <gtest/gtest.h>

#include "ddd/app/shell/ShellState.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// A page names a save path: only one plain name in a folder it was given is taken.
TEST(SaveTargets, OnlyAPlainNameInAGivenFolder) {
    testing::TempDir temp;
    const std::string chosen = (temp.path() / "chosen").string();
    std::filesystem::create_directories(chosen);
    // The link gives the chosen folder a second spelling, so its row passes only if folders are
    // compared on disk and not just as text.
    std::filesystem::create_directory_symlink(chosen, temp.path() / "link");
    const std::vector<std::string> folders{chosen};
    // A "." step is harmless and accepted, but ".." is refused even where it would lead back, as
    // in chosen/sub/../Bericht.pdf. A path ending in "/" has no file name, and a bare
    // "Bericht.pdf" has no folder to compare.
    const struct {
        std::string path;
        bool accepted;
    } rows[] = {
        {chosen + "/Bericht 03.2024.pdf", true},
        {chosen + "/./Bericht.pdf", true},
        {(temp.path() / "link" / "Bericht.pdf").string(), true},  // the same folder on disk
        {chosen + "/Meier\\Hans.pdf", false},                    // a backslash from a driver's name
        {chosen + "/sub/Bericht.pdf", false},
        {chosen + "/../Bericht.pdf", false},
        {chosen + "/sub/../Bericht.pdf", false},
        {(temp.path() / "other" / "Bericht.pdf").string(), false},
        {"/etc/Bericht.pdf", false},
        {"Bericht.pdf", false},
        {chosen + "/", false},
        {chosen + "/bad\x01name.pdf", false},
        {"", false},
    };
    for (const auto& row : rows) {
        const auto path = savePathWithin(row.path, folders);
        EXPECT_EQ(path.has_value(), row.accepted) << row.path;
        if (path) {
            // An accepted path comes back as it was written: the link is not resolved and the "./"
            // stays in.
            EXPECT_EQ(path->string(), row.path);
        }
    }
    // With no folder given, even a path accepted above is refused.
    EXPECT_FALSE(savePathWithin(chosen + "/Bericht.pdf", {}));
}

// A folder the page names is taken only when it is one it was given, as written or the same
// folder on disk.
TEST(SaveTargets, OnlyAGivenFolder) {
    testing::TempDir temp;
    const std::string chosen = (temp.path() / "chosen").string();
    // The subfolder really exists here, so chosen/sub/.. is the chosen folder on disk and is still
    // refused for its spelling. The plain chosen/sub shows that a given folder does not open the
    // folders below it.
    std::filesystem::create_directories(temp.path() / "chosen" / "sub");
    std::filesystem::create_directory_symlink(chosen, temp.path() / "link");
    const std::vector<std::string> folders{chosen};
    const struct {
        std::string folder;
        bool accepted;
    } rows[] = {
        {chosen, true},
        {chosen + "/", true},
        {chosen + "/.", true},
        {(temp.path() / "link").string(), true},
        {chosen + "/sub", false},
        {chosen + "/sub/..", false},
        {temp.path().string(), false},
        {"chosen", false},
        {"/", false},
        {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(folderWithin(row.folder, folders), row.accepted) << row.folder;
    EXPECT_FALSE(folderWithin(chosen, {}));
}

TEST(SaveTargets, RemembersTheFoldersOfFolderReplies) {
    testing::TempDir temp;
    ShellState shell;
    const std::string folder = (temp.path() / "Tacho Berichte 2024").string();
    // A "null" reply carries no folder: it is passed on unchanged and nothing is remembered, so
    // the save path on the next line is still refused.
    EXPECT_EQ(rememberedFolderReply(shell, "null"), "null");
    EXPECT_FALSE(acceptedSavePath(shell, folder + "/a.pdf"));
    // The reply is a quoted JSON string and is returned with its quotes, while the folder is
    // remembered without them. The folder is never created in this test, so remembering and
    // accepting it do not depend on its being on disk.
    EXPECT_EQ(rememberedFolderReply(shell, "\"" + folder + "\""), "\"" + folder + "\"");
    EXPECT_TRUE(acceptedSavePath(shell, folder + "/a.pdf"));
    EXPECT_TRUE(acceptedFolder(shell, folder));
    EXPECT_FALSE(acceptedFolder(shell, (temp.path() / "other").string()));
}

}  // namespace
}  // namespace ddd::app
