// The DDD sync at office scale, each figure beside what the file system itself takes in the same
// run: a tree of 400 copies of one office's folders (8,000 downloads of distinct content, each
// name 400 times) and a tree of 10,000 downloads of distinct names, all of one size (the case in
// which size tells nothing). Counters:
//   cp_sync_s, first_s, first_ratio     `cp -r` of the source plus `sync`, the first sync into an
//                                       empty archive, and their ratio (goal at most 2)
//   compare_s                           the next run, which compares every download once and
//                                       remembers each pair (as a run at least 3 s after the copies)
//   stat_walk_s, rerun_s, rerun_ratio   a walk that stats every entry of both folders, a run with
//                                       nothing changed, and their ratio (goal at most 2); medians
//                                       of three
//   memory_bytes_per_download           the sync's kept memory (its pairs file) per archived
//                                       download (goal at most 200)
//   rerun_peak_bytes_per_download       what the rerun's peak adds to the process, per download
#include <benchmark/benchmark.h>

#include <ftw.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "ddd/platform/FileSeam.h"
#include "bench/Smoke.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {
// Its own namespace: the benchmarks are built as one unit with others of their helpers' names.
namespace syncscale {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDownloadBytes = 24000;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Distinct bytes of one download: its number, then a fill that differs with it.
std::string downloadBytes(std::uint32_t number) {
    std::string bytes(kDownloadBytes, '\0');
    std::uint32_t x = number * 2654435761u + 1;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// A value of /proc/self/status in kB.
std::uint64_t statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10);
    }
    return 0;
}

int countEntry(const char*, const struct stat*, int, struct FTW*) { return 0; }

// Every entry of both folders stat'ed, links not followed: what any sync must at least look at.
double statWalk(const fs::path& a, const fs::path& b) {
    const auto start = Clock::now();
    ::nftw(a.c_str(), countEntry, 64, FTW_PHYS);
    ::nftw(b.c_str(), countEntry, 64, FTW_PHYS);
    return since(start);
}

void settleDisk(const fs::path& folder) {
    std::error_code ec;
    ddd::platform::systemFileSeam().flushFileSystem(folder, ec);
}

// `folders` folders of `perFolder` downloads each; with `sameNames` every folder holds the same
// names (copies of one office's folders), else every name is new.
void syncAtScale(benchmark::State& state, int folders, int perFolder, bool sameNames) {
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv settings("APPDATA", (temp.path() / "settings").string());
    const fs::path src = temp.path() / "src";
    const fs::path archive = temp.path() / "archiv";
    const auto downloads = static_cast<std::uint64_t>(folders) * static_cast<std::uint64_t>(perFolder);
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < perFolder; ++i) {
            const auto number = static_cast<std::uint32_t>(f * perFolder + i);
            const std::string name = "C_" + std::to_string(sameNames ? static_cast<std::uint32_t>(i) : number) + "_Fahrer.ddd";
            temp.write("src/kopie" + std::to_string(f) + "/Fahrer/" + name, downloadBytes(number));
        }
    }
    const std::string copy = "cp -r '" + src.string() + "' '" + (temp.path() / "cp").string() + "' && sync";
    for (auto _ : state) {
        fs::remove_all(archive);
        fs::remove(ddd::app::syncPairsFile());
        fs::create_directories(archive);
        settleDisk(temp.path());
        auto start = Clock::now();
        if (std::system(copy.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        const double cpSync = since(start);
        fs::remove_all(temp.path() / "cp");
        settleDisk(temp.path());

        start = Clock::now();
        const auto first = ddd::app::copyNewDddFiles(src.string(), archive.string());
        const double firstS = since(start);
        if (first.copied != downloads) {
            state.SkipWithError(ddd::app::syncReplyJson(first).c_str());
            break;
        }
        // The runs below start as if at least 3 s after the copies: their pairs count as settled.
        const ddd::app::SyncMemory settled{
            ddd::app::syncPairsFile(),
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count()};
        const auto run = [&] {
            return ddd::app::copyNewDddFiles(src.string(), archive.string(), ddd::platform::systemFileSeam(), settled);
        };
        start = Clock::now();
        const auto compared = run();
        const double compareS = since(start);
        double reruns[3];
        std::uint64_t peakAdded = 0;
        for (double& rerun : reruns) {
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
            const std::uint64_t before = statusKb("VmRSS:");
            start = Clock::now();
            const auto again = run();
            rerun = since(start);
            peakAdded = std::max(peakAdded, statusKb("VmHWM:") - std::min(before, statusKb("VmHWM:")));
            if (compared.skipped != downloads || again.skipped != downloads || again.copied != 0) {
                state.SkipWithError(ddd::app::syncReplyJson(again).c_str());
                break;
            }
        }
        const double walk = median3(statWalk(src, archive), statWalk(src, archive), statWalk(src, archive));
        const double rerun = median3(reruns[0], reruns[1], reruns[2]);
        std::error_code ec;
        const auto memoryBytes = fs::file_size(ddd::app::syncPairsFile(), ec);
        state.counters["cp_sync_s"] = cpSync;
        state.counters["first_s"] = firstS;
        state.counters["first_ratio"] = firstS / cpSync;
        state.counters["compare_s"] = compareS;
        state.counters["stat_walk_s"] = walk;
        state.counters["rerun_s"] = rerun;
        state.counters["rerun_ratio"] = rerun / walk;
        state.counters["memory_bytes_per_download"] = ec ? -1.0 : static_cast<double>(memoryBytes) / static_cast<double>(downloads);
        state.counters["rerun_peak_bytes_per_download"] = static_cast<double>(peakAdded) * 1024.0 / static_cast<double>(downloads);
    }
}

void BM_SyncOfficeCopies(benchmark::State& state) { syncAtScale(state, ddd::bench::smokeOr(400, 20), 20, true); }
void BM_SyncDistinctNames(benchmark::State& state) {
    syncAtScale(state, ddd::bench::smokeOr(100, 10), ddd::bench::smokeOr(100, 20), false);
}
BENCHMARK(BM_SyncOfficeCopies)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SyncDistinctNames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace syncscale
}  // namespace
