#pragma once

// The evidence behind each legal finding, computed once when the model is built: how the
// finding's period was filled with activity, which rests lay inside it and right around it, and
// the allowance the rule run kept for it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/EuRules.h"
#include "ddd/report/text/RestEvidence.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

struct ViolationDetail {
    std::string rule;  // rule, periodBeg and time tie the detail to its finding
    std::int64_t periodBeg = 0;
    std::int64_t periodEnd = 0;
    std::int64_t time = 0;  // the finding's own time
    // Seconds of each activity inside the window [periodBeg, periodEnd); overlapping spans count
    // twice. noData is the part that no span covers.
    std::int64_t drive = 0;
    std::int64_t work = 0;
    std::int64_t avail = 0;
    std::int64_t rest = 0;
    std::int64_t unknown = 0;
    std::int64_t noData = 0;
    std::optional<RestEvidence> restBefore;  // the rest that ends where the window begins
    std::optional<RestEvidence> restAfter;   // the rest that begins where the window ends
    std::vector<RestEvidence> rests;         // rests of 15 minutes or more inside, at most 20
    std::int64_t restsNotListed = 0;
    std::optional<AllowanceEvidence> allowance;

    // The instant at which the finding is shown: its period begin when there is one (above 0),
    // else its own time.
    std::int64_t when() const { return periodBeg > 0 ? periodBeg : time; }

    friend bool operator==(const ViolationDetail&, const ViolationDetail&) = default;
};

// The longest list of rests inside one window; the rest are counted in restsNotListed.
inline constexpr std::size_t kMaxListedRests = 20;

// One detail per finding, in the findings' order. spans: the rule input (canonical order);
// timeline: built from those spans; classify: give the rests their kind; allowances: the EU
// engine's evidence (empty for the Swiss rule sets).
std::vector<ViolationDetail> buildViolationDetails(
    const std::vector<Violation>& violations, const std::vector<ActivitySpan>& spans,
    const RuleTimeline& timeline, bool classify, const std::vector<AllowanceEvidence>& allowances);

// The first detail whose rule, period begin and time equal the finding's; null when none.
const ViolationDetail* findViolationDetail(const std::vector<ViolationDetail>& details,
                                           const Violation& violation);

// The details ordered by (rule, period begin, time), equal keys kept in list order, so that a
// document with thousands of findings finds each one's detail by binary search instead of a walk
// over all of them. Views the list, which must outlive it unchanged.
class ViolationDetailIndex {
  public:
    explicit ViolationDetailIndex(const std::vector<ViolationDetail>& details);
    // What findViolationDetail(details, violation) gives.
    const ViolationDetail* find(const Violation& violation) const;

  private:
    std::vector<const ViolationDetail*> sorted_;
};

}  // namespace ddd::report
