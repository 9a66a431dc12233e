// What the driver view makes of the analysis JSON beyond the period cut: which violation list it
// shows, the title of a legal violation's code, severities, fines of the shown rows, the days a
// month's calendar marks and the settings whose change needs a new analysis.
import { isoDay } from "#driverPeriod";
import { analysisSettingsKey, replyShape } from "#driverStart";

export { analysisSettingsKey, replyShape };

// A shift's end date and vehicles sit in its "pdf" object of the analysis JSON; the end date is
// the begin date when the shift has none.
export function shiftVehicles(shift) {
  return shift?.pdf?.veh ?? "";
}

function shiftEndDate(shift) {
  return shift?.pdf?.edate || shift?.date;
}

// The km of a vehicle row of the analysis: a number, "inUse" while the end reading is not set
// (null: the vehicle was still in use at the download), null when no distance can be told.
export function vehicleKm(v) {
  if (v?.odoEnd === null) return "inUse";
  const ok = Number.isInteger(v?.odoStart) && Number.isInteger(v?.odoEnd) && v.odoEnd >= v.odoStart;
  return ok ? v.odoEnd - v.odoStart : null;
}

// "yyyy-mm-dd hh:mm" of a JSON text "dd.mm.yyyy[ ·] hh:mm"; "" when it is none.
function stamp(text) {
  const day = isoDay(text);
  const time = /(\d{2}:\d{2})\s*$/.exec(String(text ?? ""));
  return day && time ? `${day} ${time[1]}` : "";
}

// How many of the shown violation rows a shift owns: those whose time lies within the shift, a
// legal row by the begin of its period when it has one.
export function ownedViolations(shift, rows, legal) {
  const from = `${isoDay(shift.date)} ${shift.beg}`;
  const to = `${isoDay(shiftEndDate(shift))} ${shift.end}`;
  return rows.filter((row) => {
    const at = legal ? stamp(row.periodBeg) || stamp(row.when) : stamp(row.when);
    return at && at >= from && at <= to;
  }).length;
}

// The legal list unless the rule set is the EU one and the counting setting is "common".
export function usesLegalList(analysis, counting) {
  return analysis?.ruleSet !== "eu" || counting !== "common";
}

// The title key of a legal violation's code; the order decides overlapping codes (the report's
// own order: "night_worker.daily_cap" before "night_work", "over_48h_average" before
// "weekly_working_time"). null: the code itself is shown.
const TITLES = [
  [["driving_without_break"], "drv.rule_withoutBreak"],
  [["daily_driving", "driving.daily"], "drv.rule_dailyDriving"],
  [["weekly_driving", "driving.weekly"], "drv.rule_weeklyDriving"],
  [["fortnight_driving", "driving.fortnight"], "drv.rule_fortnightDriving"],
  [["daily_rest.reduced_too_short"], "drv.rule_dailyRestShort"],
  [["daily_rest.regular_required_too_short"], "drv.rule_regularRestShort"],
  [["daily_rest.split_second_part_short"], "drv.rule_splitRestShort"],
  [["weekly_rest.start_late"], "drv.rule_weeklyRestLate"],
  [["weekly_rest.second_reduced_in_pair"], "drv.rule_twoReduced"],
  [["night_worker.daily_average"], "drv.rule_nightAverage"],
  [["night_worker.daily_cap"], "drv.rule_nightCap"],
  [["night_work"], "drv.rule_nightWork"],
  [["over_48h_average"], "drv.rule_over48"],
  [["weekly_working_time", "working_time.over_60h"], "drv.rule_over60"],
  [["six_hours_consecutive"], "drv.rule_sixHours"],
  [["breaks.total_insufficient"], "drv.rule_breaks"],
  [["working_time.avg_26w"], "drv.rule_average"],
  [["working_time.over_max"], "drv.rule_overMax"],
];

export function ruleTitleKey(code) {
  const id = String(code ?? "");
  for (const [needles, key] of TITLES) if (needles.some((n) => id.includes(n))) return key;
  return null;
}

// Severity rank, worst highest: legal codes MI < SI < VSI < MSI; unclassified 0.
const RANK = { MI: 1, SI: 2, VSI: 3, MSI: 4 };
export function severityRank(code) {
  return RANK[code] ?? 0;
}

// The rank of a common finding: above level 3 critical (4), else a warning (1).
export function commonRank(level) {
  return Number(level) > 3 ? 4 : 1;
}

// The day a violation row belongs to (as the period cut reads it).
export function violationDay(row, legal) {
  return legal ? isoDay(row.periodBeg) || isoDay(row.when) : isoDay(row.when);
}

// The worst rank per day of the shown rows: Map "yyyy-mm-dd" → rank.
export function worstByDay(rows, legal) {
  const days = new Map();
  for (const row of rows) {
    const day = violationDay(row, legal);
    if (!day) continue;
    const rank = legal ? severityRank(row.severity) : commonRank(row.lvl);
    days.set(day, Math.max(days.get(day) ?? -1, rank));
  }
  return days;
}

// The fines of the shown fine rows: totals and how many rows have no price.
export function fineTotals(rows) {
  let driver = 0;
  let undertaking = 0;
  let unpriced = 0;
  for (const row of rows) {
    if (row.priced === false) unpriced += 1;
    driver += Number(row.driver) || 0;
    undertaking += Number(row.undertaking) || 0;
  }
  return { driver, undertaking, unpriced };
}

// The days a coverage gap covers from its begin to its end ("yyyy-mm-dd" each).
export function gapDays(gap) {
  const from = isoDay(gap?.beg);
  const to = isoDay(gap?.end) || from;
  if (!from) return [];
  const days = [];
  const d = new Date(`${from}T00:00:00Z`);
  for (let i = 0; i < 400; i++) {
    const day = d.toISOString().slice(0, 10);
    if (day > to) break;
    days.push(day);
    d.setUTCDate(d.getUTCDate() + 1);
  }
  return days;
}

// The distinguishing sign of a tachograph nation code (1 "A" … 56 "KG"); "" for any other.
const SIGNS = ["", "A", "AL", "AND", "ARM", "AZ", "B", "BG", "BIH", "BY", "CH", "CY", "CZ", "D", "DK", "E", "EST", "F",
  "FIN", "FL", "FO", "UK", "GE", "GR", "H", "HR", "I", "IRL", "IS", "KZ", "L", "LT", "LV", "M", "MC", "MD", "MK", "N",
  "NL", "P", "PL", "RO", "RSM", "RUS", "S", "SK", "SLO", "TM", "TR", "UA", "V", "YU", "MNE", "SRB", "UZ", "TJ", "KG"];
export function nationSign(code) {
  return Number.isInteger(code) && code > 0 && code < SIGNS.length ? SIGNS[code] : "";
}

// "D (13)" for a nation code; the number alone when it has no sign.
export function nationText(code) {
  const sign = nationSign(code);
  return sign ? `${sign} (${code})` : code === undefined || code === null ? "" : String(code);
}

// The clock the document's times are given in, in the page language.
export function clockCaption(t, clock) {
  if (clock.utc === true) return t("drv.clockUtc");
  const hours = Number(clock.standardHours) || 0;
  const zone = `UTC${hours < 0 ? "−" : "+"}${Math.abs(hours)}`;
  return clock.summerTime ? t("drv.clockSummer", zone) : t("drv.clockPlain", zone);
}

// True when one of the activities holds a known activity (type 0–3; 4 is nothing known): a
// period without one has no activity data and never reads as free of violations.
export function hasActivityData(activities) {
  return Array.isArray(activities) && activities.some((s) => Number(s?.type) >= 0 && Number(s?.type) <= 3);
}

const RULE_SET_LABELS = { eu: "drv.ruleSetEu", ch_arv1: "drv.ruleSetArv1", ch_arv2: "drv.ruleSetArv2" };

// The rule set's short label in the page language; the reply's own label for a rule set the
// page tables do not name.
export function ruleSetLabel(t, analysis) {
  const key = RULE_SET_LABELS[analysis?.ruleSet];
  return key ? t(key) : String(analysis?.ruleSetLabel ?? "");
}

// The name of a language in the picker's table, else its own name as the browser knows it
// ("Русский" for a letter in Russian, which the page itself does not offer); the code only when
// neither knows it.
export function languageName(table, code) {
  const named = table?.langs?.[code]?.name;
  if (named) return named;
  try {
    const own = new Intl.DisplayNames([code], { type: "language" }).of(code);
    if (own && own !== code) return own.charAt(0).toLocaleUpperCase(code) + own.slice(1);
  } catch {
    // not a code the browser knows
  }
  return code;
}

// The text key of "no violations" for the shown activities: the no-data text where nothing
// was recorded.
export function noViolationsKey(activities) {
  return hasActivityData(activities) ? "drv.noViolations" : "drv.noActivityData";
}

// What each download of the analysis lacks, one entry per file that is not complete, and the
// searched folders' cut downloads that name no card: { key, args } for the page's texts.
export function sourceGaps(analysis) {
  const out = [];
  for (const f of Array.isArray(analysis?.sourceFiles) ? analysis.sourceFiles : []) {
    if (!f || f.complete === true) continue;
    const name = String(f.name ?? "");
    if (f.state === "cut") out.push({ key: "drv.sourceCut", args: [name] });
    else if (f.state === "skipped") out.push({ key: "drv.sourceSkipped", args: [name] });
    else if (f.state === "damaged") out.push({ key: "drv.sourceDamaged", args: [name] });
    else {
      if (!Array.isArray(f.activityBlocks) || f.activityBlocks.length === 0) out.push({ key: "drv.sourceNoActivity", args: [name] });
      const missing = Array.isArray(f.missingRecords) ? f.missingRecords : [];
      if (missing.length) out.push({ key: "drv.sourceMissing", args: [name, missing.join(", ")] });
    }
  }
  const unreadable = Array.isArray(analysis?.unreadableFiles) ? analysis.unreadableFiles : [];
  if (unreadable.length) out.push({ key: "drv.unreadableFiles", args: [unreadable.join(", ")] });
  return out;
}
