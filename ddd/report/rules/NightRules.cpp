/*
 * Turns the company's choices into a gapless list of periods and the rule for each. Matching
 * catalogue rows are sorted by start date and laid along a time cursor, with frame entries filling
 * the stretches no row covers. Each row placed becomes an entry in a fixed order: its values are
 * copied, the basis is decided from driver list, shape and company block, and agreements are
 * applied last. The entries keep pointers to the catalogue rows.
 */
#include "ddd/report/rules/NightRules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ddd/tz/Clock.h"

namespace ddd::report {

namespace {

// The two transport codes differ: 0 means goods in the options but both transports in a row, so
// they must not be compared directly.
bool transportMatches(const NationalNightRule& row, std::int32_t optionsTransport) {
    if (row.transport == nightrow::bothTransports) return true;
    const bool goods = optionsTransport == 0;
    return (row.transport == nightrow::goods) == goods;
}

// The end wraps past midnight: 1380 plus 420 minutes gives 360. Callers pass only values that the
// row's acceptance check has let through, which keeps the window from being empty.
void setWindow(NightRuleSelection& e, std::int32_t start, std::int32_t minutes) {
    e.parameters.windowStart = start;
    e.parameters.windowEnd = (start + minutes) % 1440;
}

// The rule's own values replaced by the directive's: for entries whose catalogue row does not
// reach this driver.
void resetToFrameValues(NightRuleSelection& e, std::int32_t windowEnd) {
    // A windowEnd of 0 makes the window empty, so with trigger 0 the limit does not apply; 420
    // gives the directive's window. The zone and the entry's pointer to the row stay as they were.
    // Clearing ruleId matters, because the cap check then reports under the directive's reference.
    NightRuleParameters& p = e.parameters;
    p.windowStart = 0;
    p.windowEnd = windowEnd;
    p.trigger = 0;
    p.limit = 36000;
    p.measure = nightrow::betweenRests;
    p.smallNight = 0;
    p.smallNightPerWeek = 0;
    p.ruleId.clear();
    p.instrument.clear();
    p.article.clear();
}

// The driver list is tested before the shape, since a row that does not reach the driver must not
// bring in its window or block.
void decideBasis(NightRuleSelection& e, const NationalNightRule& row, const NightOptions& o) {
    if (row.driverList == nightrow::listedOnly && !o.driverListed) {
        e.basis = NightRuleBasis::notApplicable;
        resetToFrameValues(e, 0);
        return;
    }
    if (row.driverList == nightrow::unlistedOnly && o.driverListed) {
        e.basis = NightRuleBasis::frameListedDriver;
        resetToFrameValues(e, 420);
        return;
    }
    if (row.shape == nightrow::germanNightWorker) {
        e.basis = NightRuleBasis::germanNightWorker;
    } else if (row.shape == nightrow::window) {
        e.basis = NightRuleBasis::national;
    } else if (o.blockStart && row.acceptsCompanyBlock(*o.blockStart, o.blockMinutes)) {
        e.basis = NightRuleBasis::companyBlock;
        setWindow(e, *o.blockStart, o.blockMinutes);
    } else {
        e.basis = NightRuleBasis::companyBlockNotSet;
        // Without an accepted block, only minutes that any permitted placement would cover count
        // as night. If there are none, the window is left empty.
        const std::optional<MinuteWindow> core =
            nightWindowCore(row.start, row.end, row.blockMinutes);
        e.parameters.windowStart = core ? core->start : 0;
        e.parameters.windowEnd = core ? core->end : 0;
    }
}

void applyAgreements(NightRuleSelection& e, const NationalNightRule& row, const NightOptions& o) {
    // A company-block row already has its window from the block or the core, so an agreed window
    // does not replace it.
    if (o.agreedStart && row.shape != nightrow::companyBlock &&
        row.acceptsAgreedWindow(*o.agreedStart, o.agreedMinutes)) {
        setWindow(e, *o.agreedStart, o.agreedMinutes);
        e.agreedWindowApplied = true;
    }
    // Zero and negative triggers have meanings of their own in the cap check, so an agreement can
    // set only a positive one.
    if (row.agreedTrigger && o.agreedTrigger && *o.agreedTrigger > 0) {
        e.parameters.trigger = *o.agreedTrigger;
        e.agreedTriggerApplied = true;
    }
    if (row.agreedLimit && o.agreedLimit && *o.agreedLimit >= 0) {
        // An agreed limit above the row's maximum is ignored, not cut down to it: with a maximum
        // of 43200, an agreed 45000 leaves the row's own limit in place. Zero is likewise ignored
        // when there is a maximum.
        const std::int64_t agreed = *o.agreedLimit;
        if (row.agreedLimitMax == 0) {
            // Without a maximum the agreement may lift the limit altogether; 0 says so.
            e.parameters.limit = agreed == 0 ? kNoNightLimit : agreed;
            e.agreedLimitApplied = true;
        } else if (agreed > 0 && agreed <= row.agreedLimitMax) {
            e.parameters.limit = agreed;
            e.agreedLimitApplied = true;
        }
    }
}

NightRuleSelection rowEntry(const NationalNightRule& row, const NightOptions& o, tz::Zone zone,
                            std::int64_t from, std::int64_t to) {
    NightRuleSelection e;
    e.from = from;
    e.to = to;
    NightRuleParameters& p = e.parameters;
    p.windowStart = row.start;
    p.windowEnd = row.end;
    p.zone = zone;
    p.trigger = row.trigger;
    p.limit = row.limit;
    p.measure = row.measure;
    p.smallNight = row.smallNight;
    p.smallNightPerWeek = row.smallNightPerWeek;
    p.ruleId = row.ruleId;
    p.instrument = row.instrument;
    p.article = row.article;
    e.rule = &row;
    e.driverListed = o.driverListed;
    decideBasis(e, row, o);
    // Agreements belong to the row, so they are skipped where its values were just replaced;
    // otherwise an agreed trigger or limit would overwrite the reset ones.
    if (e.basis != NightRuleBasis::notApplicable && e.basis != NightRuleBasis::frameListedDriver) {
        applyAgreements(e, row, o);
    }
    return e;
}

}  // namespace

NightRuleParameters directiveNightRuleParameters() { return NightRuleParameters{}; }

const char* nightRuleBasisWord(NightRuleBasis basis) {
    switch (basis) {
        case NightRuleBasis::directive:
            return "directive";
        case NightRuleBasis::frame:
            return "frame";
        case NightRuleBasis::national:
            return "national";
        case NightRuleBasis::companyBlock:
            return "company_block";
        case NightRuleBasis::companyBlockNotSet:
            return "company_block_not_set";
        case NightRuleBasis::germanNightWorker:
            return "german_night_worker";
        case NightRuleBasis::notApplicable:
            return "not_applicable";
        case NightRuleBasis::frameListedDriver:
            return "frame_listed_driver";
    }
    // Reached only for a value outside the enumeration; a new basis needs its own case above.
    return "";
}

void appendFrameNightRule(std::vector<NightRuleSelection>& list, const tz::Zone& zone,
                          std::int64_t from, std::int64_t to) {
    NightRuleSelection e;
    e.from = from;
    e.to = to;
    e.parameters = directiveNightRuleParameters();
    e.parameters.zone = zone;
    e.basis = NightRuleBasis::frame;
    list.push_back(std::move(e));
}

std::vector<NightRuleSelection> resolveNationalNightRules(const NightOptions& options) {
    std::vector<NightRuleSelection> list;
    std::optional<tz::Zone> zone = nightRuleZone(options.country, options.region);
    // An unknown region falls back to the country's zone here, whereas findNationalNightRule
    // returns null for it.
    if (!zone) zone = tz::countryZone(options.country);
    if (options.country.empty() || !zone) {
        NightRuleSelection e;
        e.basis = NightRuleBasis::directive;
        list.push_back(std::move(e));
        return list;
    }

    struct Candidate {
        const NationalNightRule* row;
        std::int64_t from;
    };
    std::vector<Candidate> candidates;
    for (const NationalNightRule& row : nationalNightRuleCatalogue()) {
        if (options.country != row.country || row.employment != options.employment) continue;
        if (!transportMatches(row, options.transport)) continue;
        candidates.push_back({&row, parseCatalogueDate(row.inForceFrom, *zone, kOpenStart)});
    }
    if (candidates.empty()) {
        appendFrameNightRule(list, *zone, kOpenStart, kOpenEnd);
        return list;
    }
    // Rows with the same start date keep their table order, so the earlier one in the table is
    // placed first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.from < b.from; });

    // The cursor is the first instant not yet covered. With rows [0, 100), [80, 200) and [250,
    // 300), the entries are [0, 100), [100, 200), a frame entry [200, 250) and [250, 300): the row
    // placed first keeps the overlap.
    std::int64_t cursor = kOpenStart;
    for (const Candidate& c : candidates) {
        const std::int64_t to = parseCatalogueDate(c.row->validUntil, *zone, kOpenEnd);
        const std::int64_t start = std::max(c.from, cursor);
        // The row's whole validity is already covered, or is empty. Skipping it before the gap
        // test avoids a frame entry for a row that is not used.
        if (start >= to) continue;
        if (c.from > cursor) appendFrameNightRule(list, *zone, cursor, c.from);
        list.push_back(rowEntry(*c.row, options, *zone, start, to));
        // A row without an end date closes the list, so candidates that start later are not
        // placed.
        if (to == kOpenEnd) return list;
        cursor = to;
    }
    // Reached only with time left after the cursor; if no row was placed, this one entry covers
    // everything.
    appendFrameNightRule(list, *zone, cursor, kOpenEnd);
    return list;
}

std::vector<NightRulePeriod> nightRulePeriods(const std::vector<NightRuleSelection>& list) {
    std::vector<NightRulePeriod> periods;
    periods.reserve(list.size());
    for (const NightRuleSelection& e : list) {
        // Leaving these entries out keeps the general cap check off them, so the result can have
        // gaps in time. The cast copies just the period part of the entry.
        if (e.basis != NightRuleBasis::germanNightWorker) {
            periods.push_back(static_cast<const NightRulePeriod&>(e));
        }
    }
    return periods;
}

}  // namespace ddd::report
