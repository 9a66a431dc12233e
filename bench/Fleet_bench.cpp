// Speed of the fleet overviews: the deadline overview over 5,000 card downloads (500 drivers)
// and 1,000 vehicle-unit downloads with an empty archive and again with the archive filled,
// the retention overview on the same folders, the JSON of 6,000 rows, and an instruction ledger
// of 50,000 rows read, selected for one driver, extended by 30 rows and written (the write
// reads the file again, as every ledger write does).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Smoke.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/report/fleet/Deadlines.h"
#include "ddd/report/fleet/Ledger.h"
#include "ddd/report/fleet/Retention.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

namespace fs = std::filesystem;
using ddd::testing::kDay2024;

// A fixed clock keeps the reports the same on every day the benchmark runs. It lies after every
// generated download: the last card is stamped 4999 * 600 s, about 34.7 days, after kDay2024, and
// the last unit 999 * 3000 s, also about 34.7 days.
constexpr std::int64_t kNow = kDay2024 + 40 * 86400;

// Binary mode matters on Windows, where text mode would expand each 0x0A byte of a download to two
// bytes.
void writeFile(const fs::path& path, const ddd::testing::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The card and unit folders, written once per process.
struct Fleet {
    // Declared first so that the folder exists before the constructor body builds the two paths
    // below it. The strings are the form in which the report builders take their folders.
    ddd::testing::TempDir dir;
    std::string cards;
    std::string units;

    Fleet() {
        cards = (dir.path() / "cards").string();
        units = (dir.path() / "units").string();
        fs::create_directories(cards);
        fs::create_directories(units);
        // Ten downloads per driver: i and i + 500 name the same driver, 500 * 600 s (about 3.5
        // days) apart.
        for (int i = 0; i < 5000; ++i) {
            ddd::testing::IdentificationSpec spec;
            // The last two characters vary between a driver's downloads while the rest stays
            // fixed: i = 1234 gives DF100000000234, then 0 and 2. The overview has to bring these
            // ten numbers together as one driver to reach the 500 checked below.
            spec.cardNumber = "DF" + std::to_string(100000000000 + i % 500) + "0" +
                              std::to_string(i / 500 % 10);
            spec.surname = "Fahrer" + std::to_string(i % 500);
            writeFile(fs::path(cards) / ("c" + std::to_string(i) + ".ddd"),
                      ddd::testing::writeCardDownload(
                          {{0x0501, 0, ddd::testing::applicationIdentificationValue(false)},
                           {0x0520, 0, ddd::testing::identificationValue(spec)},
                           {0x050E, 0, ddd::testing::cardDownloadValue(kDay2024 + i * 600)}}));
        }
        for (int i = 0; i < 1000; ++i) {
            ddd::testing::VuSpec spec;
            // Three letters and 14 digits make the 17 characters of a VIN. The number differs for
            // each i, so 1,000 files stand for 1,000 units.
            spec.vin = "WDB" + std::to_string(10000000000000 + i);
            spec.plate = "B X " + std::to_string(i);
            spec.currentTime = static_cast<std::uint32_t>(kDay2024 + i * 3000);
            writeFile(fs::path(units) / ("u" + std::to_string(i) + ".ddd"),
                      ddd::testing::writeVuGen1(spec));
        }
    }
};

// Built at the first call, not at program start, so a run filtered to other benchmarks writes no
// files. Callers fetch it before their timing loop, which keeps the writing out of the figures.
Fleet& fleet() {
    static Fleet instance;
    return instance;
}

void BM_DeadlineOverviewFirstScan(benchmark::State& state) {
    Fleet& f = fleet();
    for (auto _ : state) {
        // Each pass needs its own empty archive, and creating it is not part of the scan. The
        // store is declared before the archive, so the archive is destroyed before the folder it
        // lies in.
        state.PauseTiming();
        ddd::testing::TempDir store;
        ddd::archive::FileArchive archive(store.path() / "archive");
        archive.registerStandardPoolUses();
        state.ResumeTiming();
        const auto report = ddd::report::buildDeadlineReport({f.cards}, {f.units},
                                                             ddd::report::RuleSet::eu, kNow, &archive);
        // Guards the figure: a scan that lost files or split a driver by card number would
        // otherwise be timed as if it were complete.
        if (report.drivers.size() != 500 || report.units.size() != 1000) {
            state.SkipWithError("the fleet folders did not give 500 drivers and 1,000 units");
        }
    }
}
// The fixed count keeps the library from repeating the scan until its own minimum time is reached.
BENCHMARK(BM_DeadlineOverviewFirstScan)->Unit(benchmark::kMillisecond)->Iterations(ddd::bench::smokeOr(3, 1));

// The flag picks the report at compile time, so both benchmarks share one setup. Unlike in the
// first scan, a single archive serves all passes of the loop.
template <bool Retention>
void secondScan(benchmark::State& state) {
    Fleet& f = fleet();
    ddd::testing::TempDir store;
    ddd::archive::FileArchive archive(store.path() / "archive");
    archive.registerStandardPoolUses();
    ddd::report::buildDeadlineReport({f.cards}, {}, ddd::report::RuleSet::eu, kNow, &archive);
    for (auto _ : state) {
        if constexpr (Retention) {
            benchmark::DoNotOptimize(
                ddd::report::buildRetentionReport({f.cards}, {f.units}, 12, kNow, &archive));
        } else {
            benchmark::DoNotOptimize(ddd::report::buildDeadlineReport(
                {f.cards}, {f.units}, ddd::report::RuleSet::eu, kNow, &archive));
        }
    }
}

void BM_DeadlineOverviewSecondScan(benchmark::State& state) { secondScan<false>(state); }
BENCHMARK(BM_DeadlineOverviewSecondScan)->Unit(benchmark::kMillisecond);

void BM_RetentionOverviewSecondScan(benchmark::State& state) { secondScan<true>(state); }
BENCHMARK(BM_RetentionOverviewSecondScan)->Unit(benchmark::kMillisecond);

void BM_RetentionJson6000Rows(benchmark::State& state) {
    ddd::report::RetentionReport report;
    // Rows are built before the loop, so only the JSON writing is timed. The first 5,000 go to the
    // drivers and the last 1,000 to the units.
    for (int i = 0; i < 6000; ++i) {
        ddd::report::RetentionEntry row =
            ddd::report::retentionEntry(i % 2, kDay2024 + i * 3600, 12, kNow);
        row.name = "Fahrer Nummer " + std::to_string(i);
        row.identifier = "DF000000" + std::to_string(10000000 + i);
        (i < 5000 ? report.drivers : report.units).push_back(std::move(row));
    }
    for (auto _ : state) benchmark::DoNotOptimize(ddd::report::retentionJson(report));
}
BENCHMARK(BM_RetentionJson6000Rows)->Unit(benchmark::kMillisecond);

void BM_Ledger50000Rows(benchmark::State& state) {
    ddd::report::LedgerTable seed;
    seed.clock = ddd::tz::Zone{1, true};
    ddd::report::ReportModel other;
    other.driver = "Anderer Fahrer";
    // Each violation is added by its own call because the card changes with every row: 400 cards
    // in turn, 125 rows each, all at different times.
    for (int i = 0; i < 50000; ++i) {
        other.card = "DF" + std::to_string(100000000000000 + i % 400);
        ddd::report::Violation v;
        v.rule = "eu.561.daily_driving";
        v.when = kDay2024 + i * 900;
        ddd::report::makeLedgerRows(seed, other, {v}, kNow, "Brief.pdf", {"de"});
    }
    const std::string text = ddd::report::formatLedgerCsv(seed, ';');
    ddd::testing::TempDir dir;
    const std::string path = (dir.path() / ddd::app::kLedgerFileName).string();
    // The temporary stream closes at the end of this statement, so the whole ledger is on disk
    // before the first read.
    std::ofstream(path, std::ios::binary) << text;
    int run = 0;
    for (auto _ : state) {
        ddd::report::ReportModel driver;  // a new driver each run, so every run writes
        // Seeded cards start with DF1, so this one never meets their rows. The ledger file is
        // shared by all passes and grows by 30 rows each time: the second pass reads 50,030.
        driver.card = "DF9999999" + std::to_string(1000000 + run++);
        driver.driver = "Max Muster";
        for (int i = 0; i < 30; ++i) {
            ddd::report::Violation v;
            v.rule = "eu.561.weekly_rest";
            // Steps of 60 days: the last violation, i = 29, lies 1,740 days before kDay2024.
            v.when = kDay2024 - static_cast<std::int64_t>(i) * 86400 * 60;  // five years
            driver.legalViolations.push_back(v);
        }
        ddd::app::LedgerRead read = ddd::app::readLedgerAt(path);
        const auto fresh = ddd::report::uninstructedViolations(read.table, driver);
        ddd::report::LedgerTable rows;
        // The new rows are made under the clock of the table just read, so they match the rows
        // already in the file.
        rows.clock = read.table.clock;
        ddd::report::makeLedgerRows(rows, driver, fresh, kNow, "Brief.pdf", {"de"});
        int added = 0;
        std::string error;
        // A count of 30 confirms both steps: the selection took none of the driver's violations
        // for instructed, and the write added each row.
        if (!ddd::app::recordLedgerRows(path, rows.rows, added, error) || added != 30) {
            state.SkipWithError("ledger not written");
        }
    }
}
BENCHMARK(BM_Ledger50000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
