// Speed of the driver-card road: one full second-generation card parsed in memory, and the
// parallel batch parse of many card files against merely reading the same files.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/tacho/CardBatch.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace {

void BM_ParseFullGen2Card(benchmark::State& state) {
    // The card is built once and parsed from memory, so no file access enters the figure.
    const auto bytes = ddd::testing::fullGen2DriverCard();
    for (auto _ : state) {
        auto result = ddd::parseCardDownload(bytes);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseFullGen2Card)->Unit(benchmark::kMicrosecond);

// 2,000 card files of both generations written once; the page cache holds them after the
// first pass.
struct CardFolder {
    // Owns the folder that the paths point into, so the paths are good only as long as this object
    // lives.
    ddd::testing::TempDir dir;
    std::vector<std::filesystem::path> paths;

    CardFolder() {
        const auto full = ddd::testing::fullGen2DriverCard();
        const auto gen1 = ddd::testing::driverCardDownload({});
        // These views borrow the two vectors above, which last until the constructor ends.
        const std::string_view fullText(reinterpret_cast<const char*>(full.data()), full.size());
        const std::string_view gen1Text(reinterpret_cast<const char*>(gen1.data()), gen1.size());
        // Odd indexes get the full second-generation card and even ones the first-generation card,
        // 1,000 files of each.
        for (int i = 0; i < 2000; ++i)
            paths.push_back(dir.write(std::to_string(i) + ".ddd", i % 2 ? fullText : gen1Text));
    }
};

// Created on first use and kept, so that reading and parsing are measured on the same files.
CardFolder& folder() {
    static CardFolder f;
    return f;
}

void BM_ReadCardFilesOnly(benchmark::State& state) {
    const auto& paths = folder().paths;
    for (auto _ : state) {
        // The buffers are new in every pass, so their allocation is part of the time. Each call
        // writes only its own slot, which is why no lock is needed.
        std::vector<std::vector<std::uint8_t>> buffers(paths.size());
        ddd::parallelFor(
            paths.size(),
            [&](std::uint64_t i) {
                // Local to the call, so parallel reads do not share an error code.
                std::error_code ec;
                ddd::readFileBytes(paths[i], buffers[i], ec, ddd::kReadLimit);
            },
            static_cast<std::uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(buffers.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
// The argument is handed to parallelFor as its last parameter. Real time is used because CPU time
// would by default cover only the calling thread.
BENCHMARK(BM_ReadCardFilesOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseDriverFiles(benchmark::State& state) {
    const auto& paths = folder().paths;
    for (auto _ : state) {
        // Takes just the paths, so reading the files is part of this time too;
        // BM_ReadCardFilesOnly gives the share to compare it with.
        auto parsed = ddd::parseDriverFiles(paths);
        benchmark::DoNotOptimize(parsed.files.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_ParseDriverFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
