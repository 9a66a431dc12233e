// What a finder started for the open vehicle file or for a page request is handed.
#include <gtest/gtest.h>

#include "ddd/app/finder/FinderLaunch.h"

#include <filesystem>

#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"
#include "ddd/walk/MountInfo.h"

namespace ddd::app {
namespace {

// The whole-computer search of the finder covers every local file system of the mount table,
// each a folder of its own (the walk and the watch of "/" stop at mount points): a separate
// home, a home subvolume on the same disk, a stick under /media. Network shares, optical media,
// pseudo file systems and mount points in the skipped system folders stay out.
TEST(FinderLaunch, TheWholeComputerIsEveryMountedDrive) {
    const char* mounts =
        "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "22 21 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
        "23 21 0:40 /@data /srv/data rw - btrfs /dev/sdc1 rw\n"
        "24 21 0:40 /@home /srv/homes rw - btrfs /dev/sdc1 rw\n"
        "25 21 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
        "26 21 8:4 / /var/lib/docker rw - ext4 /dev/sda4 rw\n"
        "27 21 0:22 / /run rw - tmpfs tmpfs rw\n"
        "28 21 0:23 / /proc rw - proc proc rw\n"
        "29 21 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
        "30 21 11:0 / /media/anna/CD\\040ROM ro - iso9660 /dev/sr0 ro\n"
        "31 21 8:17 / /media/anna/STICK rw - vfat /dev/sdb1 rw\n";
    ScanRoots roots;
    roots.wholeDisk = true;
    roots.roots = {{"/srv/cards", ScanRootKind::card}};
    roots.drives = drivesOfMounts(ddd::walk::parseMountInfo(mounts));
    EXPECT_EQ(finderFoldersOf(roots),
              (std::vector<std::string>{"/", "/home", "/media/anna/STICK", "/srv/data", "/srv/homes"}));
}

TEST(FinderLaunch, VehicleFileNamesItsVehicleAndItsFolder) {
    testing::TempDir temp;
    const auto file = temp.write("vu/unit.ddd", testing::text(testing::vuFile("WDB12345678901234", "B AB 123", 13, {},
                                                                                1704200000)));
    const FinderHandover named = presetFromVehicleFile(file.string(), {"/saved"});
    EXPECT_EQ(named.preset.plate, "B AB 123");
    EXPECT_EQ(named.preset.vin, "WDB12345678901234");
    EXPECT_EQ(named.preset.name, "");
    EXPECT_EQ(named.folders, std::vector<std::string>{"/saved"});
    EXPECT_EQ(named.flatFolders, std::vector<std::string>{(temp.path() / "vu").string()});

    // A file that cannot be read names no vehicle: only its own folder is searched.
    const FinderHandover unnamed = presetFromVehicleFile((temp.path() / "vu/missing.ddd").string(), {"/saved"});
    EXPECT_TRUE(isEmptyPreset(unnamed.preset));
    EXPECT_TRUE(unnamed.folders.empty());
    EXPECT_EQ(unnamed.flatFolders, std::vector<std::string>{(temp.path() / "vu").string()});
    EXPECT_TRUE(isEmptyPreset(readVehicleIdentity("")));
}

TEST(FinderLaunch, PresetFromRequestTable) {
    struct Case {
        const char* request;
        bool ok;
        const char* plate;
        const char* name;
    };
    const Case cases[] = {
        {R"({"plate":"B AB 1"})", true, "B AB 1", ""},
        {R"( [{"name":"  Anna\u0001 "}, 5])", true, "", "Anna"},
        {R"(["{\"plate\":\"K 1\",\"plate\":\"K 2\"}  "])", true, "K 2", ""},
        {R"(["{\"plate\":\"K 1\"} x"])", false, "", ""},
        {R"({"plate":"B","n":[1]})", false, "", ""},
        {R"({"plate":"  ","vin":"\u0007"})", false, "", ""},
        {R"({"plate":"B",})", false, "", ""},
        {R"({"plate":"B")", false, "", ""},
        {R"([])", false, "", ""},
        {R"( )", false, "", ""},
        {R"("plate")", false, "", ""},
    };
    for (const Case& c : cases) {
        FinderPreset preset{"old", "", ""};
        EXPECT_EQ(presetFromRequest(c.request, preset), c.ok) << c.request;
        EXPECT_EQ(preset.plate, c.ok ? c.plate : "old") << c.request;
        EXPECT_EQ(preset.name, c.name) << c.request;
    }
    FinderPreset preset;
    ASSERT_TRUE(presetFromRequest("{\"name\":\"" + std::string(300, 'a') + "\"}", preset));
    EXPECT_EQ(preset.name.size(), 200u);
}

// A host that records the finder start instead of starting a process.
class RecordingHost : public LinuxShellHost {
  public:
    bool launchFinderWithToken(const std::string& token) override {
        tokens.push_back(token);
        return started;
    }
    std::vector<std::string> tokens;
    bool started = true;
};

TEST(FinderLaunch, OpenFinderForHandsOverThePresetAndTheDirectoryFolders) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", temp.path().string());
    std::filesystem::create_directories(settingsFolder());
    ShellState shell;
    shell.finderFolders = {"/data/a", "/data/b"};
    RecordingHost host;
    EXPECT_EQ(openFinderForReply(shell, host, R"(["{\"name\":\"Anna\"}"])"), "true");
    ASSERT_EQ(host.tokens.size(), 1u);
    FinderHandover handover;
    ASSERT_TRUE(takeFinderHandover(host.tokens[0], handover));
    EXPECT_EQ(handover.preset.name, "Anna");
    EXPECT_EQ(handover.folders, shell.finderFolders);
    EXPECT_TRUE(handover.flatFolders.empty());

    // No preset: no start. A start that fails answers false and leaves no hand-over file.
    EXPECT_EQ(openFinderForReply(shell, host, R"([{"plate":""}])"), "false");
    EXPECT_EQ(host.tokens.size(), 1u);
    host.started = false;
    EXPECT_EQ(openFinderForReply(shell, host, R"([{"plate":"B 1"}])"), "false");
    ASSERT_EQ(host.tokens.size(), 2u);
    EXPECT_FALSE(takeFinderHandover(host.tokens[1], handover));
}

}  // namespace
}  // namespace ddd::app
