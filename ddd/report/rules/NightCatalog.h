#pragma once

// The national night-work catalogue: one constant row per country, kind of driver (employee or
// self-employed) and kind of transport, saying what counts as night, how much working time a
// driver may have in a period with night work, what a company may change by agreement, from
// which day the rule is in force and where it is published. The rows live in
// NightCatalogData.cpp as a plain table; nothing changes them at run time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ddd/tz/Zone.h"

namespace ddd::report {

// Codes of the small fields of a row (their JSON words in the comments).
namespace nightrow {
inline constexpr std::int32_t employee = 0;      // "employee"
inline constexpr std::int32_t selfEmployed = 1;  // "self_employed"

inline constexpr std::int32_t bothTransports = 0;  // "both"
inline constexpr std::int32_t goods = 1;           // "goods"
inline constexpr std::int32_t passengers = 2;      // "passengers"

inline constexpr std::int32_t window = 0;             // "window"
inline constexpr std::int32_t companyBlock = 1;       // "company_block"
inline constexpr std::int32_t germanNightWorker = 2;  // "german_night_worker"

inline constexpr std::int32_t everyDriver = 0;   // "none"
inline constexpr std::int32_t listedOnly = 1;    // "listed_only"
inline constexpr std::int32_t unlistedOnly = 2;  // "unlisted_only"

inline constexpr std::int32_t betweenRests = 0;  // "between_rests"
inline constexpr std::int32_t fromRest24h = 1;   // "24h_from_rest"
inline constexpr std::int32_t any24h = 2;        // "any_24h"
}  // namespace nightrow

// One catalogue row. Minutes count from local midnight (0-1439); durations are seconds. Text
// fields are never null.
struct NationalNightRule {
    const char* country = "";  // two-letter code
    std::int32_t employment = nightrow::employee;
    std::int32_t transport = nightrow::bothTransports;
    std::int32_t shape = nightrow::window;
    std::int32_t driverList = nightrow::everyDriver;
    std::int32_t start = 0;  // night window; an end below the start runs past midnight
    std::int32_t end = 0;
    std::int32_t blockMinutes = 0;  // company-block rows: length of the block the company fixes
    bool blockExact = false;        // the block must be exactly blockMinutes long
    // Night work that makes the limit apply in a measured period; 0 any night work; negative:
    // the limit applies in every measured period.
    std::int64_t trigger = 0;
    std::int64_t limit = 36000;  // maximum working time in the measured period
    std::int32_t measure = nightrow::fromRest24h;
    std::int64_t smallNight = 0;  // night work up to which the limit may be exceeded
    std::int32_t smallNightPerWeek = 0;
    std::int64_t average = 0;           // German night-worker row: average per working day
    std::int32_t statusNights = 0;      // German night-worker row: nights that make a night worker
    const char* inForceFrom = "";       // "yyyy-mm-dd", first day in force
    const char* validUntil = "";        // first day no longer in force; empty: open
    const char* ruleId = "";            // findings are this id plus a suffix
    const char* instrument = "";        // the law or regulation
    const char* article = "";           // the provisions applied
    const char* url = "";               // official publication of the instrument
    const char* quoteDe = "";           // the provision in German, verbatim (may be empty)
    const char* quoteEn = "";           // the provision in English (may be empty; see paraphrased)
    const char* reviewedOn = "";        // last review of the row
    const char* versionNote = "";       // English: which version of the provision the row follows
    bool agreedWindow = false;          // the company may set its own night window ...
    std::int32_t agreedFrameStart = 0;  // ... inside [agreedFrameStart, agreedFrameEnd)
    std::int32_t agreedFrameEnd = 0;
    std::int32_t agreedWindowMinutes = 0;
    bool agreedWindowExact = false;
    bool agreedLimit = false;         // the company may set its own limit ...
    std::int64_t agreedLimitMax = 0;  // ... up to this (0: no maximum)
    bool agreedTrigger = false;       // the company may set its own trigger
    const char* agreementNote = "";   // English: what agreements may change
    const char* note = "";            // English remark on what the rule leaves unchecked
    // quoteEn is the program's own short paraphrase of the provision, not a quotation of an
    // official text (the row's texts were not all quoted from the published wording).
    bool paraphrased = false;

    // The agreed window [startMinute, startMinute + minutes) is allowed by the row.
    bool acceptsAgreedWindow(std::int32_t startMinute, std::int32_t minutes) const;
    // A company block [startMinute, startMinute + minutes) is allowed by a company-block row.
    bool acceptsCompanyBlock(std::int32_t startMinute, std::int32_t minutes) const;
};

// A window of minutes of the local day, [start, end) modulo 1440.
struct MinuteWindow {
    std::int32_t start = 0;
    std::int32_t end = 0;

    friend bool operator==(const MinuteWindow&, const MinuteWindow&) = default;
};

// The 54 rows in table order (the lookup returns the first match; listings keep this order).
std::span<const NationalNightRule> nationalNightRuleCatalogue();

// The zone whose local days and night windows a country's rules use: the country's zone without
// a region; "ES-CN" with "ES", "PT-20" and "PT-30" with "PT" give the island zones; any other
// region gives none.
std::optional<tz::Zone> nightRuleZone(std::string_view country, std::string_view region);

// UTC instant of local midnight of a row date ("yyyy-mm-dd") in the zone, or the fallback when
// the text is empty or not such a date. A day beyond the month's end counts on into the next.
std::int64_t parseCatalogueDate(const char* text, tz::Zone zone, std::int64_t fallback);

// The first row for the driver that is in force at `at` (null when none, or when the country
// and region have no zone). employment as in the rows; passengers for passenger transport.
const NationalNightRule* findNationalNightRule(std::string_view country, std::int32_t employment,
                                               bool passengers, std::int64_t at,
                                               std::string_view region);

// The part of the window [start, end) that every block of `blockMinutes` inside it covers.
std::optional<MinuteWindow> nightWindowCore(std::int32_t start, std::int32_t end,
                                            std::int32_t blockMinutes);

// Window arithmetic: length of [a, b) and offset of m inside a window starting at a, modulo a
// day of 1440 minutes.
std::int32_t windowLength(std::int32_t a, std::int32_t b);
std::int32_t windowOffset(std::int32_t a, std::int32_t m);

}  // namespace ddd::report
