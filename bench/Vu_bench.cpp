// Reading vehicle-unit downloads: parsing a first-generation download of about 100 KB in
// memory (goal: at most 200 microseconds on one core), next to reading the same file from
// disk, and the whole file record with its detailed speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace {

using ddd::testing::Bytes;

// Shaped like a real 30-day download: a card session or two and about a hundred activity
// changes a day, a few dozen events and 20 hours of detailed speed.
ddd::testing::VuSpec monthOfDriving() {
    ddd::testing::VuSpec spec{.vin = "WDB9634031L123456", .nation = 0x0D, .plate = "B-XY 123"};
    // Midnight UTC of 2023-04-01 in seconds since 1970. Adding whole multiples of 86400 keeps each
    // day's date at midnight, and the times within a day are offsets from it.
    const std::uint32_t first = 1680307200;
    for (std::uint32_t d = 0; d < 30; ++d) {
        ddd::testing::VuDaySpec day{.date = first + d * 86400,
                                    .odometerMidnight = 100000 + d * 400};
        // Two sessions a day, from 06:00 to 11:00 and from 12:00 to 17:00, both with the same
        // card.
        for (int c = 0; c < 2; ++c)
            day.cardIw.push_back({.surname = "MUSTERMANN",
                                  .firstNames = "MAX",
                                  .cardNumber = "DF00000012345601",
                                  .insertionTime = day.date + 3600 * (6 + 6 * c),
                                  .withdrawalTime = day.date + 3600 * (11 + 6 * c)});
        // The shift binds tighter than the bitwise or, so the activity lands from bit 11 and the
        // minute below it: m = 5 gives activity 1 at minute 70, 2048 + 70 = 2118. The last change
        // is at 99 * 14 = 1386, before the end of the day.
        for (std::uint16_t m = 0; m < 100; ++m)
            day.activityWords.push_back(static_cast<std::uint16_t>((m % 4) << 11 | (m * 14)));
        // Places at 00:00, 04:00, 08:00 and 12:00.
        for (int p = 0; p < 4; ++p) day.places.push_back({.time = day.date + 3600 * p * 4});
        spec.days.push_back(day);
    }
    ddd::testing::VuEventsSpec events;
    for (int i = 0; i < 40; ++i) events.events.push_back({.type = 4, .begin = first + i * 600});
    for (int i = 0; i < 5; ++i) events.faults.push_back({.type = 0x40, .begin = first + i});
    for (int i = 0; i < 13; ++i) events.overspeeds.push_back({.begin = first + i * 60});
    spec.events = events;
    std::vector<ddd::testing::VuSpeedSpec> minutes;
    // 1200 minutes in a row from the first midnight make the 20 hours of speed, at a constant 80.
    for (std::uint32_t m = 0; m < 1200; ++m)
        minutes.push_back(ddd::testing::vuSpeedMinute(first + m * 60, 80));
    spec.speed = {minutes};
    spec.calibrations = 2;
    return spec;
}

// The bytes are encoded on the first call and then kept, so the benchmarks that use them work on
// the same input and compare directly. Each fetches them before its loop, which keeps the encoding
// out of the timings.
const Bytes& download() {
    static const Bytes bytes = ddd::testing::writeVuGen1(monthOfDriving());
    return bytes;
}

// Each pass parses into a new object and destroys it again, so the time includes allocating and
// freeing the parsed records.
void BM_VuParseGen1InMemory(benchmark::State& state) {
    const Bytes& bytes = download();
    for (auto _ : state) {
        ddd::VuDownload d = ddd::parseVuDownload(bytes);
        benchmark::DoNotOptimize(d.days.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["fileBytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_VuParseGen1InMemory)->Unit(benchmark::kMicrosecond);

// The file is written just before the loop, so the system's file cache will normally serve the
// reads; the figure stands for reading through the file system rather than for the speed of a
// disk.
void BM_VuReadFile(benchmark::State& state) {
    const Bytes& bytes = download();
    const ddd::testing::TempDir dir;
    const auto path = dir.write(
        "vu.ddd", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::vector<std::uint8_t> read;
    std::error_code ec;
    for (auto _ : state) {
        // A failed read marks the benchmark as an error, since the time of a failure says nothing
        // about reading.
        if (!ddd::readFileBytes(path, read, ec, ddd::kReadLimit)) state.SkipWithError("read");
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_VuReadFile)->Unit(benchmark::kMicrosecond);

// Parses as BM_VuParseGen1InMemory does and then builds the file record on top; the difference
// between the two is the cost of the record with its speed blocks.
void BM_VuFileRecordWithSpeed(benchmark::State& state) {
    const Bytes& bytes = download();
    for (auto _ : state) {
        ddd::VehicleUnitFile file(bytes, ddd::parseVuDownload(bytes));
        benchmark::DoNotOptimize(file.speedBlocks.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_VuFileRecordWithSpeed)->Unit(benchmark::kMicrosecond);

void BM_VuParseGen2InMemory(benchmark::State& state) {
    // The same month of driving in the second-generation format. It is static because the library
    // may call this function several times while it settles the number of passes. Throughput is
    // counted on this file's own size, which need not equal that of the first generation.
    static const Bytes bytes = ddd::testing::writeVuGen2(monthOfDriving());
    for (auto _ : state) {
        ddd::VuDownload d = ddd::parseVuDownload(bytes);
        benchmark::DoNotOptimize(d.days.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_VuParseGen2InMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
