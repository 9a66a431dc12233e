#pragma once

// The "evidence" member of a legal finding in the analysis JSON: the rule, instrument and article,
// the excess, for a daily-rest finding the window it was judged in, and from the finding's detail
// the activity of its window, the rests around and inside it, the allowance already used and, for
// the 48-hour average, the averaging window.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ddd/report/json/JsonWriter.h"
#include "ddd/report/model/ViolationDetails.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/report/rules/WorkingTime.h"
#include "ddd/report/text/RestEvidence.h"

namespace ddd::report {

// Appends "evidence" to the finding's open object. details: the model's violation details;
// windows: the model's averaging windows of the 48-hour average.
void writeEvidenceJson(JsonWriter& w, const std::vector<ViolationDetail>& details,
                       const std::vector<AverageWindow>& windows, const Violation& violation);
// The texts of instants and durations that the evidence of a document's findings repeats (the
// same rests lie in the windows of many findings), each formatted once.
struct EvidenceTexts {
    std::unordered_map<std::int64_t, std::string> dateTimes;  // formatDateTimeDot
    std::unordered_map<std::int64_t, std::string> durations;  // formatDuration
    // Whether a range (zone hours, summer time, begin, end) lies near a summer-time switch.
    std::map<std::tuple<std::int32_t, bool, std::int64_t, std::int64_t>, bool> nearSwitch;
};

// The evidence of all findings of one document: what writeEvidenceJson appends, with the details
// indexed once and the repeated texts formatted once. Views the lists, which must outlive it.
class EvidenceWriter {
  public:
    EvidenceWriter(const std::vector<ViolationDetail>& details,
                   const std::vector<AverageWindow>& windows);
    void write(JsonWriter& w, const Violation& violation);

  private:
    ViolationDetailIndex details_;
    const std::vector<AverageWindow>* windows_;
    EvidenceTexts texts_;
};

// One rest as an object, where a value is due.
void writeSpanJson(JsonWriter& w, const RestEvidence& rest);

// Inside an open object: the member `name` with the German zone abbreviation at `begin` and,
// when begin < end, "endZ" with the one at `end`; only while a display clock is set, begin is
// above 0 and the range lies near a summer-time switch. Otherwise nothing.
void writeZoneNameJson(JsonWriter& w, std::string_view name, std::int64_t begin, std::int64_t end);

}  // namespace ddd::report
