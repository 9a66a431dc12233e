// The XLSX writer's own speed: CRC-32 of a large buffer and the worksheet XML of a table sheet
// of 45,000 rows like the activity sheet of a five-year driver (dates, times, durations, texts).
#include <benchmark/benchmark.h>

#include <string>

#include "ddd/report/export/Worksheet.h"
#include "ddd/report/export/XlsxText.h"
#include "ddd/report/export/Zip.h"

namespace {

using namespace ddd::report;

void BM_Crc32(benchmark::State& state) {
    // 16 MiB, 16,777,216 bytes of one letter. The round brackets matter: with braces the two
    // values would be taken as a list of characters.
    const std::string bytes(16 << 20, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(crc32(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the sheet once for the benchmark: eight rows that stay empty, then one row of six cells
// for each activity, matching columnCount.
Sheet activitySheet() {
    Sheet sheet;
    sheet.headerRow = 8;
    sheet.columnCount = 6;
    // Fills the rows up to the header row with empty ones, so the first activity lands in row 9.
    sheet.rows.resize(8);
    const char* names[] = {"Lenken", "Arbeit", "Bereitschaft", "Ruhe"};
    for (int i = 0; i < 45000; ++i) {
        // Minutes counted from the spreadsheet's day zero; day 45352 is 2024-03-01. Each activity
        // lasts 40 minutes and starts where the last one ended.
        const std::int64_t minute = 45352LL * 1440 + i * 40;
        // The count is split into a whole day and the time in it: i = 40 gives day 45353, from
        // minute 160 to 200. The end is taken modulo 1440 as well, so an activity from 1400 ends
        // at 0.
        sheet.rows.push_back({Cell{CellKind::number, std::to_string(minute / 1440), 3, 10, {}},
                              Cell{CellKind::number, daysText(minute % 1440), 4, 6, {}},
                              Cell{CellKind::number, daysText((minute + 40) % 1440), 4, 6, {}},
                              Cell{CellKind::number, daysText(40), 5, 6, {}},
                              Cell{CellKind::text, names[i % 4], 1, 12, {}},
                              Cell{CellKind::text, "B-AB 1234", 1, 10, {}}});
    }
    // Counts the empty rows too: 8 + 45,000 = 45,008.
    sheet.lastRow = static_cast<std::uint32_t>(sheet.rows.size());
    return sheet;
}

void BM_WorksheetXml(benchmark::State& state) {
    const Sheet sheet = activitySheet();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string table is new in each pass; a kept one would already hold the texts, and later
        // passes would skip adding them.
        SharedStrings strings;
        const std::string xml = worksheetXml(sheet, true, strings);
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["kib"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_WorksheetXml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
