#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/files/Sort.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::testing {

inline std::string bytesText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string driverFile(const std::string& surname, const std::string& cardNumber = "DF00000123456789") {
    DriverCardSpec spec;
    spec.identification.surname = surname;
    spec.identification.cardNumber = cardNumber;
    return bytesText(driverCardDownload(spec));
}

inline std::string vehicleFile(const std::string& plate, const std::string& vin, std::uint32_t time) {
    VuSpec spec;
    spec.plate = plate;
    spec.vin = vin;
    spec.currentTime = time;
    spec.lastDownloadTime = time;
    return bytesText(writeVuGen1(spec));
}

// A temp tree with its own settings folder (and so its own file archive).
class SortTree : public ::testing::Test {
  protected:
    TempDir temp;
    ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override { archive::setFileArchiveFolder({}); }

    std::filesystem::path src() const { return temp.path() / "src"; }
    std::filesystem::path dst() const { return temp.path() / "dst"; }

    // Every file below the folder: relative path to content.
    static std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder);
    // The contents held under a download's name anywhere in the temp tree.
    std::multiset<std::string> downloadContents() const;
};

// A temp tree with its own trash folder.
class TrashTree : public SortTree {
  protected:
    ScopedEnv data{"XDG_DATA_HOME", (temp.path() / "data").string()};
    std::filesystem::path trash() const { return temp.path() / "data" / "Trash"; }
    // Sorts a source holding two downloads twice each into dst; the id of the duplicates.
    std::string sortWithDuplicates();
};

}  // namespace ddd::testing
