// Speed of the file sort and the DDD sync over synthetic downloads: the plan of 10,000
// downloads (empty archive, then unchanged), a monthly copy into an empty target against
// `cp -r` plus one openssl SHA-256 pass over the same tree, the trash run of 1,000 duplicates (of
// distinct names, and of ten names into a trash that holds a hundred of each already) and the
// sync of 10,000 files of which 9,900 exist.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/Sha.h"
#include "bench/Smoke.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A smoke run checks the benchmarks on a tenth of the downloads.
const int kSortDownloads = ddd::bench::smokeOr(10000, 1000);
// Detailed speed minutes of 64 bytes each: a vehicle unit of about 70 KB, as large as a card.
constexpr std::uint32_t kSpeedMinutes = 1090;

// 10,000 downloads of 1,000 drivers and 250 vehicles, spread over 100 folders; about 70 KB
// each (second-generation cards with a year of activity, vehicle units with about 18 hours of
// detailed speed). Every one is a whole download the sort copies: zeros after a download would
// set it aside and leave the copy unmeasured.
class Tree {
  public:
    Tree() : settings_("APPDATA", (temp_.path() / "settings").string()) {
        ddd::archive::setFileArchiveFolder({});
        const std::string card = text(ddd::testing::fullGen2DriverCard());
        for (int i = 0; i < kSortDownloads; ++i) {
            std::string bytes;
            if (i % 5 == 4) {
                ddd::testing::VuSpec spec;
                spec.plate = "B AB " + std::to_string(i % 250);
                spec.vin = "WDB" + std::to_string(10000000000000 + i % 250);
                spec.currentTime = 1704067200 + 86400 * static_cast<std::uint32_t>(i % 365);
                std::vector<ddd::testing::VuSpeedSpec> minutes;
                for (std::uint32_t m = 0; m < kSpeedMinutes; ++m)
                    minutes.push_back(ddd::testing::vuSpeedMinute(spec.currentTime - 86400 + m * 60, 80));
                spec.speed = {minutes};
                bytes = text(ddd::testing::writeVuGen1(spec));
            } else {
                ddd::testing::DriverCardSpec spec;
                spec.identification.surname = "Fahrer" + std::to_string(i % 1000);
                spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + i);
                bytes = text(ddd::testing::driverCardDownload(spec));
                bytes += card.substr(0, 70000 - std::min<std::size_t>(bytes.size(), 70000));
            }
            temp_.write("src/f" + std::to_string(i % 100) + "/d" + std::to_string(i) + ".ddd", bytes);
        }
    }
    ~Tree() { ddd::archive::setFileArchiveFolder({}); }
    fs::path src() const { return temp_.path() / "src"; }
    fs::path path(const std::string& name) const { return temp_.path() / name; }

  private:
    static std::string text(const ddd::testing::Bytes& b) { return std::string(b.begin(), b.end()); }
    ddd::testing::TempDir temp_;
    ddd::testing::ScopedEnv settings_;
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void BM_SortPlanEmptyArchive(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        state.PauseTiming();
        ddd::archive::fileArchive().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ddd::app::sortPlanJson(t.src().string(), {}));
    }
}
BENCHMARK(BM_SortPlanEmptyArchive)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(2, 1));

void BM_SortPlanUnchanged(benchmark::State& state) {
    Tree& t = tree();
    ddd::app::sortPlanJson(t.src().string(), {});
    for (auto _ : state) benchmark::DoNotOptimize(ddd::app::sortPlanJson(t.src().string(), {}));
}
BENCHMARK(BM_SortPlanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

// Flushes everything written so far, so that no timed part pays for the writes of another.
void settleDisk(const fs::path& folder) {
    std::error_code ec;
    ddd::platform::systemFileSeam().flushFileSystem(folder, ec);
}

// The monthly copy against `cp -r` of the same tree plus one SHA-256 pass over it with openssl;
// counters: that reference time, the ratio and its goal (at most 2). The copies of the reference
// are removed and the disk settled before the sort is timed: the sort flushes its file system
// once per batch, and would otherwise write out the reference's copies as well.
void BM_SortCopyMonthly(benchmark::State& state) {
    Tree& t = tree();
    ddd::app::sortPlanJson(t.src().string(), {});
    double reference = 0;
    double sorted = 0;
    const std::string copy = "cp -r '" + t.src().string() + "' '" + t.path("cp").string() + "'";
    const std::string hash = "find '" + t.src().string() + "' -type f -print0 | xargs -0 openssl dgst -sha256 >/dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(t.path("dst"));
        fs::remove_all(t.path("cp"));
        settleDisk(t.path(""));
        const auto c0 = Clock::now();
        if (std::system(copy.c_str()) != 0 || std::system(hash.c_str()) != 0) {
            state.SkipWithError("cp or openssl failed");
            break;
        }
        reference += std::chrono::duration<double>(Clock::now() - c0).count();
        fs::remove_all(t.path("cp"));
        settleDisk(t.path(""));
        state.ResumeTiming();
        const auto s0 = Clock::now();
        const auto result = ddd::app::runSortApply(t.src().string(), t.path("dst").string(),
                                                   {false, true, false, false}, {}, {});
        sorted += std::chrono::duration<double>(Clock::now() - s0).count();
        if (result.copied != static_cast<std::uint64_t>(kSortDownloads)) {
            state.SkipWithError("not all copied");
            break;
        }
    }
    state.counters["cp_plus_sha_s"] = reference / static_cast<double>(state.iterations());
    state.counters["ratio"] = sorted / reference;
    state.counters["goal_ratio"] = 2;
    fs::remove_all(t.path("dst"));
    fs::remove_all(t.path("cp"));
}
BENCHMARK(BM_SortCopyMonthly)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(2, 1));

// The download of the i-th of many distinct driver cards, as the text a file holds.
std::string distinctCardText(int i) {
    ddd::testing::DriverCardSpec spec;
    spec.identification.surname = "Fahrer" + std::to_string(i % 50);
    spec.identification.cardNumber = "DF" + std::to_string(10000000000000 + i);
    const auto bytes = ddd::testing::driverCardDownload(spec);
    return std::string(bytes.begin(), bytes.end());
}

// Sorts root/src into root/dst and gives the id of the duplicates the sort offers for the trash.
std::string sortedDuplicatesId(const fs::path& root) {
    const std::string reply = ddd::app::sortApplyJson((root / "src").string(), (root / "dst").string(), false,
                                                      false, false, {}, false);
    const auto at = reply.find("\"duplicatesId\":\"") + 16;
    return reply.substr(at, reply.find('"', at) - at);
}

// 1,000 duplicates left by a copy: the trash run moves them into a home trash on this disk.
void BM_SortTrashRun(benchmark::State& state) {
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv settings("APPDATA", (temp.path() / "settings").string());
    ddd::testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    ddd::archive::setFileArchiveFolder({});
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(temp.path() / "src");
        fs::remove_all(temp.path() / "dst");
        for (int i = 0; i < 1000; ++i) {
            const std::string text = distinctCardText(i);
            temp.write("src/a/" + std::to_string(i) + ".ddd", text);
            temp.write("src/b/" + std::to_string(i) + ".ddd", text);
        }
        const std::string id = sortedDuplicatesId(temp.path());
        state.ResumeTiming();
        const std::string trashed = ddd::app::sortDuplicatesTrashJson(id, {});
        if (trashed.find("\"trashed\":1000,") == std::string::npos) {
            state.SkipWithError(trashed.c_str());
            break;
        }
    }
    ddd::archive::setFileArchiveFolder({});
}
BENCHMARK(BM_SortTrashRun)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(2, 1));

// 1,000 duplicates of ten names, a hundred copies of each, into a home trash that already holds
// a hundred files of each of those names: every move has to find a free numbered name. Goal: at
// most 2 s with the folders on a disk (the Trash is flushed once per batch of moves, not per move).
void BM_SortTrashSameNames(benchmark::State& state) {
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv settings("APPDATA", (temp.path() / "settings").string());
    ddd::testing::ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").string());
    ddd::archive::setFileArchiveFolder({});
    constexpr int kNames = 10;
    constexpr int kCopies = 100;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* folder : {"src", "dst", "data", "settings"}) fs::remove_all(temp.path() / folder);
        const fs::path trash = temp.path() / "data" / "Trash";
        for (int n = 0; n < kNames; ++n) {
            for (int copy = 1; copy <= kCopies; ++copy) {
                const std::string name = "fahrer" + std::to_string(n) + ".ddd" + (copy == 1 ? "" : "." + std::to_string(copy));
                temp.write("data/Trash/files/" + name, "earlier");
                temp.write("data/Trash/info/" + name + ".trashinfo", "[Trash Info]\nPath=/earlier/" + name + "\n");
            }
        }
        for (int i = 0; i < kNames * kCopies; ++i) {
            const std::string text = distinctCardText(i);
            const std::string name = "/" + std::to_string(i / kNames) + "/fahrer" + std::to_string(i % kNames) + ".ddd";
            temp.write("src/a" + name, text);
            temp.write("src/b" + name, text);
        }
        const std::string id = sortedDuplicatesId(temp.path());
        // The files made for the run are on the disk before it starts: its flushes wait for its own.
        std::error_code flushed;
        ddd::platform::systemFileSeam().flushFileSystem(temp.path(), flushed);
        state.ResumeTiming();
        const std::string trashed = ddd::app::sortDuplicatesTrashJson(id, {});
        if (trashed.find("\"trashed\":1000,") == std::string::npos) {
            state.SkipWithError(trashed.c_str());
            break;
        }
    }
    ddd::archive::setFileArchiveFolder({});
}
BENCHMARK(BM_SortTrashSameNames)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(3, 1));

void BM_SyncMostlyPresent(benchmark::State& state) {
    ddd::testing::TempDir temp;
    ddd::testing::ScopedEnv settings("APPDATA", (temp.path() / "settings").string());
    for (int i = 0; i < kSortDownloads; ++i) {
        const std::string name = "d" + std::to_string(i) + ".ddd";
        temp.write("src/f" + std::to_string(i % 100) + "/" + name, "download " + std::to_string(i));
        if (i >= 100) temp.write("dst/" + name, "download " + std::to_string(i));
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) fs::remove(temp.path() / "dst" / ("d" + std::to_string(i) + ".ddd"));
        state.ResumeTiming();
        const auto result = ddd::app::copyNewDddFiles((temp.path() / "src").string(), (temp.path() / "dst").string());
        if (result.copied != 100) {
            state.SkipWithError("not 100 copied");
            break;
        }
    }
}
BENCHMARK(BM_SyncMostlyPresent)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

// The sync run again over the tree of the sort benchmarks (10,000 downloads of about 70 KB) once
// everything is in the target: nothing to copy. `remember`: with the sync's memory of compared
// pairs, which holds a pair once both files are older than the settling time and one rerun
// compared them (the steady state of a folder synced again and again); without it, every pair
// of the same name and size is read and compared. Goal (with the memory): well under 300 ms.
void syncRerun(benchmark::State& state, bool remember) {
    Tree& t = tree();
    fs::remove_all(t.path("archiv"));
    fs::remove(ddd::app::syncPairsFile());
    fs::create_directories(t.path("archiv"));
    const auto first = ddd::app::copyNewDddFiles(t.src().string(), t.path("archiv").string());
    if (first.copied != static_cast<std::uint64_t>(kSortDownloads)) {
        state.SkipWithError(ddd::app::syncReplyJson(first).c_str());
        return;
    }
    const auto copied = std::chrono::steady_clock::now();
    settleDisk(t.path(""));
    const auto rerun = [&] {
        return ddd::app::copyNewDddFiles(t.src().string(), t.path("archiv").string(), ddd::platform::systemFileSeam(),
                                         remember ? ddd::app::syncMemoryNow() : ddd::app::SyncMemory{});
    };
    if (remember) {
        // Until the copies are older than the settling time, a rerun compares and keeps nothing.
        std::this_thread::sleep_until(copied + std::chrono::milliseconds(3200));
        rerun();
    }
    for (auto _ : state) {
        const auto again = rerun();
        if (again.copied != 0 || again.skipped != static_cast<std::uint64_t>(kSortDownloads)) {
            state.SkipWithError("the rerun copied or missed downloads");
            break;
        }
    }
    fs::remove_all(t.path("archiv"));
}
void BM_SyncRerun(benchmark::State& state) { syncRerun(state, true); }
void BM_SyncRerunComparing(benchmark::State& state) { syncRerun(state, false); }
BENCHMARK(BM_SyncRerunComparing)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));
BENCHMARK(BM_SyncRerun)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(5, 1));

}  // namespace
