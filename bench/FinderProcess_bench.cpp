// Speed of the dashboard's directory and download search over 10,000 downloads (the first run
// into an empty archive, and the second run, every fact archived, which reads no file), and of a finder signature check answered from the
// archive's "verify" section.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ddd/app/Directory.h"
#include "ddd/app/DriverSearch.h"
#include "ddd/app/FinderVerify.h"
#include "ddd/archive/FileArchive.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDownloads = 10000;

// 10,000 small downloads in 100 folders: 5,000 drivers' cards and 1,000 vehicles' units.
class Downloads {
  public:
    Downloads() : archive(temp.path() / "archive") {
        archive.registerStandardPoolUses();
        for (int i = 0; i < kDownloads; ++i) {
            std::string bytes;
            if (i % 2 == 0) {
                ddd::testing::DriverCardSpec spec;
                spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + (i / 2) * 100);
                spec.identification.surname = "Fahrer" + std::to_string(i / 2);
                spec.days = ddd::testing::sampleDays(ddd::testing::kDay2024, 2);
                spec.activityArea = 2000;
                bytes = ddd::testing::text(ddd::testing::driverCardDownload(spec));
            } else {
                const int vehicle = (i / 2) % 1000;
                bytes = ddd::testing::text(ddd::testing::vuFile(
                    "WDB" + std::to_string(10000000000000 + vehicle), "B AB " + std::to_string(vehicle), 13, {},
                    1704200000 + static_cast<std::uint32_t>(i)));
            }
            temp.write("d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".ddd", bytes);
        }
        roots.cardFolderCount = 1;
        roots.roots.push_back(ddd::app::ScanRoot{temp.path(), ddd::app::ScanRootKind::card});
    }

    ddd::testing::TempDir temp;
    ddd::archive::FileArchive archive;
    ddd::app::ScanRoots roots;
};

// Resident memory of this process in MB.
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

Downloads& downloads() {
    static Downloads made;
    return made;
}

void BM_DirectoryUnchanged10000(benchmark::State& state) {
    Downloads& d = downloads();
    ddd::app::DirectoryOptions options;
    options.roots = d.roots;
    options.archive = &d.archive;
    options.threads = 8;
    benchmark::DoNotOptimize(ddd::app::directoryJson({}, options));
    for (auto _ : state) {
        const std::string reply = ddd::app::directoryJson({}, options);
        if (reply.find("\"filesRead\":0,") == std::string::npos) state.SkipWithError("files were read again");
    }
}
BENCHMARK(BM_DirectoryUnchanged10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first run: every file is read (the files are in the page cache after the set-up) into an
// empty archive. The counter is the resident memory the run added.
void BM_DirectoryFirstRun10000(benchmark::State& state) {
    Downloads& d = downloads();
    double grownMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ddd::testing::TempDir store;
        ddd::archive::FileArchive archive(store.path() / "archive");
        archive.registerStandardPoolUses();
        ddd::app::DirectoryOptions options;
        options.roots = d.roots;
        options.archive = &archive;
        options.threads = 8;
        const double before = residentMb();
        state.ResumeTiming();
        const std::string reply = ddd::app::directoryJson({}, options);
        state.PauseTiming();
        grownMb = std::max(grownMb, residentMb() - before);
        if (reply.find("\"filesRead\":" + std::to_string(kDownloads) + ",") == std::string::npos)
            state.SkipWithError("not every file was read");
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = grownMb;
}
BENCHMARK(BM_DirectoryFirstRun10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DriverSearchUnchanged10000(benchmark::State& state) {
    Downloads& d = downloads();
    benchmark::DoNotOptimize(ddd::app::writeDriverSearchJson(d.roots, &d.archive, {}));
    for (auto _ : state) {
        const std::string reply = ddd::app::writeDriverSearchJson(d.roots, &d.archive, {});
        if (reply.find("\"filesRead\":0,") == std::string::npos) state.SkipWithError("files were read again");
    }
}
BENCHMARK(BM_DriverSearchUnchanged10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_VerifyFromArchive(benchmark::State& state) {
    Downloads& d = downloads();
    const std::string path = (d.temp.path() / "d1" / "f1.ddd").string();
    benchmark::DoNotOptimize(ddd::app::verifyFinderFileJson(path, &d.archive));
    const std::uint64_t fresh = ddd::app::verifiedFresh();
    for (auto _ : state) benchmark::DoNotOptimize(ddd::app::verifyFinderFileJson(path, &d.archive));
    if (ddd::app::verifiedFresh() != fresh) state.SkipWithError("the file was checked again");
}
BENCHMARK(BM_VerifyFromArchive)->Unit(benchmark::kMicrosecond);

}  // namespace
