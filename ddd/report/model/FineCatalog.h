#pragma once

// The rough fine estimate of the legal findings of an EU analysis under the German catalogue of
// offences of the drivers' working-time law: the built-in catalogue of rates per rule family,
// the estimate per finding with driver and undertaking amounts, the fixed disclaimer, the
// defaults the dashboard shows and the user's own rates read from the settings text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/rules/Violation.h"

namespace ddd::report {

struct FineRule {
    bool priced = false;                    // clear: findings of the family are not estimated
    std::int64_t step = 0;                  // seconds of excess per commenced step
    std::int64_t tierBound = 0;             // excess in seconds up to which r1 applies
    std::int64_t r1 = 0;                    // euros per step within the tier bound
    std::int64_t r2 = 0;                    // euros per step beyond it
    std::int64_t undertakingThreshold = 0;  // the undertaking pays only above this excess

    friend bool operator==(const FineRule&, const FineRule&) = default;
};

struct FineCatalogue {
    std::int64_t factor = 3;  // the undertaking's amount is this multiple of the driver's
    std::map<std::string, FineRule, std::less<>> rules;  // by family id

    friend bool operator==(const FineCatalogue&, const FineCatalogue&) = default;
};

struct FineRow {
    std::string rule;
    std::string family;
    std::int32_t severity = 0;
    std::int32_t severitySource = 0;
    bool priced = false;
    std::int64_t driver = 0;       // euros; 0 when not priced
    std::int64_t undertaking = 0;  // euros; 0 when not priced

    friend bool operator==(const FineRow&, const FineRow&) = default;
};

struct FineEstimate {
    std::vector<FineRow> rows;  // one per finding, in the findings' order
    std::int64_t driverTotal = 0;
    std::int64_t undertakingTotal = 0;
    std::uint32_t unpriced = 0;

    friend bool operator==(const FineEstimate&, const FineEstimate&) = default;
};

// The built-in catalogue, built once on first use (thread-safe) and never changed.
const FineCatalogue& fineCatalogue();

// Prices every finding by its family's entry. Amounts and totals saturate at the largest 64-bit
// value instead of overflowing, so rates typed in by the user can never wrap.
FineEstimate estimateFines(const std::vector<Violation>& violations,
                           const FineCatalogue& catalogue);

// The fixed German disclaimer of the estimate (UTF-8).
const char* fineDisclaimer();

// The reply of the dashboard's fine defaults: {"caveat":...,"factor":3,"offences":[...]}.
std::string fineDefaultsJson();

// The user's rates: pieces "family,r1,r2" separated by "|" applied to the catalogue from left to
// right. Malformed pieces, unknown families, negative or out-of-range rates are skipped; an
// entry is priced when one of its rates is not 0. Step, tier bound and threshold stay.
void applyFineRates(FineCatalogue& catalogue, std::string_view rates);

// "1.234.567 €": groups of three digits separated by full stops, a minus sign before negative
// amounts, a blank and the euro sign.
std::string formatEuroAmount(std::int64_t euros);

}  // namespace ddd::report
