// The corpus scan of the download search and of the open of a driver over its folders against
// reading the same files whole: 2,000 synthetic downloads (200 in a smoke run) in a temporary
// folder, most of them driver-card downloads, some unit downloads, cut or padded card downloads
// and files that are no download. Both read the files warm from the page cache, in this process.
// Goal: the scan within 1.5 times the reading ("ratio_to_reading").
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/common/FileRead.h"
#include "ddd/walk/DownloadWalk.h"
#include "tests/support/CardWriter.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ddd::testing::Bytes;

const int kScanFiles = ddd::bench::smokeOr(2000, 200);

// Of every twenty files: fifteen whole card downloads of fifty drivers, two unit downloads, one
// cut and one padded card download, one text; a hundred files a folder.
const fs::path& scanFolder() {
    static const auto dir = [] {
        auto d = std::make_unique<ddd::testing::TempDir>();
        const Bytes unit = ddd::testing::vuFile("WDB12345678901234", "B AB 123", 13, {}, 1704300000);
        for (int i = 0; i < kScanFiles; ++i) {
            ddd::testing::DriverCardSpec spec;
            spec.identification.cardNumber = "DF" + std::to_string(100000000000 + i % 50) + "00";
            spec.identification.surname = "Fahrer" + std::to_string(i % 50);
            spec.lastDownload += 86400 * (i / 50);
            Bytes bytes;
            switch (i % 20) {
                case 15:
                case 16:
                    bytes = unit;
                    break;
                case 17:
                    bytes = ddd::testing::driverCardDownload(spec);
                    bytes.resize(bytes.size() - 10);
                    break;
                case 18:
                    bytes = ddd::testing::driverCardDownload(spec);
                    bytes.resize(bytes.size() + 512, 0x00);
                    break;
                case 19:
                    bytes.assign(4096, 'x');
                    break;
                default:
                    bytes = ddd::testing::driverCardDownload(spec);
            }
            ddd::testing::writeFileBytes(d->path() / ("f" + std::to_string(i / 100)) / ("d" + std::to_string(i) + ".ddd"),
                                         bytes);
        }
        return d;
    }();
    return dir->path();
}

// The files in walk order.
std::vector<fs::path> filesOfScanFolder() {
    std::vector<fs::path> files;
    ddd::walkTachoDownloads({ddd::walk::Root{scanFolder()}},
                            [&](const ddd::walk::FileEntry& entry) { files.push_back(*entry.path); }, {});
    return files;
}

double scanSecondsOf(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CorpusScanAgainstReading(benchmark::State& state) {
    const std::vector<fs::path> files = filesOfScanFolder();
    double scanSeconds = 0;
    double readSeconds = 0;
    double walkSeconds = 0;  // the walk alone, which the scan holds
    std::uint64_t read = 0;
    std::uint64_t bytes = 0;
    // Once unmeasured, so that both find the files in the page cache.
    ddd::scanCorpusIndex(scanFolder(), nullptr, true);
    for (auto _ : state) {
        readSeconds += scanSecondsOf([&] {
            std::vector<std::uint8_t> content;
            std::error_code ec;
            for (const fs::path& file : files) {
                ddd::readFileBytes(file, content, ec, ddd::kReadLimit);
                bytes += content.size();
            }
        });
        scanSeconds += scanSecondsOf([&] { read = ddd::scanCorpusIndex(scanFolder(), nullptr, true).filesRead; });
        walkSeconds += scanSecondsOf([&] {
            ddd::walkTachoDownloads({ddd::walk::Root{scanFolder()}}, [](const ddd::walk::FileEntry&) {}, {});
        });
    }
    if (read != files.size()) state.SkipWithError("the scan did not read every file");
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["mb_read"] = static_cast<double>(bytes) / 1e6 / static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scanSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["reading_ms"] = readSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walkSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio_to_reading"] = readSeconds > 0 ? scanSeconds / readSeconds : 0;
}
BENCHMARK(BM_CorpusScanAgainstReading)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(10, 1));

}  // namespace
