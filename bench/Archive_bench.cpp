// Speed of the file archive: a "finder" section of 100,000 entries with 10 or 20 vehicle uses
// each (save, load, file size, heap in use after loading),
// opening a loaded unchanged section, the checksum, pruning 100,000 entries with nothing gone,
// the corpus index scan over 10,000 downloads (first run and unchanged second run) and the
// archive check of 10,000 entries.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/app/files/ArchiveActions.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/Prune.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

namespace fs = std::filesystem;
using ddd::archive::FileArchive;
using ddd::archive::Section;

// Shared by the finder fills and the prune run. keyOf depends on it staying at or below 9,000,000:
// beyond that the number grows to eight digits.
constexpr int kEntries = 100000;

// A 60-byte key of entry i.
std::string keyOf(int i) {
    // The prefix has 47 characters and adding 1000000 keeps the number at seven digits, so the
    // text is 54 long for each entry.
    std::string key = "/home/office/Downloads/tachograph/2024/drivers/" + std::to_string(1000000 + i);
    // Two underscores fill 54 up to 56, and the ending brings the key to 60 bytes: entry 5 ends in
    // 1000005__.ddd.
    key.resize(56, '_');
    return key + ".ddd";
}

// Heap bytes in use, as the allocator counts them.
std::uint64_t heapInUse() { return mallinfo2().uordblks; }

// 100,000 card downloads of 2,000 drivers, each with `uses` vehicle uses drawn from a shared
// set.
void fillFinder(Section& section, int uses) {
    for (int i = 0; i < kEntries; ++i) {
        // Every driver comes back after 2,000 entries, so each has 50 downloads with the same card
        // number, names and vehicle uses.
        const int driver = i % 2000;
        ddd::archive::FileFacts facts;
        facts.card = 1;
        facts.identified = 1;
        facts.cardNumber = "DF" + std::to_string(10000000000 + driver);
        facts.surname = "Surname" + std::to_string(driver);
        facts.firstNames = "First" + std::to_string(driver % 300);
        for (int u = 0; u < uses; ++u) {
            // Vehicle and day depend only on driver + u, so neighbouring drivers share whole uses:
            // driver 3 with u = 2 and driver 5 with u = 0 both give vehicle 5 on day 5.
            const int vehicle = (driver + u) % 500;
            // For a sum of 5 the use starts 432,000 seconds after the base and ends 36,000 seconds
            // (ten hours) later, with the vehicle's figures running from 5000 to 5400.
            facts.vehicleUses.push_back({"B AB " + std::to_string(vehicle), 13,
                                         1704067200 + 86400 * ((driver + u) % 365),
                                         1704067200 + 86400 * ((driver + u) % 365) + 36000,
                                         1000 * vehicle, 1000 * vehicle + 400, ""});
        }
        // Size, time and the last number all move with i, so no two entries carry the same four
        // values. The callback encodes the facts against the pools that the section passes in.
        section.build(keyOf(i), {static_cast<std::uint64_t>(20000 + i), 133500000000000000 + i, 2049, 
                                 static_cast<std::uint64_t>(i)},
                      [&](Section::Pools& pools) { return ddd::archive::encodeFileFactsPooled(facts, pools); });
    }
}

// A saved finder section in its own temporary folder. dir must stay declared before path, because
// path is initialised from it and members are initialised in declaration order.
struct FinderFile {
    ddd::testing::TempDir dir;
    fs::path path = dir.path() / "finder.bin";
    explicit FinderFile(int uses) {
        Section section("finder", 2);
        section.setPoolUse(ddd::archive::finderPoolUse);
        fillFinder(section, uses);
        section.save(path);
    }
};

// Builds the file for a use count on the first request and keeps it for the rest of the process,
// so the load and open benchmarks share the one with 10 uses. The returned reference stays valid
// because the map holds pointers.
FinderFile& finderFile(int uses) {
    static std::map<int, std::unique_ptr<FinderFile>> files;
    auto& file = files[uses];
    // The lookup above inserts a null pointer for a new count, so null means that the file has not
    // been built yet.
    if (!file) file = std::make_unique<FinderFile>(uses);
    return *file;
}

void BM_FinderSectionSave(benchmark::State& state) {
    ddd::testing::TempDir dir;
    Section section("finder", 2);
    section.setPoolUse(ddd::archive::finderPoolUse);
    fillFinder(section, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each save follows a fresh put on entry 0, so the section has been written to since the
        // save before. The put is inside the timing, but is one entry against 100,000.
        section.put(keyOf(0), {1, 2, 3, 4}, {"\x00\x00\x00\x00\x00", ""});
        if (!section.save(dir.path() / "finder.bin")) state.SkipWithError("save failed");
    }
    // Measured once, on the file that the last save left behind, in units of a million bytes.
    state.counters["fileMB"] = static_cast<double>(fs::file_size(dir.path() / "finder.bin")) / 1e6;
}
BENCHMARK(BM_FinderSectionSave)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FinderSectionLoad(benchmark::State& state) {
    // Building the file happens here, before the loop starts the clock, so only loading is timed.
    const fs::path& path = finderFile(static_cast<int>(state.range(0))).path;
    double memoryMB = 0;
    for (auto _ : state) {
        // Read before the section object exists, so the difference below covers the object itself
        // as well as what load allocates.
        const std::uint64_t before = heapInUse();
        auto section = std::make_unique<Section>("finder", 2);
        if (!section->load(path)) state.SkipWithError("load failed");
        memoryMB = static_cast<double>(heapInUse() - before) / 1e6;
        // Freeing the loaded entries is kept out of the timing, and it has to come before the next
        // pass so that the next baseline does not include this section.
        state.PauseTiming();
        section.reset();
        state.ResumeTiming();
    }
    state.counters["loadedMB"] = memoryMB;
    state.counters["fileMB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_FinderSectionLoad)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_OpenUnchangedSection(benchmark::State& state) {
    FileArchive archive(finderFile(10).dir.path());
    // The first open happens outside the loop, so that the timed calls ask for a section this
    // archive has already opened.
    archive.open("finder", ddd::archive::kFinderSchema);
    for (auto _ : state) benchmark::DoNotOptimize(archive.open("finder", ddd::archive::kFinderSchema));
}
BENCHMARK(BM_OpenUnchangedSection)->Unit(benchmark::kMicrosecond);

void BM_SectionChecksum(benchmark::State& state) {
    // 16 << 20 is 16,777,216 bytes; the size is reported below as bytes processed, which turns the
    // time into a throughput.
    const std::string bytes(16 << 20, '\x5A');
    for (auto _ : state) benchmark::DoNotOptimize(ddd::archive::sectionChecksum(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SectionChecksum)->Unit(benchmark::kMillisecond);

void BM_PruneGoneNothingGone(benchmark::State& state) {
    ddd::testing::TempDir dir;
    Section section("corpus", 1);
    std::unordered_set<std::string> seen;
    for (int i = 0; i < kEntries; ++i) {
        // The leading slash is cut off because joining a path with an absolute one drops the left
        // side; the key would then lie outside the walked root.
        const std::string key = (dir.path() / keyOf(i).substr(1)).string();
        section.put(key, {}, {"\x00\x00", ""});
        // Every stored key is also marked as seen, which is what makes this the case with nothing
        // gone. The files themselves are never created.
        seen.insert(key);
    }
    ddd::walk::Summary summary;
    ddd::walk::RootOutcome root;
    root.path = dir.path();
    // The walk is presented as having finished its only root, the folder that all keys lie under.
    root.status = ddd::walk::RootStatus::complete;
    summary.roots = {root};
    for (auto _ : state) {
        // A result other than 0 would mean that entries were removed, and later passes would then
        // work on a smaller section.
        if (ddd::archive::pruneGone(section, summary, seen, {}, {}) != 0) state.SkipWithError("removed");
    }
}
BENCHMARK(BM_PruneGoneNothingGone)->Unit(benchmark::kMillisecond);

// 10,000 downloads: nine small driver cards of 1,000 drivers to one vehicle unit.
struct Downloads {
    // Declared before root, which is built from it.
    ddd::testing::TempDir dir;
    fs::path root = dir.path() / "downloads";
    Downloads() {
        ddd::testing::DriverCardSpec spec;
        spec.days = ddd::testing::sampleDays(ddd::testing::kDay2024, 2);
        spec.activityArea = 2000;
        ddd::testing::VuSpec vu;
        vu.vin = "WDB00000000000001";
        vu.plate = "B CD 1";
        // The vehicle unit's bytes are the same for all its files and are made once; card bytes
        // are made per file because the card number changes.
        const auto vuBytes = ddd::testing::writeVuGen1(vu);
        for (int i = 0; i < 10000; ++i) {
            // One hundred folders of one hundred files: file 4237 goes to f42/d4237.ddd.
            const fs::path folder = root / ("f" + std::to_string(i / 100));
            fs::create_directories(folder);
            std::ofstream out(folder / ("d" + std::to_string(i) + ".ddd"), std::ios::binary);
            if (i % 10 == 9) {
                out.write(reinterpret_cast<const char*>(vuBytes.data()), static_cast<std::streamsize>(vuBytes.size()));
                continue;
            }
            // The number has 2 + 12 + 2 = 16 characters. Indexes ending in 9 have already gone to
            // the vehicle unit, so i % 1000 leaves 900 different numbers, each on ten cards.
            spec.identification.cardNumber = "DF" + std::to_string(100000000000 + i % 1000) + "01";
            const auto bytes = ddd::testing::driverCardDownload(spec);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
};

// Written on the first call and shared by the index and archive check benchmarks, which take it as
// const and keep their archives in other folders.
Downloads& downloads() {
    static Downloads d;
    return d;
}

void BM_CorpusIndexFirstRun(benchmark::State& state) {
    const Downloads& d = downloads();
    ddd::CorpusIndex index;
    for (auto _ : state) {
        state.PauseTiming();
        // A new empty archive folder for each pass keeps every scan a first run. It is declared
        // before the archive so that the archive is destroyed first.
        ddd::testing::TempDir archiveDir;
        FileArchive archive(archiveDir.path());
        state.ResumeTiming();
        index = ddd::scanCorpusIndex(d.root, &archive, true);
    }
    state.counters["filesRead"] = static_cast<double>(index.filesRead);
    state.counters["drivers"] = static_cast<double>(index.drivers.size());
}
BENCHMARK(BM_CorpusIndexFirstRun)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(3, 1));

void BM_CorpusIndexSecondRun(benchmark::State& state) {
    const Downloads& d = downloads();
    ddd::testing::TempDir archiveDir;
    FileArchive archive(archiveDir.path());
    // This untimed scan fills the archive; the timed scans then go over the same unchanged files
    // with the same archive.
    ddd::scanCorpusIndex(d.root, &archive, true);
    ddd::CorpusIndex index;
    for (auto _ : state) index = ddd::scanCorpusIndex(d.root, &archive, true);
    state.counters["filesRead"] = static_cast<double>(index.filesRead);
    state.counters["cacheHits"] = static_cast<double>(index.cacheHits);
}
BENCHMARK(BM_CorpusIndexSecondRun)->Unit(benchmark::kMillisecond);

// Every download archived in the four checked sections, as the scans leave them.
void archiveAll(const fs::path& root, FileArchive& archive) {
    // The scan takes care of the corpus section; the loop below fills the other three.
    ddd::scanCorpusIndex(root, &archive, true);
    auto sort = archive.open("sort", 5);
    auto finder = archive.open("finder", ddd::archive::kFinderSchema);
    auto fleet = archive.open("fleetcard", 1);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The iterator also yields the folders that hold the downloads.
        if (!entry.is_regular_file()) continue;
        const std::string key = ddd::archive::pathToUtf8(entry.path());
        const auto stat = ddd::archive::statFile(entry.path());
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        ddd::readFileBytes(entry.path(), bytes, ec, ddd::kReadLimit);
        ddd::DriverIdentity identity;
        std::int64_t latest = 0;
        // The card identity is tried first, and only when that fails are the bytes parsed as a
        // vehicle unit download. identity and latest are used only after a success.
        const ddd::archive::SortFacts facts =
            ddd::archive::identityOfBytes(entry.path(), identity, &latest)
                ? ddd::archive::sortFactsOfIdentity(identity, latest)
                : ddd::archive::sortFactsOfDownload(bytes, ddd::parseVuDownload(bytes));
        sort->build(key, *stat, [&](auto& pools) { return ddd::archive::encodeSortFacts(facts, pools); });
        const auto parsed = ddd::parseCardDownload(bytes);
        const auto fileFacts = ddd::archive::buildFileFacts(parsed, bytes, nullptr);
        finder->build(key, *stat, [&](auto& pools) { return ddd::archive::encodeFileFactsPooled(fileFacts, pools); });
        const auto* card = std::get_if<ddd::DriverCardFile>(&parsed);
        // A file that is not a driver card still gets an entry, with empty facts, so each section
        // ends up with one entry per download.
        const auto fleetFacts = card ? ddd::archive::fleetCardFactsOf(*card) : ddd::archive::FleetCardFacts{};
        fleet->build(key, *stat, [&](auto& pools) { return ddd::archive::encodeFleetCardFacts(fleetFacts, pools); });
    }
    // Each section is saved once, after all its entries are built.
    archive.save(*sort);
    archive.save(*finder);
    archive.save(*fleet);
}

void BM_VerifyArchive(benchmark::State& state) {
    const Downloads& d = downloads();
    ddd::testing::TempDir archiveDir;
    // verifyArchive is given no archive, so the process-wide one has to point at this folder
    // before it is filled and checked.
    ddd::archive::setFileArchiveFolder(archiveDir.path());
    archiveAll(d.root, ddd::archive::fileArchive());
    std::string reply;
    for (auto _ : state) reply = ddd::app::verifyArchive({});
    // Only the last reply is examined. The 10,000 must follow the file count in Downloads, and
    // nothing removed means that the archive still holds what archiveAll put there.
    if (reply.find("\"checked\":10000,\"removed\":0") == std::string::npos) state.SkipWithError(reply.c_str());
    // Undone before archiveDir goes out of scope, so the process-wide setting does not keep naming
    // this benchmark's folder.
    ddd::archive::setFileArchiveFolder({});
}
BENCHMARK(BM_VerifyArchive)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(2, 1));

}  // namespace
