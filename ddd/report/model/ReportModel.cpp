/*
 * Assigns legal violations to shifts, counts violations and findings per shift, and trims or
 * converts a finished model. Legal violations go through ownerOf alone, so the count for one shift
 * and the counts for the whole table agree. Nothing is cached: the counts come from the lists as
 * they stand, and applyCounting or a change to the shifts can alter them.
 */
#include "ddd/report/model/ReportModel.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace ddd::report {

namespace {

constexpr std::string_view kAverageRule = "eu.2002_15.weekly_working_time.over_48h_average";

// Index of the shift that owns a legal violation, if any; among shifts of equal start the first
// in list order.
std::optional<std::size_t> ownerOf(const std::vector<Shift>& shifts, const Violation& v) {
    std::optional<std::size_t> best;
    // Strict comparison keeps the first of several shifts with equal starts. The best index
    // carries over between calls, so a second pass makes sense only while it is still empty.
    auto latestStart = [&](auto&& eligible) {
        for (std::size_t i = 0; i < shifts.size(); ++i) {
            if (eligible(shifts[i]) && (!best || shifts[i].begin > shifts[*best].begin)) best = i;
        }
    };
    if (v.periodBeg > 0) {
        const std::int64_t b = v.periodBeg;
        // An end before the begin is raised to the begin. With shifts 100..200 and 300..400, a
        // period 250..350 begins in neither, so the loop below picks the second, which starts
        // inside it.
        const std::int64_t e = std::max(b, v.periodEnd);
        latestStart([&](const Shift& s) { return s.begin <= b && b <= s.end; });
        if (best) return best;
        for (std::size_t i = 0; i < shifts.size(); ++i) {
            const Shift& s = shifts[i];
            if (b < s.begin && s.begin <= e && (!best || s.begin < shifts[*best].begin)) best = i;
        }
        return best;
    }
    const std::int64_t t = v.when;
    latestStart([&](const Shift& s) { return s.begin <= t && t <= s.end; });
    // An instant between two shifts goes to the earlier one; before the first shift there is no
    // owner and the violation is counted nowhere.
    if (!best) latestStart([&](const Shift& s) { return s.end < t; });
    return best;
}

std::int32_t findingsWithin(const ReportModel& model, const Shift& shift) {
    std::int32_t count = 0;
    for (const CommonFinding& f : model.commonFindings) {
        // Both bounds are inclusive, so a finding on an instant shared by two shifts counts in
        // both, unlike a legal violation.
        if (shift.begin <= f.when && f.when <= shift.end) ++count;
    }
    return count;
}

}  // namespace

void ReportModel::applyCounting(bool law) {
    if (ruleSet != RuleSet::eu) return;
    if (law) {
        commonFindings.clear();
    } else {
        legalViolations.clear();
        violationDetails.clear();
        averagingWindows.clear();
    }
}

std::int32_t ReportModel::shiftViolationCount(const Shift& shift, bool legalMode) const {
    return countShiftViolations(*this, shift, legalMode);
}

void ReportModel::pruneAverageWindows() {
    if (averagingWindows.empty()) return;
    std::unordered_set<std::int64_t> keys;
    for (const Violation& v : legalViolations) {
        if (v.rule == kAverageRule) keys.insert(v.periodBeg);
    }
    // Without a finding of the average rule the key set is empty and every window goes, so the
    // legal violations must be final before this runs.
    std::erase_if(averagingWindows, [&](const AverageWindow& w) { return !keys.contains(w.week); });
}

std::int32_t countShiftViolations(const ReportModel& model, const Shift& shift, bool legalMode) {
    if (!legalMode) return findingsWithin(model, shift);
    std::int32_t count = 0;
    for (const Violation& v : model.legalViolations) {
        const auto owner = ownerOf(model.shifts, v);
        // Compares addresses, not values: a copy of a shift would get a count of 0 here.
        if (owner && &model.shifts[*owner] == &shift) ++count;
    }
    return count;
}

std::vector<std::int32_t> violationsPerShift(const ReportModel& model, bool legalMode) {
    std::vector<std::int32_t> counts(model.shifts.size(), 0);
    if (legalMode) {
        // Resolves each owner once, where calling countShiftViolations per shift would repeat the
        // search for every shift.
        for (const Violation& v : model.legalViolations) {
            if (const auto owner = ownerOf(model.shifts, v)) ++counts[*owner];
        }
        return counts;
    }
    for (std::size_t i = 0; i < model.shifts.size(); ++i) {
        counts[i] = findingsWithin(model, model.shifts[i]);
    }
    return counts;
}

NightOptions nightBlockOf(const ReportModel& model) {
    NightOptions block;
    block.country = model.nightCountry;
    block.region = model.nightRegion;
    block.employment = model.nightEmployment;
    block.transport = model.nightTransport;
    // An unset optional leaves the default of NightOptions in place; the same holds for
    // agreedStart below.
    if (model.nightBlockStart) block.blockStart = static_cast<std::int32_t>(*model.nightBlockStart);
    block.blockMinutes = model.nightBlockMinutes;
    block.driverListed = model.driverListed;
    if (model.nightAgreedStart)
        block.agreedStart = static_cast<std::int32_t>(*model.nightAgreedStart);
    block.agreedMinutes = model.nightAgreedMinutes;
    block.agreedTrigger = model.nightAgreedTrigger;
    block.agreedLimit = model.nightAgreedLimit;
    return block;
}

ReportModel failedModel(std::string error) {
    ReportModel model;
    model.ok = false;
    model.error = std::move(error);
    return model;
}

}  // namespace ddd::report
