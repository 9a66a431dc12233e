// A card download cut short, met by every scan: the download search, the directory, the corpus
// scans, the first-run folder search and the driver analysis agree on what it is. One whose
// records before the cut name the driver is that driver's (and named as cut); one cut before
// anything names a card (also inside its first record) is named among the unreadable files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/search/Directory.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/app/search/SetupScan.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/walk/CorpusScan.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

Bytes annaAdler() {
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = "DF00000000011000";
    spec.identification.firstNames = "Anna";
    spec.identification.surname = "Adler";
    return testing::driverCardDownload(spec);
}

struct Truncated : ::testing::Test {
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    fs::path data = temp.path() / "data";

    // In walk order: the driver's cut download (its last record cut), the whole one, and a
    // download cut 10 bytes in, inside its first record.
    void SetUp() override {
        archive::setFileArchiveFolder({});
        const Bytes whole = annaAdler();
        temp.write("data/a-cut.ddd", testing::text(Bytes(whole.begin(), whole.end() - 10)));
        temp.write("data/b-whole.ddd", testing::text(whole));
        temp.write("data/c-tiny.ddd", testing::text(Bytes(whole.begin(), whole.begin() + 10)));
    }
    void TearDown() override { archive::setFileArchiveFolder({}); }

    ScanRoots roots() const {
        ScanRoots r;
        r.cardFolderCount = 1;
        r.roots.push_back(ScanRoot{data, ScanRootKind::card});
        return r;
    }
};

TEST_F(Truncated, EveryScanTakesACutDownloadTheSameWay) {
    for (const bool withArchive : {false, true}) {
        archive::FileArchive store(temp.path() / (withArchive ? "archive" : "unused"));
        store.registerStandardPoolUses();
        archive::FileArchive* archive = withArchive ? &store : nullptr;
        const std::string label = withArchive ? "through the archive" : "without it";

        const CorpusIndex index = scanCorpusIndex(data, archive, true);
        ASSERT_EQ(index.drivers.size(), 1u) << label;
        EXPECT_EQ(index.drivers.begin()->second.size(), 2u) << label;
        ASSERT_EQ(index.unreadableFiles.size(), 1u) << label;
        EXPECT_EQ(index.unreadableFiles[0].filename(), "c-tiny.ddd") << label;

        // The row is named by the whole download although the cut one comes first.
        const std::string search = writeDriverSearchJson(roots(), archive, {});
        EXPECT_NE(search.find("{\"name\":\"Anna Adler\",\"card\":\"DF00000000011000\",\"files\":2,"),
                  std::string::npos)
            << label << ": " << search;

        DirectoryOptions options;
        options.roots = roots();
        options.archive = &store;
        const std::string directory = directoryJson({}, options);
        EXPECT_NE(directory.find("{\"name\":\"Anna Adler\",\"card\":\"DF00000000011000\""), std::string::npos)
            << directory;
        EXPECT_NE(directory.find("\"files\":2,\"incomplete\":1"), std::string::npos) << directory;
    }

    // The corpus scan of the export of all drivers: the cut download joins its driver, the one
    // that names nobody is listed as cut.
    const CorpusFacts facts = scanCorpusFacts(data, true, walk::Rules::none, ScanVehicles::no, 10);
    ASSERT_EQ(facts.drivers.size(), 1u);
    EXPECT_EQ(facts.drivers.begin()->second.size(), 2u);
    ASSERT_EQ(facts.skippedFiles.size(), 1u);
    EXPECT_EQ(facts.skippedFiles[0].path.filename(), "c-tiny.ddd");
    EXPECT_EQ(facts.skippedFiles[0].reason, SkipReason::cut);

    // The first-run search counts the driver's cut download as a driver card, the other not.
    EXPECT_EQ(probeDownloadKind(data / "a-cut.ddd", true), 0);
    EXPECT_EQ(probeDownloadKind(data / "c-tiny.ddd", true), 2);

    // The analysis, in both search modes: the cut download named as cut, the tiny one among
    // the unreadable files.
    AppSettings settings;
    settings.scanWholeDisk = false;
    settings.cardRoots = {data.string()};
    ASSERT_TRUE(saveSettings(settings));
    for (const bool configured : {false, true}) {
        const auto json = testing::parseJson(gatherDriverFiles((data / "b-whole.ddd").string(), configured, nullptr, {}));
        ASSERT_TRUE(json && (*json)["ok"].boolean) << configured;
        const testing::JsonValue& files = (*json)["sourceFiles"];
        std::vector<std::string> states;
        for (std::size_t i = 0; i < files.size(); ++i) {
            states.push_back(files[i]["name"].text + " " + files[i]["state"].text);
        }
        std::sort(states.begin(), states.end());
        EXPECT_EQ(states, (std::vector<std::string>{"a-cut.ddd cut", "b-whole.ddd used"})) << configured;
        const testing::JsonValue& unreadable = (*json)["unreadableFiles"];
        ASSERT_EQ(unreadable.size(), 1u) << configured;
        EXPECT_EQ(unreadable[0].text, "c-tiny.ddd") << configured;
    }
}

}  // namespace
}  // namespace ddd::app
