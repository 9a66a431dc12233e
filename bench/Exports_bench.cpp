// The exports of one analysis: the driver workbook of the five-year driver over its whole
// period (60 month views) from the model, and the whole dashboard request from the 60 card
// files on disk through analysis, workbook and atomic write; the CSV set of the same driver;
// the vehicle workbook of two years of one vehicle unit (730 odometer days, 5,000 card
// sessions) from its model.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ModelData.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tz/Clock.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd;

// Times exports whose input is prepared before the timed loop starts. The driver workbook and CSV
// benchmarks share one model, a function-local static built on the first call, so whichever runs
// first builds it outside its loop. The request benchmark takes no ready model: it hands card file
// paths to the app layer and points APPDATA into its temporary folder while it runs. The vehicle
// model is made by plain arithmetic, so repeated runs get equal input. The byte counters give the
// size of one export, not a sum over iterations.
const report::ReportModel& fiveYearModel() {
    static const report::ReportModel model = [] {
        tz::applyClock(tz::ClockSetting{});
        const std::vector<DriverCardFile> files = bench::fiveYears();
        std::vector<const DriverCardFile*> pointers;
        for (const auto& f : files) pointers.push_back(&f);
        return report::buildReportModel(pointers, report::RuleSet::eu, 0, nullptr, 0);
    }();
    return model;
}

void BM_DriverWorkbookFiveYears(benchmark::State& state) {
    const report::ReportModel& model = fiveYearModel();
    report::WorkbookRequest request;
    request.wholePeriod = true;
    // A fixed time instead of the wall clock keeps the input equal in every run; 1,900 days lie
    // beyond the at most 1,827 days of five years.
    request.generatedAt = bench::kFirstDay + 1900 * bench::kDay;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string xlsx = report::buildDriverWorkbook(model, request);
        bytes = xlsx.size();
        benchmark::DoNotOptimize(xlsx.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["shifts"] = static_cast<double>(model.shifts.size());
    state.counters["activities"] = static_cast<double>(model.activities.size());
}
BENCHMARK(BM_DriverWorkbookFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DriverXlsxRequestFiveYears(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the card files are then written only once.
    static bench::FiveYearCardFiles files;
    const std::string appData = (files.dir.path() / "appdata").string();
    setenv("APPDATA", appData.c_str(), 1);
    const std::string target = (files.dir.path() / "out.xlsx").string();
    for (auto _ : state) {
        const app::ExportResult result = app::exportXlsxWhole(files.paths, target);
        if (!result.ok) state.SkipWithError(result.error.c_str());
    }
    // Removes the variable so that the temporary path does not reach benchmarks that run later in
    // this process.
    unsetenv("APPDATA");
}
// Wall-clock time, since the default CPU time would leave out the waiting on the disk.
BENCHMARK(BM_DriverXlsxRequestFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DriverCsvSetFiveYears(benchmark::State& state) {
    const report::ReportModel& model = fiveYearModel();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto tables = report::buildReportCsvSet(model, true, "P", ';');
        // Reset in each iteration, so that the counter ends up with the size of one set.
        bytes = 0;
        for (const auto& table : tables) bytes += table.text.size();
        benchmark::DoNotOptimize(tables.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DriverCsvSetFiveYears)->Unit(benchmark::kMillisecond)->UseRealTime();

vehicle::VehicleModel twoYearVehicle() {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "WDB1234567890ABCD";
    m.plate = "B-XY 42";
    m.downloads = 24;
    const std::int64_t first = bench::kFirstDay;
    m.periodBegin = first;
    // The end is the start of the day after the last one: the days run from 0 to 729.
    m.periodEnd = first + 730 * bench::kDay;
    std::uint32_t odometer = 100000;
    for (int d = 0; d < 730; ++d) {
        vehicle::OdometerDay day;
        day.day = first + d * bench::kDay;
        day.startKnown = day.endKnown = day.complete = true;
        // Each day starts at the reading the day before ended with, so the days join without a
        // gap: day 0 runs from 100000 to 100350, and day 729 ends at 355500.
        day.start = odometer;
        odometer += 350;
        day.end = odometer;
        day.drivingMinutes = 420;
        m.odometerDays.push_back(day);
        m.speedDays.push_back({day.day, 1440, 92, day.day + 36000});
    }
    for (int s = 0; s < 5000; ++s) {
        // Multiplying before dividing spreads the sessions evenly over the whole period, about
        // 12,614 seconds apart. The cast keeps the product, up to some 315 billion, in 64 bits.
        // Each session lasts 5 hours and so overlaps the next one, but sessions with the same s %
        // 2 start about 7 hours apart and do not overlap.
        const std::int64_t in = first + static_cast<std::int64_t>(s) * 730 * bench::kDay / 5000;
        m.cardSessions.push_back(
            {"Driver " + std::to_string(s % 40), "D0000000000" + std::to_string(s % 40), 1,
             static_cast<std::uint32_t>(s % 2), in, in + 5 * 3600, 100000u + s, 100100u + s});
    }
    for (int e = 0; e < 800; ++e) {
        const std::int64_t at = first + e * bench::kDay;
        // One entry a day, 90 seconds long, with the first value cycling through 0, 1 and 2.
        m.log.push_back({static_cast<std::uint8_t>(e % 3), 7, 1, at, at + 90, 95, 88});
    }
    return m;
}

void BM_VehicleWorkbookTwoYears(benchmark::State& state) {
    const vehicle::VehicleModel model = twoYearVehicle();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string xlsx = report::buildVehicleWorkbook(model, {"", "de", bench::kFirstDay});
        bytes = xlsx.size();
        benchmark::DoNotOptimize(xlsx.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VehicleWorkbookTwoYears)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
