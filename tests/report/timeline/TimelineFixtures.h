#pragma once

// Small card values for the activity-timeline tests, built directly as parsed card data.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::testing {

inline constexpr std::int64_t kDay = 86400;
// 2024-03-01 00:00 UTC.
inline constexpr std::int64_t kMarch1 = 19783 * kDay;

// An activity change word: minute of the day, activity 0-3, card absent (bit 13), crew or
// activity-known (bit 14), co-driver slot (bit 15).
inline std::uint16_t word(unsigned minute, unsigned activity, bool cardAbsent = false,
                          bool bit14 = false, bool coDriver = false) {
    return static_cast<std::uint16_t>((coDriver ? 0x8000 : 0) | (bit14 ? 0x4000 : 0) |
                                      (cardAbsent ? 0x2000 : 0) | ((activity & 3) << 11) |
                                      (minute & 0x7FF));
}

inline DailyActivityRecord dayRecord(std::int64_t dayStart, std::vector<std::uint16_t> words,
                                     std::uint32_t counter = 1, std::uint32_t km = 0) {
    DailyActivityRecord r;
    r.dayStart = dayStart;
    r.presenceCounter = counter;
    r.presenceCounterValid = true;
    r.distanceKm = km;
    r.changes = std::move(words);
    return r;
}

inline CardIdentification identification(std::uint8_t nation, const std::string& number,
                                         const std::string& surname = "Muster") {
    CardIdentification id;
    id.issuingNation = nation;
    id.cardNumber.fill(' ');
    std::memcpy(id.cardNumber.data(), number.data(), std::min<std::size_t>(number.size(), 16));
    id.surname.text = surname;
    return id;
}

// One card generation with the given identification (none when nation is 0) and days.
inline CardApplicationData application(bool gen2, std::optional<CardIdentification> id,
                                       std::optional<std::vector<DailyActivityRecord>> days) {
    CardApplicationData app;
    app.isGen2 = gen2;
    app.identification = std::move(id);
    if (days) {
        app.driverActivityData.emplace();
        app.driverActivityData->days = std::move(*days);
    }
    return app;
}

// A first-generation download of card "nation/number" holding the days.
inline DriverCardFile gen1Card(std::vector<DailyActivityRecord> days, std::uint8_t nation = 1,
                               const std::string& number = "D1234567890123") {
    DriverCardFile f;
    f.gen1 = application(false, identification(nation, number), std::move(days));
    return f;
}

// The span of a recorded stretch [from, to) of minutes on a day.
inline ActivitySpan span(std::int64_t day, unsigned fromMinute, unsigned toMinute,
                         std::uint32_t activity, std::uint16_t changeWord, std::int32_t source = 0,
                         std::uint8_t noData = 0, std::uint8_t cardAbsent = 0,
                         std::uint8_t orderFault = 0) {
    ActivitySpan s;
    s.start = day + 60 * static_cast<std::int64_t>(fromMinute);
    s.end = day + 60 * static_cast<std::int64_t>(toMinute);
    s.activity = activity;
    s.cardAbsent = cardAbsent;
    s.noData = noData;
    s.source = source;
    s.orderFault = orderFault;
    s.changeWord = changeWord;
    return s;
}

inline std::vector<const DriverCardFile*> pointers(const std::vector<DriverCardFile>& files) {
    std::vector<const DriverCardFile*> out;
    for (const auto& f : files) out.push_back(&f);
    return out;
}

}  // namespace ddd::testing

namespace ddd {
inline void PrintTo(const ActivitySpan& s, std::ostream* os) {
    *os << "{" << s.start << ".." << s.end << " act " << s.activity << " abs " << int(s.cardAbsent)
        << " nd " << int(s.noData) << " src " << s.source << " of " << int(s.orderFault) << " w 0x"
        << std::hex << s.changeWord << std::dec << "}";
}
}  // namespace ddd
