/*
 * Turns event indexes, UTC times and leading file bytes into the values the day counters are built
 * from. One table links an event's index to the name used in JSON, and day keys sort as text in
 * date order, so a map of days runs from oldest to newest. The functions that change or print days
 * test the key before taking its digits apart. Nothing here locks or stores anything; callers own
 * the maps they pass in.
 */
#include "ddd/app/usage/Events.h"

#include <cstdio>

#include "ddd/platform/SystemZone.h"
#include "ddd/tz/Calendar.h"

namespace ddd::app::usage {
namespace {

// The position is the event's index, so the order must match enum Event exactly. Counts are
// written by name: after a rename, eventIndex() answers -1 for the old one and its stored counts
// are skipped on reading.
constexpr std::string_view kNames[kEventCount] = {
    "start",
    "analysis_driver",
    "analysis_vehicle",
    "card_reader",
    "report_pdf",
    "export_csv",
    "export_excel",
    "export_year_folder",
    "export_all_drivers",
    "letter_instruction",
    "letter_certificate",
    "vehicle_pdf",
    "vehicle_excel",
    "export_deadlines_csv",
    "export_retention_csv",
    "tool_driver_lookup",
    "tool_drivers_vehicles",
    "tool_deadlines",
    "tool_retention",
    "tool_sort_files",
    "tool_ddd_sync",
    "file_vu_gen1",
    "file_vu_gen2",
    "file_vu_gen2v2",
    "unread_vu_gen1",
    "unread_vu_speed",
    "unread_vu_damaged",
    "unread_card",
    "unread_dlc",
    "unread_unknown",
    "analysis_failed",
};

constexpr std::int64_t kKeptDays = 30;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int twoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

// C++ division cuts towards zero; this rounds down for times before 1970. With a = -1 and b =
// 86400, a / b is 0 and the correction makes it -1, the day before the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::string_view eventName(int event) {
    return event >= 0 && event < kEventCount ? kNames[event] : "";
}

int eventIndex(std::string_view name) {
    for (int i = 0; i < kEventCount; ++i) {
        if (kNames[i] == name) return i;
    }
    return -1;
}

// The offset is added before dividing, so the day changes at local midnight: with an offset of
// 3600, utc 82800 becomes 86400, day 1, "1970-01-02".
std::string dayKey(std::int64_t utc) {
    const CivilDate date = civilFromDays(floorDiv(utc + systemUtcOffsetAt(utc), 86400));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year), date.month,
                  date.day);
    return text;
}

bool isDayKey(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') return false;
    // twoDigits() checks nothing itself, so the length and all eight digits are settled before it
    // is used.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(key[i])) return false;
    }
    const int month = twoDigits(key, 5);
    const int day = twoDigits(key, 8);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::int64_t dayNumber(std::string_view key) {
    const int year = twoDigits(key, 0) * 100 + twoDigits(key, 2);
    return daysFromCivil(year, static_cast<std::uint32_t>(twoDigits(key, 5)), twoDigits(key, 8));
}

void dropOldDays(Days& days, std::string_view today) {
    if (!isDayKey(today)) return;
    const std::int64_t now = dayNumber(today);
    std::erase_if(days, [&](const auto& day) {
        if (!isDayKey(day.first)) return true;
        // Today has age 0 and the limit is inclusive: for today 2024-03-31, 2024-03-01 (age 30)
        // stays and 2024-02-29 (age 31) goes. A negative age is a day after today, as when the
        // clock was set back.
        const std::int64_t age = now - dayNumber(day.first);
        return age < 0 || age > kKeptDays;
    });
}

bool isInstallId(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

std::string countersJson(const Counters& counters) {
    std::string out = "{";
    for (int i = 0; i < kEventCount; ++i) {
        if (counters[i] == 0) continue;
        // Zero counters are skipped, so the index cannot tell whether a comma is due; more than
        // the opening brace in the text can.
        if (out.size() > 1) out += ',';
        out += '"';
        out += kNames[i];
        out += "\":";
        out += std::to_string(counters[i]);
    }
    return out + "}";
}

std::string joinValidDays(
    const Days& days,
    const std::function<std::string(const std::string& key, const Counters&)>& piece) {
    std::string out;
    for (const auto& [key, counters] : days) {
        if (!isDayKey(key)) continue;
        if (!out.empty()) out += ',';
        out += piece(key, counters);
    }
    return out;
}

void addCount(Days& days, std::string_view key, int event) {
    if (event < 0 || event >= kEventCount || !isDayKey(key)) return;
    // try_emplace leaves an existing day as it is and gives a new one all zeros.
    std::uint32_t& counter = days.try_emplace(std::string(key), Counters{}).first->second[event];
    if (counter < kMaxCount) ++counter;
}

int vehicleFileEvent(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr || count < 2 || bytes[0] != 0x76) return -1;
    if (inRange(bytes[1], 0x01, 0x05)) return kFileVuGen1;
    if (inRange(bytes[1], 0x21, 0x25)) return kFileVuGen2;
    if (inRange(bytes[1], 0x31, 0x35)) return kFileVuGen2v2;
    return -1;
}

int unreadKind(const std::uint8_t* bytes, std::size_t count, bool dlc, bool speedOnly) {
    // The order decides: both flags win over the bytes, and a file starting with 0x76 is settled
    // before the card test. Bytes 76 03 give kUnreadVuGen1, 76 22 or 76 32 kUnreadVuDamaged, and
    // 76 40 kUnreadUnknown.
    if (dlc) return kUnreadDlc;
    if (speedOnly) return kUnreadVuSpeed;
    if (bytes == nullptr) return kUnreadUnknown;
    if (count >= 2 && bytes[0] == 0x76) {
        if (inRange(bytes[1], 0x01, 0x05)) return kUnreadVuGen1;
        if (inRange(bytes[1], 0x21, 0x25) || inRange(bytes[1], 0x31, 0x35)) return kUnreadVuDamaged;
        return kUnreadUnknown;
    }
    if (count >= 3 && bytes[0] == 0x00 && bytes[1] == 0x02 &&
        (bytes[2] == 0x00 || bytes[2] == 0x02))
        return kUnreadCard;
    return kUnreadUnknown;
}

}  // namespace ddd::app::usage
