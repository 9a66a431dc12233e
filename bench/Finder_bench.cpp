// Speed of the finder: queries, statistics, option lists and the report over an index of
// 1,000,000 trips (5,000 drivers, 500 vehicles, five years); a query day that reads three
// vehicle-unit downloads cold and warm; minute speeds; turning 10,000 watch events into looks;
// arming a watch on 10,000 folders; scanning and looking at folders of synthetic downloads.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/FinderArchive.h"
#include "bench/ProcessMemory.h"
#include "bench/Smoke.h"
#include "bench/TwoSizes.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/finder/ArchiveUpkeep.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/StoredFacts.h"
#include "ddd/finder/FolderWatch.h"
#include "ddd/finder/LiveIndex.h"
#include "ddd/report/text/Languages.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::int64_t kStart = 1546300800;  // 2019-01-01
constexpr std::uint32_t kQueryDay = 1717977600;  // 2024-06-10 00:00 UTC
constexpr ddd::tz::Zone kZone{1, true};

// 1,000,000 trips (50,000 in a smoke run): each driver drives 200 trips over five years in
// changing vehicles.
const DriverIndex& bigIndex() {
    static const DriverIndex index = [] {
        DriverIndex built;
        const int trips = ddd::bench::smokeOr(1000000, 50000);
        built.trips.reserve(static_cast<std::size_t>(trips));
        for (int i = 0; i < trips; ++i) {
            const int driver = i % 5000;
            const int vehicle = (i * 7 + driver) % 500;
            Trip t;
            t.surname = "Fahrer" + std::to_string(driver);
            t.firstNames = "Vorname";
            t.cardNumber = "DF" + std::to_string(10000000 + driver);
            t.plate = ddd::bench::fleetPlate(vehicle);
            t.vin = i % 2 == 0 ? ddd::bench::fleetVin(vehicle) : "";
            t.source = i % 2 == 0 ? 'V' : 'C';
            t.start = kStart + static_cast<std::int64_t>(i) * 157;
            t.end = t.start + 8 * 3600;
            t.odometerBegin = 1000 + i;
            t.file = "/fleet/" + std::to_string(i / 17) + ".ddd";
            built.trips.push_back(std::move(t));
        }
        built.fileCount = 60000;
        return built;
    }();
    return index;
}

void BM_QueryByPlate(benchmark::State& state) {
    const DriverIndex& index = bigIndex();
    const FinderQuery query = FinderQuery::parse(R"({"plate":"bqv1234"})", kZone);
    for (auto _ : state) benchmark::DoNotOptimize(index.queryReply(query));
}
BENCHMARK(BM_QueryByPlate)->Unit(benchmark::kMillisecond);

void BM_Statistics(benchmark::State& state) {
    const DriverIndex& index = bigIndex();
    for (auto _ : state) benchmark::DoNotOptimize(index.statsJson());
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond);

void BM_OptionLists(benchmark::State& state) {
    const DriverIndex& index = bigIndex();
    for (auto _ : state) benchmark::DoNotOptimize(index.driversVehiclesJson());
}
BENCHMARK(BM_OptionLists)->Unit(benchmark::kMillisecond);

void BM_ReportOf500Rows(benchmark::State& state) {
    const DriverIndex& index = bigIndex();
    const FinderQuery query = FinderQuery::parse(R"({"plate":"bqv1234"})", kZone);
    const ddd::report::LanguageScope german("de");
    for (auto _ : state) benchmark::DoNotOptimize(index.identificationReport(query, {query.plate, ""}));
}
BENCHMARK(BM_ReportOf500Rows)->Unit(benchmark::kMillisecond);

// Three downloads of one vehicle (about 100 KB each), each ending within the queried day, so
// that a query of that day reads all three.
struct VehicleFolder {
    TempDir dir;
    DriverIndex index;
    VehicleFolder() {
        std::vector<std::string> paths;
        for (int f = 0; f < 3; ++f) {
            VuSpec spec;
            spec.vin = "WDB0000000000001";
            spec.plate = "B-QV 1";
            spec.currentTime = kQueryDay - 86400 + (f + 1) * 3600;
            for (int d = 0; d < 70; ++d) {
                VuDaySpec day;
                day.date = kQueryDay - (70 - d) * 86400;
                for (unsigned m = 0; m < 1440; m += 15) day.activityWords.push_back(changeWord(m, (m / 15) % 4));
                day.cardIw = {insertion("Meyer", "DX1", day.date + 3600, day.date + 7200)};
                spec.days.push_back(day);
            }
            std::vector<VuSpeedSpec> minutes;
            for (std::uint32_t m = 0; m < 600; ++m) minutes.push_back(vuSpeedMinute(kQueryDay - 86400 + m * 60, 80));
            spec.speed = {minutes};
            paths.push_back(dir.write("v" + std::to_string(f) + ".ddd", text(writeVuGen1(spec))).native());
        }
        index.scanPaths(paths, {}, {});
    }
};

void BM_QueryDayCold(benchmark::State& state) {
    VehicleFolder folder;
    const FinderQuery query = FinderQuery::parse(R"({"plate":"bqv1","y":2024,"mo":6,"d":9,"hStart":1})", kZone);
    for (auto _ : state) {
        state.PauseTiming();
        folder.index.dayCache = std::make_shared<ddd::finder::detail::DayCache>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(folder.index.queryReply(query));
    }
}
BENCHMARK(BM_QueryDayCold)->Unit(benchmark::kMillisecond);

void BM_QueryDayWarm(benchmark::State& state) {
    VehicleFolder folder;
    const FinderQuery query = FinderQuery::parse(R"({"plate":"bqv1","y":2024,"mo":6,"d":9,"hStart":1})", kZone);
    folder.index.queryReply(query);
    for (auto _ : state) benchmark::DoNotOptimize(folder.index.queryReply(query));
}
BENCHMARK(BM_QueryDayWarm)->Unit(benchmark::kMillisecond);

void BM_SpeedsOfOneDay(benchmark::State& state) {
    VehicleFolder folder;
    const FinderQuery query = FinderQuery::parse(R"({"plate":"bqv1","y":2024,"mo":6,"d":9,"hStart":9})", kZone);
    folder.index.queryReply(query);
    for (auto _ : state) benchmark::DoNotOptimize(folder.index.minuteSpeeds(query));
}
BENCHMARK(BM_SpeedsOfOneDay)->Unit(benchmark::kMillisecond);

void BM_LooksFromEvents(benchmark::State& state) {
    TempDir archiveDir;
    ddd::archive::FileArchive archive(archiveDir.path() / "file_archive");
    ArchiveFacts store(archive);
    LiveIndex live(store);
    live.setFolders(FolderLists{{"/fleet"}, {}, {}});
    std::vector<WatchEvent> batch;
    for (int i = 0; i < 10000; ++i) {
        batch.push_back(WatchEvent{"/fleet/f" + std::to_string(i % 100) + "/d" + std::to_string(i) + ".ddd", 3,
                                   i % 3 == 0, false});
    }
    for (auto _ : state) benchmark::DoNotOptimize(looksFromEvents(live, batch));
}
BENCHMARK(BM_LooksFromEvents)->Unit(benchmark::kMillisecond);

void BM_ArmWatchOn10000Folders(benchmark::State& state) {
    TempDir dir;
    for (int t = 0; t < ddd::bench::smokeOr(100, 10); ++t) {
        for (int s = 0; s < 100; ++s) fs::create_directories(dir.path() / ("t" + std::to_string(t)) / ("s" + std::to_string(s)));
    }
    for (auto _ : state) {
        auto watch = watchFolders({dir.path().native()}, {}, {});
        // The folders are armed on the watch thread: the time is until that is done.
        while (watch && watch->settingUp()) std::this_thread::yield();
        benchmark::DoNotOptimize(watch.get());
        state.PauseTiming();
        watch.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArmWatchOn10000Folders)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

// A flat folder of downloads read directly (one insertion each).
struct DownloadFolder {
    TempDir dir;
    explicit DownloadFolder(int count) {
        for (int i = 0; i < count; ++i) {
            dir.write("d" + std::to_string(i) + ".ddd",
                      text(vuFile("VIN" + std::to_string(i), "P" + std::to_string(i), 0x0D,
                                  {insertion("Meyer", "DX" + std::to_string(i), kQueryDay, kQueryDay + 3600)},
                                  kQueryDay + 86400)));
        }
    }
};

void BM_ScanFolderDirect1000(benchmark::State& state) {
    DownloadFolder folder(1000);
    for (auto _ : state) {
        DriverIndex index;
        index.scanFolder(folder.dir.path().native(), {}, FinderWalkOptions{});
        benchmark::DoNotOptimize(index.trips.size());
    }
}
BENCHMARK(BM_ScanFolderDirect1000)->Unit(benchmark::kMillisecond);

void BM_LookAtFlatFolderOf1000(benchmark::State& state) {
    DownloadFolder folder(1000);
    TempDir archiveDir;
    ddd::archive::FileArchive archive(archiveDir.path() / "file_archive");
    ArchiveFacts store(archive);
    LiveIndex live(store);
    const std::string root = folder.dir.path().native();
    live.setFolders(FolderLists{{root}, {}, {}});
    const std::vector<FolderLook> looks{{root, false, {}}};
    live.look(looks, nullptr, {});
    for (auto _ : state) benchmark::DoNotOptimize(live.look(looks, nullptr, {}));
}
BENCHMARK(BM_LookAtFlatFolderOf1000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

struct FilledArchive {
    TempDir dir;
    ddd::archive::FileArchive archive{dir.path() / "file_archive"};
    std::vector<std::string> paths;
    explicit FilledArchive(int files) : paths(ddd::bench::fillFinderSection(archive, files)) {}
    template <class Fill>
    FilledArchive(int files, const Fill& fill) : paths(fill(archive, files, std::string())) {}
};

void BM_SeedFromArchive(benchmark::State& state) {
    FilledArchive filled(ddd::bench::smokeOr(100000, 5000));
    for (auto _ : state) {
        DriverIndex index;
        std::int32_t seeded = 0;
        benchmark::DoNotOptimize(index.seedFromArchive(filled.archive, {"/d0"}, {}, &seeded));
    }
}
BENCHMARK(BM_SeedFromArchive)->Unit(benchmark::kMillisecond);

void BM_RebuildFromLive(benchmark::State& state) {
    FilledArchive filled(ddd::bench::smokeOr(60000, 5000));
    for (auto _ : state) {
        DriverIndex index;
        benchmark::DoNotOptimize(index.rebuildFromLive(filled.archive, filled.paths, nullptr));
        state.counters["trips"] = static_cast<double>(index.trips.size());
    }
}
BENCHMARK(BM_RebuildFromLive)->Unit(benchmark::kMillisecond);

void BM_ScanFolderUnchanged10000(benchmark::State& state) {
    DownloadFolder folder(ddd::bench::smokeOr(10000, 1000));
    TempDir store;
    ddd::archive::FileArchive archive(store.path() / "file_archive");
    DriverIndex first;
    first.scanFolder(folder.dir.path().native(), {}, &archive, FinderWalkOptions{});
    for (auto _ : state) {
        DriverIndex index;
        index.scanFolder(folder.dir.path().native(), {}, &archive, FinderWalkOptions{});
        state.counters["opened"] = index.scanFacts.filesRead;
    }
}
BENCHMARK(BM_ScanFolderUnchanged10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The first index against its floors, side by side in one run: the seed from a 100,000-entry
// "finder" section (5,000 in a smoke run) read from its file, against reading and decoding that
// section alone (both let the section go within the time; the seed's index is freed apart:
// "freedMs"); the first scan of 5,000 downloads with an empty archive (as a finder's first start
// makes it, with the archive upkeep, the sections written after the index is shown: "savedMs"),
// against the same scan without an archive and against reading the same files the way cat does (one
// thread, 64 KiB reads). The page cache is warm for all of them (the files were just written, and
// every benchmark reads them all before it is timed). "cpuMs" is the processor time of all threads
// of an iteration: the scans read on several threads, cat on one.

// What a seed adds to the resident memory: at its peak, and kept by the index and the loaded
// section once it is done.
struct SeedMemory {
    double peakMb = 0;
    double keptMb = 0;
};

template <class Seed>
SeedMemory seedMemoryOf(const Seed& seed) {
    ddd::bench::resetPeakMemory();
    const long before = ddd::bench::statusKb("VmRSS:");
    const DriverIndex index = seed();
    SeedMemory memory;
    memory.peakMb = static_cast<double>(ddd::bench::statusKb("VmHWM:") - before) / 1024.0;
    malloc_trim(0);  // what the seed freed is no part of what it keeps
    memory.keptMb = static_cast<double>(ddd::bench::statusKb("VmRSS:") - before) / 1024.0;
    benchmark::DoNotOptimize(index.trips.size());
    return memory;
}

void BM_ReadAndDecodeFinderSection100000(benchmark::State& state) {
    FilledArchive filled(ddd::bench::smokeOr(100000, 5000));
    if (!filled.archive.save(*finderSection(filled.archive))) return state.SkipWithError("not saved");
    const fs::path file = filled.archive.sectionPath("finder");
    for (auto _ : state) {
        ddd::archive::Section section("finder", ddd::archive::kFinderSchema);
        benchmark::DoNotOptimize(section.load(file));
    }
}
BENCHMARK(BM_ReadAndDecodeFinderSection100000)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

// The seed of a section of the given entries, filled by `fill`: its median time, the time its
// index takes to free, and its peak and kept memory, with each figure's ratio between the sizes.
template <class Fill>
void seedFromArchiveFile(benchmark::State& state, ddd::bench::TwoSizes& sizes, const Fill& fill) {
    const int files = static_cast<int>(state.range(0));
    FilledArchive filled(files, fill);
    if (!filled.archive.save(*finderSection(filled.archive))) return state.SkipWithError("not saved");
    double freedMs = 0;
    std::vector<double> seedMs;
    for (auto _ : state) {
        filled.archive.evict("finder");
        const auto start = std::chrono::steady_clock::now();
        auto index = std::make_unique<DriverIndex>();
        std::int32_t seeded = 0;
        benchmark::DoNotOptimize(index->seedFromArchive(filled.archive, {"/d0", "/d1", "/d2", "/d3", "/d4"}, {}, &seeded));
        seedMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.counters["files"] = index->fileCount;
        state.counters["trips"] = static_cast<double>(index->trips.size());
        // Timed to its index, as the first scan is: letting the index go is no part of the seed
        // (the finder frees a replaced index off the window's thread), so it is counted apart.
        state.PauseTiming();
        const auto freeStart = std::chrono::steady_clock::now();
        index.reset();
        freedMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freeStart).count();
        state.ResumeTiming();
    }
    state.counters["freedMs"] = benchmark::Counter(freedMs, benchmark::Counter::kAvgIterations);
    // Once more, untimed, for the memory a finder process's seed needs: the freed memory of the
    // set-up handed back first, so the seed's pages are its own.
    filled.archive.evict("finder");
    const SeedMemory memory = seedMemoryOf([&] {
        DriverIndex index;
        std::int32_t seeded = 0;
        index.seedFromArchive(filled.archive, {"/d0", "/d1", "/d2", "/d3", "/d4"}, {}, &seeded);
        return index;
    });
    state.counters["peakMB"] = memory.peakMb;
    state.counters["keptMB"] = memory.keptMb;
    state.counters["medianMs"] = ddd::bench::median(seedMs);
    sizes.report(state, files, {{"median_ms", ddd::bench::median(seedMs)}, {"peak_mb", memory.peakMb}});
}

// Argument: the entries of the section. Goal: the seed grows no faster than the entries, in
// time and in peak memory (each ratio to the smaller size at most "size_ratio").
void BM_SeedFromArchiveFile(benchmark::State& state) {
    static ddd::bench::TwoSizes sizes;
    seedFromArchiveFile(state, sizes, [](auto& archive, int files, const std::string& prefix) {
        return ddd::bench::fillFinderSection(archive, files, prefix);
    });
}
// 25,000 and 100,000 entries (1,250 and 5,000 in a smoke run), the smaller first.
BENCHMARK(BM_SeedFromArchiveFile)
    ->Arg(ddd::bench::smokeOr(25000, 1250))
    ->Arg(ddd::bench::smokeOr(100000, 5000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(5, 1));

// The same over an office's years of regular downloads of each card and unit, each repeating
// most of the one before (200 vehicle uses of a card, 168 insertions of a unit): the seed holds
// each repeated record once it has met it, so it grows with the records, not with the copies.
void BM_SeedFromDownloadHistory(benchmark::State& state) {
    static ddd::bench::TwoSizes sizes;
    seedFromArchiveFile(state, sizes, [](auto& archive, int files, const std::string& prefix) {
        return ddd::bench::fillDownloadHistorySection(archive, files, prefix);
    });
}
// 25,000 and 100,000 entries (1,250 and 5,000 in a smoke run), the smaller first.
BENCHMARK(BM_SeedFromDownloadHistory)
    ->Arg(ddd::bench::smokeOr(25000, 1250))
    ->Arg(ddd::bench::smokeOr(100000, 5000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(5, 1));

// A card's finder facts, as a scan takes them from each card it reads: a full second-generation
// card (200 vehicle uses in its second-generation block, 84 in its first) written by our writer.
// What it costs is mostly the decoding of the vehicle records and their texts.
void BM_CardFactsOfFullGen2Card(benchmark::State& state) {
    const ddd::testing::Bytes bytes = ddd::testing::fullGen2DriverCard();
    std::size_t uses = 0;
    for (auto _ : state) {
        const ddd::archive::FileFacts facts = ddd::archive::readCardFacts(bytes, nullptr);
        uses = facts.vehicleUses.size();
        benchmark::DoNotOptimize(uses);
    }
    state.counters["uses"] = static_cast<double>(uses);
    if (uses == 0) state.SkipWithError("no vehicle uses");
}
BENCHMARK(BM_CardFactsOfFullGen2Card)->Unit(benchmark::kMicrosecond)->Iterations(ddd::bench::smokeOr(2000, 10));

// A unit's download as an office makes it every four weeks: 28 days, each with two drivers'
// insertions and 40 activity changes, and two hours of detailed speed.
Bytes officeUnitDownload(int i) {
    VuSpec spec;
    spec.vin = "VIN" + std::to_string(i);
    spec.plate = "P" + std::to_string(i);
    spec.nation = 0x0D;
    spec.currentTime = kQueryDay + 86400;
    for (std::uint32_t d = 0; d < 28; ++d) {
        VuDaySpec day;
        day.date = kQueryDay - (27 - d) * 86400;
        for (std::uint8_t slot = 0; slot < 2; ++slot) {
            VuCardIwSpec card = insertion("Meyer", "DX" + std::to_string(i * 2 + slot), day.date + 6 * 3600,
                                          day.date + 16 * 3600, slot);
            day.cardIw.push_back(card);
        }
        for (unsigned c = 0; c < 40; ++c) day.activityWords.push_back(changeWord(c * 36, c % 4));
        spec.days.push_back(day);
    }
    std::vector<VuSpeedSpec> speed;
    for (std::uint32_t minute = 0; minute < 120; ++minute)
        speed.push_back(vuSpeedMinute(kQueryDay + 8 * 3600 + minute * 60, 80));
    spec.speed.push_back(speed);
    return writeVuGen1(spec);
}

// Download `download` of driver card `card`, as an office makes one every four weeks: its ring of
// vehicle uses full (the newest 200 in the second generation's block, the newest 84 of them in
// the first's), so each download repeats all but 28 of the uses of the one before, and a year of
// activity days. Of `vehicles` vehicles, the card drives (card + day) on each day: one driver per
// vehicle and day, as in a fleet.
Bytes officeCardDownload(int card, int download, int vehicles) {
    DriverCardSpec spec;
    spec.gen2 = true;
    // A card's number is its first 14 characters: the card varies there, and the last two (the
    // replacement and renewal) stay.
    spec.identification.cardNumber = "DF" + std::to_string(100000000000 + card) + "00";
    spec.identification.surname = "Meyer";
    spec.days = sampleDays(kDay2024, 365, 12);
    spec.activityOldest = 5000;
    spec.vehicles.clear();
    for (int day = download * 28; day < download * 28 + 200; ++day) {
        VehicleSpec use;
        use.firstUse = kDay2024 + day * 86400 + 3600;
        use.lastUse = use.firstUse + 8 * 3600;
        use.odometerBegin = 10000 + 300 * static_cast<std::uint32_t>(day);
        use.odometerEnd = use.odometerBegin + 250;
        const int vehicle = (card + day) % vehicles;
        use.registration = "B V " + std::to_string(vehicle);
        use.vin = "WDB" + std::to_string(10000000000000 + vehicle);
        spec.vehicles.push_back(use);
    }
    spec.places.assign(112, PlaceSpec{});
    for (std::size_t p = 0; p < spec.places.size(); ++p)
        spec.places[p].entryTime = kDay2024 + static_cast<std::int64_t>(p) * 43200;
    return driverCardDownload(spec);
}

// Downloads in 50 folders, vehicle units and driver cards alternating, each as rich as an
// office's downloads are (a unit's four weeks, a card's full rings, 40 downloads of each card),
// so that what a scan decodes and what it reads stand in their real proportion.
struct MixedFolder {
    TempDir dir;
    std::vector<std::string> paths;
    std::uint64_t bytes = 0;
    explicit MixedFolder(int files) {
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i % 50) + "/d" + std::to_string(i) + ".ddd";
            const Bytes download = i % 2 == 0 ? officeUnitDownload(i)
                                            : officeCardDownload(i / 80, i / 2 % 40, std::max(files / 80, 1));
            bytes += download.size();
            paths.push_back(dir.write(name, text(download)).native());
        }
    }
};

// The building thread's part of a first scan, which limits it: the batch filled, in the walk's
// order (by path), from the finder facts of a mixed folder's downloads (read and decoded before,
// untimed), and installed. Argument: the downloads.
void BM_FirstScanBatch(benchmark::State& state) {
    const MixedFolder folder(static_cast<int>(state.range(0)));
    std::vector<std::string> paths = folder.paths;
    std::sort(paths.begin(), paths.end());
    std::vector<StoredFacts> facts;
    for (const std::string& path : paths) facts.push_back(ddd::archive::readCardFacts(ddd::readFileOrEmpty(path), nullptr));
    for (auto _ : state) {
        auto index = std::make_unique<DriverIndex>();
        FactsBatch batch;
        for (std::size_t i = 0; i < paths.size(); ++i) batch.add(paths[i], facts[i]);
        installFacts(*index, std::move(batch));
        state.counters["trips"] = static_cast<double>(index->trips.size());
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScanBatch)
    ->Arg(ddd::bench::smokeOr(5000, 500))
    ->Arg(ddd::bench::smokeOr(20000, 2000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(5, 1));

// The processor time of every thread of the process so far, in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double elapsedMsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Reads one file the way cat does: 64 KiB reads into the given buffer, no buffering of its own.
std::uint64_t catFile(const std::string& path, std::vector<char>& buffer) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::uint64_t bytes = 0;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) bytes += n;
    std::fclose(file);
    return bytes;
}

// Reads every file of the list on one thread, the way cat does.
void catFiles(const std::vector<std::string>& paths) {
    std::vector<char> buffer(65536);
    std::uint64_t bytes = 0;
    for (const std::string& path : paths) bytes += catFile(path, buffer);
    benchmark::DoNotOptimize(bytes);
}

// What `find root -type f | xargs -P<threads> cat` does: walks the tree for its files and reads
// them on as many threads as a scan reads on (the scan's own worker count), each file with cat's
// reads. The plain read a first index is held against: the same walk and the same threads.
void findAndCatFiles(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) paths.push_back(entry.path().native());
    const std::uint32_t threads = std::max<std::uint32_t>(ddd::detail::parallelWorkerCount(paths.size(), 0), 1);
    std::vector<std::vector<char>> buffers(threads, std::vector<char>(65536));
    std::vector<std::uint64_t> bytes(threads, 0);
    std::atomic<std::size_t> next{0};
    ddd::parallelFor(threads, [&](std::uint64_t t) {
        for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) bytes[t] += catFile(paths[i], buffers[t]);
    });
    benchmark::DoNotOptimize(bytes.data());
}

// Elapsed and processor milliseconds of each run of one step.
struct StepTimes {
    std::vector<double> ms;
    std::vector<double> cpuMs;
    template <class Step>
    void time(const Step& step) {
        const double cpu = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        step();
        ms.push_back(elapsedMsSince(start));
        cpuMs.push_back(processCpuMs() - cpu);
    }
};

// The first index against reading the same files, side by side in each iteration on the same
// warm files (each iteration reads them all once, untimed, first): the first scan with an empty
// archive (as a finder's first start makes it, with the archive upkeep; the sections written
// after the index is shown are "savedMs"), the same scan without an archive, and the plain read
// of the folder as `find | xargs -P cat` does it: the scans walk the folder and read on several
// threads, so the plain read walks the same tree and reads on the same number of threads
// ("read_ms"). Argument: the downloads. Goal: each scan within 1.5 times that read
// ("with_archive" and "without_archive", medians of the iterations' ratios, "goal"). The "_cpu"
// figures are the processor time of all threads against the read's; "cat_ms" is reading the
// listed files on one thread, as earlier versions of this benchmark compared against (the scans
// then had their walk and threads, cat neither). "_peak_mb" is what one more scan of each kind,
// untimed, adds to the resident memory at its peak (the index and the archive's sections included).
void BM_FirstIndexAgainstReading(benchmark::State& state) {
    static ddd::bench::TwoSizes sizes;
    const int files = static_cast<int>(state.range(0));
    const MixedFolder folder(files);
    FinderWalkOptions options;
    options.maintainArchive = true;
    StepTimes cat;
    StepTimes read;
    StepTimes with;
    StepTimes without;
    std::vector<double> withRatio;
    std::vector<double> withoutRatio;
    double savedMs = 0;
    for (auto _ : state) {
        for (const std::string& path : folder.paths) benchmark::DoNotOptimize(ddd::readFileOrEmpty(path).size());
        auto store = std::make_unique<TempDir>();
        ddd::archive::FileArchive archive(store->path() / "file_archive");
        cat.time([&] { catFiles(folder.paths); });
        read.time([&] { findAndCatFiles(folder.dir.path()); });
        with.time([&] {
            DriverIndex index;
            index.scanFolder(folder.dir.path().native(), {}, &archive, options);
            state.counters["read"] = index.scanFacts.filesRead;
        });
        // As the finder does once the index is on its way to the window.
        const auto saveStart = std::chrono::steady_clock::now();
        if (!saveScanSections(archive)) return state.SkipWithError("not saved");
        savedMs += elapsedMsSince(saveStart);
        without.time([&] {
            DriverIndex index;
            index.scanFolder(folder.dir.path().native(), {}, FinderWalkOptions{});
        });
        withRatio.push_back(with.ms.back() / read.ms.back());
        withoutRatio.push_back(without.ms.back() / read.ms.back());
        state.SetIterationTime(with.ms.back() / 1000);
    }
    // Once more each, untimed, for what a scan adds to the resident memory at its peak: the freed
    // memory handed back first, so the peak is the scan's own (the timed scans run as a finder's
    // do, on memory its process freed before).
    const auto peakMbOf = [](const auto& scan) {
        ddd::bench::resetPeakMemory();
        const long before = ddd::bench::statusKb("VmRSS:");
        scan();
        return static_cast<double>(ddd::bench::statusKb("VmHWM:") - before) / 1024.0;
    };
    state.counters["with_archive_peak_mb"] = peakMbOf([&] {
        TempDir store;
        ddd::archive::FileArchive archive(store.path() / "file_archive");
        DriverIndex index;
        index.scanFolder(folder.dir.path().native(), {}, &archive, options);
    });
    state.counters["without_archive_peak_mb"] = peakMbOf([&] {
        DriverIndex index;
        index.scanFolder(folder.dir.path().native(), {}, FinderWalkOptions{});
    });
    using ddd::bench::median;
    state.counters["cat_ms"] = median(cat.ms);
    state.counters["read_ms"] = median(read.ms);
    state.counters["read_cpu_ms"] = median(read.cpuMs);
    state.counters["cat_cpu_ms"] = median(cat.cpuMs);
    state.counters["with_archive_ms"] = median(with.ms);
    state.counters["without_archive_ms"] = median(without.ms);
    state.counters["with_archive"] = median(withRatio);
    state.counters["without_archive"] = median(withoutRatio);
    state.counters["with_archive_cpu"] = median(with.cpuMs) / median(read.cpuMs);
    state.counters["without_archive_cpu"] = median(without.cpuMs) / median(read.cpuMs);
    state.counters["goal"] = 1.5;
    state.counters["kB_per_file"] = static_cast<double>(folder.bytes) / 1000.0 / files;
    state.counters["savedMs"] = benchmark::Counter(savedMs, benchmark::Counter::kAvgIterations);
    sizes.report(state, files, {{"with_archive_ms", median(with.ms)}, {"read_ms", median(read.ms)}});
}
// 5,000 and 20,000 downloads (500 and 2,000 in a smoke run), the smaller first.
BENCHMARK(BM_FirstIndexAgainstReading)
    ->Arg(ddd::bench::smokeOr(5000, 500))
    ->Arg(ddd::bench::smokeOr(20000, 2000))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(ddd::bench::smokeOr(5, 1));

}  // namespace
