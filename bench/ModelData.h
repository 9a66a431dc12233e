#pragma once

// Synthetic card downloads of one driver over five years, shared by the benchmarks of the report
// model, of its timeline and of the documents written from it: about 1,800 working days spread over 60
// overlapping downloads.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <string>

#include "ddd/tacho/CardDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/TempDir.h"

namespace ddd::bench {

inline constexpr std::int64_t kDay = 86400;
inline constexpr std::int64_t kFirstDay = 19723 * kDay;  // 2024-01-01
inline constexpr int kDays = 1800;
inline constexpr int kDownloads = 60;
inline constexpr int kCardDays = 265;

inline std::uint16_t word(unsigned minute, unsigned activity) {
    return static_cast<std::uint16_t>((activity << 11) | minute);
}

// Rest until early morning, driving and work with breaks, rest from the afternoon; weekends off.
inline DailyActivityRecord workingDay(int index) {
    DailyActivityRecord r;
    r.dayStart = kFirstDay + index * kDay;
    r.presenceCounter = static_cast<std::uint32_t>(index % 10000);
    r.presenceCounterValid = true;
    r.distanceKm = 400;
    if (index % 7 >= 5) {
        r.changes = {word(0, 0)};
        return r;
    }
    const unsigned s = static_cast<unsigned>(index % 11) * 7;
    r.changes = {word(0, 0),        word(330 + s, 2),  word(350 + s, 3),  word(500 + s, 0),
                 word(515 + s, 3),  word(620 + s, 1),  word(640 + s, 3),  word(760 + s, 0),
                 word(805 + s, 3),  word(900 + s, 2),  word(930 + s, 3),  word(1010 + s, 1),
                 word(1025 + s, 2), word(1040 + s, 3), word(1070 + s, 2), word(1090 + s, 0)};
    return r;
}

// The 60 downloads, each holding the card's last 265 days as `day` makes them.
inline std::vector<DriverCardFile> fiveYears(DailyActivityRecord (*day)(int) = workingDay) {
    std::vector<DriverCardFile> files(kDownloads);
    for (int i = 0; i < kDownloads; ++i) {
        const int last = (i + 1) * kDays / kDownloads - 1;
        CardApplicationData app;
        app.identification.emplace();
        app.identification->issuingNation = 13;
        app.identification->cardNumber.fill('7');
        app.driverActivityData.emplace();
        for (int d = std::max(0, last - kCardDays + 1); d <= last; ++d) {
            app.driverActivityData->days.push_back(day(d));
        }
        files[static_cast<std::size_t>(i)].gen1 = std::move(app);
    }
    return files;
}

// The 60 downloads of the five-year driver as card files.
struct FiveYearCardFiles {
    ddd::testing::TempDir dir;
    std::vector<std::string> paths;

    FiveYearCardFiles() {
        for (int i = 0; i < kDownloads; ++i) {
            const int last = (i + 1) * kDays / kDownloads - 1;
            ddd::testing::DriverCardSpec spec;
            spec.days.clear();
            for (int d = std::max(0, last - kCardDays + 1); d <= last; ++d) {
                const DailyActivityRecord record = workingDay(d);
                spec.days.push_back({record.dayStart, 0x0001, record.distanceKm, record.changes});
            }
            spec.activityArea = 16000;
            spec.lastDownload = spec.days.back().dayStart + kDay;
            const auto bytes = ddd::testing::driverCardDownload(spec);
            paths.push_back(
                dir.write(std::to_string(i) + ".ddd", std::string(bytes.begin(), bytes.end()))
                    .string());
        }
    }
};

}  // namespace ddd::bench
