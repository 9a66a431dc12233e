// Speed of the folder walk: a tree of 10,000 folders and 100,000 files (10,000 downloads), the
// path key and policy checks, the corpus scan against reading and parsing the same cards, and
// the first-run search of a home with 10,000 downloads among 200,000 files.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/app/search/SetupScan.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/walk/CorpusScan.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"
#include "ddd/walk/Walk.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Creates the file or empties an existing one, then writes the bytes; without bytes it leaves an
// empty file. The folder must exist already, because a stream that fails to open reports nothing
// here and the file would just be absent.
void touch(const fs::path& path, std::string_view bytes = {}) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// top x sub folders, each sub folder with `files` files of which the first is a download.
struct BenchTree {
    ddd::testing::TempDir dir;
    BenchTree(int top, int sub, int files) {
        for (int t = 0; t < top; ++t) {
            for (int s = 0; s < sub; ++s) {
                const fs::path folder =
                    dir.path() / ("t" + std::to_string(t)) / ("s" + std::to_string(s));
                // Makes the top folder along with its first sub folder, so the outer loop needs no
                // call of its own.
                fs::create_directories(folder);
                // One byte of content keeps the download from being an empty file, unlike the text
                // files around it.
                touch(folder / "download.ddd", "\x01");
                // Counting starts at 1 because the download is one of the `files`: with 10 there
                // are nine text files beside it.
                for (int f = 1; f < files; ++f)
                    touch(folder / ("file" + std::to_string(f) + ".txt"));
            }
        }
    }
};

// Built on the first call and shared by the two walk benchmarks, so their times refer to the same
// folders.
const BenchTree& walkTree() {
    // 100 + 9,900 folders, 99,000 files (a tenth in a smoke run)
    static const BenchTree tree(ddd::bench::smokeOr(100, 10), 99, 10);
    return tree;
}

void BM_WalkRoots(benchmark::State& state) {
    const BenchTree& tree = walkTree();
    const ddd::walk::Options options({{tree.dir.path(), ddd::walk::Rules::skipCommon, false}},
                                     true);
    // Adds up over all passes and only gives the callback some work whose result is used. The
    // reported counters come from the summary of the last walk instead.
    std::uint64_t files = 0;
    for (auto _ : state) {
        const auto summary =
            ddd::walk::walkRoots(options, [&](const ddd::walk::FileEntry&) { ++files; }, {});
        benchmark::DoNotOptimize(summary.tachoFiles);
        state.counters["folders"] = static_cast<double>(summary.foldersWalked);
        state.counters["files"] = static_cast<double>(summary.filesSeen);
    }
    benchmark::DoNotOptimize(files);
}
BENCHMARK(BM_WalkRoots)->Unit(benchmark::kMillisecond);

// The same walk through the download filter: the difference per download is its de-duplication.
void BM_WalkTachoDownloads(benchmark::State& state) {
    // Takes the same tree and rules as BM_WalkRoots and an empty callback, so the two times can be
    // set against each other.
    const BenchTree& tree = walkTree();
    for (auto _ : state) {
        const auto walk =
            ddd::walkTachoDownloads({{tree.dir.path(), ddd::walk::Rules::skipCommon, false}},
                                    [](const ddd::walk::FileEntry&) {}, {});
        benchmark::DoNotOptimize(walk.filesScanned);
    }
}
BENCHMARK(BM_WalkTachoDownloads)->Unit(benchmark::kMillisecond);

// The download filter's own work per file: the folded text of the path, remembered once.
void BM_DownloadDedupPerFile(benchmark::State& state) {
    std::vector<fs::path> paths;
    for (int i = 0; i < 10000; ++i) {
        // The two parts of the number make each path different: 1234 becomes t34/s12. So each path
        // is new to the filter, and none takes the route of one already seen.
        paths.push_back("/home/anna/Dokumente/Fahrer/t" + std::to_string(i % 100) + "/s" +
                        std::to_string(i / 100) + "/download.ddd");
    }
    for (auto _ : state) {
        // The filter remembers what it has seen, so each pass needs a new one; with a kept filter,
        // the later passes would only meet known paths.
        ddd::DownloadFilter filter;
        std::uint64_t fresh = 0;
        // Summing the answers keeps the calls from being optimized away.
        for (const fs::path& path : paths) fresh += filter.firstSight(path);
        benchmark::DoNotOptimize(fresh);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_DownloadDedupPerFile)->Unit(benchmark::kMicrosecond);

void BM_PathKey(benchmark::State& state) {
    // The path holds a "." and a ".." step so that the key has something to resolve; without them
    // it is /home/anna/Dokumente/Fahrer/2024/Februar/karte.ddd.
    const std::string path = "/home/anna/Dokumente/Fahrer/2024/./Januar/../Februar/karte.ddd";
    for (auto _ : state) benchmark::DoNotOptimize(ddd::walk::pathKey(path));
}
BENCHMARK(BM_PathKey);

void BM_IsPolicySkipped(benchmark::State& state) {
    // A path of ordinary folder names, as most files of a home have.
    const fs::path path = "/home/anna/Dokumente/Fahrer/2024/Februar/karte.ddd";
    for (auto _ : state) benchmark::DoNotOptimize(ddd::walk::isPolicySkipped(path));
}
BENCHMARK(BM_IsPolicySkipped);

// Many copies of one full card, 100 to a folder, so card 250 lies in f2. The paths are kept in the
// order of writing for the benchmark that reads the cards without searching for them.
struct CardTree {
    ddd::testing::TempDir dir;
    std::vector<fs::path> paths;
    CardTree() {
        const auto card = ddd::testing::fullGen2DriverCard();
        // A view into `card`, without a copy; `card` has to live until the last file is written.
        const std::string_view bytes(reinterpret_cast<const char*>(card.data()), card.size());
        for (int i = 0; i < ddd::bench::smokeOr(2000, 200); ++i) {
            const fs::path folder = dir.path() / ("f" + std::to_string(i / 100));
            fs::create_directories(folder);
            paths.push_back(folder / ("card" + std::to_string(i) + ".ddd"));
            touch(paths.back(), bytes);
        }
    }
};

// Shared by the corpus scan and the plain reading below, which makes their times comparable: both
// handle the same files.
const CardTree& cardTree() {
    static const CardTree tree;
    return tree;
}

void BM_ScanCorpus(benchmark::State& state) {
    const CardTree& tree = cardTree();
    for (auto _ : state) {
        const auto scan = ddd::scanCorpus(tree.dir.path(), true);
        benchmark::DoNotOptimize(scan.drivers.size());
    }
}
// Measured by the wall clock, because the CPU time of the calling thread would leave out work done
// on other threads.
BENCHMARK(BM_ScanCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndParseSameCards(benchmark::State& state) {
    const CardTree& tree = cardTree();
    for (auto _ : state) {
        // Gets the list of paths ready made, so no folder is walked; what the corpus scan takes
        // beyond this is its cost for finding and sorting the same cards.
        const auto parsed = ddd::parseDriverFiles(tree.paths);
        benchmark::DoNotOptimize(parsed.files.size());
    }
}
BENCHMARK(BM_ReadAndParseSameCards)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetupScanOfAHome(benchmark::State& state) {
    // 10,100 folders, 200,000 files, 10,000 downloads (a tenth in a smoke run)
    static const BenchTree home(ddd::bench::smokeOr(100, 10), 100, 20);
    const std::vector<ddd::app::SetupPlace> places = {
        {home.dir.path().native(), "documents", true, false}};
    for (auto _ : state) {
        // Each pass scans the home anew, with the tree as its only place.
        const auto rows = ddd::app::setupScan(places, {}, std::chrono::milliseconds(200));
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_SetupScanOfAHome)->Unit(benchmark::kMillisecond);

}  // namespace
