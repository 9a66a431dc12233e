// A full second-generation card read through pcscd and the virtual reader on loopback, and the
// start-up clean-up of temporary card folders over a crowded temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ddd/app/shell/TempCardFiles.h"
#include "ddd/tacho/CardReader.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReader.h"

namespace {

void BM_ReadFullGen2Card(benchmark::State& state) {
    ddd::testing::VirtualReader reader;
    if (const std::string why = reader.start(); !why.empty()) {
        state.SkipWithError(("no virtual reader: " + why).c_str());
        return;
    }
    const auto served = ddd::testing::fullGen2DriverCard();
    ddd::testing::SimCard& card = reader.insert(ddd::testing::simScriptFromDownload(served));
    std::size_t bytes = 0, commands = 0;
    for (auto _ : state) {
        card.load(ddd::testing::simScriptFromDownload(served));
        auto result = ddd::cardreader::readDriverCard(ddd::testing::kVirtualReader);
        if (!std::holds_alternative<std::vector<std::uint8_t>>(result)) {
            state.SkipWithError("card read failed");
            break;
        }
        bytes = std::get<std::vector<std::uint8_t>>(result).size();
        commands = card.commands().size();
    }
    state.counters["download_bytes"] = static_cast<double>(bytes);
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_ReadFullGen2Card)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 entries: mostly unrelated files, with some card folders of running processes, of the
// own process and old-form folders that are not yet a day old, so nothing is removed and every
// iteration judges the same folder.
void BM_CleanUpCrowdedTempFolder(benchmark::State& state) {
    ddd::testing::TempDir dir;
    for (int i = 0; i < 9900; ++i)
        std::ofstream(dir.path() / ("file-" + std::to_string(i) + ".tmp")).put('x');
    for (int i = 0; i < 100; ++i)
        std::filesystem::create_directory(
            dir.path() / ddd::app::tempCardFileName(i % 2 ? 1 : 0, static_cast<std::uint64_t>(i)));
    const auto running = [](long long) { return true; };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ddd::app::findTempCardFiles(dir.path().string(), 4711, running, 86400));
}
BENCHMARK(BM_CleanUpCrowdedTempFolder)->Unit(benchmark::kMillisecond);

}  // namespace
