// What a finder started for the open vehicle file is handed.
#include <gtest/gtest.h>

#include "ddd/app/FinderLaunch.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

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

}  // namespace
}  // namespace ddd::app
