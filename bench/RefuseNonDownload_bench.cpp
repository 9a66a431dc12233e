// Refusing what cannot be a download: a 127 MiB file of zeros (the largest file the readers
// take) through the signature check and through the driver analysis. Both read the whole file;
// what may come on top of the file's bytes is reported as mb_above_file, the peak resident set
// of the process during one refusal (the kernel's peak, reset before each run) less the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Smoke.h"
#include "ddd/common/FileRead.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/tacho/VerifyDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace {

// 8 MiB in a smoke run: the refusal takes the same path through a smaller file.
const std::size_t kFileBytes = static_cast<std::size_t>(ddd::bench::smokeOr(127 << 20, 8 << 20));

// Two files of zeros: 127 MiB, whose last two bytes are a cut record header, and the same less
// those two bytes, which frames completely as empty records and is refused only because no
// record holds card application data.
struct ZeroFiles {
    ddd::testing::TempDir dir;
    std::string paths[2];
    ZeroFiles() {
        const std::string zeros(kFileBytes, '\0');
        paths[0] = dir.write("zeros.ddd", zeros).string();
        paths[1] =
            dir.write("framed.ddd", std::string_view(zeros).substr(0, kFileBytes - 2)).string();
    }
};

const std::string& zeroFilePath(std::int64_t which) {
    static const ZeroFiles files;
    return files.paths[which];
}

// The kilobytes of one "Vm...:" line of the process status; -1 when unreadable.
long refuseNonDownloadStatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Sets the peak resident set back to the current one.
void refuseNonDownloadResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename Refuse>
void refuseZeros(benchmark::State& state, Refuse&& refuse) {
    const std::string& path = zeroFilePath(state.range(0));
    long worstAboveKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        refuseNonDownloadResetPeak();
        const long base = refuseNonDownloadStatusKb("VmRSS:");
        state.ResumeTiming();
        refuse(path);
        state.PauseTiming();
        worstAboveKb = std::max(worstAboveKb, refuseNonDownloadStatusKb("VmHWM:") - base -
                                                  static_cast<long>(kFileBytes / 1024));
        state.ResumeTiming();
    }
    state.counters["mb_above_file"] = static_cast<double>(worstAboveKb) / 1024.0;
}

void BM_VerifyRefusesZeros(benchmark::State& state) {
    refuseZeros(state, [&](const std::string& path) {
        const std::string json = ddd::sign::verifyFileJson(path);
        if (json.find("\"code\":\"unknown_file\"") == std::string::npos)
            state.SkipWithError("zeros were not refused");
    });
}
BENCHMARK(BM_VerifyRefusesZeros)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(10, 1));

void BM_AnalysisRefusesZeros(benchmark::State& state) {
    refuseZeros(state, [&](const std::string& path) {
        std::string error;
        const auto model = ddd::report::analyseDriverFiles({path}, {}, error);
        benchmark::DoNotOptimize(model);
        if (error.empty()) state.SkipWithError("zeros were not refused");
    });
}
BENCHMARK(BM_AnalysisRefusesZeros)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(10, 1));

// A card download followed by 1 MB of zeros frames as a card with 200,000 empty records
// more, each of which the check reports as unsigned data: the check stays linear in them.
void BM_VerifyCardWithEmptyRecordTail(benchmark::State& state) {
    ddd::testing::Bytes bytes = ddd::testing::driverCardDownload({});
    bytes.resize(bytes.size() + 5 * 200000, 0);
    for (auto _ : state) {
        const ddd::FileVerification v = ddd::sign::verifyDownload(bytes);
        if (v.kind != "card") state.SkipWithError("not read as a card");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VerifyCardWithEmptyRecordTail)->Unit(benchmark::kMillisecond);

// The floor of both: reading the file alone.
void BM_ReadZerosOnly(benchmark::State& state) {
    refuseZeros(state, [](const std::string& path) {
        auto bytes = ddd::readFileOrEmpty(path);
        benchmark::DoNotOptimize(bytes);
    });
}
BENCHMARK(BM_ReadZerosOnly)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(10, 1));

}  // namespace
