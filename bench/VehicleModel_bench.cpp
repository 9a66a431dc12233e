// One vehicle unit over a year: 12 monthly first-generation downloads of about 100 KB, each
// holding its month and the last days of the month before (the overlap that successive downloads
// have), two drivers a day with about 90 activity changes, events, overspeedings and the 24 hours
// of detailed speed before the download. Measures the model built from all of them, and the view
// JSON of the whole year.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/vehicle/VehicleJson.h"
#include "tests/support/VuWriter.h"

namespace {

using namespace ddd::testing;

constexpr std::uint32_t kVehicleModelDay = 86400;
constexpr std::uint32_t kFirstDay = 19723 * kVehicleModelDay;  // 2024-01-01
constexpr int kMonths = 12;
constexpr int kOverlapDays = 5;

// Packs one activity change: the minute in the low 11 bits, the activity from bit 11, bit 13 set
// when no card is in, the slot in bit 15. The minute must stay below 2048 and the activity below
// 4, or they spill into the neighbouring fields. Minute 570, activity 3, no card, slot 0 gives
// 8192 + 6144 + 570 = 14906.
std::uint16_t word(unsigned minute, unsigned activity, bool card, unsigned slot) {
    return static_cast<std::uint16_t>((slot << 15) | ((card ? 0u : 1u) << 13) | (activity << 11) |
                                      minute);
}

// The day depends on its index alone, so a day that lies in two successive downloads has the same
// content in both. That makes the overlap a real repetition which the model has to merge.
VuDaySpec daySpec(int index) {
    const std::uint32_t start = kFirstDay + static_cast<std::uint32_t>(index) * kVehicleModelDay;
    const std::uint32_t odometer = 100000 + static_cast<std::uint32_t>(index) * 400;
    VuDaySpec day{.date = start, .odometerMidnight = odometer};
    for (unsigned slot = 0; slot < 2; ++slot) {
        for (unsigned c = 0; c < 45; ++c) {
            // Changes are 30 minutes apart and shifted by 0 to 6 minutes depending on the day. The
            // last one is at 44 * 30 + 6 = 1326 at the latest, still inside the 1440 minutes of a
            // day.
            const unsigned minute = c * 30 + static_cast<unsigned>(index % 7);
            // The first change is pinned to minute 0 so the day is covered from its start. Every
            // ninth day, change 19 of slot 0 has activity 3, driving, without a card, which gives
            // the noCardDrives counter something to count.
            day.activityWords.push_back(word(c == 0 ? 0 : minute, (c + slot) % 4,
                                             !(slot == 0 && c == 19 && index % 9 == 0), slot));
        }
    }
    // Spreads 400 km evenly over the day: 86400 s / 400 = 216 s per kilometre, ending at the day's
    // midnight reading. On day 0, insertion after 3600 s reads 99600 + 16 = 99616 and withdrawal
    // after 40000 s reads 99600 + 185 = 99785. The first letter of the surname also ends the card
    // number and keeps the cards apart.
    const auto card = [&](const char* name, std::uint32_t in, std::uint32_t out,
                          std::uint8_t slot) {
        return VuCardIwSpec{.surname = name,
                            .firstNames = "Test",
                            .cardNumber = std::string("D00000000000") + name[0],
                            .insertionTime = start + in,
                            .withdrawalTime = start + out,
                            .odometerAtInsertion = odometer - 400 + in / 216,
                            .odometerAtWithdrawal = odometer - 400 + out / 216,
                            .slot = slot};
    };
    // Two pairs share the day, A and B from 01:00 to 11:06:40, then C and D from 12:00 to
    // 22:13:20, so sessions in one slot do not overlap.
    day.cardIw = {card("A", 3600, 40000, 0), card("B", 3600, 40000, 1), card("C", 43200, 80000, 0),
                  card("D", 43200, 80000, 1)};
    return day;
}

// Writes each download as bytes and parses it back, so the model gets what the real parser yields.
// totalBytes is reset here and then holds the size of all downloads together.
std::vector<ddd::VehicleUnitFile> aYearOfDownloads(std::size_t& totalBytes) {
    std::vector<ddd::VehicleUnitFile> files;
    totalBytes = 0;
    for (int month = 0; month < kMonths; ++month) {
        // Month 0 covers days 0 to 29, month 1 days 25 to 59: from the second download on, each
        // starts five days early. A month is 30 days here, so the year has 360 days, and lastDay
        // itself is not included.
        const int firstDay = month * 30 - (month == 0 ? 0 : kOverlapDays);
        const int lastDay = month * 30 + 30;
        const std::uint32_t now =
            kFirstDay + static_cast<std::uint32_t>(lastDay) * kVehicleModelDay + 3600;
        VuSpec spec{
            .vin = "WDB1234567890ABCD", .nation = 0x0D, .plate = "B-XY 123", .currentTime = now};
        for (int d = firstDay; d < lastDay; ++d) spec.days.push_back(daySpec(d));
        VuEventsSpec events;
        for (std::uint32_t e = 0; e < 20; ++e) {
            // Events go back from the download in steps of three days. Since downloads are 30 days
            // apart, entries 10 to 19 of one fall on the same times as entries 0 to 9 of the one
            // before, so events repeat across files too.
            const std::uint32_t t = now - (e + 1) * 3 * kVehicleModelDay;
            events.events.push_back({.type = 0x05, .purpose = 1, .begin = t, .end = t + 600});
            events.overspeeds.push_back(
                {.begin = t + 900, .end = t + 960, .maxSpeed = 95, .averageSpeed = 91});
        }
        events.faults.push_back(
            {.type = 0x31, .purpose = 1, .begin = now - kVehicleModelDay, .end = now});
        events.timeAdjustments.push_back(
            {now - 2 * kVehicleModelDay, now - 2 * kVehicleModelDay + 60});
        spec.events = events;
        std::vector<VuSpeedSpec> speed;
        for (std::uint32_t m = 0; m < 1000; ++m)
            speed.push_back(
                vuSpeedMinute(now - kVehicleModelDay + m * 60, static_cast<std::uint8_t>(m % 90)));
        spec.speed = {speed};
        const Bytes bytes = writeVuGen1(spec);
        totalBytes += bytes.size();
        files.emplace_back(bytes, ddd::parseVuDownload(bytes));
    }
    return files;
}

void BM_VehicleModelOfAYear(benchmark::State& state) {
    std::size_t bytes = 0;
    const std::vector<ddd::VehicleUnitFile> files = aYearOfDownloads(bytes);
    std::size_t days = 0;
    std::size_t drives = 0;
    for (auto _ : state) {
        ddd::vehicle::VehicleModel model = ddd::vehicle::buildVehicleModel(files);
        // Kept outside the loop so the counters below can show what was built; a changed day count
        // hints that the merge of overlapping days has changed.
        days = model.daysDownloaded;
        drives = model.noCardDrives.size();
        benchmark::DoNotOptimize(model);
    }
    // The average size of one download in KiB, from the sum over all twelve.
    state.counters["downloadKB"] = static_cast<double>(bytes) / kMonths / 1024;
    state.counters["days"] = static_cast<double>(days);
    state.counters["noCardDrives"] = static_cast<double>(drives);
}
BENCHMARK(BM_VehicleModelOfAYear)->Unit(benchmark::kMillisecond);

void BM_VehicleViewJsonOfAYear(benchmark::State& state) {
    std::size_t bytes = 0;
    // The model is built once before the loop, so only the writing of the JSON is timed.
    const ddd::vehicle::VehicleModel model =
        ddd::vehicle::buildVehicleModel(aYearOfDownloads(bytes));
    for (auto _ : state) {
        std::string json = ddd::vehicle::vehicleViewJson(model, "");
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_VehicleViewJsonOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace
