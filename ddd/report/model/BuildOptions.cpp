/*
 * Keeps the process-wide night window in a single atomic, so setting and reading it need no lock,
 * and turns a rule set's text name into its enum value or nothing. The window's two values are
 * packed into one word on store and split again on load.
 */
#include "ddd/report/model/BuildOptions.h"

#include <atomic>
#include <string>


namespace ddd::report {
namespace {

constexpr std::uint64_t packWindow(std::uint64_t start, std::uint64_t end) {
    return (start << 32) | end;
}

// Start in the upper half, end in the lower, so that a reader always sees a pair that was
// written together.
std::atomic<std::uint64_t> gNightWindow{packWindow(79200, 21600)};

}  // namespace

std::optional<RuleSet> parseRuleSet(std::string_view text) {
    // Folds ASCII letters by hand, so the locale plays no part; blanks are not trimmed, and " eu"
    // gives no rule set.
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "eu") return RuleSet::eu;
    if (lower == "ch_arv1") return RuleSet::arv1;
    if (lower == "ch_arv2") return RuleSet::arv2;
    return std::nullopt;
}

AnalysisParameters defaultAnalysisParameters() { return AnalysisParameters{}; }

std::pair<std::int64_t, std::int64_t> nightWindow() {
    const std::uint64_t packed = gNightWindow.load(std::memory_order_relaxed);
    return {static_cast<std::int64_t>(packed >> 32),
            static_cast<std::int64_t>(packed & 0xFFFFFFFFu)};
}

void setNightWindow(std::pair<std::int64_t, std::int64_t> window) {
    const auto start = static_cast<std::uint64_t>(window.first);
    const auto end = static_cast<std::uint64_t>(window.second);
    // A negative value has become a huge unsigned one by now, so this one comparison rejects both
    // ends of the range.
    if (start >= 86400 || end >= 86400) return;
    gNightWindow.store(packWindow(start, end), std::memory_order_relaxed);
}

}  // namespace ddd::report
