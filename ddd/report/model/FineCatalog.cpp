/*
 * Estimates fines in euros for rule violations, for the driver and for the undertaking, from a
 * catalogue of stepped rates. A violation is looked up by its family, its excess over the limit is
 * turned into started steps, and two rates price the steps below and above a tier bound. The
 * built-in catalogue is shared and constant; user rates are applied to a catalogue the caller may
 * change, which is then passed to the estimate. The defaults are also written out as JSON, and
 * amounts are formatted in the German manner.
 */
#include "ddd/report/model/FineCatalog.h"

#include <array>
#include <limits>

#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"

namespace ddd::report {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Saturating arithmetic on non-negative amounts: user rates may be as large as 64 bits allow.
std::int64_t mulSat(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return kMax;
    return out;
}

std::int64_t addSat(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return kMax;
    return out;
}

FineCatalogue buildCatalogue() {
    FineCatalogue catalogue;
    catalogue.factor = 3;
    catalogue.rules.emplace("eu.561.breaks", FineRule{true, 900, 900, 30, 60, 0});
    catalogue.rules.emplace("eu.561.daily_driving", FineRule{true, 1800, 7200, 30, 60, 3600});
    catalogue.rules.emplace("eu.561.daily_rest", FineRule{true, 3600, 10800, 30, 60, 3600});
    catalogue.rules.emplace("eu.561.fortnight_driving", FineRule{true, 3600, 64800, 30, 60, 0});
    // Listed with zero rates and unpriced: the step and tier are already set, and user rates can
    // only be applied to families that exist in the catalogue.
    catalogue.rules.emplace("eu.561.weekly_driving", FineRule{false, 3600, 7200, 0, 0, 3600});
    catalogue.rules.emplace("eu.561.weekly_rest_length", FineRule{false, 3600, 7200, 0, 0, 3600});
    catalogue.rules.emplace("eu.561.weekly_rest_start", FineRule{false, 3600, 7200, 0, 0, 3600});
    return catalogue;
}

// The excess of a finding beyond its limit; saturates instead of overflowing.
std::int64_t excessOf(const Violation& v) {
    // Subtracts so that a breach is positive for minimums and maximums alike. On overflow, a
    // positive first operand means an excess too large for 64 bits; otherwise 0 is returned, which
    // priceRow refuses.
    std::int64_t out = 0;
    const bool overflow = v.direction == LimitDirection::min
                              ? __builtin_sub_overflow(v.limNumber, v.valNumber, &out)
                              : __builtin_sub_overflow(v.valNumber, v.limNumber, &out);
    if (overflow)
        return v.direction == LimitDirection::min ? (v.limNumber > 0 ? kMax : 0)
                                                  : (v.valNumber > 0 ? kMax : 0);
    return out;
}

// Prices one row; false when the finding cannot be estimated.
bool priceRow(const Violation& v, const FineCatalogue& catalogue, FineRow& row) {
    const auto entry = catalogue.rules.find(v.family);
    if (entry == catalogue.rules.end() || !entry->second.priced) return false;
    if (v.unit != ValueUnit::seconds) return false;
    const FineRule& rule = entry->second;
    const std::int64_t excess = excessOf(v);
    if (excess <= 0 || rule.step <= 0) return false;
    // Counts a started step as a full one. Adding the remainder's step afterwards avoids the
    // overflow that rounding up before the division could cause.
    const std::int64_t steps = excess / rule.step + (excess % rule.step != 0 ? 1 : 0);
    const std::int64_t firstTier = rule.tierBound / rule.step;
    if (steps <= firstTier) {
        row.driver = mulSat(steps, rule.r1);
    } else {
        // Example for daily driving: 9000 seconds over with steps of 1800 make 5 steps. The tier
        // of 7200 holds 4 of them, so the driver pays 4 * 30 + 1 * 60 = 180.
        row.driver = addSat(mulSat(firstTier, rule.r1), mulSat(steps - firstTier, rule.r2));
    }
    // The undertaking pays a multiple of the driver's amount, but nothing while the excess is at
    // or below the threshold. In the example above, 9000 exceeds 3600, so it is 3 * 180 = 540.
    row.undertaking = excess > rule.undertakingThreshold ? mulSat(catalogue.factor, row.driver) : 0;
    return true;
}

// std::stoll's reading of a decimal integer without exceptions: white space skipped, an
// optional sign, the digits up to the first other character. None without digits or out of
// range.
bool readRate(std::string_view text, std::int64_t& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        if (__builtin_mul_overflow(value, 10, &value)) return false;
        // Digits are subtracted for negative numbers, because the smallest 64-bit value has no
        // positive counterpart to negate.
        if (negative ? __builtin_sub_overflow(value, d, &value)
                     : __builtin_add_overflow(value, d, &value))
            return false;
        digits = true;
    }
    if (!digits) return false;
    out = value;
    return true;
}

// Applies one "family,r1,r2" entry. A piece with a missing comma, an unknown family or an
// unreadable or negative rate is ignored without an error.
void applyPiece(FineCatalogue& catalogue, std::string_view piece) {
    const std::size_t first = piece.find(',');
    if (first == std::string_view::npos || first + 1 >= piece.size()) return;
    const std::size_t second = piece.find(',', first + 1);
    if (second == std::string_view::npos) return;
    const auto entry = catalogue.rules.find(piece.substr(0, first));
    if (entry == catalogue.rules.end()) return;
    std::int64_t r1 = 0;
    std::int64_t r2 = 0;
    // Both rates are read and checked before either is stored, so a bad second rate does not leave
    // the rule half changed.
    if (!readRate(piece.substr(first + 1, second - first - 1), r1)) return;
    if (!readRate(piece.substr(second + 1), r2)) return;
    if (r1 < 0 || r2 < 0) return;
    entry->second.r1 = r1;
    entry->second.r2 = r2;
    // Two zero rates switch a family off, and a non-zero one switches it on:
    // "eu.561.weekly_driving,40,80" makes weekly driving priced.
    entry->second.priced = r1 != 0 || r2 != 0;
}

struct Offence {
    const char* id;
    const char* label;
    const char* step;
};

// The order here is the order in the JSON. The ids must match the catalogue's keys, and the step
// texts repeat its step and tier values in words, so changes there belong here too.
constexpr std::array<Offence, 7> kOffences{{
    {"eu.561.daily_driving", "Tägliche Lenkzeit (Art. 6 Abs. 1)",
     "je angef. 30 Min · bis 2 h / darüber"},
    {"eu.561.weekly_driving", "Wöchentliche Lenkzeit (Art. 6 Abs. 2)",
     "je angef. Stunde · bis 2 h / darüber"},
    {"eu.561.fortnight_driving", "Doppelwochen-Lenkzeit (Art. 6 Abs. 3)",
     "je angef. Stunde · bis 18 h / darüber"},
    {"eu.561.breaks", "Fahrtunterbrechung (Art. 7)", "je angef. 15 Min · bis 15 Min / darüber"},
    {"eu.561.daily_rest", "Tägliche Ruhezeit zu kurz (Art. 8 Abs. 2)",
     "je angef. Stunde · bis 3 h / darüber"},
    {"eu.561.weekly_rest_start", "Wöchentliche Ruhezeit zu spät (Art. 8 Abs. 6)",
     "je angef. Stunde · bis 2 h / darüber"},
    {"eu.561.weekly_rest_length", "Wöchentliche Ruhezeit zu kurz (Art. 8 Abs. 6)",
     "je angef. Stunde · bis 2 h / darüber"},
}};

}  // namespace

const FineCatalogue& fineCatalogue() {
    // Built on the first call and shared from then on; initialisation of a local static is
    // thread-safe.
    static const FineCatalogue catalogue = buildCatalogue();
    return catalogue;
}

FineEstimate estimateFines(const std::vector<Violation>& violations,
                           const FineCatalogue& catalogue) {
    FineEstimate estimate;
    estimate.rows.reserve(violations.size());
    for (const Violation& v : violations) {
        FineRow row;
        row.rule = v.rule;
        row.family = v.family;
        row.severity = v.severity;
        row.severitySource = v.severitySource;
        if (priceRow(v, catalogue, row)) {
            row.priced = true;
            estimate.driverTotal = addSat(estimate.driverTotal, row.driver);
            estimate.undertakingTotal = addSat(estimate.undertakingTotal, row.undertaking);
        } else {
            // Unpriced findings keep their row with zero amounts, so rows and violations
            // correspond by index and the totals cover priced rows alone.
            row.driver = 0;
            row.undertaking = 0;
            ++estimate.unpriced;
        }
        estimate.rows.push_back(std::move(row));
    }
    return estimate;
}

const char* fineDisclaimer() {
    return sentence::kFineCaveat;
}

std::string fineDefaultsJson() {
    const FineCatalogue& catalogue = fineCatalogue();
    std::string out = "{\"caveat\":";
    out += app::jsonString(fineDisclaimer());
    out += ",\"factor\":" + std::to_string(catalogue.factor) + ",\"offences\":[";
    bool first = true;
    for (const Offence& offence : kOffences) {
        if (!first) out += ',';
        first = false;
        std::int64_t r1 = 0;
        std::int64_t r2 = 0;
        if (const auto entry = catalogue.rules.find(offence.id); entry != catalogue.rules.end()) {
            r1 = entry->second.r1;
            r2 = entry->second.r2;
        }
        out += "{\"id\":" + app::jsonString(offence.id);
        out += ",\"label\":" + app::jsonString(offence.label);
        out += ",\"step\":" + app::jsonString(offence.step);
        out += ",\"r1\":" + std::to_string(r1) + ",\"r2\":" + std::to_string(r2) + '}';
    }
    out += "]}";
    return out;
}

void applyFineRates(FineCatalogue& catalogue, std::string_view rates) {
    // Pieces are separated by '|' and empty ones are skipped. If a family occurs twice, the later
    // valid piece wins.
    while (!rates.empty()) {
        const std::size_t bar = rates.find('|');
        const std::string_view piece = rates.substr(0, bar);
        if (!piece.empty()) applyPiece(catalogue, piece);
        if (bar == std::string_view::npos) break;
        rates.remove_prefix(bar + 1);
    }
}

std::string formatEuroAmount(std::int64_t euros) {
    // The magnitude as unsigned, so the smallest 64-bit value has one too.
    const std::uint64_t magnitude =
        euros < 0 ? 0 - static_cast<std::uint64_t>(euros) : static_cast<std::uint64_t>(euros);
    const std::string digits = std::to_string(magnitude);
    std::string out = euros < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before a digit when the number of digits still to come is a multiple of
        // three: 1234567 becomes "1.234.567 €".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    out += " €";
    return out;
}

}  // namespace ddd::report
