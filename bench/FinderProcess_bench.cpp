// Speed of the dashboard's directory and download search over 10,000 downloads (the first run
// into an empty archive, and the second run, every fact archived, which reads no file), of the
// directory's rows after a chunk, of a finder signature check answered from the archive's
// "verify" section, and of the finder window's start up to the first index it shows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/Outcome.h"
#include "bench/FinderArchive.h"
#include "bench/Smoke.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/search/Directory.h"
#include "ddd/app/search/DirectoryRows.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/finder/FinderVerify.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/FileArchive.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settled.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const int kFinderProcessDownloads = ddd::bench::smokeOr(10000, 1000);

// 10,000 small downloads in 100 folders: 5,000 drivers' cards and 1,000 vehicles' units (a tenth
// of the downloads in a smoke run).
class FinderProcessDownloads {
  public:
    FinderProcessDownloads() : archive(temp.path() / "archive") {
        archive.registerStandardPoolUses();
        for (int i = 0; i < kFinderProcessDownloads; ++i) {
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
        // The archive keeps nothing of a file changed just now; an office's downloads are older.
        ddd::testing::waitUntilSettled(temp.path());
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

FinderProcessDownloads& finderProcessDownloads() {
    static FinderProcessDownloads made;
    return made;
}

void BM_DirectoryUnchanged10000(benchmark::State& state) {
    FinderProcessDownloads& d = finderProcessDownloads();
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
BENCHMARK(BM_DirectoryUnchanged10000)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

// The first run: every file is read (the files are in the page cache after the set-up) into an
// empty archive. The counter is the resident memory the run added.
void BM_DirectoryFirstRun10000(benchmark::State& state) {
    FinderProcessDownloads& d = finderProcessDownloads();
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
        if (reply.find("\"filesRead\":" + std::to_string(kFinderProcessDownloads) + ",") ==
            std::string::npos)
            state.SkipWithError("not every file was read");
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = grownMb;
}
BENCHMARK(BM_DirectoryFirstRun10000)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(3, 1));

// Directory maps at the size of a large fleet: 5,000 drivers' cards that name the fleet's
// vehicles, and 1,000 vehicle units whose downloads name the drivers, half of them also
// downloaded by plate only.
ddd::app::DirectoryMaps fleetMaps() {
    ddd::app::DirectoryMaps maps;
    const auto cardNumber = [](int d) { return "DF" + std::to_string(10000000000000 + d * 100); };
    for (int d = 0; d < 5000; ++d) {
        ddd::archive::SortFacts label;
        label.driverCard = true;
        label.surname = "Fahrer" + std::to_string(d);
        label.firstNames = "Anna";
        label.cardNumber = cardNumber(d);
        label.cardTime = 1704200000 + d;
        ddd::archive::FileFacts finder;
        finder.card = 1;
        for (int u = 0; u < 4; ++u)
            finder.vehicleUses.push_back({"B AB " + std::to_string((d + u * 250) % 1000), 13, 1704000000 + u, 1704100000, 0, 0, ""});
        const ddd::archive::FileLabel corpus{true, std::string("\x0d\0", 2) + label.cardNumber.substr(0, 14), false, {}};
        ddd::app::addFileToDirectory(maps, "/c/" + label.cardNumber + ".ddd", corpus, label, finder);
    }
    for (int v = 0; v < 1000; ++v) {
        ddd::archive::SortFacts label;
        label.vehicleUnit = true;
        label.vin = "WDB" + std::to_string(10000000000000 + v);
        label.plate = "B AB " + std::to_string(v);
        label.framed = true;
        label.currentTime = 1704300000 + v;
        ddd::archive::FileFacts finder;
        finder.nationKnown = 1;
        finder.nation = 13;
        for (int i = 0; i < 20; ++i) {
            const int d = (v * 5 + i) % 5000;
            finder.cardInsertions.push_back({"Fahrer" + std::to_string(d), "Anna", cardNumber(d).substr(0, 14), 0,
                                             1704000000 + i, 1704010000 + i, 0, 0});
        }
        ddd::app::addFileToDirectory(maps, "/v/" + label.vin + ".ddd", {}, label, finder);
        if (v % 2 == 0) {
            label.vin.clear();
            ddd::app::addFileToDirectory(maps, "/v/plate" + std::to_string(v) + ".ddd", {}, label, finder);
        }
    }
    return maps;
}

// What the run works out after every chunk: the number of rows the maps make so far.
void BM_DirectoryRowsAfterAChunk(benchmark::State& state) {
    const ddd::app::DirectoryMaps maps = fleetMaps();
    ddd::app::DirectoryRowCounts counts;
    for (auto _ : state) benchmark::DoNotOptimize(counts = ddd::app::countDirectoryRows(maps));
    state.counters["drivers"] = static_cast<double>(counts.drivers);
    state.counters["vehicles"] = static_cast<double>(counts.vehicles);
    if (counts.drivers != 5000 || counts.vehicles != 1000) state.SkipWithError("not the fleet's rows");
}
BENCHMARK(BM_DirectoryRowsAfterAChunk)->Unit(benchmark::kMillisecond);

// The row lists themselves, built once at the end of the run.
void BM_DirectoryRowLists(benchmark::State& state) {
    const ddd::app::DirectoryMaps maps = fleetMaps();
    std::vector<ddd::app::DirectoryDriverRow> drivers;
    std::vector<ddd::app::DirectoryVehicleRow> vehicles;
    for (auto _ : state) {
        ddd::app::buildDirectoryRows(maps, drivers, vehicles);
        benchmark::DoNotOptimize(drivers.data());
    }
    if (drivers.size() != 5000 || vehicles.size() != 1000) state.SkipWithError("not the fleet's rows");
}
BENCHMARK(BM_DirectoryRowLists)->Unit(benchmark::kMillisecond);

void BM_DriverSearchUnchanged10000(benchmark::State& state) {
    FinderProcessDownloads& d = finderProcessDownloads();
    benchmark::DoNotOptimize(ddd::app::writeDriverSearchJson(d.roots, &d.archive, {}));
    for (auto _ : state) {
        const std::string reply = ddd::app::writeDriverSearchJson(d.roots, &d.archive, {});
        if (reply.find("\"filesRead\":0,") == std::string::npos) state.SkipWithError("files were read again");
    }
}
BENCHMARK(BM_DriverSearchUnchanged10000)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

void BM_VerifyFromArchive(benchmark::State& state) {
    FinderProcessDownloads& d = finderProcessDownloads();
    const std::string path = (d.temp.path() / "d1" / "f1.ddd").string();
    benchmark::DoNotOptimize(ddd::app::verifyFinderFileJson(path, &d.archive));
    const std::uint64_t fresh = ddd::app::verifiedFresh();
    for (auto _ : state) benchmark::DoNotOptimize(ddd::app::verifyFinderFileJson(path, &d.archive));
    if (ddd::app::verifiedFresh() != fresh) state.SkipWithError("the file was checked again");
}
BENCHMARK(BM_VerifyFromArchive)->Unit(benchmark::kMicrosecond);

// From startFinderScans to the first index the window shows: the last known state seeded from a
// "finder" section of 100,000 entries under the scanned folder, read from disk as at the start of
// a finder process. The page asks as the finder page does (its scanned() call, answered once the
// first index is shown); the time is from the call to that answer.
void BM_FinderFirstIndexFromArchive(benchmark::State& state) {
    namespace fs = std::filesystem;
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv appData{"APPDATA", (temp.path() / "settings").string()};
    ddd::testing::ScopedEnv home{"HOME", (temp.path() / "home").string()};
    ddd::testing::ScopedEnv config{"XDG_CONFIG_HOME", (temp.path() / "home/.config").string()};
    fs::create_directories(ddd::app::settingsFolder());
    std::ofstream(ddd::app::settingsFilePath()) << "scanWholeDisk=0\n";
    const fs::path data = temp.path() / "data";
    fs::create_directories(data);
    ddd::archive::setFileArchiveFolder(temp.path() / "archive");
    ddd::archive::FileArchive& store = ddd::archive::fileArchive();
    const int entries = ddd::bench::smokeOr(100000, 5000);
    ddd::bench::fillFinderSection(store, entries, data.string());
    if (!store.save(*ddd::finder::finderSection(store))) return state.SkipWithError("the archive was not written");
    // The scan prunes the entries of files that are gone, so every start gets the full section back.
    const fs::path section = store.sectionPath("finder");
    const fs::path kept = temp.path() / "finder.section";
    fs::copy_file(section, kept);

    const auto nowMs = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(kept, section, fs::copy_options::overwrite_existing);
        store.evict("finder");
        ddd::testing::PageHarness page;
        if (!page.started()) return ddd::bench::skipWithout(state, "no headless browser");
        ddd::app::FinderRuntime runtime;
        ddd::testing::NoFinderHost host;
        host.setEngine(&page.engine());
        ddd::app::bindFinder(page.engine(), runtime, host);
        if (!page.loadPage("<!doctype html><p>finder</p>") ||
            !page.evalAwait("(window.__at=0,DeruzOvodud.scanned().then((s)=>{window.__files=s.files;"
                            "window.__at=Date.now();}),1)"))
            return state.SkipWithError("the page did not open");
        const double start = nowMs();
        ddd::app::startFinderScans(page.engine(), runtime, {data.string()}, {}, {});
        const bool shown = page.waitFor("window.__at>0");
        const auto at = page.evalAwait("window.__at");
        // The files of the index first shown, as its answer gave them: the scan that follows
        // finds none of the section's files on disk and may replace it before a later question.
        const auto files = page.evalAwait("window.__files");
        ddd::app::stopFinder(runtime);
        if (!shown || !at) return state.SkipWithError("no index was shown");
        if (!files || std::atoi(files->c_str()) <= 0) return state.SkipWithError("the first index was empty");
        state.SetIterationTime((std::atof(at->c_str()) - start) / 1000.0);
        state.ResumeTiming();
    }
    ddd::archive::setFileArchiveFolder({});
}
BENCHMARK(BM_FinderFirstIndexFromArchive)->UseManualTime()->Iterations(ddd::bench::smokeOr(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace
