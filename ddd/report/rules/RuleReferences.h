#pragma once

// The legal reference of every rule family of Regulation (EC) 561/2006, Directive 2002/15/EC
// and the Swiss ARV 1 and ARV 2: one constant record per family, built before main runs and
// read without locks afterwards. A check copies the three texts of its family's record into
// each finding. The instrument and article texts are German source texts; reports translate
// them like every other text.

#include <string>

namespace ddd::report {

struct RuleReference {
    std::string family;      // the family id, e.g. "eu.561.daily_driving"
    std::string instrument;  // the legal act, for display
    std::string article;     // the provision within the act, for display

    friend bool operator==(const RuleReference&, const RuleReference&) = default;
};

namespace refs {

// Regulation (EC) 561/2006.
extern const RuleReference euDailyDriving;      // "eu.561.daily_driving"
extern const RuleReference euBreaks;            // "eu.561.breaks"
extern const RuleReference euWeeklyDriving;     // "eu.561.weekly_driving"
extern const RuleReference euFortnightDriving;  // "eu.561.fortnight_driving"
extern const RuleReference euDailyRest;         // "eu.561.daily_rest"
extern const RuleReference euWeeklyRestStart;   // "eu.561.weekly_rest_start"
extern const RuleReference euWeeklyRestLength;  // "eu.561.weekly_rest_length"
// Directive 2002/15/EC.
extern const RuleReference euWeeklyWorkingTime;  // "eu.2002_15.weekly_working_time"
extern const RuleReference euWorkingTimeBreaks;  // "eu.2002_15.working_time_breaks"
extern const RuleReference euNightWork;          // "eu.2002_15.night_work"
// Swiss ARV 1.
extern const RuleReference chArv1WorkingTime;       // "ch.arv1.working_time"
extern const RuleReference chArv1Break;             // "ch.arv1.break"
extern const RuleReference chArv1WorkBreak;         // "ch.arv1.work_break"
extern const RuleReference chArv1DailyRest;         // "ch.arv1.daily_rest"
extern const RuleReference chArv1WeeklyRest;        // "ch.arv1.weekly_rest"
extern const RuleReference chArv1DrivingDaily;      // "ch.arv1.driving.daily"
extern const RuleReference chArv1DrivingWeekly;     // "ch.arv1.driving.weekly"
extern const RuleReference chArv1DrivingFortnight;  // "ch.arv1.driving.fortnight"
// Swiss ARV 2.
extern const RuleReference chArv2WorkingTime;    // "ch.arv2.working_time"
extern const RuleReference chArv2Break;          // "ch.arv2.break"
extern const RuleReference chArv2DailyRest;      // "ch.arv2.daily_rest"
extern const RuleReference chArv2DrivingDaily;   // "ch.arv2.driving.daily"
extern const RuleReference chArv2DrivingWeekly;  // "ch.arv2.driving.weekly"

}  // namespace refs
}  // namespace ddd::report
