#pragma once

// Activity scenarios for rule tests, written compactly:
//
//   scenario(utc(2024, 1, 1), "D 4:30, B 0:45, D 4:30, R 11:00")
//
// Each item is a code and a duration (h:mm or h:mm:ss), laid end to end from the start.
// Codes: D driving, W work, A availability, B or R break/rest, U unknown activity, G a gap in
// the data (time passes, no span). Flags after the code: '~' the span is a download's still
// open trailing rest (origin 5), '+' the span was filled in, '*' crew (multi-manning) bit set.
// "5x(D 4:30, B 0:45, D 4:30, R 14:15)" repeats a group. Adjacent items of the same code stay
// separate spans.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::testing {

// UTC seconds of a civil UTC time.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Seconds of "h:mm" or "h:mm:ss"; a leading '-' negates.
std::int64_t hms(std::string_view text);
// "h:mm:ss" of seconds (hours unbounded, '-' before a negative value).
std::string hmsText(std::int64_t seconds);

class ScenarioBuilder {
  public:
    explicit ScenarioBuilder(std::int64_t start) : now_(start) {}

    // Appends the items of text after what is there. Throws std::invalid_argument on a
    // malformed text.
    ScenarioBuilder& add(std::string_view text);
    // Appends one span [now, now + seconds) of the activity and moves on.
    ScenarioBuilder& span(std::uint32_t activity, std::int64_t seconds);
    // Jumps to t (a gap when t is later than now).
    ScenarioBuilder& at(std::int64_t t);

    std::int64_t now() const { return now_; }
    const std::vector<ActivitySpan>& spans() const { return spans_; }

  private:
    std::int64_t now_;
    std::vector<ActivitySpan> spans_;
};

std::vector<ActivitySpan> scenario(std::int64_t start, std::string_view text);

// A driver's working life of the given number of weeks from start, the same for the same seed:
// five or six working days a week of two to four driving blocks with breaks (some split, some
// with availability), long days now and then, and now and then a day the card holds nothing for.
std::vector<ActivitySpan> workingLife(std::int64_t start, int weeks, std::uint32_t seed);
// workingLife roughened the way merged downloads can be: now and then a hole, an extra span
// overlapping the others (some empty) and a span of unknown activity; in canonical order.
std::vector<ActivitySpan> roughWorkingLife(std::int64_t start, int weeks, std::uint32_t seed);

// One line per finding, times relative to origin, for table tests:
// "eu.561.breaks.driving_without_break 4:30:01/4:30:00 [+0:00:00,+4:30:01) @+4:30:00 MI"
// (value/limit, period, when, severity code, and "/OWN" or "/ANNEX_I" when the source is not
// Annex III of 2006/22). Values of unit count are plain numbers.
std::string describe(const report::Violation& v, std::int64_t origin);
std::vector<std::string> describeAll(const std::vector<report::Violation>& violations,
                                     std::int64_t origin);

}  // namespace ddd::testing
