/*
 * Checks where the settings file lives and how it is read and written, with real files under a
 * temporary root. Asking for the folder is not a plain lookup: it may first move entries from the
 * legacy folder to the current one. An update takes the lock file, reads the record, lets the
 * caller change it and writes it back if the caller returns true. The tests therefore prepare the
 * folders first, then call the store, and at the end look at both the record and the disk.
 */
#include "ddd/app/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/platform/FileLock.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using ddd::testing::ScopedEnv;
using ddd::testing::TempDir;

// Every test gets a root of its own, so the folder choice is made afresh.
class SettingsStore : public ::testing::Test {
  protected:
    // Must stay in front of appData, whose initialiser uses its path. Members are destroyed in
    // reverse order, so the variable stops pointing at the folder before the folder goes.
    TempDir temp;
    ScopedEnv appData{"APPDATA", temp.path().string()};
    fs::path current() const { return temp.path() / "QUORVELIN DDD"; }
    fs::path legacy() const { return temp.path() / "Marvotine"; }

    // Creates missing parent folders, so a test that needs a folder to be absent must not write
    // below it. Binary mode keeps line ends as given.
    static void writeFile(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Lists one level only, as a set, because the order of a directory listing is not defined.
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }
};

TEST_F(SettingsStore, NoFolderYet) {
    EXPECT_EQ(settingsFolder(), temp.path().string() + "/QUORVELIN DDD");
    EXPECT_EQ(settingsFilePath(), settingsFolder() + "/settings.txt");
    // Asking for the paths must not create the folder; it appears with the first write.
    EXPECT_FALSE(fs::exists(current()));
    EXPECT_EQ(loadSettings(), AppSettings{});
    EXPECT_TRUE(isMissingFolder(settingsFolder()));

    AppSettings out;
    // A value that the store cannot produce here, so the check below shows that the record was
    // really filled in.
    out.uiLang = "xx";
    // A change that returns false asks for no write. That counts as success, and the disk stays
    // untouched.
    EXPECT_TRUE(updateSettings(
        [](AppSettings& s) {
            s.uiLang = "fr";
            return false;
        },
        &out));
    EXPECT_EQ(out.uiLang, "fr");  // the record as the change left it
    EXPECT_FALSE(fs::exists(current()));

    EXPECT_TRUE(updateSettings([](AppSettings& s) {
        s.uiLang = "fr";
        return true;
    }));
    EXPECT_EQ(loadSettings().uiLang, "fr");
    EXPECT_FALSE(isMissingFolder(settingsFolder()));
    // Nothing but the file and its lock file is left behind.
    EXPECT_EQ(names(current()), (std::set<std::string>{"settings.txt", "settings.txt.lock"}));
}

TEST_F(SettingsStore, SaveReplacesTheWholeFile) {
    AppSettings s;
    s.cardRoots = {"/cards"};
    ASSERT_TRUE(saveSettings(s));
    EXPECT_EQ(loadSettings(), s);
    // Emptying the list shows that the old line does not survive: a save replaces the file and
    // does not merge into it.
    s.cardRoots.clear();
    ASSERT_TRUE(saveSettings(s));
    EXPECT_EQ(loadSettings(), s);
    std::ifstream in(settingsFilePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, settingsText(s));
}

TEST_F(SettingsStore, RootFallsBackToXdgThenHome) {
    // Hides the value set by the fixture. An empty APPDATA counts as none, and the next variable
    // is tried.
    ScopedEnv emptyAppData("APPDATA", "");
    {
        // The inner block ends this value before the next step, which needs XDG_CONFIG_HOME to be
        // absent so that HOME is used, with .config added.
        ScopedEnv xdg("XDG_CONFIG_HOME", (temp.path() / "xdg").string());
        EXPECT_EQ(settingsFolder(), (temp.path() / "xdg").string() + "/QUORVELIN DDD");
    }
    ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", (temp.path() / "home").string());
    EXPECT_EQ(settingsFolder(), (temp.path() / "home").string() + "/.config/QUORVELIN DDD");
}

TEST_F(SettingsStore, LegacyFolderMovesWhole) {
    writeFile(legacy() / "settings.txt", "uiLang=pl\n");
    writeFile(legacy() / "report_cache" / "x.json", "{}");
    writeFile(legacy() / "other.txt", "o");
    // This call does the move. There is no current folder yet, so the legacy folder goes over with
    // everything in it, including names the store does not use itself.
    EXPECT_EQ(settingsFolder(), current().string());
    EXPECT_FALSE(fs::exists(legacy()));
    EXPECT_EQ(names(current()),
              (std::set<std::string>{"settings.txt", "report_cache", "other.txt"}));
    EXPECT_EQ(loadSettings().uiLang, "pl");
}

TEST_F(SettingsStore, BothFoldersKeepTheCurrentSettings) {
    writeFile(legacy() / "settings.txt", "uiLang=pl\n");
    writeFile(legacy() / "file_archive" / "corpus.bin", "a");
    writeFile(legacy() / "report_cache" / "old.json", "{}");
    writeFile(current() / "settings.txt", "uiLang=fr\n");
    writeFile(current() / "report_cache" / "new.json", "{}");
    EXPECT_EQ(settingsFolder(), current().string());
    EXPECT_EQ(loadSettings().uiLang, "fr");
    // Entries are moved one by one, and only where the current folder has none of that name.
    // file_archive goes over; settings.txt and report_cache stay behind and are not merged, so
    // old.json does not appear beside new.json.
    EXPECT_EQ(names(legacy()), (std::set<std::string>{"settings.txt", "report_cache"}));
    EXPECT_EQ(names(current()),
              (std::set<std::string>{"settings.txt", "report_cache", "file_archive"}));
}

TEST_F(SettingsStore, EmptyLegacyFolderIsRemoved) {
    fs::create_directories(legacy());
    // With settings in the current folder nothing is left to take over, and an empty legacy folder
    // is deleted.
    writeFile(current() / "settings.txt", "");
    EXPECT_EQ(settingsFolder(), current().string());
    EXPECT_FALSE(fs::exists(legacy()));
}

TEST_F(SettingsStore, LegacyWithoutSettingsEntriesStays) {
    // A folder without any entry known to the store is not treated as old settings: it is neither
    // moved nor deleted, and no current folder is made.
    writeFile(legacy() / "notes.txt", "n");
    EXPECT_EQ(settingsFolder(), current().string());
    EXPECT_TRUE(fs::exists(legacy() / "notes.txt"));
    EXPECT_FALSE(fs::exists(current()));
}

TEST_F(SettingsStore, LegacyStaysInUseUntilTheCurrentFolderHasSettings) {
    // The current path is taken by a file: nothing can move, the legacy folder is used.
    writeFile(legacy() / "settings.txt", "uiLang=pl\n");
    writeFile(current(), "not a folder");
    EXPECT_EQ(settingsFolder(), legacy().string());
    EXPECT_EQ(loadSettings().uiLang, "pl");
    fs::remove(legacy() / "settings.txt");
    fs::remove(current());
    writeFile(current() / "settings.txt", "uiLang=fr\n");
    // The root is the same as before, so the earlier answer must not be kept for good: once the
    // current folder has settings, it takes over from the legacy one.
    EXPECT_EQ(settingsFolder(), current().string());
}

TEST_F(SettingsStore, UnreadableSettingsAreNeverOverwritten) {
    writeFile(current() / "settings.txt", "");
    // Larger than anything the reader accepts: it exists but cannot be read.
    fs::resize_file(current() / "settings.txt", 200u << 20);
    AppSettings out;
    out.uiLang = "xx";
    // An unreadable file must not pass for a missing one. Otherwise the change would be applied to
    // default values and written over the user's record. The update fails instead, and the output
    // record is reset to the defaults.
    EXPECT_FALSE(updateSettings(
        [](AppSettings& s) {
            s.uiLang = "fr";
            return true;
        },
        &out));
    EXPECT_EQ(out, AppSettings{});
    EXPECT_EQ(fs::file_size(current() / "settings.txt"), 200u << 20);
    EXPECT_EQ(loadSettings(), AppSettings{});
}

TEST_F(SettingsStore, FailedWriteIsReported) {
    writeFile(current() / "settings.txt", "uiLang=pl\n");
    // A folder takes the place of the lock file, so the lock cannot be opened and both ways of
    // writing must report failure. Reading still works and shows the old value.
    fs::create_directories(current() / "settings.txt.lock");  // the lock cannot be taken
    EXPECT_FALSE(updateSettings([](AppSettings& s) {
        s.uiLang = "fr";
        return true;
    }));
    EXPECT_FALSE(saveSettings(AppSettings{}));
    EXPECT_EQ(loadSettings().uiLang, "pl");
}

TEST_F(SettingsStore, EmptyChangeThrows) {
    // The empty braces make a function object without a target; it is refused with this exception
    // before it could be called.
    EXPECT_THROW(updateSettings({}), std::invalid_argument);
}

TEST_F(SettingsStore, ConcurrentUpdatesLoseNothing) {
    constexpr int kRounds = 40;
    // Each thread raises a field of its own, 40 times. Every write stores the whole record, so if
    // the read happened outside the lock, one thread could put back an old count of the other and
    // a total would end below 40.
    auto bump = [](std::int32_t AppSettings::*field) {
        for (int i = 0; i < kRounds; ++i) {
            updateSettings([field](AppSettings& s) {
                ++(s.*field);
                return true;
            });
        }
    };
    std::thread a(bump, &AppSettings::tosVersion);
    std::thread b(bump, &AppSettings::updateSeenCount);
    a.join();
    b.join();
    const AppSettings s = loadSettings();
    EXPECT_EQ(s.tosVersion, kRounds);
    EXPECT_EQ(s.updateSeenCount, kRounds);
}

TEST_F(SettingsStore, UpdateWaitsForAnotherProcessLock) {
    // Saving first creates the folder in which the lock file is then opened.
    ASSERT_TRUE(saveSettings(AppSettings{}));
    platform::FileLock other;
    std::error_code ec;
    // Taken before the thread starts, so the writer is sure to find it held.
    ASSERT_TRUE(other.acquire(settingsFilePath() + ".lock", ec));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        updateSettings([](AppSettings& s) {
            s.uiLang = "fr";
            return true;
        });
        done = true;
    });
    // Gives the writer time to reach the lock. A slow start cannot make the next check fail,
    // because the flag is false then too.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done);
    // Must come before the join: the writer waits for this lock, and the join waits for the
    // writer.
    other.release();
    writer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(loadSettings().uiLang, "fr");
}

}  // namespace
}  // namespace ddd::app
