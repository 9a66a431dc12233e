/*
 * Defines the constant records that name the legal source of each rule family. Each record joins a
 * family id with the title of its act and the provision, and the title comes from one shared
 * constant per act, so findings under the same act show the same text. The header must stay
 * included here: a namespace-level const is internal to its file unless an extern declaration
 * comes first.
 */
#include "ddd/report/rules/RuleReferences.h"

namespace ddd::report::refs {

namespace {

// One title per legal act, shared by all families of that act. The EU titles and article
// forms are the ones the citation texts of the reports recognise and shorten.
const char* const kEu561 = "Regulation (EC) No 561/2006";
const char* const kEu2002_15 = "Directive 2002/15/EC";
const char* const kArv1 = "Chauffeurverordnung ARV 1 (SR 822.221)";
const char* const kArv2 = "Verordnung ARV 2 (SR 822.222)";

}  // namespace

// The fields are family, instrument and article in that order. All three are strings, so swapped
// texts would still compile.
const RuleReference euDailyDriving{"eu.561.daily_driving", kEu561, "Art. 6(1)"};
const RuleReference euBreaks{"eu.561.breaks", kEu561, "Art. 7"};
const RuleReference euWeeklyDriving{"eu.561.weekly_driving", kEu561, "Art. 6(2)"};
const RuleReference euFortnightDriving{"eu.561.fortnight_driving", kEu561, "Art. 6(3)"};
const RuleReference euDailyRest{"eu.561.daily_rest", kEu561, "Art. 8(2)"};
// Start and length of the weekly rest cite the same provision, so only the family id tells them
// apart.
const RuleReference euWeeklyRestStart{"eu.561.weekly_rest_start", kEu561, "Art. 8(6)"};
const RuleReference euWeeklyRestLength{"eu.561.weekly_rest_length", kEu561, "Art. 8(6)"};

const RuleReference euWeeklyWorkingTime{"eu.2002_15.weekly_working_time", kEu2002_15, "Art. 4(a)"};
const RuleReference euWorkingTimeBreaks{"eu.2002_15.working_time_breaks", kEu2002_15, "Art. 5(1)"};
const RuleReference euNightWork{"eu.2002_15.night_work", kEu2002_15, "Art. 7(1)"};

const RuleReference chArv1WorkingTime{"ch.arv1.working_time", kArv1, "Art. 6"};
const RuleReference chArv1Break{"ch.arv1.break", kArv1, "Art. 8 Abs. 1 und 2"};
const RuleReference chArv1WorkBreak{"ch.arv1.work_break", kArv1, "Art. 8 Abs. 3"};
const RuleReference chArv1DailyRest{"ch.arv1.daily_rest", kArv1, "Art. 9"};
const RuleReference chArv1WeeklyRest{"ch.arv1.weekly_rest", kArv1, "Art. 11"};
// The three driving families share one article, and the words in brackets keep them distinct for
// the reader.
const RuleReference chArv1DrivingDaily{"ch.arv1.driving.daily", kArv1, "Art. 5 (Tageslenkzeit)"};
const RuleReference chArv1DrivingWeekly{"ch.arv1.driving.weekly", kArv1, "Art. 5 (Wochenlenkzeit)"};
const RuleReference chArv1DrivingFortnight{"ch.arv1.driving.fortnight", kArv1,
                                           "Art. 5 (Lenkzeit in zwei Wochen)"};

const RuleReference chArv2WorkingTime{"ch.arv2.working_time", kArv2, "Art. 5"};
const RuleReference chArv2Break{"ch.arv2.break", kArv2, "Art. 8"};
const RuleReference chArv2DailyRest{"ch.arv2.daily_rest", kArv2, "Art. 9"};
const RuleReference chArv2DrivingDaily{"ch.arv2.driving.daily", kArv2, "Art. 7 Abs. 1"};
const RuleReference chArv2DrivingWeekly{"ch.arv2.driving.weekly", kArv2, "Art. 7 Abs. 2"};

}  // namespace ddd::report::refs
