/*
 * Turns short scripts such as "D 4:30, B 0:45" into activity spans, generates longer working lives
 * from a seed, and writes violations as lines of text. A ScenarioBuilder keeps a clock, now_,
 * which each item moves on by its duration, so spans join up unless a G item or at() separates
 * them. add() splits the text, reads durations with hms() and calls itself for repeated groups.
 * workingLife() builds on span(), and roughWorkingLife() then disturbs its result.
 */
#include "tests/support/ScenarioBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "ddd/tz/Calendar.h"

namespace ddd::testing {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Splits at top-level commas (not inside parentheses).
std::vector<std::string_view> splitItems(std::string_view text) {
    std::vector<std::string_view> items;
    int depth = 0;
    std::size_t begin = 0;
    // The end of the text counts as a last comma, hence <=. "D 1:00, 2x(B 0:15, W 0:30)," gives
    // two items: the comma in the parentheses is left for add() to split later, and the empty item
    // at the end is dropped. The views point into the caller's text, which must outlive them.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == ',' && depth == 0)) {
            const std::string_view item = trim(text.substr(begin, i - begin));
            if (!item.empty()) items.push_back(item);
            begin = i + 1;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            --depth;
        }
    }
    if (depth != 0) throw std::invalid_argument("unbalanced parentheses in scenario");
    return items;
}

}  // namespace

// The time fields are simply added, so hour 25 means 1:00 on the next day.
std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    return ddd::daysFromCivil(year, static_cast<std::uint32_t>(month), day) * 86400 + hour * 3600 +
           minute * 60 + second;
}

// Reads h:mm or h:mm:ss: "4:30" gives the parts 4 and 30, so 16200 seconds. A single part, a
// fourth part or an empty one throws, while minutes above 59 are taken as they stand: "0:90" is
// 5400.
std::int64_t hms(std::string_view text) {
    text = trim(text);
    // The sign is kept apart because an hour part of zero cannot carry it: "-0:30" is -1800.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::int64_t parts[3] = {0, 0, 0};
    int n = 0;
    std::int64_t value = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':') {
            if (!digits || n == 3) throw std::invalid_argument("bad duration in scenario");
            parts[n++] = value;
            value = 0;
            digits = false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            digits = true;
        } else {
            throw std::invalid_argument("bad duration in scenario");
        }
    }
    if (n < 2) throw std::invalid_argument("bad duration in scenario");
    const std::int64_t seconds = parts[0] * 3600 + parts[1] * 60 + (n == 3 ? parts[2] : 0);
    return negative ? -seconds : seconds;
}

// Writes a form hms() reads back: -5400 becomes "-1:30:00". The sign comes off first, as / and %
// on a negative number would put a minus into several parts.
std::string hmsText(std::int64_t seconds) {
    std::string sign;
    if (seconds < 0) {
        sign = "-";
        seconds = -seconds;
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return sign + buffer;
}

ScenarioBuilder& ScenarioBuilder::span(std::uint32_t activity, std::int64_t seconds) {
    ActivitySpan s;
    s.start = now_;
    s.end = now_ + seconds;
    s.activity = activity;
    spans_.push_back(s);
    now_ += seconds;
    return *this;
}

// Moves the clock without adding a span: a later time leaves a gap, an earlier one lets the next
// spans overlap those already added.
ScenarioBuilder& ScenarioBuilder::at(std::int64_t t) {
    now_ = t;
    return *this;
}

// Items take effect one by one, so when a bad one throws, the spans of those before it stay in the
// builder.
ScenarioBuilder& ScenarioBuilder::add(std::string_view text) {
    for (std::string_view item : splitItems(text)) {
        const std::size_t x = item.find("x(");
        if (x != std::string_view::npos && item.back() == ')') {
            // The first "x(" opens the outermost group and the item's last character closes it, so
            // nested groups are left to the recursive call. In "2x(B 0:15)" x is 1 and the group
            // is 10 - 1 - 3 = 6 characters long, "B 0:15".
            const int times = std::atoi(std::string(item.substr(0, x)).c_str());
            const std::string_view group = item.substr(x + 2, item.size() - x - 3);
            for (int i = 0; i < times; ++i) add(group);
            continue;
        }
        const std::size_t blank = item.find(' ');
        if (blank == std::string_view::npos) throw std::invalid_argument("bad scenario item");
        const std::string_view code = item.substr(0, blank);
        const std::int64_t seconds = hms(item.substr(blank + 1));
        ActivitySpan s;
        s.start = now_;
        s.end = now_ + seconds;
        bool gap = false;
        // splitItems() returns trimmed, non-empty items, so the blank is not the first character
        // and the code is not empty.
        switch (code.front()) {
            case 'D':
                s.activity = kActivityDriving;
                break;
            case 'W':
                s.activity = kActivityWork;
                break;
            case 'A':
                s.activity = kActivityAvailability;
                break;
            case 'B':
            case 'R':
                s.activity = kActivityBreak;
                break;
            case 'U':
                s.activity = kActivityUnknown;
                break;
            case 'G':
                gap = true;
                break;
            default:
                throw std::invalid_argument("bad scenario code");
        }
        for (char flag : code.substr(1)) {
            switch (flag) {
                case '~':
                    s.source = 5;
                    break;
                case '+':
                    s.noData = 1;
                    break;
                case '*':
                    s.changeWord = static_cast<std::uint16_t>(s.changeWord | 0x4000);
                    break;
                default:
                    throw std::invalid_argument("bad scenario flag");
            }
        }
        if (!gap) spans_.push_back(s);
        now_ += seconds;
    }
    return *this;
}

std::vector<ActivitySpan> scenario(std::int64_t start, std::string_view text) {
    return ScenarioBuilder(start).add(text).spans();
}

// The same seed gives the same spans. Each draw changes the seed for the next one, so adding,
// removing or moving a call of next() changes everything generated after it.
std::vector<ActivitySpan> workingLife(std::int64_t start, int weeks, std::uint32_t seed) {
    ScenarioBuilder b(start);
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are used because the low bits of such a generator repeat in short cycles.
        // The result lies in 0 to n - 1.
        return static_cast<std::int64_t>((seed >> 16) % n);
    };
    constexpr std::int64_t kMinute = 60;
    for (int week = 0; week < weeks; ++week) {
        const int workDays = next(4) == 0 ? 6 : 5;
        for (int day = 0; day < 7; ++day) {
            const std::int64_t dayStart = b.now();
            if (day >= workDays) {
                b.span(kActivityBreak, 86400);
                continue;
            }
            if (next(60) == 0) {
                b.span(kActivityUnknown, 86400);
                continue;
            }
            b.span(kActivityWork, (20 + next(30)) * kMinute);
            const std::int64_t blocks = 2 + next(3);
            for (std::int64_t i = 0; i < blocks; ++i) {
                b.span(kActivityDriving, (90 + next(200)) * kMinute);
                // One break in three is split into 15 and 30 minutes around availability. The
                // others last 40 to 59 minutes, so some fall short of 45.
                if (next(3) == 0) {
                    b.span(kActivityBreak, 15 * kMinute);
                    b.span(kActivityAvailability, (5 + next(20)) * kMinute);
                    b.span(kActivityBreak, 30 * kMinute);
                } else {
                    b.span(kActivityBreak, (40 + next(20)) * kMinute);
                }
                b.span(kActivityWork, (5 + next(40)) * kMinute);
            }
            // A day can overrun: four blocks at their longest make 49 + 4 * (289 + 69 + 44) = 1657
            // minutes, more than the 1440 of a day. Then no rest is added and the next day begins
            // where this one ended.
            const std::int64_t rest = 86400 - (b.now() - dayStart);
            if (rest > 0) b.span(kActivityBreak, rest);
        }
    }
    return b.spans();
}

std::vector<ActivitySpan> roughWorkingLife(std::int64_t start, int weeks, std::uint32_t seed) {
    std::vector<ActivitySpan> spans = workingLife(start, weeks, seed);
    // workingLife() got a copy of the seed, so the draws here start again from the same value.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int64_t>((seed >> 16) % n);
    };
    // Collected apart, since adding to spans inside the loop could invalidate its iterators.
    std::vector<ActivitySpan> extra;
    for (ActivitySpan& s : spans) {
        // Begins the span up to 89 minutes late, which opens a gap before it. The min() lets it
        // shrink to nothing but not end before it starts.
        if (next(25) == 0) s.start = std::min(s.end, s.start + 60 * next(90));
        if (next(40) == 0) {
            ActivitySpan o = s;
            o.start += next(3600);
            // One extra span in four has no length; the others last up to 7199 seconds and can
            // reach into the spans that follow.
            o.end = o.start + (next(4) == 0 ? 0 : next(7200));
            o.activity = static_cast<std::uint32_t>(next(4));
            extra.push_back(o);
        }
        if (next(80) == 0) s.activity = kActivityUnknown;
    }
    spans.insert(spans.end(), extra.begin(), extra.end());
    // The extras stand behind all regular spans until this sort, and the moved starts may have
    // changed the order too.
    std::sort(spans.begin(), spans.end(), report::detail::canonicalLess);
    return spans;
}

// Gives one comparable line, with times relative to origin: a value of 10:30 against 10:00 reads
// "10:30:00/10:00:00 [+1:00:00,+13:00:00) @+12:00:00" between the rule and the severity code.
std::string describe(const report::Violation& v, std::int64_t origin) {
    const auto value = [&](std::int64_t x) {
        return v.unit == report::ValueUnit::count ? std::to_string(x) : hmsText(x);
    };
    const auto rel = [&](std::int64_t t) {
        const std::int64_t d = t - origin;
        // hmsText() writes a minus itself, so only the plus is added here.
        return (d < 0 ? std::string("") : std::string("+")) + hmsText(d);
    };
    std::string text = v.rule + " " + value(v.valNumber) + "/" + value(v.limNumber) + " [" +
                       rel(v.periodBeg) + "," + rel(v.periodEnd) + ") @" + rel(v.when) + " " +
                       report::severityCode(v.severity);
    if (v.severitySource == report::OWN) text += "/OWN";
    if (v.severitySource == report::EU_2016_403_ANNEX_I) text += "/ANNEX_I";
    return text;
}

std::vector<std::string> describeAll(const std::vector<report::Violation>& violations,
                                     std::int64_t origin) {
    std::vector<std::string> lines;
    lines.reserve(violations.size());
    for (const report::Violation& v : violations) lines.push_back(describe(v, origin));
    return lines;
}

}  // namespace ddd::testing
