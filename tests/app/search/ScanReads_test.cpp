// Each scan reads each file it looks at once and asks every question of those bytes: the
// download search and the open of a driver over its folders (the corpus index, without and with
// the archive), the directory and the first-run search, over every kind of file they meet.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "ddd/app/search/Directory.h"
#include "ddd/app/search/SetupScan.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/platform/ReadHook.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Settled.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

Bytes cardOf(const std::string& number, const std::string& surname) {
    testing::DriverCardSpec spec;
    spec.identification.cardNumber = number;
    spec.identification.surname = surname;
    return testing::driverCardDownload(spec);
}

Bytes joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The reads of each file of the folder, by name, while the object lives (the archive's own
// files are read beside them).
class ReadCounter {
  public:
    explicit ReadCounter(const fs::path& folder)
        : hook_([this, folder](const fs::path& path) {
              if (path.parent_path() != folder) return;
              const std::lock_guard lock(mutex_);
              ++reads_[path.filename().string()];
          }) {}
    std::map<std::string, int> taken() {
        const std::lock_guard lock(mutex_);
        return std::exchange(reads_, {});
    }

  private:
    std::mutex mutex_;
    std::map<std::string, int> reads_;
    platform::testing::ScopedReadHook hook_;
};

TEST(ScanReads, EachScanReadsEachFileOnce) {
    const Bytes whole = cardOf("DF00000000011000", "Adler");
    const Bytes other = cardOf("DF00000000022000", "Berg");
    const struct {
        const char* name;
        Bytes bytes;
    } kinds[] = {
        {"whole.ddd", whole},
        {"cut.ddd", Bytes(whole.begin(), whole.end() - 10)},
        {"padded.ddd", joined(whole, Bytes(64, 0x00))},
        {"trailing.ddd", joined(whole, Bytes{'n', 'o', ' ', 'r', 'e', 'c', 'o', 'r', 'd'})},
        {"two.ddd", joined(whole, other)},
        {"unit.ddd", testing::vuFile("WDB12345678901234", "B AB 123", 13, {}, 1704300000)},
        {"text.ddd", Bytes{'n', 'o', ' ', 'd', 'o', 'w', 'n', 'l', 'o', 'a', 'd'}},
    };
    testing::TempDir temp;
    const fs::path data = temp.path() / "data";
    std::map<std::string, int> once;
    for (const auto& kind : kinds) {
        temp.write("data/" + std::string(kind.name), testing::text(kind.bytes));
        once[kind.name] = 1;
    }
    ASSERT_TRUE(testing::waitUntilSettled(data));
    ReadCounter reads(data);

    EXPECT_EQ(scanCorpusIndex(data, nullptr, true).filesRead, std::size(kinds));
    EXPECT_EQ(reads.taken(), once) << "the corpus index without the archive";

    archive::FileArchive store(temp.path() / "archive");
    store.registerStandardPoolUses();
    EXPECT_EQ(scanCorpusIndex(data, &store, true).filesRead, std::size(kinds));
    EXPECT_EQ(reads.taken(), once) << "the corpus index, a first run through the archive";
    EXPECT_EQ(scanCorpusIndex(data, &store, true).cacheHits, std::size(kinds));
    EXPECT_EQ(reads.taken(), (std::map<std::string, int>{})) << "a second run reads nothing";

    DirectoryOptions options;
    ScanRoots roots;
    roots.roots.push_back(ScanRoot{data, ScanRootKind::card});
    options.roots = roots;
    options.archive = &store;
    directoryJson({}, options);
    EXPECT_EQ(reads.taken(), once) << "the directory";

    for (const auto& kind : kinds) {
        probeDownloadKind(data / kind.name, true);
        EXPECT_EQ(reads.taken(), (std::map<std::string, int>{{kind.name, 1}})) << "the first-run search";
    }
}

}  // namespace
}  // namespace ddd::app
