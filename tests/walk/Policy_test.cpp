/*
 * Tests the rules that decide which folders a walk leaves out: system folders, caches and other
 * users' profiles on a broad root, and the Trash under any rules. Paths are judged by their text,
 * so none of the folders named here has to exist. The broad-root override and the environment
 * variables are shared by the process, so scope objects set them and undo them.
 */
#include "ddd/walk/Policy.h"

#include <gtest/gtest.h>

#include "ddd/walk/Testing.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace ddd::walk;
namespace hooks = ddd::walk::testing;

TEST(FolderPolicy, SkippedPathsBelowTheRootAndAnywhere) {
    struct Case {
        const char* path;
        bool skipped;
    };
    // A path is skipped when any folder on it is, hence "/tmp/a.ddd". Near misses mark the edges:
    // "/var/lib" but not "/var/spool", "/Python311" but not "/Pytho", and ".Trash-" with digits
    // but not with a letter. "rel/Windows" stays because a relative path has no root to lie
    // directly below, while node_modules is skipped anywhere.
    const Case cases[] = {
        {"/proc", true},
        {"/sys/kernel", true},
        {"/usr/share", true},
        {"/lib64", true},
        {"/libx32", true},
        {"/tmp/a.ddd", true},
        {"/var/lib/x", true},
        {"/var/spool", false},
        {"/boot/efi", true},
        {"/snap/x", true},
        {"/etc", true},
        {"/srv/data", false},
        {"/data/proc", false},  // the root's list applies only directly below the root
        {"/Windows", true},
        {"/Python311", true},
        {"/Pytho", false},
        {"/home/anna/.cache", true},
        {"/home/anna/Documents", false},
        {"/home/anna/AppData/Roaming/y", true},
        {"/home/anna/AppData/Local/VirtualStore", false},
        {"/home/anna/AppData/Local/Temp", true},
        {"/ProgramData/Microsoft", true},
        {"/ProgramData/Vendor", false},
        {"/srv/x/node_modules", true},
        {"/srv/.git/x", true},
        {"/media/stick/.Trash-1000", true},
        {"/media/stick/.Trash-x", false},
        {"rel/node_modules", true},
        {"rel/Windows", false},
        {"rel/node_modules/", true},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isPolicySkipped(c.path), c.skipped);
    }
}

TEST(FolderPolicy, UsersFolderWithAndWithoutTheOwnProfile) {
    // The last argument names the own profile. When it is empty, no user's folder is left out;
    // with "anna", her folder (in any case) and Public stay while Default is skipped.
    EXPECT_FALSE(classifyFolder(FolderState::users, "Default", "").skip);
    EXPECT_EQ(classifyFolder(FolderState::users, "Default", "").state, FolderState::profile);
    EXPECT_FALSE(classifyFolder(FolderState::users, "ANNA", "anna").skip);
    EXPECT_FALSE(classifyFolder(FolderState::users, "Public", "anna").skip);
    EXPECT_TRUE(classifyFolder(FolderState::users, "Default", "anna").skip);
    // The state is handed down the tree: "home" below the drive root yields the state in which its
    // children are judged as user folders.
    EXPECT_EQ(classifyFolder(FolderState::driveRoot, "home", "").state, FolderState::users);
    for (FolderState state :
         {FolderState::ordinary, FolderState::profile, FolderState::driveRoot}) {
        EXPECT_TRUE(classifyFolder(state, "$Recycle.Bin", "").skip);
        EXPECT_TRUE(classifyFolder(state, ".Trash-0", "").skip);
    }
}

TEST(FolderPolicy, BroadRootsAndTheTestingOverride) {
    EXPECT_TRUE(isBroadRoot("/"));
    EXPECT_TRUE(isBroadRoot("//"));
    EXPECT_FALSE(isBroadRoot("/home"));
    EXPECT_FALSE(isBroadRoot(""));
    EXPECT_EQ(broadRootKind("/"), Rules::broad);
    EXPECT_EQ(broadRootKind("/srv"), Rules::none);
    {
        // Makes /srv/fake act as "/" until the end of the block, so its Windows folder counts as
        // directly below the root. The trailing slash given here does not matter for the
        // comparison.
        hooks::ScopedBroadRootOverride override("/srv/fake/");
        EXPECT_TRUE(isBroadRoot("/srv/fake"));
        EXPECT_TRUE(isPolicySkipped("/srv/fake/Windows/x"));
        EXPECT_FALSE(isPolicySkipped("/srv/fake/data"));
    }
    EXPECT_FALSE(isBroadRoot("/srv/fake"));
}

// The Trash's places by name and by the own data home, whatever the rules: only a folder named
// "Trash" somewhere else is an ordinary folder.
TEST(FolderPolicy, TrashPlaces) {
    // Both variables are pinned so that the result does not depend on the account running the
    // test.
    ddd::testing::ScopedEnv home("HOME", "/home/anna");
    ddd::testing::ScopedEnv data("XDG_DATA_HOME", "/srv/xdg/");
    const TrashPlaces trash = trashPlacesByName();
    // The slash at the end of XDG_DATA_HOME is not doubled in the key.
    EXPECT_EQ(trash.homeKey, "/srv/xdg/Trash");
    struct Case {
        const char* path;
        bool inTrash;
    };
    // Names are compared whole, so Trashcan and Trash2 do not match. A plain "Trash" needs
    // ".local/share" or the own data home directly above it, whereas ".Trash" and ".Trash-" with a
    // number count in any place, even in a relative path.
    const Case cases[] = {
        {"/srv/xdg/Trash", true},
        {"/srv/xdg/Trash/files/a.ddd", true},
        {"/srv/xdg//./Trash/files", true},
        {"/srv/xdg/Trashcan", false},
        {"/home/anna/.local/share/Trash/files", true},  // the default place, and another user's
        {"/home/bob/.local/share/Trash", true},
        {"/home/anna/.local/share/Trash2", false},
        {"/media/stick/.Trash-1000/files/a.ddd", true},
        {"/media/stick/.Trash/1000/files", true},
        {"/media/stick/.Trash-x/a.ddd", false},
        {"/home/anna/Trash/a.ddd", false},  // a folder of the user's own that is called so
        {"/home/anna/share/Trash", false},
        {"Trash/a.ddd", false},
        {".Trash-0/a.ddd", true},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(liesInTrash(trash, c.path), c.inTrash) << c.path;
    // Takes the parent folder and the name apart; the parent may end in a slash, but the name must
    // match in case.
    EXPECT_TRUE(isTrashFolder(trash, "/srv/xdg", "Trash"));
    EXPECT_TRUE(isTrashFolder(trash, "/srv/xdg/", "Trash"));
    EXPECT_TRUE(isTrashFolder(trash, "/any/.local/share", "Trash"));
    EXPECT_TRUE(isTrashFolder(trash, "/any", ".Trash"));
    EXPECT_TRUE(isTrashFolder(trash, "/any", ".Trash-1000"));
    EXPECT_FALSE(isTrashFolder(trash, "/any", "Trash"));
    EXPECT_FALSE(isTrashFolder(trash, "/srv/xdg", "trash"));
    {
        // With a relative XDG_DATA_HOME the key is built from HOME instead. The variable gets its
        // former value back at the end of the block.
        ddd::testing::ScopedEnv relative("XDG_DATA_HOME", "xdg");  // not absolute: the default
        EXPECT_EQ(trashPlacesByName().homeKey, "/home/anna/.local/share/Trash");
    }
}

}  // namespace
