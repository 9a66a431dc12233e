#pragma once

// The counted events of the usage statistics and the small pieces of their day counters: the
// local day keys, the window of kept days, the install id's form and the counters' JSON. Only
// counts per event and day are ever kept; nothing about files, people or vehicles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ddd::app::usage {

enum Event : int {
    kStart,
    kAnalysisDriver,
    kAnalysisVehicle,
    kCardReader,
    kReportPdf,
    kExportCsv,
    kExportExcel,
    kExportYearFolder,
    kExportAllDrivers,
    kLetterInstruction,
    kLetterCertificate,
    kVehiclePdf,
    kVehicleExcel,
    kExportDeadlinesCsv,
    kExportRetentionCsv,
    kToolDriverLookup,
    kToolDriversVehicles,
    kToolDeadlines,
    kToolRetention,
    kToolSortFiles,
    kToolDddSync,
    kFileVuGen1,
    kFileVuGen2,
    kFileVuGen2v2,
    kUnreadVuGen1,
    kUnreadVuSpeed,
    kUnreadVuDamaged,
    kUnreadCard,
    kUnreadDlc,
    kUnreadUnknown,
    kAnalysisFailed,
    kEventCount
};

// A counter never grows beyond this.
inline constexpr std::uint32_t kMaxCount = 10000;

// The counters of one day, by event; the days by their key (date order).
using Counters = std::array<std::uint32_t, kEventCount>;
using Days = std::map<std::string, Counters>;

// The event's name as the store and the uploads write it ("start", "analysis_driver", ...);
// empty for an index out of range.
std::string_view eventName(int event);
// The index of a name, or -1.
int eventIndex(std::string_view name);

// The local calendar day of a UTC time as "YYYY-MM-DD".
std::string dayKey(std::int64_t utc);
// Exactly ten characters "YYYY-MM-DD" with month 01-12 and day 01-31 (the month's length is not
// checked).
bool isDayKey(std::string_view key);
// Days since 1970-01-01 of a valid key.
std::int64_t dayNumber(std::string_view key);
// Keeps today and the 30 days before it; days after today go too. Nothing happens when today is
// no valid key.
void dropOldDays(Days& days, std::string_view today);

// 32 characters 0-9 or a-f.
bool isInstallId(std::string_view text);

// {"name":count,...} of the non-zero counters in event order; "{}" when all are 0.
std::string countersJson(const Counters& counters);

// The texts `piece` makes of each day with a valid key, in key order, joined by ",".
std::string joinValidDays(
    const Days& days,
    const std::function<std::string(const std::string& key, const Counters&)>& piece);

// Adds one to the event's counter of the day (made when missing), stopping at kMaxCount. Nothing
// happens for an event out of range or a key that is no valid day key.
void addCount(Days& days, std::string_view key, int event);

// The generation event of a vehicle-unit download by its first bytes (kFileVuGen1 to
// kFileVuGen2v2), or -1 when the bytes are no vehicle-unit download.
int vehicleFileEvent(const std::uint8_t* bytes, std::size_t count);

// The event of a file that could not be analysed (kUnreadVuGen1 to kUnreadUnknown), by the
// .dlc flag, the speed-only flag and its first bytes (none: null).
int unreadKind(const std::uint8_t* bytes, std::size_t count, bool dlc, bool speedOnly);

}  // namespace ddd::app::usage
